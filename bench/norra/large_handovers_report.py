#!/usr/bin/python3
"""The figures of large_handovers.py: hand-overs per problem and configuration against exact labels, the goal
check, the same per size bucket, labeller agreement, a rule fitted on validation seeds only, and records.tsv.

A query is labelled when either labeller answered; where both answered they must agree, and a disagreement
is left out of every figure and listed (one of the two is wrong). The best constant is the better of YES and
NO on the same labelled queries, read from their own labels: an optimistic yardstick.
"""
import os
import statistics
import time

import large_handovers as L

CONFIG_ORDER = ("time1-sound1", "limit10-sound1", "limit10")
ANSWERS = ("YES", "NO")
NOTES = "## What the figures show"


def load(args):
    """(manifest by file, handed-over runs with their labels, all runs, label rows, disagreements)."""
    manifest = {r["file"]: r for r in L.read_manifest(args)}
    runs = [r for r in L.read_tsv(os.path.join(args.data, "runs.tsv"), L.RUN_COLS) if r["file"] in manifest]
    labels = {(r["problem"], r["file"], r["arg"]): r
              for r in L.read_tsv(os.path.join(args.data, "labels.tsv"), L.LABEL_COLS)}
    disagree = []
    for k, r in labels.items():
        if r["peer"] in ANSWERS and r["own"] in ANSWERS and r["peer"] != r["own"]:
            disagree.append(r)
            r["label"] = "disagree"
        elif r["peer"] in ANSWERS:
            r["label"] = r["peer"]
        elif r["own"] in ANSWERS:
            r["label"] = r["own"]
        else:
            r["label"] = "unlabelled"
    handed = []
    for r in runs:
        if r["handed"] != "1":
            continue
        lab = labels.get((r["problem"], r["file"], r["arg"]))
        m = manifest[r["file"]]
        # "unreached": the labelling stopped (its deadline) before this query; "unlabelled": both labellers
        # ran out of their cap.
        handed.append(dict(r, label=lab["label"] if lab else "unreached", n=int(m["n"]), attacks=m["attacks"],
                           family=m["family"], seed=m["seed"], split=m["split"]))
    return manifest, handed, runs, labels, disagree


def cell(rows):
    """Figures of a set of handed-over runs: labelled count, YES share, norra / network / constant accuracy,
    and the goal check (None when nothing is labelled)."""
    lab = [r for r in rows if r["label"] in ANSWERS]
    out = dict(handed=len(rows), labelled=len(lab))
    if not lab:
        return out
    yes = sum(r["label"] == "YES" for r in lab) / len(lab)
    norra = sum(r["answer"] == r["label"] for r in lab) / len(lab)
    net = [r for r in lab if r["network"] in ANSWERS]
    const = max(yes, 1 - yes)
    err_c, err_n = 1 - const, 1 - norra
    goal = err_n <= 2 / 3 * err_c + 1e-12 if err_c > 0.05 + 1e-12 else norra >= const - 0.005 - 1e-12
    out.update(yes=yes, norra=norra, const=const, goal=goal,
               network=sum(r["network"] == r["label"] for r in net) / len(net) if net else None)
    return out


def pct(x):
    return "" if x is None else f"{100 * x:.1f}"


def row_text(head, c):
    if c["labelled"] == 0:
        return "| " + " | ".join(head) + f" | {c['handed']} | 0 | | | | | |"
    return ("| " + " | ".join(head) + f" | {c['handed']} | {c['labelled']} | {pct(c['yes'])} | "
            f"{pct(c['norra'])} | {pct(c['network'])} | {pct(c['const'])} | {'yes' if c['goal'] else 'no'} |")


HEAD = "| handed over | labelled | YES % | norra % | network % | best constant % | goal |"


def main_table(handed, runs):
    lines = ["| configuration | problem | queries run " + HEAD, "|---" * 10 + "|"]
    met = total = 0
    for cfg in CONFIG_ORDER:
        for p in L.PROBLEMS:
            ran = sum(r["config"] == cfg and r["problem"] == p for r in runs)
            c = cell([r for r in handed if r["config"] == cfg and r["problem"] == p])
            lines.append(row_text([cfg, p, str(ran)], c))
            if c["labelled"]:
                total += 1
                met += c["goal"]
    lines.append("")
    lines.append(f"Goal met on {met} of {total} (configuration, problem) pairs with labelled hand-overs.")
    return lines


def bucket_table(handed, sizes):
    """Per configuration, size and problem (rows with hand-overs only)."""
    lines = ["| configuration | arguments | problem " + HEAD, "|---" * 10 + "|"]
    for cfg in CONFIG_ORDER:
        for n in sizes:
            for p in L.PROBLEMS:
                rows = [r for r in handed if r["config"] == cfg and r["n"] == n and r["problem"] == p]
                if rows:
                    lines.append(row_text([cfg, str(n), p], cell(rows)))
    return lines


def pooled_size_table(handed, sizes):
    """Per size and problem, the three configurations pooled: which way the labels lean and which way norra
    and the network answer."""
    lines = ["| arguments | problem " + HEAD + " norra YES % |", "|---" * 10 + "|"]
    for n in sizes:
        for p in L.PROBLEMS:
            rows = [r for r in handed if r["n"] == n and r["problem"] == p]
            if rows:
                lab = [r for r in rows if r["label"] in ANSWERS]
                ny = pct(sum(r["answer"] == "YES" for r in lab) / len(lab)) if lab else ""
                lines.append(row_text([str(n), p], cell(rows)) + f" {ny} |")
    return lines


def commands(args):
    a = f"--sizes {','.join(str(s) for s in args.sizes)} --copies {args.copies}"
    if args.per_cell != 2 or args.seed != 24:
        a += f" --per-cell {args.per_cell} --seed {args.seed}"
    return ["```sh",
            "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j4 --target vash-orvix norra",
            f"A=\"{a}\"",
            "/usr/bin/python3 bench/norra/large_handovers.py gen $A -j 5",
            "/usr/bin/python3 bench/norra/large_handovers.py record $A -j 5",
            f"/usr/bin/python3 bench/norra/large_handovers.py label $A -j 5 --label-timeout {args.label_timeout:g}"
            " --deadline HH:MM",
            "/usr/bin/python3 bench/norra/large_handovers.py report $A",
            "```"]


def reach_lines(handed):
    keys = {(r["problem"], r["file"], r["arg"]): r["label"] for r in handed}
    miss = sum(v == "unreached" for v in keys.values())
    return [f"- distinct handed-over queries: {len(keys)}; not reached by the labelling before its deadline: "
            f"{miss} (left out of every figure, as are those both labellers ran out on)"]


def labeller_lines(labels, disagree):
    rows = list(labels.values())
    peer = [r for r in rows if r["peer"] in ANSWERS]
    own = [r for r in rows if r["own"] in ANSWERS]
    both = [r for r in rows if r["peer"] in ANSWERS and r["own"] in ANSWERS]
    none = [r for r in rows if r["label"] == "unlabelled"]

    def times(rs, col):
        t = sorted(float(r[col]) for r in rs)
        return f"median {statistics.median(t):.2f} s, max {t[-1]:.1f} s" if t else "-"

    out = [f"- queries put to the labellers: {len(rows)} (each distinct handed-over query once, whatever the "
           "configurations that handed it over)",
           f"- the peer answered {len(peer)} ({times(peer, 'peer_seconds')}); our unbudgeted engine answered "
           f"{len(own)} ({times(own, 'own_seconds')}); both {len(both)}",
           f"- **disagreements: {len(disagree)}**" + (" (none)" if not disagree else ""),
           f"- unlabelled (neither answered within the cap): {len(none)}"]
    for r in disagree:
        out.append(f"  - DISAGREEMENT {r['problem']} {r['file']} -a {r['arg']}: peer {r['peer']}, "
                   f"own {r['own']}")
    for r in none:
        out.append(f"  - unlabelled {r['problem']} {r['file']} -a {r['arg']}: peer {r['peer']}, own {r['own']}")
    return out


def route_key(r):
    """The facts without the step count: route, budget and the two search outcomes."""
    if r["facts"] == "-":
        return "-"
    kv = dict(x.split("=", 1) for x in r["facts"].split(","))
    return f"{kv.get('route')}/{kv.get('budget')}/q={kv.get('query', 'skipped')}/a={kv.get('attackers', 'skipped')}"


def fitted_rule(handed):
    """Per problem and hand-over facts (without the step count): the majority label of the validation seeds,
    checked on the test seeds against what norra answered there. A facts cell with fewer than 3 validation
    queries takes the majority of its (problem, route, budget), and that failing, of its problem."""
    lab = [r for r in handed if r["label"] in ANSWERS]
    val = [r for r in lab if r["split"] == "val"]
    test = [r for r in lab if r["split"] == "test"]

    def major(rs):
        return "YES" if 2 * sum(r["label"] == "YES" for r in rs) > len(rs) else "NO"

    def coarse(r):
        return route_key(r).split("/q=")[0]

    lines = ["| problem | facts (route/budget/query/attackers) | validation | YES | rule | from | test | "
             "rule right % | norra right % |", "|---" * 9 + "|"]
    summary = ["| problem | test hand-overs | rule right % | norra right % | network right % | test YES % |",
               "|---" * 6 + "|"]
    for p in L.PROBLEMS:
        tot = [0, 0, 0, 0, 0]  # test queries, rule right, norra right, network right, YES
        pv = [r for r in val if r["problem"] == p]
        if not pv:
            continue
        for k in sorted({route_key(r) for r in lab if r["problem"] == p}):
            cv = [r for r in pv if route_key(r) == k]
            rv = [r for r in pv if coarse(r) == k.split("/q=")[0]]
            ans, src = (major(cv), "facts") if len(cv) >= 3 else \
                ((major(rv), "route") if len(rv) >= 3 else (major(pv), "problem"))
            ct = [r for r in test if r["problem"] == p and route_key(r) == k]
            ry = sum(r["label"] == ans for r in ct)
            ny = sum(r["answer"] == r["label"] for r in ct)
            for i, v in enumerate((len(ct), ry, ny, sum(r["network"] == r["label"] for r in ct),
                                   sum(r["label"] == "YES" for r in ct))):
                tot[i] += v
            lines.append(f"| {p} | {k} | {len(cv)} | {sum(r['label'] == 'YES' for r in cv)} | {ans} | {src} | "
                         f"{len(ct)} | {pct(ry / len(ct)) if ct else ''} | {pct(ny / len(ct)) if ct else ''} |")
        if tot[0]:
            summary.append(f"| {p} | {tot[0]} | " + " | ".join(pct(v / tot[0]) for v in tot[1:]) + " |")
    return summary + [""] + lines


def write_records(args, handed):
    path = os.path.join(args.data, "records.tsv")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\t".join(L.RECORD_COLS) + "\n")
        for r in sorted(handed, key=lambda r: (r["config"], r["problem"], r["file"], int(r["arg"]))):
            row = dict(r, norra=r["answer"])
            f.write("\t".join(str(row[c]) for c in L.RECORD_COLS) + "\n")
    os.replace(tmp, path)
    return path


def report(args, log):
    manifest, handed, runs, labels, disagree = load(args)
    rec = write_records(args, handed)
    fams = sorted({m["family"] for m in manifest.values()})
    sizes = sorted({int(m["n"]) for m in manifest.values()})
    val = sum(m["split"] == "val" for m in manifest.values())
    text = [
        f"# Hand-overs on frameworks of {sizes[0]:,}-{sizes[-1]:,} arguments",
        "",
        f"Made {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} by `bench/norra/large_handovers.py` "
        "(see bench/norra/README.md). ",
        f"{len(manifest)} generated frameworks ({val} of odd seed, validation; {len(manifest) - val} of even "
        f"seed, test), families {', '.join(fams)}, sizes {', '.join(str(s) for s in sizes)}; "
        f"{len(runs)} whole-system runs, {len(handed)} of them handed over to norra.",
        "",
        "## Commands",
        "",
    ] + commands(args) + [
        "",
        "## Labels",
        "",
    ] + reach_lines(handed) + labeller_lines(labels, disagree) + [
        "",
        "## Hand-overs per configuration and problem",
        "",
        "norra = the system's answer on the handed-over query (norra called with the hand-over facts); network "
        "= a plain `norra -p -f -a` call on the same query; best constant = the better of YES and NO on the "
        "same labelled queries. Goal: where that constant errs on more than 5%, norra's error at most 2/3 of "
        "it; elsewhere at most 0.5 points below it.",
        "",
    ] + main_table(handed, runs) + [
        "",
        "## Per size, the configurations pooled",
        "",
    ] + pooled_size_table(handed, sizes) + [
        "",
        "## Per configuration and size",
        "",
    ] + bucket_table(handed, sizes) + [
        "",
        "## A rule fitted on the validation seeds, checked on the test seeds",
        "",
        "All three configurations pooled; per problem and hand-over facts (without the step count), the "
        "majority label of the odd-seed frameworks (`from`: a cell with fewer than 3 takes the majority of "
        "its route and budget, or else of its problem), then scored on the even-seed frameworks next to "
        "norra's answers there.",
        "",
    ] + fitted_rule(handed) + [""]
    # The reading of the figures is written by hand below NOTES and kept when the figures are remade.
    notes = ""
    if os.path.exists(args.out):
        with open(args.out, encoding="utf-8") as f:
            old = f.read()
        if NOTES in old:
            notes = old[old.index(NOTES):]
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(text) + "\n" + notes)
    log(f"report: {args.out}, records {rec}")
