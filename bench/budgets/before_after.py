#!/usr/bin/python3
"""Before/after table of two evaluate.py runs (their summary.csv files):
right answers and the share settled without norra ("exact": by grounded or
search; with -sound 1 every such answer is exact) of all problems together, for each
configuration both runs have, and the problems whose right answers changed.

usage: before_after.py BEFORE/summary.csv AFTER/summary.csv [--subset all|undecided]
"""
import argparse
import csv


def load(path, subset):
    rows = {}
    with open(path) as f:
        for r in csv.DictReader(f):
            if r["subset"] == subset:
                rows[(r["problem"], r["config"])] = r
    return rows


def cell(r):
    right = int(r["correct"])
    exact = float(r["by_grounded"]) + float(r["by_search"])
    return f"{right} ({100 * right / int(r['queries']):.1f} %), {100 * exact:.1f} % without norra"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--subset", default="all")
    args = ap.parse_args()
    before, after = load(args.before, args.subset), load(args.after, args.subset)
    configs = [c for p, c in before if p == "all" and c.startswith("vo-") and ("all", c) in after]
    problems = sorted({p for p, _ in before if p != "all"})
    print("| configuration | before | after | problems that changed (before -> after right answers) |")
    print("|---|---|---|---|")
    for c in configs:
        changed = [f"{p} {before[(p, c)]['correct']} -> {after[(p, c)]['correct']}" for p in problems
                   if (p, c) in before and (p, c) in after and before[(p, c)]["correct"] != after[(p, c)]["correct"]]
        print(f"| `{c}` | {cell(before[('all', c)])} | {cell(after[('all', c)])} | {', '.join(changed) or 'none'} |")

if __name__ == "__main__":
    main()
