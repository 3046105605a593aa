#!/usr/bin/python3
"""Many queries in one run against one run per query. On a random framework
of N arguments and 3N attacks (seeded, no repeats, no self-attacks), every
argument is asked DC-CO with `-limit 10 -sound 1`: once in a single
`vash-orvix -queries FILE` run, and as single runs `vash-orvix -a A` (all of
them, or an evenly spread sample of --sample queries whose time is scaled to
all N). The answers of the sampled single runs must equal the batch's lines.

usage: run_bench.py BUILD_DIR [--sizes 10000,100000] [--sample 2000] [--jobs 1]
                    [--queries K]
--queries K asks only K evenly spread arguments (in the batch and as the
population the single runs are sampled from) instead of all N.
Prints one line per size: batch seconds, single-run seconds (measured or
extrapolated), speed-up, and whether every compared answer agreed.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor


def write_framework(path, n, seed):
    rng = random.Random(seed)
    attacks = set()
    while len(attacks) < 3 * n:
        a, b = rng.randrange(n), rng.randrange(n)
        if a != b:
            attacks.add((a, b))
    with open(path, "w") as out:
        out.write(f"p af {n}\n")
        out.writelines(f"{a + 1} {b + 1}\n" for a, b in sorted(attacks))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--sizes", default="10000,100000")
    p.add_argument("--sample", type=int, default=2000)
    p.add_argument("--jobs", type=int, default=1)
    p.add_argument("--queries", type=int, default=0)
    args = p.parse_args()
    vash = os.path.join(args.build, "bin", "vash-orvix")
    env = dict(os.environ, PATH=os.path.join(args.build, "bin") + ":" + os.environ.get("PATH", ""))
    options = ["-p", "DC-CO", "-limit", "10", "-sound", "1"]
    with tempfile.TemporaryDirectory() as work:
        for n in [int(s) for s in args.sizes.split(",")]:
            af = os.path.join(work, f"af{n}.i23")
            write_framework(af, n, seed=n)
            queries = os.path.join(work, f"q{n}")
            asked = list(range(1, n + 1)) if not args.queries or args.queries >= n else \
                sorted(set(1 + (k * n) // args.queries for k in range(args.queries)))
            with open(queries, "w") as out:
                out.writelines(f"{a}\n" for a in asked)
            t0 = time.monotonic()
            batch = subprocess.run([vash, *options, "-f", af, "-queries", queries], env=env,
                                   capture_output=True, text=True, check=True).stdout.splitlines()
            batch_s = time.monotonic() - t0
            line_of = {a: i for i, a in enumerate(asked)}
            picked = asked if args.sample >= len(asked) else \
                [asked[(k * len(asked)) // args.sample] for k in range(args.sample)]

            def single(a):
                r = subprocess.run([vash, *options, "-f", af, "-a", str(a)], env=env, capture_output=True, text=True)
                return a, r.stdout.strip(), r.returncode

            t0 = time.monotonic()
            with ThreadPoolExecutor(args.jobs) as pool:
                singles = list(pool.map(single, picked))
            single_s = (time.monotonic() - t0) * args.jobs * len(asked) / len(picked)
            differ = [a for a, out, rc in singles if rc != 0 or batch[line_of[a]] != f"{a} {out}"]
            print(f"N={n} attacks={3 * n}: batch {batch_s:.2f} s for {len(batch)} queries; "
                  f"single runs {single_s:.1f} s ({'all' if len(picked) == len(asked) else f'{len(picked)} sampled, scaled'}); "
                  f"speed-up {single_s / batch_s:.0f}x; answers {'identical' if not differ else f'{len(differ)} differ: {differ[:10]}'}",
                  flush=True)


if __name__ == "__main__":
    sys.exit(main())
