#!/usr/bin/python3
"""Benchmark of norra on generated frameworks whose query closure is the whole
framework (see gen_af.py): time per query split into read, grounded and
features (the -v fields), and norra-features --undecided throughput.

usage: run_bench.py BUILD_DIR [--sizes 10000,100000,1000000] [--repeat 3]
                    [--throughput-sizes 2000,10000] [--jobs 4]
BUILD_DIR is a build configured with -DVASH_BUILD_BENCH=ON (for
norra-split-timer). Frameworks go to a temporary folder that is removed.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def generate(n, path):
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "gen_af.py"), str(n), path], check=True)


def timed_fields(norra, timer, path, query, problem):
    """The -v fields of one query, from norra itself; from norra-split-timer
    (no OUTPUT field) when norra's classifier gives no answer line."""
    cmd = ["-p", problem, "-a", str(query), "-f", path, "-v"]
    start = time.monotonic()
    out = subprocess.run([norra] + cmd, capture_output=True, text=True).stdout
    wall = time.monotonic() - start
    fields = out.strip().split(";")
    if len(fields) != 5:
        fields = subprocess.run([timer] + cmd, capture_output=True, text=True, check=True).stdout.strip().split(";")
        if fields[-1] != "CLASSIFIER":
            sys.exit("query was decided without features: %s" % fields)
        fields[3:] = ["nan", fields[3]]
    return [float(x) for x in fields[:4]], wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--sizes", default="10000,100000,1000000")
    ap.add_argument("--throughput-sizes", default="2000,10000")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--problem", default="DS-PR")
    args = ap.parse_args()
    bindir = os.path.join(args.build, "bin")
    timer = os.path.join(bindir, "norra-split-timer")
    norra = os.path.join(bindir, "norra")
    features = os.path.join(bindir, "norra-features")
    with tempfile.TemporaryDirectory() as tmp:
        print("per query (median of %d runs, seconds): n, FILE, GROUNDED, HEURISTIC, OUTPUT, norra wall" % args.repeat)
        for n in [int(x) for x in args.sizes.split(",")]:
            path = os.path.join(tmp, "cyc_%d.i23" % n)
            generate(n, path)
            rows, walls = [], []
            for r in range(args.repeat):
                fields, wall = timed_fields(norra, timer, path, 1 + r * (n // args.repeat), args.problem)
                rows.append(fields)
                walls.append(wall)
            med = [statistics.median(c) for c in zip(*rows)]
            print("%8d  %.3f  %.3f  %.6f  %.6f  %.3f" % (n, med[0], med[1], med[2], med[3], statistics.median(walls)))
        print("norra-features --undecided -j %d: n, queries, seconds, queries/second" % args.jobs)
        for n in [int(x) for x in args.throughput_sizes.split(",")]:
            path = os.path.join(tmp, "thr_%d.i23" % n)
            generate(n, path)
            start = time.monotonic()
            out = subprocess.run([features, "-f", path, "-p", args.problem, "--undecided", "-j", str(args.jobs)],
                                 capture_output=True, text=True, check=True).stdout
            secs = time.monotonic() - start
            count = out.count("\n")
            print("%8d  %8d  %.2f  %.0f" % (n, count, secs, count / secs))


if __name__ == "__main__":
    main()
