#!/usr/bin/python3
"""Per problem and front-solver configuration of one runs.csv: accuracy, the
share of queries answered exactly, and the median and 99th-percentile time.

    exact_share.py RESULTS/runs.csv.gz [--subset all|undecided]

A run with "sound1" in its configuration name is exact whenever `norra` was
not started (every other answer of `vash-orvix -sound 1` is exact). For the
other configurations a run is counted exact when its route proves the answer
for the semantics asked, the rules `vash-orvix -explain 1` applies: the
grounded verdict except DC-ST YES and DS-ST NO; a search DC-CO answer; a
search NO of DC-ST, DC-SST, DC-ID and DS-PR (DS-ST and DS-SST search NOs may
come from an attacker's admissible set, which proves nothing there); with
another search mode ("mode" in the name, other than mode0) only a search
DC-CO YES.
"Undecided" are the queries the grounded-default baseline had to guess.
"""

import argparse
import csv
import gzip
import math
import sys
from collections import defaultdict

SEARCH_EXACT_NO = {"DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR"}


def is_exact(row):
    if row["status"] != "ok" or row["decided_by"] == "network":
        return False
    if "sound1" in row["config"]:
        return True
    problem, answer = row["problem"], row["answer"]
    if row["decided_by"] == "grounded":
        return not ((problem == "DC-ST" and answer == "YES") or (problem == "DS-ST" and answer == "NO"))
    if "mode" in row["config"] and "mode0" not in row["config"]:
        return problem == "DC-CO" and answer == "YES"
    return problem == "DC-CO" or (answer == "NO" and problem in SEARCH_EXACT_NO)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(share * len(ordered)) - 1))]


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("runs", help="runs.csv or runs.csv.gz written by evaluate.py")
    p.add_argument("--subset", choices=("all", "undecided"), default="all")
    args = p.parse_args(argv)
    opener = gzip.open if args.runs.endswith(".gz") else open
    try:
        with opener(args.runs, "rt", newline="", encoding="utf-8") as handle:
            rows = list(csv.DictReader(handle))
    except OSError as exc:
        sys.stderr.write(f"exact_share: {args.runs}: {exc}\n")
        return 1
    guessed = {(r["file"], r["problem"], r["arg"]) for r in rows
               if r["config"] == "grounded-default" and r["decided_by"] == "default"}
    cells = defaultdict(list)
    for r in rows:
        if not r["config"].startswith("vo-"):
            continue
        if args.subset == "undecided" and (r["file"], r["problem"], r["arg"]) not in guessed:
            continue
        cells[(r["problem"], r["config"])].append(r)
        cells[("all", r["config"])].append(r)
    configs = list(dict.fromkeys(c for _, c in cells))
    problems = list(dict.fromkeys(pr for pr, _ in cells if pr != "all")) + ["all"]
    print("| problem | " + " | ".join(configs) + " |")
    print("|---" * (len(configs) + 1) + "|")
    for problem in problems:
        texts = []
        for config in configs:
            runs = cells.get((problem, config), [])
            if not runs:
                texts.append("-")
                continue
            right = sum(r["answer"] == r["expected"] for r in runs)
            exact = sum(is_exact(r) for r in runs)
            times = [float(r["seconds"]) * 1000 for r in runs]
            texts.append(f"{100 * right / len(runs):.1f} / {100 * exact / len(runs):.1f} / "
                         f"{percentile(times, 0.5):.0f} / {percentile(times, 0.99):.0f}")
        queries = len(cells.get((problem, configs[0]), []))
        print(f"| {problem} ({queries}) | " + " | ".join(texts) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
