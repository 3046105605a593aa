#!/usr/bin/python3
"""Checks the exact engine (exact_bench) against reference answers and times it.

  compare.py bench   [--driver PATH] [--shared DIR] [--timeout S] [-j J] [--out TSV]
      every query of ../shared/bench/answers.tsv (exact SAT-based answers with
      their seconds), engine time next to the reference time; queries the
      reference did not settle run under --unsettled-timeout;
  compare.py corpus  [--driver PATH] [--shared DIR] [--count K] [--queries Q] [--seed X]
                     [--timeout S] [-j J] [--out TSV]
      K frameworks drawn from ../shared/corpus, Q grounded-undecided queries
      each, answered by the clingo oracle (training/oracle.py) for the seven
      problems it knows, and by the engine for those (DC-PR and DS-ID take
      the engine's DC-CO and DC-ID routes); rows are written to --out as
      each framework finishes;
  compare.py report TSV
      the summary of rows written by an earlier (possibly cut) run.

Prints per problem: queries, agreement, engine time-outs, engine median / p99 /
max seconds, and the engine time-outs on queries the reference answered in
under 5 s. The reference files are read in place, never copied. Exit status 1
on any disagreement.
"""
import argparse
import os
import random
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor, as_completed

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "training"))
import core  # noqa: E402
import oracle  # noqa: E402

ORACLE_PROBLEMS = ("DC-CO", "DC-ID", "DC-ST", "DS-ST", "DS-PR", "DC-SST", "DS-SST")
ORACLE_GROUP = {p: g for g, ps in oracle.GROUPS.items() for p in ps}


def run_driver(driver, path, timeout, words):
    """exact_bench lines as (problem, arg, verdict, steps, seconds)."""
    out = subprocess.run([driver, path, str(timeout)] + words, capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        p, a, v, steps, secs = line.split("\t")
        rows.append((p, int(a), v, int(steps), float(secs)))
    return rows


def bench_job(job):
    driver, path, timeout, short_timeout, queries = job
    out = []
    # Queries the reference did not settle get the short time limit.
    for settled, limit in ((True, timeout), (False, short_timeout)):
        qs = [q for q in queries if (q[2] != "TIMEOUT") == settled]
        if not qs:
            continue
        rows = run_driver(driver, path, limit, [f"{p}:{a}" for p, a, _, _ in qs])
        for (p, a, ref, ref_secs), (_, _, v, steps, secs) in zip(qs, rows):
            out.append((os.path.basename(path), p, a, ref, ref_secs, v, steps, secs))
    return out


def corpus_job(job):
    driver, path, timeout, nq, seed = job
    n, attacks = core.read_i23(path)
    att, atk = core.attack_lists(n, attacks)
    labels = core.grounded_labels(n, att, atk)
    undecided = [i for i in range(n) if labels[i] == core.UNDEC]
    if not undecided:
        return []
    args = sorted(random.Random(seed).sample(undecided, min(nq, len(undecided))))
    stats = {}
    ref = oracle.solve_af(n, attacks, ORACLE_PROBLEMS, timeout, stats)
    words = [f"{p}:{a + 1}" for p in ORACLE_PROBLEMS for a in args]
    out = []
    for p, a, v, steps, secs in run_driver(driver, path, timeout, words):
        answers = ref[p]
        r = "TIMEOUT" if answers is None else ("YES" if answers[a - 1] else "NO")
        r_secs = stats.get("seconds:" + ORACLE_GROUP[p], float("nan"))
        out.append((os.path.basename(path), p, a, r, r_secs, v, steps, secs))
    return out


def quantile(xs, q):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(q * len(xs)))] if xs else float("nan")


HEADER = "file\tproblem\targ\treference\treference_seconds\tengine\tsteps\tengine_seconds\n"


def read_rows(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            rows.append((r[0], r[1], int(r[2]), r[3], float(r[4]), r[5], int(r[6]), float(r[7])))
    return rows


def report(rows):
    bad = 0
    print(f"{'problem':8} {'queries':>7} {'agree':>6} {'wrong':>5} {'eng-to':>6} {'ref-to':>6} "
          f"{'median':>8} {'p99':>8} {'max':>8} {'to<5s':>5}")
    for p in sorted({r[1] for r in rows}):
        rs = [r for r in rows if r[1] == p]
        both = [r for r in rs if r[3] != "TIMEOUT" and r[5] != "TIMEOUT"]
        agree = sum(r[3] == r[5] for r in both)
        wrong = len(both) - agree
        bad += wrong
        eng_to = sum(r[5] == "TIMEOUT" for r in rs)
        ref_to = sum(r[3] == "TIMEOUT" for r in rs)
        to_fast = sum(r[5] == "TIMEOUT" and r[3] != "TIMEOUT" and r[4] < 5 for r in rs)
        secs = [r[7] for r in rs]
        print(f"{p:8} {len(rs):7} {agree:6} {wrong:5} {eng_to:6} {ref_to:6} "
              f"{quantile(secs, .5):8.4f} {quantile(secs, .99):8.3f} {max(secs):8.3f} {to_fast:5}")
        for r in rs:
            if r[3] != "TIMEOUT" and r[5] != "TIMEOUT" and r[3] != r[5]:
                print(f"  WRONG {r[0]} {p} {r[2]}: reference {r[3]}, engine {r[5]}")
    return 1 if bad else 0


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("mode", choices=("bench", "corpus", "report"))
    ap.add_argument("tsv", nargs="?", help="report: the rows to summarise")
    ap.add_argument("--driver", default=os.path.join(ROOT, "build-bench", "bin", "exact_bench"))
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds per query (default 60)")
    ap.add_argument("--unsettled-timeout", type=float, default=5.0,
                    help="bench: seconds per query the reference did not settle (default 5)")
    ap.add_argument("-j", type=int, default=4, dest="jobs", help="parallel frameworks (default 4)")
    ap.add_argument("--count", type=int, default=40, help="corpus frameworks (default 40)")
    ap.add_argument("--queries", type=int, default=5, help="undecided queries per framework (default 5)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", help="also write every row to this TSV")
    ap.add_argument("--shared", default=os.path.join(os.path.dirname(ROOT), "shared"),
                    help="folder holding bench/ and corpus/ (default: ../shared beside the repository)")
    a = ap.parse_args(argv)
    if a.mode == "report":
        if not a.tsv:
            ap.error("report: name the TSV of rows")
        return report(read_rows(a.tsv))
    if not os.access(a.driver, os.X_OK):
        ap.error(f"--driver: {a.driver} is not an executable (build with -DVASH_BUILD_BENCH=ON)")
    jobs = []
    if a.mode == "bench":
        base = os.path.join(a.shared, "bench")
        by_file = {}
        with open(os.path.join(base, "answers.tsv"), encoding="utf-8") as f:
            next(f)
            for line in f:
                file, p, arg, ans, secs = line.rstrip("\n").split("\t")
                by_file.setdefault(file, []).append((p, int(arg), ans, float(secs)))
        jobs = [(a.driver, os.path.join(base, "instances", fn), a.timeout, a.unsettled_timeout, qs) for fn, qs in sorted(by_file.items())]
        work = bench_job
    else:
        base = os.path.join(a.shared, "corpus")
        with open(os.path.join(base, "MANIFEST.tsv"), encoding="utf-8") as f:
            next(f)
            files = [line.split("\t")[0] for line in f if line.strip()]
        picked = random.Random(a.seed).sample(files, min(a.count, len(files)))
        jobs = [(a.driver, os.path.join(base, fn), a.timeout, a.queries, a.seed + k) for k, fn in enumerate(picked)]
        work = corpus_job
    rows = []
    out = open(a.out, "w", encoding="utf-8") if a.out else None
    if out:
        out.write(HEADER)
    with ProcessPoolExecutor(max_workers=a.jobs) as pool:
        for k, future in enumerate(as_completed([pool.submit(work, j) for j in jobs]), 1):
            part = future.result()
            rows.extend(part)
            if out:
                out.writelines("\t".join(str(x) for x in r) + "\n" for r in part)
                out.flush()
            print(f"[{k}/{len(jobs)}]", end="\r", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    if out:
        out.close()
    return report(rows)


if __name__ == "__main__":
    sys.exit(main())
