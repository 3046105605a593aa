#!/usr/bin/python3
"""Benchmark of norra. First, in one run on one framework of 10^6 arguments and
10^7 random attacks (bench/reader/gen_af.cpp, 138 MB, page cache warm): the
whole run of `wc -l`, `vash-orvix -p SE-GR`, `norra -p DC-CO` on a query that
reaches the network, and `vash-orvix -p DS-PR -limit 10` on a query it hands
over to norra, each with its peak resident memory; in the same run
`vash-orvix -p SE-GR` and `norra -p DC-CO -a 1` on a framework of 10^6
arguments and 10^7 attacks where argument 1's attacker closure is 1% of it
(gen_af.py --ancestry 0.01). Then the features alone on the first framework
(norra-features-timer, staged and plain sweeps, fastest of 5 in process, CPU time).
Then, on generated
frameworks whose query closure is the whole framework (see gen_af.py): time
per query split into read, grounded and features (the -v fields), and
norra-features --undecided throughput.

usage: run_bench.py BUILD_DIR [--work DIR] [--skip-whole-run] [--runs 5]
                    [--sizes 10000,100000,1000000] [--repeat 3]
                    [--throughput-sizes 2000,10000] [--jobs 4]
BUILD_DIR is a build configured with -DVASH_BUILD_BENCH=ON (for
norra-split-timer). The large framework is generated once into --work
(default /tmp/vash-reader-bench, shared with bench/reader/run.sh) and reused;
the small ones go to a temporary folder that is removed.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIG_ARGS, BIG_ATTACKS = 1000000, 10000000


def big_framework(work):
    """The 10^6 / 10^7 framework of bench/reader, generated on first use."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "af-1M-10M.i23")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        gen = os.path.join(work, "gen_af")
        subprocess.run(["g++", "-O2", "-std=c++20", "-o", gen, os.path.join(HERE, "..", "reader", "gen_af.cpp")],
                       check=True)
        with open(path + ".tmp", "wb") as out:
            subprocess.run([gen, str(BIG_ARGS), str(BIG_ATTACKS), "42"], stdout=out, check=True)
        os.replace(path + ".tmp", path)
    return path


def small_ancestry_framework(work):
    """10^6 arguments, 10^7 attacks, argument 1's closure 1% of them."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "af-1M-10M-ancestry1pct.i23")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "gen_af.py"), str(BIG_ARGS), path + ".tmp", "--extra",
                        str(BIG_ATTACKS // BIG_ARGS - 1), "--ancestry", "0.01", "--seed", "7"], check=True)
        os.replace(path + ".tmp", path)
    return path


def peak_mib(cmd):
    """Peak resident memory of one run of cmd, in MiB (GNU time's %M)."""
    with tempfile.NamedTemporaryFile("r") as f:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f.name] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return int(f.read().strip().splitlines()[-1]) / 1024.0


def handed_over_query(vash, path, limit):
    """The first query 1, 2, ... that `vash-orvix -p DS-PR -limit L` hands to
    norra: on the skeptical route the child's answer is followed by an empty
    line, which no answer of the search itself has."""
    for q in range(1, 50):
        out = subprocess.run([vash, "-p", "DS-PR", "-f", path, "-a", str(q), "-limit", str(limit)],
                             capture_output=True, text=True).stdout
        if out in ("YES\n\n", "NO\n\n"):
            return q
    sys.exit("no query among 1..49 is handed over by vash-orvix -p DS-PR -limit %d" % limit)


def network_query(norra, path):
    """The first query 1, 2, ... whose DC-CO answer comes from the network
    (five -v fields: FILE;GROUNDED;HEURISTIC;OUTPUT;answer)."""
    for q in range(1, 50):
        out = subprocess.run([norra, "-p", "DC-CO", "-a", str(q), "-f", path, "-v"], capture_output=True,
                             text=True).stdout
        if len(out.strip().split(";")) == 5:
            return q
    sys.exit("no query among 1..49 reaches norra's network")


def whole_run(bindir, work, runs):
    if shutil.which("hyperfine") is None:
        sys.exit("hyperfine not found (needed for the whole-run comparison; --skip-whole-run skips it)")
    path = big_framework(work)
    small = small_ancestry_framework(work)
    vash = os.path.join(bindir, "vash-orvix")
    norra = os.path.join(bindir, "norra")
    q_norra = network_query(norra, path)
    q_vash = handed_over_query(vash, path, 10)
    cmds = [
        ("wc -l", ["wc", "-l", path]),
        ("vash-orvix -p SE-GR", [vash, "-p", "SE-GR", "-f", path]),
        ("norra -p DC-CO -a %d" % q_norra, [norra, "-p", "DC-CO", "-a", str(q_norra), "-f", path]),
        ("vash-orvix -p DS-PR -a %d -limit 10" % q_vash,
         [vash, "-p", "DS-PR", "-f", path, "-a", str(q_vash), "-limit", "10"]),
        ("1%: vash-orvix -p SE-GR", [vash, "-p", "SE-GR", "-f", small]),
        ("1%: norra -p DC-CO -a 1", [norra, "-p", "DC-CO", "-a", "1", "-f", small]),
    ]
    with tempfile.NamedTemporaryFile("r", suffix=".json") as js:
        argv = ["hyperfine", "-N", "--warmup", "1", "--runs", str(runs), "--export-json", js.name]
        for name, cmd in cmds:
            argv += ["-n", name, " ".join(cmd)]
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        results = {r["command"]: r for r in json.load(open(js.name))["results"]}
    print("whole runs on %s (%d arguments, %d attacks; mean of %d runs after one warm-up):" %
          (path, BIG_ARGS, BIG_ATTACKS, runs))
    mean = {}
    for name, cmd in cmds:
        r = results[name]
        mean[name] = r["mean"]
        print("  %-36s %.3f s +- %.3f s   peak %6.0f MiB" % (name, r["mean"], r["stddev"], peak_mib(cmd)))
    wc, se_gr, dc_co, ds_pr, small_se_gr, small_dc_co = (mean[name] for name, _ in cmds)
    for p, q in ((path, q_norra), (small, 1)):
        split = subprocess.run([norra, "-p", "DC-CO", "-a", str(q), "-f", p, "-v"], capture_output=True,
                               text=True).stdout.strip()
        print("  norra -v split FILE;GROUNDED;HEURISTIC;OUTPUT;answer on %s: %s" % (os.path.basename(p), split))
    print("  vash-orvix SE-GR / wc -l: %.1fx (goal at most 10x)" % (se_gr / wc))
    print("  norra / vash-orvix SE-GR: %.2fx (goal at most 1.5x)" % (dc_co / se_gr))
    print("  1%% ancestry: norra / vash-orvix SE-GR: %.2fx" % (small_dc_co / small_se_gr))
    print("  handed-over DS-PR -limit 10 / norra: %.2fx" % (ds_pr / dc_co))
    timer = os.path.join(bindir, "norra-features-timer")
    for label, extra in (("staged", []), ("plain", ["--plain"])):
        out = subprocess.run([timer, path, "5"] + extra + [str(q_norra)], capture_output=True, text=True,
                             check=True).stdout.split()
        print("  features alone, %s sweeps: %s s CPU (fastest of 5), bits %s" % (label, out[2], " ".join(out[6:])))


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
    ap.add_argument("--work", default="/tmp/vash-reader-bench")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--skip-whole-run", action="store_true")
    args = ap.parse_args()
    bindir = os.path.join(args.build, "bin")
    if not args.skip_whole_run:
        whole_run(bindir, args.work, args.runs)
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
