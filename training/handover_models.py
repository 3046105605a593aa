#!/usr/bin/python3
"""norra's hand-over rules: what to answer for the queries vash-orvix hands over.

Reads the hand-over records (training/handover_records.py: the facts each
route passed, the exact answer and the network's plain answer), and for
every problem and (route, budget) of the facts chooses on validation
hand-overs between

  * a constant (the majority answer of the training hand-overs),
  * the problem's network (today's answer),
  * a table over the facts (query and attackers outcomes, framework size),
    each cell answering YES, NO or with the network, fitted on training,
  * a table over the framework size alone,

keeping a learned choice only when it is strictly more accurate on the
validation hand-overs than the best constant there: never worse than a
constant. The choice is then refitted on training and validation together.
A row per problem over all its hand-overs follows, so facts of a route the
records never saw are still answered by what was best on that problem.

Writes <out>/handover.tsv (the rules norra compiles in), handover_golden.tsv
(facts, size, features and the answer of rules and float32 network on sampled
hand-overs, checked by the C++ tests) and HANDOVER.md (the card: choices and
the test figures per source, configuration and problem).
"""
import argparse
import os
import subprocess
import sys
from collections import defaultdict

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core  # noqa: E402
import features as F  # noqa: E402
import handover_records as HR  # noqa: E402
import record  # noqa: E402

PROBLEMS = list(core.PROBLEMS)
MIN_CELL = 8        # training hand-overs a table cell needs to answer on its own
SMALL = 12          # norra's small-framework bound (kSmallFrameworkArguments)
HEADER = "problem\troute\tbudget\tquery\tattackers\tsize\tanswer"


def parse_facts(text):
    d = dict(kv.split("=", 1) for kv in text.split(","))
    return {"route": d["route"], "budget": d["budget"], "query": d.get("query", "skipped"),
            "attackers": d.get("attackers", "skipped")}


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
    """1/0 for one row under a choice: 'YES', 'NO' or 'network'."""
    return 1 if choice == "YES" else 0 if choice == "NO" else r["net"]


def accuracy(pred, rows):
    return float(np.mean([pred(r) == r["y"] for r in rows])) if rows else float("nan")


def majority(rows):
    return "YES" if rows and 2 * sum(r["y"] for r in rows) > len(rows) else "NO"


def best_single(rows):
    """The best of YES, NO and the network on rows (ties: the constant first)."""
    scores = [(accuracy(lambda r, c=c: answer_of(c, r), rows), -k, c) for k, c in enumerate((majority(rows),
              "NO" if majority(rows) == "YES" else "YES", "network"))]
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
    table, fallback = model
    return lambda r: answer_of(table.get(tuple(r[k] for k in keys), fallback), r)


CANDIDATES = (("const", ()), ("network", ()), ("size", ("size",)),
              ("table", ("query", "attackers", "size")))


def fit(kind, keys, rows):
    const = majority(rows)
    if kind == "const":
        return const
    if kind == "network":
        return "network"
    return fit_table(rows, keys, const), const


def choose(train, val, candidates=CANDIDATES):
    """(kind, keys, validation report) of the candidate kept for one group."""
    report = {}
    for kind, keys in candidates:
        report[kind] = accuracy(predictor(kind, fit(kind, keys, train), keys), val)
    best_const = max(np.mean([r["y"] for r in val]), 1 - np.mean([r["y"] for r in val])) if val else float("nan")
    report["best-constant"] = best_const
    pick = ("const", ())
    if val:
        learned = [(report[k], -i, k, keys) for i, (k, keys) in enumerate(candidates) if k != "const"]
        acc, _, kind, keys = max(learned)
        if acc > best_const + 1e-12:
            pick = (kind, keys)
    return pick[0], pick[1], report


def rule_rows(problem, route, budget, kind, keys, model):
    if kind in ("const", "network"):
        return [(problem, route, budget, "*", "*", "*", model)]
    table, fallback = model
    out = []
    for cell, choice in sorted(table.items()):
        d = dict(zip(keys, cell))
        out.append((problem, route, budget, d.get("query", "*"), d.get("attackers", "*"), d.get("size", "*"),
                    choice))
    return out + [(problem, route, budget, "*", "*", "*", fallback)]


def fit_group(p, route, budget, rs, rules, reports, candidates=CANDIDATES):
    train = [r for r in rs if r["split"] == "train"]
    val = [r for r in rs if r["split"] == "val"]
    if not train:
        return
    kind, keys, rep = choose(train, val, candidates)
    rules += rule_rows(p, route, budget, kind, keys, fit(kind, keys, train + val))
    reports.append((p, route, budget, len(train), len(val), kind, rep))


def fit_rules(rows):
    """(rule rows in table order, choice reports). Per problem: a group per
    route and budget (a route recorded under one budget only answers for every
    budget: its facts mean the same), then per route over its budgets, then
    the problem over all its hand-overs; the last two choose between the
    constant and the network only."""
    rules, reports = [], []
    simple = CANDIDATES[:2]
    for p in PROBLEMS:
        routes = defaultdict(lambda: defaultdict(list))
        for r in rows:
            if r["problem"] == p and r["split"] in ("train", "val"):
                routes[r["route"]][r["budget"]].append(r)
        for route, budgets in sorted(routes.items()):
            if len(budgets) == 1:
                fit_group(p, route, "*", next(iter(budgets.values())), rules, reports)
                continue
            for budget, rs in sorted(budgets.items()):
                fit_group(p, route, budget, rs, rules, reports)
            fit_group(p, route, "*", [r for rs in budgets.values() for r in rs], rules, reports, simple)
        fit_group(p, "*", "*", [r for b in routes.values() for rs in b.values() for r in rs], rules, reports,
                  simple)
    return rules, reports


def rule_answer(rules, r):
    """The answer norra gives one row: the first matching rule (handover_rules.cpp)."""
    for rule in rules:
        cols = (r["problem"], r["route"], r["budget"], r["query"], r["attackers"], r["size"])
        if all(a == "*" or a == b for a, b in zip(rule[:6], cols)):
            return answer_of(rule[6], r)
    return r["net"]


def goal_met(acc, const_acc):
    const_err, err = 1 - const_acc, 1 - acc
    if const_err > 0.05:
        return err <= 2 / 3 * const_err + 1e-12
    return acc >= const_acc - 0.005 - 1e-12


def figures(rows, rules, source, totals, split="test"):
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
            now = accuracy(lambda r: rule_answer(rules, r), rs)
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
                "# the --handover-facts and the framework size (small: at most 12 arguments) answers.\n"
                f"# Written by training/handover_models.py ({command}).\n")
        f.write(HEADER + "\n")
        for r in rules:
            f.write("\t".join(r) + "\n")


def load_params(out_dir, problem):
    arr = record.read_record(os.path.join(out_dir, core.MODEL_NAMES[problem], "record.bin"))
    return [arr[k] for k, _ in record.SHAPES]


def write_golden(out_dir, rows, rules, bin_dir, per_group=6, seed=3):
    """Sampled test hand-overs of every problem and (config, rule answer) with
    their features; the answer from the rules and the float32 network."""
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
        f.write("problem\tfacts\tn\t" + "\t".join(f"f{k}" for k in range(9)) + "\tanswer\n")
        for r in pick:
            a = rule_answer(rules, r)
            f.write(f"{r['problem']}\t{r['facts']}\t{r['n']}\t" +
                    "\t".join(record.shortest(np.float32(v)) for v in r["x"]) + f"\t{'YES' if a else 'NO'}\n")
    return len(pick)


def write_card(out_dir, rules, reports, rows, command, totals):
    L = ["# norra's hand-over rules", "",
         "What norra answers when vash-orvix hands a query over with `--handover-facts` (a plain call",
         "is untouched): `handover.tsv`, the first row matching the problem, the facts and the framework",
         "size answers YES, NO or with the problem's network. Chosen per problem and (route, budget) on",
         "validation hand-overs of the corpus families and of random frameworks of 3-12 arguments; a",
         "learned choice (the network, or a table over the query's and attackers' search outcomes and the",
         "size) is kept only when it beats the best constant on those validation hand-overs.", "",
         f"Made by `{command}`.", "",
         "## Choices (validation accuracy, %)", "",
         "| problem | route | budget | train | val | kept | const | network | size | table | best constant |",
         "|---|---|---|---|---|---|---|---|---|---|---|"]
    for p, route, budget, ntr, nva, kind, rep in reports:
        cell = lambda k: "" if rep.get(k, float("nan")) != rep.get(k) else f"{100 * rep[k]:.1f}"  # noqa: E731
        L.append(f"| {p} | {route} | {budget} | {ntr} | {nva} | {kind} | {cell('const')} | {cell('network')} | "
                 f"{cell('size')} | {cell('table')} | {cell('best-constant')} |")
    L += ["", "## Test hand-overs (accuracy, %)", "",
          "norra now = these rules; network = the plain call's answer; best constant = the better of",
          "YES and NO on the same queries (read from their own answers, so an optimistic yardstick). Goal:",
          "where that constant errs on more than 5%, an error of at most 2/3 of it; else at most 0.5",
          "points below it.", ""]
    for source, title in (("corpus", "Corpus test split"), ("small", "Random frameworks of 3-12 arguments, test seeds"),
                          ("bench", "Shared benchmark")):
        lines, summary = figures(rows, rules, source, totals)
        L += [f"### {title}", "", *lines, "",
              f"Goal met on {sum(summary)} of {len(summary)} (configuration, problem) pairs with hand-overs.", ""]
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
    rules, reports = fit_rules(rows)
    write_table(args.out, rules, args.command)
    log(f"golden: {write_golden(args.out, rows, rules, args.bin_dir)} rows")
    write_card(args.out, rules, reports, rows, args.command, totals)
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    HR.add_arguments(ap)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "out",
                                                   "model"))
    args = ap.parse_args(argv)
    args.command = "/usr/bin/python3 training/handover_models.py " + " ".join(argv)
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
