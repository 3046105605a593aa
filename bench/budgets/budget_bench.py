#!/usr/bin/python3
"""Time budgets at every scale, measured on random frameworks.

Two measurements, both on frameworks written by bench/reader/gen_af.cpp
(attacker and target uniform over 1..N, compiled into the work folder):

  norra   norra's own wall time (read + grounded step + features + network) on
          10^3 to 10^6 arguments, alone and with 4 and 12 copies at once, and
          the ratio of each time to the model vash-orvix uses for norra's share
          (restated in norra_model() below; it must match norra_estimate in
          vash/dispatch/run_clock.cpp). A ratio above 1 would be a run the
          model leaves too little time.
  check   every `vash-orvix -time-limit S -sound 1` run for S in {0.5, 1, 2, 5}
          on 10^4, 10^5, 3x10^5 and 10^6 arguments (5 attacks per argument, and
          10^7 attacks at 10^6), DC-CO, DS-PR, DC-ST, DS-SST, DC-ID, three
          queries each, RUNS at once: where S >= 2 x norra's own time + 0.2 s
          the run must end with status 0 and an answer within S + 0.25 s.
          Prints every failure and a summary per size and S.

usage: budget_bench.py norra|check [--build build] [--work /tmp/vash-budget-bench] [--runs 4] [--sizes N,...]
"""
import argparse
import concurrent.futures as cf
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# (arguments, attacks): the check's sizes, then shapes with other ratios for the model.
CHECK_SIZES = [(10**4, 5 * 10**4), (10**5, 5 * 10**5), (3 * 10**5, 15 * 10**5), (10**6, 5 * 10**6),
               (10**6, 10**7)]
MODEL_SIZES = [(10**3, 5 * 10**3)] + CHECK_SIZES + [(10**3, 10**6), (10**4, 2 * 10**6), (10**6, 10**6)]
PROBLEMS = ["DC-CO", "DS-PR", "DC-ST", "DS-SST", "DC-ID"]
QUERIES = [1, 2, 3]
BUDGETS = [0.5, 1.0, 2.0, 5.0]


def norra_model(arguments, attacks):
    """The model of vash/dispatch/run_clock.cpp (norra_estimate), in seconds."""
    return 4.0 * (0.02 + 0.05e-6 * arguments + 0.35e-6 * attacks)


def framework(work, n, m):
    path = os.path.join(work, f"r_{n}_{m}.i23")
    if not os.path.exists(path):
        gen = os.path.join(work, "gen_af")
        if not os.path.exists(gen):
            subprocess.run(["g++", "-O2", "-std=c++20", "-o", gen, os.path.join(ROOT, "bench/reader/gen_af.cpp")],
                           check=True)
        with open(path + ".tmp", "wb") as out:
            subprocess.run([gen, str(n), str(m), "7"], stdout=out, check=True)
        os.rename(path + ".tmp", path)
    return path


def timed(cmd, env=None):
    t0 = time.monotonic()
    p = subprocess.run(cmd, capture_output=True, text=True, env=env)
    return time.monotonic() - t0, p


def at_once(cmd, copies):
    """Wall times of `copies` runs of cmd started together."""
    with cf.ThreadPoolExecutor(copies) as pool:
        return [t for t, _ in pool.map(lambda _: timed(cmd), range(copies))]


def measure_norra(args):
    norra = os.path.join(args.build, "bin", "norra")
    print("| arguments | attacks | problem | alone s | 4 at once: max s | 12 at once: max s | model s | worst / model |")
    print("|---|---|---|---|---|---|---|---|")
    worst = 0.0
    for n, m in MODEL_SIZES:
        path = framework(args.work, n, m)
        for problem in ["DC-CO", "DS-PR"]:
            cmd = [norra, "-p", problem, "-a", "3", "-f", path]
            timed(cmd)  # page cache warm
            alone = min(at_once(cmd, 1)[0] for _ in range(3))
            four = max(at_once(cmd, 4))
            twelve = max(at_once(cmd, 12))
            model = norra_model(n, m)
            ratio = max(alone, four, twelve) / model
            worst = max(worst, ratio)
            print(f"| {n} | {m} | {problem} | {alone:.3f} | {four:.3f} | {twelve:.3f} | {model:.3f} | {ratio:.2f} |",
                  flush=True)
    print(f"\nworst ratio of a measured time to the model: {worst:.2f}")


def norra_alone(norra, path, problem, query):
    return min(timed([norra, "-p", problem, "-a", str(query), "-f", path])[0] for _ in range(2))


def check(args):
    vash = os.path.join(args.build, "bin", "vash-orvix")
    norra = os.path.join(args.build, "bin", "norra")
    env = dict(os.environ, PATH=os.path.join(args.build, "bin") + ":/usr/bin:/bin")
    jobs = []
    sizes = [(n, m) for n, m in CHECK_SIZES if not args.sizes or str(n) in args.sizes.split(",")]
    for n, m in sizes:
        path = framework(args.work, n, m)
        for problem in PROBLEMS:
            for q in QUERIES:
                own = norra_alone(norra, path, problem, q)
                for s in BUDGETS:
                    jobs.append((n, m, problem, q, s, own, path))

    def one(job):
        n, m, problem, q, s, own, path = job
        t, p = timed([vash, "-p", problem, "-f", path, "-a", str(q), "-time-limit", str(s), "-sound", "1",
                      "-explain", "1"], env)
        return job, t, p

    rows = {}
    failures = []
    with cf.ThreadPoolExecutor(args.runs) as pool:
        for (n, m, problem, q, s, own, _), t, p in pool.map(one, jobs):
            due = s >= 2 * own + 0.2
            ok = p.returncode == 0 and p.stdout.strip() in ("YES", "NO") and t <= s + 0.25
            key = (n, m, s)
            r = rows.setdefault(key, {"runs": 0, "due": 0, "ok": 0, "answered": 0, "max": 0.0, "exact": 0})
            r["runs"] += 1
            r["answered"] += p.returncode == 0
            r["exact"] += "c exact" in p.stderr
            r["max"] = max(r["max"], t)
            if due:
                r["due"] += 1
                r["ok"] += ok
                if not ok:
                    failures.append(f"{n}/{m} {problem} -a {q} -time-limit {s}: {t:.3f} s, status {p.returncode}, "
                                    f"norra alone {own:.3f} s: {p.stderr.strip().splitlines()[-1:]}")
    print(f"{args.runs} runs at once\n")
    print("| arguments | attacks | S | runs | due (S >= 2 x norra + 0.2) | due and on time with an answer | "
          "answered (all) | exact | slowest s |")
    print("|---|---|---|---|---|---|---|---|---|")
    for (n, m, s), r in sorted(rows.items()):
        print(f"| {n} | {m} | {s} | {r['runs']} | {r['due']} | {r['ok']} | {r['answered']} | {r['exact']} | "
              f"{r['max']:.3f} |")
    print(f"\n{len(failures)} failures")
    for f in failures:
        print("  " + f)
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["norra", "check"])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--work", default="/tmp/vash-budget-bench")
    ap.add_argument("--runs", type=int, default=4, help="runs at once for check (default 4)")
    ap.add_argument("--sizes", default="", help="check only these argument counts, e.g. 10000,100000")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.what == "norra":
        measure_norra(args)
        return 0
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
