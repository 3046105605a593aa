#!/usr/bin/python3
"""Writes a validation folder of generated frameworks, disjoint from training.

    make_validation.py --out DIR [--families er,ba,...] [--sizes 50,200,800,2000]
                       [--per-size 2] [--seed-base 100000]

Training draws its seeds below 100000, so every seed here is at least that:
the frameworks are new to the networks even where family and size repeat.
Seeds are handed out in order of (family, size, copy), so the same command
always writes the same files. A manifest.tsv beside them records family, size,
seed and attack count of each file.
"""

import argparse
import os
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source folders free of caches
ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "training"))

TRAINING_SEEDS_BELOW = 100000  # the training side uses seeds 0 .. 99999


def parse_args(argv):
    import generators
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--out", required=True, metavar="DIR", help="folder to write (created if missing)")
    p.add_argument("--families", default=",".join(generators.FAMILIES),
                   help="comma-separated families (default: all: %(default)s)")
    p.add_argument("--sizes", default="50,200,800,2000", help="comma-separated argument counts")
    p.add_argument("--per-size", type=int, default=2, help="frameworks per family and size")
    p.add_argument("--seed-base", type=int, default=TRAINING_SEEDS_BELOW, help="first seed (at least 100000)")
    args = p.parse_args(argv)
    args.families = [f for f in args.families.split(",") if f]
    unknown = [f for f in args.families if f not in generators.FAMILIES]
    if unknown or not args.families:
        p.error(f"--families: unknown {', '.join(unknown) or '(none given)'}; "
                f"choose from {', '.join(generators.FAMILIES)}")
    try:
        args.sizes = [int(s) for s in args.sizes.split(",") if s]
    except ValueError:
        p.error(f"--sizes: {args.sizes!r} is not a comma-separated list of numbers")
    if not args.sizes or min(args.sizes) < 2:
        p.error("--sizes: every size must be at least 2")
    if args.per_size < 1:
        p.error("--per-size: must be at least 1")
    if args.seed_base < TRAINING_SEEDS_BELOW:
        p.error(f"--seed-base: seeds below {TRAINING_SEEDS_BELOW} are used for training")
    return args


def main(argv=None):
    try:
        import generators
    except ImportError as exc:
        sys.stderr.write(f"make_validation: cannot load training/generators.py: {exc}\n")
        return 1
    args = parse_args(sys.argv[1:] if argv is None else argv)
    os.makedirs(args.out, exist_ok=True)
    manifest = ["file\tfamily\tn\tseed\tattacks"]
    seed = args.seed_base
    for family in args.families:
        for n in args.sizes:
            for _ in range(args.per_size):
                count, attacks = generators.generate(family, n, seed)
                name = f"{family}_{count}_{seed}.i23"
                generators.write_i23(os.path.join(args.out, name), count, attacks)
                manifest.append(f"{name}\t{family}\t{count}\t{seed}\t{len(attacks)}")
                seed += 1
    with open(os.path.join(args.out, "manifest.tsv"), "w", encoding="utf-8") as handle:
        handle.write("\n".join(manifest) + "\n")
    sys.stderr.write(f"make_validation: wrote {len(manifest) - 1} frameworks to {args.out}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
