#!/usr/bin/python3
"""Prints the compact accuracy table of one summary.csv as Markdown.

    headline.py RESULTS/summary.csv [--subset undecided|all]

Cells are accuracy in percent (correct / answered), followed by the answered
share in brackets where it is below 100 %; rows are the problems and the
pooled "all" row, columns the configurations in the file's order.
"""

import argparse
import csv
import sys


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("summary", help="summary.csv written by evaluate.py")
    p.add_argument("--subset", choices=("undecided", "all"), default="undecided")
    args = p.parse_args(argv)
    try:
        with open(args.summary, newline="", encoding="utf-8") as handle:
            rows = [r for r in csv.DictReader(handle) if r.get("subset") == args.subset]
    except OSError as exc:
        sys.stderr.write(f"headline: {args.summary}: {exc}\n")
        return 1
    if not rows or "accuracy" not in rows[0]:
        sys.stderr.write(f"headline: {args.summary}: no '{args.subset}' rows with an accuracy column\n")
        return 1
    configs = list(dict.fromkeys(r["config"] for r in rows))
    problems = list(dict.fromkeys(r["problem"] for r in rows))
    cell = {(r["problem"], r["config"]): r for r in rows}
    print("| problem | " + " | ".join(configs) + " |")
    print("|---" * (len(configs) + 1) + "|")
    for problem in problems:
        texts = []
        for config in configs:
            r = cell.get((problem, config))
            if r is None or r["accuracy"] == "":
                texts.append("-")
                continue
            text = f"{100 * float(r['accuracy']):.1f}"
            share = 100 * float(r["answered_share"])
            if share < 99.5:
                text += f" ({share:.0f}%)"
            texts.append(text)
        queries = cell.get((problem, configs[0]), {}).get("queries", "?")
        print(f"| {problem} ({queries}) | " + " | ".join(texts) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
