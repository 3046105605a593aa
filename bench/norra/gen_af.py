#!/usr/bin/python3
"""Writes an i23 framework whose grounded labelling is empty and where every
query's attacker closure is the whole framework: argument i is attacked by
i+1 (a cycle through all arguments) and by `extra` arguments chosen at random.

usage: gen_af.py N OUT.i23 [--extra K] [--seed S]
"""
import argparse
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("n", type=int)
    ap.add_argument("out")
    ap.add_argument("--extra", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    n = args.n
    lines = [f"p af {n}"]
    for i in range(1, n + 1):
        lines.append(f"{i % n + 1} {i}")
        for _ in range(args.extra):
            lines.append(f"{rng.randint(1, n)} {i}")
    with open(args.out, "w") as f:
        f.write("\n".join(lines))
        f.write("\n")


if __name__ == "__main__":
    main()
