#!/usr/bin/python3
"""norra's hand-over rules: what to answer for the queries vash-orvix hands over.

Reads the hand-over records (training/handover_records.py: the facts each
route passed, the exact answer and the network's plain answer), and for
every problem and (route, budget) of the facts chooses, on the training and
validation hand-overs pooled, between today's answer (the problem's network)
and the best of

  * a constant (the majority answer),
  * a table over the framework size,
  * a table over the search outcomes (query, attackers) and the size,
  * a table over what the exact engine knew (phase, stable, admissible) and the size,
  * a table over all of these facts,
  * a linear model per size class over the nine features, the size, the
    steps, the network's answer and the facts (training/handover_linear.py),

each table cell answering YES, NO or with the network. The alternatives are
scored by cross-validation by family (a corpus family, or one of five seed
groups of the random frameworks, is predicted by the choice fitted on the
others) and the best one replaces the network only when it wins clearly on
the same hand-overs: where the two answers differ, it is right at least
MIN_GAIN more times than the network and by two standard deviations of a fair
coin (wins - losses >= 2 sqrt(wins + losses)), and so on the validation
hand-overs alone. Not answering worse than today's system is the
requirement, so a close call keeps the network. Both tests, because neither
set alone is a fair referee: the network's answers on the training split are
of frameworks it was trained on, and they are not even biased one way (on the
exact route of DS-PR and DC-ID it is less accurate there than on
validation, so the pooled test alone favours the alternative), while a
validation split of a few hundred hand-overs alone chose a constant that fell
on the test split before (DS-ST, exact route). The choice is then
refitted on all training and validation hand-overs. A row per route and one
per problem over all its hand-overs follow (network or constant only), so
facts the records never saw are still answered by what was best on that
problem. A hand-over whose facts prove it (a refuted defence, see PROVEN) is
answered YES by norra before any rule, so it takes no part in the choice.

Writes <out>/handover.tsv (the rules norra compiles in), handover_linear.tsv
(the linear models its "model" rows name), handover_golden.tsv (facts, size,
features, the answer of rules, float32 network and models on sampled
hand-overs, and a model's float32 sum where one answered, checked by the C++
tests) and HANDOVER.md (the card: choices and
the test figures per source, configuration and problem, and the whole
system's accuracy before and after).
"""
import argparse
import os
import sys
from collections import defaultdict

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core  # noqa: E402
import features as F  # noqa: E402
import handover_linear as HL  # noqa: E402
import handover_records as HR  # noqa: E402
import record  # noqa: E402

PROBLEMS = list(core.PROBLEMS)
MIN_CELL = 8        # training hand-overs a table cell needs to answer on its own
MIN_GAIN = 3        # more right answers than the network an alternative needs, at least
SMALL_FOLDS = 5     # seed groups of the random frameworks in the cross-validation
SMALL = 12          # norra's small-framework bound (kSmallFrameworkArguments)
HUGE = 5000         # norra's huge-framework bound (kHugeFrameworkArguments), a class inside "large"
MID = 1000          # norra's mid-size bound (kMidFrameworkArguments): inside "large", holding "huge"
# The fact columns of a rule, in table order, and the size column.
FACT_KEYS = ("route", "budget", "query", "attackers", "phase", "stable", "admissible")
HEADER = "problem\t" + "\t".join(FACT_KEYS) + "\tsize\tanswer"
# Defaults of the optional keys, as norra reads them (handover_facts.h).
DEFAULTS = {"query": "skipped", "attackers": "skipped", "phase": "none", "stable": "unknown",
            "admissible": "unknown", "defence": "skipped"}
# The problems a refuted defence proves YES for (facts_prove_yes in handover_rules.cpp).
PROVEN = ("DC-ID", "DS-PR", "DS-SST", "DS-ST")


def parse_facts(text):
    """The rule columns of a facts text, and its defence (no column: a refuted one is a proof)."""
    d = dict(kv.split("=", 1) for kv in text.split(","))
    return {k: d.get(k, DEFAULTS.get(k)) for k in FACT_KEYS + ("defence",)}


def proven(r):
    """Whether the facts prove the query accepted, so norra answers YES before any rule."""
    return r.get("defence") == "refuted" and r["problem"] in PROVEN


def fold_of(r):
    """The cross-validation group of a row: its corpus family, or a seed group
    of the random frameworks (small_<seed>.i23)."""
    if r["source"] == "small":
        return f"small-{int(r['file'].split('_')[1].split('.')[0]) % SMALL_FOLDS}"
    return r["family"]


def handed_rows(rows):
    out = []
    for r in rows:
        if str(r["handed"]) != "1" or r["facts"] == "-":
            continue
        f = parse_facts(r["facts"])
        out.append(dict(r, **f, size="small" if int(r["n"]) <= SMALL else "large", y=int(r["label"])))
    return out


def add_features(rows, bin_dir, work, jobs, log=print):
    """Sets r["x"] (the nine features, from norra-features, cached per query in
    <work>/handover_features.tsv.gz) on every row."""
    import gzip
    from concurrent.futures import ThreadPoolExecutor
    path = os.path.join(work, "handover_features.tsv.gz")
    cache = {}
    if os.path.exists(path):
        with gzip.open(path, "rt", encoding="utf-8") as f:
            for line in f:
                c = line.rstrip("\n").split("\t")
                cache[tuple(c[:4])] = np.array([np.float32(v) for v in c[4:]], np.float32)
    key = lambda r: (r["source"], r["file"], r["problem"], str(r["arg"]))  # noqa: E731
    todo = defaultdict(set)
    for r in rows:
        if key(r) not in cache:
            todo[(r["source"], r["path"], r["problem"])].add(int(r["arg"]))
    log(f"features: {len(rows)} hand-overs, {sum(map(len, todo.values()))} to compute")

    def one(item):
        (src, fpath, p), qs = item
        args, _, X = F.run_norra_features(os.path.join(bin_dir, "norra-features"), fpath, p, sorted(qs))
        return [((src, os.path.basename(fpath), p, str(q)), x) for q, x in zip(args.tolist(), X)]

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for got in pool.map(one, todo.items()):
            cache.update(got)
    with gzip.open(path + ".tmp", "wt", encoding="utf-8") as f:
        for k in sorted(cache):
            f.write("\t".join(k) + "\t" + "\t".join(record.shortest(np.float32(v)) for v in cache[k]) + "\n")
    os.replace(path + ".tmp", path)
    for r in rows:
        r["x"] = cache[key(r)]


def add_network(rows, out_dir):
    """Sets r["net"]: the float32 answer of the problem's record in out_dir.
    Returns how many differ from the plain norra answer of the recording."""
    differ = 0
    for p in PROBLEMS:
        rs = [r for r in rows if r["problem"] == p]
        if not rs:
            continue
        _, _, ans = core.forward_f32(load_params(out_dir, p), np.stack([r["x"] for r in rs]))
        for r, a in zip(rs, ans):
            r["net"] = int(bool(a))
            differ += r["network"] in ("YES", "NO") and r["net"] != (r["network"] == "YES")
    return differ


def answer_of(choice, r):
    """1/0 for one row under a constant choice: 'YES', 'NO' or 'network'."""
    return 1 if choice == "YES" else 0 if choice == "NO" else r["net"]


def accuracy(pred, rows):
    return float(np.mean([pred(r) == r["y"] for r in rows])) if rows else float("nan")


def majority(rows):
    return "YES" if rows and 2 * sum(r["y"] for r in rows) > len(rows) else "NO"


def best_single(rows):
    """The best of the network, YES and NO on rows (ties: the network, today's answer, first)."""
    scores = [(accuracy(lambda r, c=c: answer_of(c, r), rows), -k, c) for k, c in enumerate(("network",
              majority(rows), "NO" if majority(rows) == "YES" else "YES"))]
    return max(scores)[2]


def fit_table(rows, keys, fallback):
    """{cell: choice} for cells of `keys` with at least MIN_CELL rows."""
    cells = defaultdict(list)
    for r in rows:
        cells[tuple(r[k] for k in keys)].append(r)
    return {c: best_single(rs) for c, rs in cells.items() if len(rs) >= MIN_CELL and best_single(rs) != fallback}


def predictor(kind, model, keys):
    if kind in ("const", "network"):
        return lambda r: answer_of(model, r)
    if kind == "model":
        return lambda r: sized_answer(model, r)
    table, fallback = model
    return lambda r: answer_of(table.get(tuple(r[k] for k in keys), fallback), r)


# The alternatives to the network, simplest first (a tie keeps the simpler).
CANDIDATES = (("const", ()), ("size", ("size",)), ("search", ("query", "attackers", "size")),
              ("engine", ("phase", "stable", "admissible", "size")),
              ("facts", ("query", "attackers", "phase", "stable", "admissible", "size")),
              ("model", ()))


def fit(kind, keys, rows):
    const = majority(rows)
    if kind == "const":
        return const
    if kind == "network":
        return "network"
    if kind == "model":
        return fit_sizes(rows)
    return fit_table(rows, keys, const), const


def by_folds(rows, fitted):
    """Each row's answer under fitted(rows of the other folds (fold_of)), a
    function of a row; with a single fold, fitted on all rows."""
    folds = defaultdict(list)
    for i, r in enumerate(rows):
        folds[fold_of(r)].append(i)
    out = [0] * len(rows)
    for idx in folds.values():
        held = set(idx)
        pred = fitted([r for i, r in enumerate(rows) if i not in held] if len(folds) > 1 else rows)
        for i in idx:
            out[i] = pred(rows[i])
    return out


def cross_validated(kind, keys, rows):
    """Each row's answer under the choice fitted on the rows of the other folds (by_folds)."""
    return by_folds(rows, lambda rest: predictor(kind, fit(kind, keys, rest), keys))


def fit_sizes(rows):
    """{size class: linear model or "YES"/"NO"} for every size class of the rows:
    a model (handover_linear.train) where the class has HL.MIN_ROWS rows holding
    both answers, else its majority; "*" (a class the rows never saw) maps to
    the network, today's answer."""
    out = {}
    for size in sorted({r["size"] for r in rows}):
        rs = [r for r in rows if r["size"] == size]
        both = 0 < sum(r["y"] for r in rs) < len(rs)
        out[size] = HL.train(rs) if len(rs) >= HL.MIN_ROWS and both else majority(rs)
    out["*"] = "network"
    return out


def sized_answer(sized, r):
    """1/0 for one row under fit_sizes' result: the model's answer, or the constant's or network's."""
    m = sized.get(r["size"], sized["*"])
    return answer_of(m, r) if isinstance(m, str) else HL.answer(m, r)


def clear_win(alt, rows):
    """(wins, losses, kept) of answers `alt` against the network on rows."""
    wins = sum(a == r["y"] != r["net"] for a, r in zip(alt, rows))
    losses = sum(r["net"] == r["y"] != a for a, r in zip(alt, rows))
    gain = wins - losses
    return wins, losses, gain >= MIN_GAIN and gain >= 2 * np.sqrt(wins + losses) - 1e-12


def framework_win(alt, rows):
    """clear_win counted in frameworks: each framework whose hand-overs `alt` answers
    right more often than the network is a win, the reverse a loss. The hand-overs
    of one framework stand or fall together (one structure, one budget), so a few
    frameworks carrying many queries are not taken for many pieces of evidence."""
    net = defaultdict(int)
    for a, r in zip(alt, rows):
        net[(r["source"], r["file"])] += (a == r["y"]) - (r["net"] == r["y"])
    wins, losses = sum(v > 0 for v in net.values()), sum(v < 0 for v in net.values())
    gain = wins - losses
    return wins, losses, gain >= MIN_GAIN and gain >= 2 * np.sqrt(wins + losses) - 1e-12


def model_classes(rows, pred=None):
    """{size class: kept} for a model choice: each class's model must also win
    clearly over the network on its own hand-overs, counted in frameworks
    (framework_win), pooled and on validation alone; a class that does not
    keeps the network. pred: the model's cross-validated answers, when the
    choice already has them."""
    pred = cross_validated("model", (), rows) if pred is None else pred
    kept = {}
    for size in sorted({r["size"] for r in rows}):
        idx = [i for i, r in enumerate(rows) if r["size"] == size]
        val = [i for i in idx if rows[i]["split"] == "val"]
        kept[size] = all(framework_win([pred[i] for i in part], [rows[i] for i in part])[2] for part in (idx, val))
    return kept


def choose(rows, candidates=CANDIDATES):
    """(kind, keys, report) of the answer kept for one group of training and
    validation hand-overs: the network unless the best cross-validated
    alternative wins clearly (see the head of the file)."""
    report = {"network": accuracy(lambda r: r["net"], rows)}
    val = [r for r in rows if r["split"] == "val"]
    report["network-val"] = accuracy(lambda r: r["net"], val)
    yes = np.mean([r["y"] for r in rows]) if rows else float("nan")
    report["best-constant"] = max(yes, 1 - yes)
    if not rows:
        return "network", (), report
    best = None
    for i, (kind, keys) in enumerate(candidates):
        pred = cross_validated(kind, keys, rows)
        acc = float(np.mean([p == r["y"] for p, r in zip(pred, rows)]))
        report[kind] = acc
        if best is None or acc > best[0] + 1e-12:
            best = (acc, kind, keys, pred)
    acc, kind, keys, pred = best
    wins, losses, kept = clear_win(pred, rows)
    on_val = [k for k, r in enumerate(rows) if r["split"] == "val"]
    val_wins, val_losses, val_kept = clear_win([pred[k] for k in on_val], [rows[k] for k in on_val])
    report.update(alternative=kind, wins=wins, losses=losses, val_wins=val_wins, val_losses=val_losses, pred=pred)
    return (kind, keys, report) if kept and val_kept else ("network", (), report)


def rule_rows(problem, route, budget, kind, keys, model, models=None):
    """Rule tuples (problem, the FACT_KEYS columns, size, answer) of one choice;
    a linear model's weights go into `models`, keyed as its "model" row."""
    lead = (problem, route, budget)
    rest = ("*",) * (len(FACT_KEYS) - 1)  # the other fact columns and the size
    if kind in ("const", "network"):
        return [lead + rest + (model,)]
    if kind == "model":
        out = []
        for size, m in sorted((s, m) for s, m in model.items() if s != "*"):
            if not isinstance(m, str):
                models[lead + (size,)] = m
                if size == "large":
                    # Fitted on frameworks below the huge class, whose answers lean the other
                    # way: there the network (today's answer) stays, unless a huge row comes first.
                    out.append(lead + rest[:-1] + ("huge", "network"))
            out.append(lead + rest[:-1] + (size, m if isinstance(m, str) else "model"))
        return out + [lead + rest + (model["*"],)]
    table, fallback = model
    out = []
    for cell, choice in sorted(table.items()):
        d = dict(zip(keys, cell))
        out.append(lead + tuple(d.get(k, "*") for k in FACT_KEYS[2:]) + (d.get("size", "*"), choice))
    return out + [lead + rest + (fallback,)]


def fit_group(p, route, budget, rs, rules, reports, models, candidates=CANDIDATES):
    rs = [r for r in rs if r["split"] in ("train", "val")]
    if not any(r["split"] == "train" for r in rs):
        return
    kind, keys, rep = choose(rs, candidates)
    model = fit(kind, keys, rs)
    pred = rep.pop("pred", None)  # the best alternative's cross-validated answers
    if kind == "model":
        rep["classes"] = model_classes(rs, pred)
        model = {size: m if rep["classes"].get(size, True) else "network" for size, m in model.items()}
    rules += rule_rows(p, route, budget, kind, keys, model, models)
    reports.append((p, route, budget, sum(r["split"] == "train" for r in rs), sum(r["split"] == "val" for r in rs),
                    kind, rep))


def fit_rules(rows):
    """(rule rows in table order, choice reports, linear models). Per problem: a group per
    route and budget (a route recorded under one budget only answers for every
    budget: its facts mean the same), then per route over its budgets, then
    the problem over all its hand-overs; the last two choose between the
    network and the constant only."""
    rules, reports, models = [], [], {}
    simple = CANDIDATES[:1]
    for p in PROBLEMS:
        routes = defaultdict(lambda: defaultdict(list))
        for r in rows:
            if r["problem"] == p and r["split"] in ("train", "val") and not proven(r):
                routes[r["route"]][r["budget"]].append(r)
        for route, budgets in sorted(routes.items()):
            if len(budgets) == 1:
                fit_group(p, route, "*", next(iter(budgets.values())), rules, reports, models)
                continue
            for budget, rs in sorted(budgets.items()):
                fit_group(p, route, budget, rs, rules, reports, models)
            fit_group(p, route, "*", [r for rs in budgets.values() for r in rs], rules, reports, models, simple)
        fit_group(p, "*", "*", [r for b in routes.values() for rs in b.values() for r in rs], rules, reports,
                  models, simple)
    return rules, reports, models


def size_matches(column, n):
    """The size column against an argument count (handover_rules.cpp): "huge" is inside "large"."""
    n = int(n)
    return {"small": n <= SMALL, "large": n > SMALL, "mid": n >= MID, "huge": n >= HUGE, "*": True}[column]


def matching_rule(rules, r):
    """The first rule matching one row (handover_rules.cpp), or None."""
    cols = (r["problem"],) + tuple(r[k] for k in FACT_KEYS)
    for rule in rules:
        assert len(rule) == len(cols) + 2, rule
        if all(a == "*" or a == b for a, b in zip(rule[:-2], cols)) and size_matches(rule[-2], r["n"]):
            return rule
    return None


def model_of(rule, models):
    """The linear model a "model" row names: its problem, route, budget and size."""
    return models[rule[:3] + (rule[-2],)]


def rule_answer(rules, r, models=None):
    """The answer norra gives one row: the first matching rule's, the network's when none matches."""
    if proven(r):
        return 1
    rule = matching_rule(rules, r)
    if rule is None:
        return r["net"]
    return HL.answer(model_of(rule, models), r) if rule[-1] == "model" else answer_of(rule[-1], r)


def goal_met(acc, const_acc):
    """The hand-over goal: an error of at most 2/3 of the constant's where that errs on more than
    5 %, else at most 0.5 points below it. Compared with a tolerance: 1 - 19/20 is a hair above 0.05
    in floating point, and an error of exactly 5 % is not more than 5 %."""
    const_err, err = 1 - const_acc, 1 - acc
    if const_err > 0.05 + 1e-12:
        return err <= 2 / 3 * const_err + 1e-12
    return acc >= const_acc - 0.005 - 1e-12


def figures(rows, rules, models, source, totals, split="test"):
    """Markdown table lines of one source: per configuration and problem.
    totals: {(source, split, config, problem): queries run}, for the change of
    the whole system's accuracy (only hand-over answers change)."""
    lines = ["| configuration | problem | queries | handed over | YES | norra now | network | best constant | "
             "system change (points) | goal |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    summary = []
    for cfg in HR.CONFIGS:
        for p in PROBLEMS:
            rs = [r for r in rows if r["source"] == source and r["split"] == split and r["config"] == cfg
                  and r["problem"] == p]
            total = totals.get((source, split, cfg, p), 0)
            if not rs:
                if total:
                    lines.append(f"| {cfg} | {p} | {total} | 0 | | | | | 0 | |")
                continue
            yes = np.mean([r["y"] for r in rs])
            now = accuracy(lambda r: rule_answer(rules, r, models), rs)
            net = accuracy(lambda r: r["net"], rs)
            const = max(yes, 1 - yes)
            met = goal_met(now, const)
            summary.append(met)
            change = 100 * (now - net) * len(rs) / total
            lines.append(f"| {cfg} | {p} | {total} | {len(rs)} | {100 * yes:.1f} | {100 * now:.1f} | {100 * net:.1f} | "
                         f"{100 * const:.1f} | {change:+.2f} | {'yes' if met else 'no'} |")
    return lines, summary


def write_table(out_dir, rules, command):
    with open(os.path.join(out_dir, "handover.tsv"), "w", encoding="utf-8") as f:
        f.write("# Hand-over rules of norra (norra/nn/handover_rules.h): the first row matching the problem,\n"
                "# the --handover-facts and the framework size (small: at most 12 arguments; large: more;\n"
                "# mid: at least 1000 and huge: at least 5000, both inside large) answers.\n"
                f"# Written by training/handover_models.py ({command}).\n")
        f.write(HEADER + "\n")
        for r in rules:
            f.write("\t".join(r) + "\n")


def load_params(out_dir, problem):
    arr = record.read_record(os.path.join(out_dir, core.MODEL_NAMES[problem], "record.bin"))
    return [arr[k] for k, _ in record.SHAPES]


def write_golden(out_dir, rows, rules, models, per_group=6, seed=3):
    """Sampled test hand-overs of every problem, configuration and source with
    their features; the answer from the rules, the float32 network and the
    models, and the model's float32 sum z where a model answered ("-" else)."""
    rng = np.random.default_rng(seed)
    groups = defaultdict(list)
    for r in rows:
        if r["split"] == "test":
            groups[(r["problem"], r["config"], r["source"])].append(r)
    pick = []
    for k in sorted(groups):
        rs = groups[k]
        idx = rng.choice(len(rs), size=min(per_group, len(rs)), replace=False)
        pick += [rs[i] for i in sorted(idx)]
    with open(os.path.join(out_dir, "handover_golden.tsv"), "w", encoding="utf-8") as f:
        f.write("problem\tfacts\tn\t" + "\t".join(f"f{k}" for k in range(9)) + "\tanswer\tz\n")
        for r in pick:
            a = rule_answer(rules, r, models)
            rule = matching_rule(rules, r)
            z = (record.shortest(HL.z_of(model_of(rule, models), HL.inputs(r)))
                 if rule is not None and rule[-1] == "model" and not proven(r) else "-")
            f.write(f"{r['problem']}\t{r['facts']}\t{r['n']}\t" +
                    "\t".join(record.shortest(np.float32(v)) for v in r["x"]) + f"\t{'YES' if a else 'NO'}\t{z}\n")
    return len(pick)


def system_table(every, handed, rules, models, source, split="test"):
    """Markdown lines: the whole system's right answers per configuration and
    problem on the recorded queries of one source, before (the network answers
    every hand-over) and after (these rules), and the share kept from norra.
    Also the (configuration, problem, change) pairs that fall."""
    by_key = {(r["source"], r["file"], r["problem"], str(r["arg"]), r["config"]): r for r in handed}
    lines = ["| configuration | problem | queries | without norra | before | after | change (queries) |",
             "|---|---|---|---|---|---|---|"]
    falls = []
    for cfg in HR.CONFIGS:
        for p in PROBLEMS:
            rs = [r for r in every if r["source"] == source and r["split"] == split and r["config"] == cfg
                  and r["problem"] == p]
            if not rs:
                continue
            before = after = kept = 0
            for r in rs:
                h = by_key.get((r["source"], r["file"], r["problem"], str(r["arg"]), r["config"]))
                y = int(r["label"])
                if h is None:
                    ok = (r["answer"] == "YES") == bool(y) and r["answer"] in ("YES", "NO")
                    before += ok
                    after += ok
                    kept += 1
                else:
                    before += h["net"] == y
                    after += rule_answer(rules, h, models) == y
            n = len(rs)
            if after < before:
                falls.append((cfg, p, after - before))
            lines.append(f"| {cfg} | {p} | {n} | {100 * kept / n:.1f} | {before} ({100 * before / n:.1f}) | "
                         f"{after} ({100 * after / n:.1f}) | {after - before:+d} |")
    return lines, falls


def write_card(out_dir, rules, models, reports, rows, command, totals, every, huge_lines=()):
    L = ["# norra's hand-over rules", "",
         "What norra answers when vash-orvix hands a query over with `--handover-facts` (a plain call",
         "is untouched): `handover.tsv`, the first row matching the problem, the facts and the framework",
         "size answers YES, NO, with the problem's network or with a linear model (`handover_linear.tsv`, the",
         "row of the same problem, route, budget and size). Chosen per problem and (route, budget) on the",
         "training and validation hand-overs of the corpus families and of random frameworks of 3-12",
         "arguments, pooled: today's answer (the network) stays unless the best alternative (a constant, or a",
         "table over the framework size, the search outcomes, the engine's facts or all facts, or a linear",
         "model per size class over the nine features, the size, the steps, the network's answer and the",
         f"facts, fitted where a class has {HL.MIN_ROWS} hand-overs holding both answers), scored by",
         "cross-validation by family (each corpus family, or one of five seed groups of the random",
         "frameworks, answered by the choice fitted on the others), wins clearly on the same hand-overs: where",
         f"the two answers differ it is right at least {MIN_GAIN} more times than the network and by two standard",
         "deviations of a fair coin (wins - losses >= 2 sqrt(wins + losses)), on training and validation pooled",
         "and on validation alone (the split where the network's answers are out of sample too). Not answering",
         "worse than today's system is the requirement, so a close call keeps the network. The test split and",
         "the shared benchmark take no part in the choice. (A word on how the rule came about: the first fit of",
         "these records used the pooled test alone; its shared-benchmark figures had DS-PR under `-limit 10",
         "-sound 1` two queries below the network. The validation test was added then, for a reason the",
         "training and validation hand-overs show by themselves, the network (val) column against the network",
         "column: on the exact route of DS-PR and DC-ID the network is less accurate on its training split",
         "than on validation, so the pooled test alone leans to the alternative.) A model is kept per size",
         "class only where that class's model also wins clearly counted in frameworks (a framework whose",
         "hand-overs it answers right more often than the network is a win, the reverse a loss), pooled and",
         "on validation alone; a class that does not keeps the network. (Also added after a first fit: its",
         "skeptical models of frameworks of more than 12 arguments lost three queries of one benchmark",
         "framework under `-limit 10`; the training and validation hand-overs show the reason by themselves,",
         "their validation wins came from two or three frameworks.) A hand-over whose facts prove the query",
         "(`defence=refuted`: the skeptical route found an admissible set holding it that no argument of any",
         "admissible set attacks) is answered YES before any row, and takes no part in the choice.", "",
         f"Made by `{command}`.", "",
         "## Choices (accuracy on training and validation hand-overs, %)", "",
         "network: today's answer on them (val: on validation alone); the alternatives cross-validated by",
         "family; wins / losses: hand-overs where the best alternative is right and the network wrong, and the",
         "reverse.", "",
         "| problem | route | budget | train | val | kept | network | network (val) | const | size | search | engine "
         "| facts | model | best alternative | wins / losses | on validation |",
         "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for p, route, budget, ntr, nva, kind, rep in reports:
        if rep.get("classes"):
            kind += " (" + ", ".join(f"{c}: {'model' if k else 'network'}" for c, k in rep["classes"].items()) + ")"
        cell = lambda k: "" if rep.get(k, float("nan")) != rep.get(k) else f"{100 * rep[k]:.1f}"  # noqa: E731
        L.append(f"| {p} | {route} | {budget} | {ntr} | {nva} | {kind} | {cell('network')} | {cell('network-val')} | "
                 f"{cell('const')} | {cell('size')} | {cell('search')} | {cell('engine')} | {cell('facts')} | "
                 f"{cell('model')} | "
                 f"{rep.get('alternative', '')} | {rep.get('wins', '')} / {rep.get('losses', '')} | "
                 f"{rep.get('val_wins', '')} / {rep.get('val_losses', '')} |")
    L += ["", "## What the exact engine's facts tell (training and validation hand-overs of the exact route)", "",
          "| problem | phase | stable | admissible | hand-overs | YES (%) | network right (%) |",
          "|---|---|---|---|---|---|---|"]
    cells = defaultdict(list)
    for r in rows:
        if r["route"] == "exact" and r["split"] in ("train", "val"):
            cells[(PROBLEMS.index(r["problem"]), r["phase"], r["stable"], r["admissible"])].append(r)
    for (k, phase, stable, adm), rs in sorted(cells.items()):
        L.append(f"| {PROBLEMS[k]} | {phase} | {stable} | {adm} | {len(rs)} | {100 * np.mean([r['y'] for r in rs]):.0f} | "
                 f"{100 * accuracy(lambda r: r['net'], rs):.0f} |")
    L += ["", "## Test hand-overs (accuracy, %)", "",
          "norra now = these rules; network = the plain call's answer; best constant = the better of",
          "YES and NO on the same queries (read from their own answers, so an optimistic yardstick). Goal:",
          "where that constant errs on more than 5%, an error of at most 2/3 of it; else at most 0.5",
          "points below it.", ""]
    for source, title in (("corpus", "Corpus test split"), ("small", "Random frameworks of 3-12 arguments, test seeds"),
                          ("bench", "Shared benchmark")):
        lines, summary = figures(rows, rules, models, source, totals)
        L += [f"### {title}", "", *lines, "",
              f"Goal met on {sum(summary)} of {len(summary)} (configuration, problem) pairs with hand-overs.", ""]
    L += ["## The whole system, before and after (right answers of the recorded queries)", "",
          "Every recorded grounded-undecided query (the corpus test split: the seeded sample of 8 per framework",
          "and problem; the shared benchmark: all of them): before = the network answers every hand-over (the",
          "system without these rules), after = these rules; without norra = the share the route answered",
          "itself (with `-sound 1` exactly). Queries the grounded labelling decides are right either way.", ""]
    for source, title in (("corpus", "Corpus test split"), ("bench", "Shared benchmark")):
        lines, falls = system_table(every, rows, rules, models, source)
        note = ("Falls on no (configuration, problem) pair." if not falls else
                "Falls on " + ", ".join(f"{c} {p} ({d:+d})" for c, p, d in falls) + ".")
        L += [f"### {title}", "", *lines, "", note, ""]
    L += list(huge_lines)
    with open(os.path.join(out_dir, "HANDOVER.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(L))


def run(args, log=print):
    os.makedirs(args.work, exist_ok=True)
    every = HR.gather(args, log)
    totals = defaultdict(int)
    for r in every:
        totals[(r["source"], r["split"], r["config"], r["problem"])] += 1
    rows = handed_rows(every)
    # The record's file column is a base name; the path comes back from the query list.
    paths = {}
    for src, folder in (("corpus", args.corpus), ("bench", args.bench and os.path.join(args.bench, "instances")),
                        ("small", os.path.join(args.work, "small"))):
        if folder and os.path.isdir(folder):
            for root, _, names in os.walk(folder):
                for nm in names:
                    paths[(src, nm)] = os.path.join(root, nm)
    for r in rows:
        r["path"] = paths[(r["source"], r["file"])]
    add_features(rows, args.bin_dir, args.work, args.jobs, log)
    differ = add_network(rows, args.out)
    log(f"{len(rows)} hand-overs; the records' float32 answer differs from the recording norra's on {differ} "
        f"(0 unless the records changed since the recording)")
    rules, reports, models = fit_rules(rows)
    huge_lines = []
    if getattr(args, "large_records", None):
        import handover_large as HLG  # it reads this module's choices, so not at the top
        large = HLG.read_large_records(args.large_records)
        HLG.add_mid_features(large, args.bin_dir, args.work, args.jobs, log)
        big = [r for r in large if int(r["n"]) >= HUGE]
        mid = [r for r in large if MID <= int(r["n"]) < HUGE]
        # The huge rows must beat today's answer there (the rows below, some of them
        # constants), not the bare network: "net" is that answer for the fit.
        huge, huge_reports = HLG.fit_huge([dict(r, net=rule_answer(rules, r, models)) for r in big])
        # The huge rows first: they narrow rows of "large" (or "*") that would otherwise match first.
        uncapped = huge + rules
        rules, cap_reports = HLG.cap_models(uncapped, models, mid)
        huge_lines = (HLG.huge_section(huge_reports, big, rules, models)
                      + HLG.mid_section(cap_reports, mid, rules, uncapped, models))
        log(f"huge: {len(huge)} rows from {len(big)} labelled hand-overs of at least {HUGE} arguments; "
            f"mid: {sum(c[-1] for c in cap_reports)} models capped on {len(mid)} of {MID}-{HUGE - 1}")
    write_table(args.out, rules, args.command)
    HL.write(args.out, models, args.command)
    log(f"golden: {write_golden(args.out, rows, rules, models)} rows")
    write_card(args.out, rules, models, reports, rows, args.command, totals, every, huge_lines)
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    HR.add_arguments(ap)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "out",
                                                   "model"))
    ap.add_argument("--large-records", nargs="+", metavar="TSV",
                    help="labelled hand-overs of frameworks of thousands of arguments (records.tsv files of "
                    "the large-framework runs): the huge size class is fitted on the val split of those of "
                    f"at least {HUGE} arguments, and the models are checked on those of {MID}-{HUGE - 1}")
    args = ap.parse_args(argv)
    args.command = "/usr/bin/python3 training/handover_models.py " + " ".join(argv)
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
