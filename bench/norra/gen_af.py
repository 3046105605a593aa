#!/usr/bin/python3
"""Writes an i23 framework whose grounded labelling is empty: argument i is
attacked by its successor on a cycle and by `extra` arguments chosen at
random. Without --ancestry every query's attacker closure is the whole
framework (one cycle through all arguments). With --ancestry F the first
F*N arguments form a cycle of their own, attacked only from among
themselves, and the others a second cycle attacked from anywhere: argument
1's closure is then exactly the first F*N arguments.

usage: gen_af.py N OUT.i23 [--extra K] [--seed S] [--ancestry F]
"""
import argparse
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("n", type=int)
    ap.add_argument("out")
    ap.add_argument("--extra", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--ancestry", type=float, default=1.0)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    n = args.n
    small = max(1, min(n, int(round(n * args.ancestry))))
    with open(args.out, "w") as f:
        f.write(f"p af {n}\n")
        lines = []
        for i in range(1, n + 1):
            if i <= small:
                lines.append(f"{i % small + 1} {i}")
                sources = small
            else:
                lines.append(f"{small + 1 + (i - small) % (n - small)} {i}")
                sources = n
            for _ in range(args.extra):
                lines.append(f"{rng.randint(1, sources)} {i}")
            if len(lines) >= 1 << 16:
                f.write("\n".join(lines))
                f.write("\n")
                lines = []
        if lines:
            f.write("\n".join(lines))
            f.write("\n")


if __name__ == "__main__":
    main()
