#!/usr/bin/python3
"""Times the exact engine against the exact peer solver, query by query, in one run.

  peer.py run [--engine PATH | --driver PATH [--backend B]] [--peer PATH]
              [--shared DIR] [--timeout S] [-j J]
              [--corpus-count K] [--dense-count D] [--queries Q] [--seed X]
              [--sources bench,corpus,dense] [--problems P,...] [--out TSV]
  peer.py report TSV

Three sources of queries, all seven problems (DC-CO, DC-ST, DC-SST, DC-ID,
DS-PR, DS-ST, DS-SST):
  bench   every query of ../shared/bench/answers.tsv; those its reference left
          unsettled run under --unsettled-timeout on both sides and are left
          out of the totals;
  corpus  K frameworks drawn from ../shared/corpus, Q grounded-undecided
          queries each;
  dense   D frameworks generated here (written to a temporary folder, removed
          after the run): clustered ones (dense random groups, dense attacks
          between some group pairs) and dense uniform random ones, 20,000 to
          150,000 attacks, Q grounded-undecided queries each.

Each query runs as one process per solver, back to back in the same worker,
each timed from start to exit with the same cap, so both pay for starting and
reading the file: the shipped program as a user calls it for an exact answer
(vash-orvix -p P -f FILE -a A -sound 1, no budget) and the peer through its own
command line. --driver times exact_bench instead (the engine's call without
the shell's shortcuts; --backend picks its SAT back end).
The peer refuses files with repeated attack lines: each framework is written
once, repeats removed, to a temporary folder for it. Files are read in place,
never copied into the repository.

The report gives, for all queries and again for frameworks of at least
--min-args arguments (default 100), per problem: queries, wrong answers (the two disagree; any
makes the exit status 1), time-outs of each side, time-outs of the engine on
queries the peer answered, totals (a time-out counts as the cap) and medians
of both, and whether the engine meets the bar: total at most the peer's,
median at most half the peer's, no time-out where the peer answered.
"""
import argparse
import os
import random
import select
import signal
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor, as_completed

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "training"))
import core  # noqa: E402

PROBLEMS = ("DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST")
HEADER = "source\tfile\tproblem\targ\tcap\tengine\tengine_seconds\tpeer\tpeer_seconds\n"


_devnull = None


def spawn_timed(cmd, cap):
    """(standard output, exit status, wall seconds) of one process, its input
    and standard error /dev/null; status None when it ran past `cap` seconds
    (then killed, seconds = cap). posix_spawn and a pidfd keep the harness's
    own share of a run to about 0.1 ms: subprocess.run spent over 1 ms per
    call in Python (a tiny run of either program is 0.5-1.5 ms), which would
    have counted on both sides and pulled every ratio towards 1."""
    global _devnull
    if _devnull is None:
        _devnull = os.open(os.devnull, os.O_RDWR)
    out_r, out_w = os.pipe()
    actions = [(os.POSIX_SPAWN_DUP2, _devnull, 0), (os.POSIX_SPAWN_DUP2, out_w, 1),
               (os.POSIX_SPAWN_DUP2, _devnull, 2)]
    start = time.monotonic()
    pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=actions)
    os.close(out_w)
    pidfd = os.pidfd_open(pid)
    chunks, watched, status = [], [out_r, pidfd], None
    try:
        while True:
            left = start + cap - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select(watched, [], [], left)
            if pidfd in ready:
                status = 0
                break
            if out_r in ready:
                chunk = os.read(out_r, 1 << 16)
                if chunk:
                    chunks.append(chunk)
                else:
                    watched.remove(out_r)
        secs = min(time.monotonic() - start, cap)
        if status is None:
            os.kill(pid, signal.SIGKILL)
        _, raw, _ = os.wait4(pid, 0)
        if status is not None:
            status = os.waitstatus_to_exitcode(raw)
            # What it wrote before it ended; a descendant still holding the
            # pipe leaves nothing but what is buffered already.
            os.set_blocking(out_r, False)
            try:
                while chunk := os.read(out_r, 1 << 16):
                    chunks.append(chunk)
            except BlockingIOError:
                pass
    finally:
        os.close(out_r)
        os.close(pidfd)
    return b"".join(chunks).decode("utf-8", "replace"), status, (secs if status is not None else cap)


def timed(cmd, cap):
    """(first output word or TIMEOUT/FAIL, wall seconds) of one process under a cap."""
    out, status, secs = spawn_timed(cmd, cap)
    if status is None:
        return "TIMEOUT", cap
    words = out.split()
    return (words[0] if status == 0 and words else "FAIL"), secs


def driver_line(driver, backend, path, problem, arg, cap):
    """exact_bench's verdict on one query: the engine's call without the shell."""
    cmd = [driver] + ([f"--backend={backend}"] if backend else []) + [path, str(cap + 1), f"{problem}:{arg}"]
    out, status, secs = spawn_timed(cmd, cap)
    if status is None:
        return "TIMEOUT", cap
    cells = out.strip().split("\t")
    if status != 0 or len(cells) != 5:
        return "FAIL", secs
    return cells[2], secs


def query_job(job):
    source, name, path, clean, engine, peer, problem, arg, cap = job
    program, driver, backend = engine
    if driver:
        ev, es = driver_line(driver, backend, path, problem, arg, cap)
    else:
        ev, es = timed([program, "-p", problem, "-f", path, "-a", str(arg), "-sound", "1"], cap)
    pv, ps = timed([peer, "-p", problem, "-f", clean, "-a", str(arg)], cap)
    return (source, name, problem, arg, cap, ev, es, pv, ps)


def write_clean(path, folder):
    """The framework without repeated attack lines (and comments), for the peer."""
    n, attacks = core.read_i23(path)
    out = os.path.join(folder, os.path.basename(path))
    seen = sorted(set(attacks))
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"p af {n}\n")
        f.writelines(f"{a} {b}\n" for a, b in seen)
    return out, n, seen


def undecided_args(n, attacks):
    att, atk = core.attack_lists(n, attacks)
    labels = core.grounded_labels(n, att, atk)
    return [i + 1 for i in range(n) if labels[i] == core.UNDEC]


def clustered(rng, n, groups, inner, outer, pair_share):
    """Arguments in `groups` random groups, each ordered pair inside a group an
    attack with probability `inner`; for a share of the ordered group pairs,
    every pair between them an attack with probability `outer`."""
    group = [rng.randrange(groups) for _ in range(n)]
    members = [[a for a in range(n) if group[a] == g] for g in range(groups)]
    attacks = set()
    for g in range(groups):
        for a in members[g]:
            for b in members[g]:
                if a != b and rng.random() < inner:
                    attacks.add((a, b))
    for g in range(groups - 1):
        for h in range(groups):
            if rng.random() >= pair_share:
                continue
            for a in members[g]:
                for b in members[h]:
                    if a != b and rng.random() < outer:
                        attacks.add((a, b))
    return attacks


def dense_frameworks(count, seed, folder):
    """`count` generated dense frameworks as files in `folder`, names and paths."""
    rng = random.Random(seed)
    out = []
    for k in range(count):
        if k % 3 == 2:
            n = rng.randrange(250, 450)
            p = min(0.4, rng.uniform(20000, 120000) / (n * n))
            attacks = {(a, b) for a in range(n) for b in range(n) if a != b and rng.random() < p}
            name = f"dense_er_{k}_{n}.i23"
        else:
            n = rng.randrange(250, 900)
            attacks = clustered(rng, n, rng.randrange(2, 12), rng.uniform(0.1, 0.5), rng.uniform(0.1, 0.7), 0.3)
            name = f"dense_scc_{k}_{n}.i23"
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"p af {n}\n")
            f.writelines(f"{a + 1} {b + 1}\n" for a, b in sorted(attacks))
        out.append((name, path))
    return out


def collect_jobs(a, tmp):
    jobs = []
    problems = a.problems.split(",")
    sources = a.sources.split(",")
    rng = random.Random(a.seed)

    def add_framework(source, name, path, args):
        clean, _, _ = write_clean(path, tmp)
        for p in problems:
            for arg in args:
                jobs.append((source, name, path, clean, a.engine_cmd, a.peer, p, arg, a.timeout))

    if "bench" in sources:
        base = os.path.join(a.shared, "bench")
        by_file = {}
        with open(os.path.join(base, "answers.tsv"), encoding="utf-8") as f:
            next(f)
            for line in f:
                file, p, arg, ans, _ = line.rstrip("\n").split("\t")
                if p in problems:
                    by_file.setdefault(file, []).append((p, int(arg), ans))
        for file, qs in sorted(by_file.items()):
            path = os.path.join(base, "instances", file)
            clean, _, _ = write_clean(path, tmp)
            for p, arg, ans in qs:
                cap = a.timeout if ans != "TIMEOUT" else a.unsettled_timeout
                jobs.append(("bench" if ans != "TIMEOUT" else "bench-unsettled", file, path, clean, a.engine_cmd, a.peer,
                             p, arg, cap))
    if "corpus" in sources:
        base = os.path.join(a.shared, "corpus")
        with open(os.path.join(base, "MANIFEST.tsv"), encoding="utf-8") as f:
            next(f)
            files = [line.split("\t")[0] for line in f if line.strip()]
        picked = [os.path.join("instances", fn) for fn in a.files.split(",")] if a.files else \
            random.Random(a.seed).sample(files, min(a.corpus_count, len(files)))
        for fn in picked:
            path = os.path.join(base, fn)
            n, attacks = core.read_i23(path)
            und = undecided_args(n, attacks)
            if und:
                add_framework("corpus", os.path.basename(fn), path, sorted(rng.sample(und, min(a.queries, len(und)))))
    if "dense" in sources:
        folder = os.path.join(tmp, "dense")
        os.makedirs(folder)
        for name, path in dense_frameworks(a.dense_count, a.seed, folder):
            n, attacks = core.read_i23(path)
            und = undecided_args(n, attacks)
            if und:
                add_framework("dense", name, path, sorted(rng.sample(und, min(a.queries, len(und)))))
    return jobs


def read_rows(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            rows.append((r[0], r[1], r[2], int(r[3]), float(r[4]), r[5], float(r[6]), r[7], float(r[8])))
    return rows


def median(xs):
    xs = sorted(xs)
    if not xs:
        return float("nan")
    m = len(xs) // 2
    return xs[m] if len(xs) % 2 else (xs[m - 1] + xs[m]) / 2


def answered(v):
    return v in ("YES", "NO")


def framework_sizes(rows, shared):
    """Arguments per framework name: from the file's header line for bench and
    corpus frameworks, from the name (..._N.i23) for generated ones."""
    sizes = {}
    for r in rows:
        if r[1] in sizes:
            continue
        if r[0] == "dense":
            sizes[r[1]] = int(r[1].rsplit("_", 1)[1].split(".")[0])
            continue
        sub = ("bench", "instances") if r[0].startswith("bench") else ("corpus", "instances")
        path = os.path.join(shared, *sub, r[1])
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("p af "):
                    sizes[r[1]] = int(line.split()[2])
                    break
    return sizes


def table(rows, title):
    bad = 0
    print(title)
    print(f"{'problem':8} {'queries':>7} {'wrong':>5} {'eng-to':>6} {'peer-to':>7} {'to|peer':>7} "
          f"{'eng total':>9} {'peer total':>10} {'eng med':>8} {'peer med':>8}  bar")
    for p in [p for p in PROBLEMS if any(r[2] == p for r in rows)]:
        rs = [r for r in rows if r[2] == p]
        wrong = [r for r in rs if answered(r[5]) and answered(r[7]) and r[5] != r[7]]
        bad += len(wrong)
        eto = sum(not answered(r[5]) for r in rs)
        pto = sum(not answered(r[7]) for r in rs)
        to_peer = sum(not answered(r[5]) and answered(r[7]) for r in rs)
        et, pt = sum(r[6] for r in rs), sum(r[8] for r in rs)
        em, pm = median([r[6] for r in rs]), median([r[8] for r in rs])
        ok = et <= pt and em <= pm / 2 and to_peer == 0
        print(f"{p:8} {len(rs):7} {len(wrong):5} {eto:6} {pto:7} {to_peer:7} {et:9.1f} {pt:10.1f} "
              f"{em:8.4f} {pm:8.4f}  {'met' if ok else 'MISSED'}")
        for r in wrong:
            print(f"  WRONG {r[1]} {p} {r[3]}: engine {r[5]}, peer {r[7]}")
    return bad


def report(rows, shared, min_args):
    unsettled = [r for r in rows if r[0] == "bench-unsettled"]
    rows = [r for r in rows if r[0] != "bench-unsettled"]
    bad = table(rows, "all queries the peer's reference settled (bench) and every corpus and generated one:")
    if min_args > 0:
        sizes = framework_sizes(rows, shared)
        big = [r for r in rows if sizes[r[1]] >= min_args]
        print()
        table(big, f"the same, frameworks of at least {min_args} arguments (both sides start in a few ms, "
                   "which decides the median on tiny ones):")
    if unsettled:
        e = sum(answered(r[5]) for r in unsettled)
        q = sum(answered(r[7]) for r in unsettled)
        print(f"reference-unsettled bench queries: {len(unsettled)}, answered within {unsettled[0][4]:g} s: "
              f"engine {e}, peer {q}")
    per_source = {}
    for r in rows:
        s = per_source.setdefault(r[0], [0, 0.0, 0.0, 0, 0])
        s[0] += 1
        s[1] += r[6]
        s[2] += r[8]
        s[3] += not answered(r[5])
        s[4] += not answered(r[7])
    for src, (k, et, pt, eto, pto) in sorted(per_source.items()):
        print(f"source {src}: {k} queries, engine {et:.1f} s ({eto} time-outs), peer {pt:.1f} s ({pto} time-outs)")
    return 1 if bad else 0


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("mode", choices=("run", "report"))
    ap.add_argument("tsv", nargs="?", help="report: the rows to summarise")
    ap.add_argument("--engine", default=os.path.join(ROOT, "build-bench", "bin", "vash-orvix"),
                    help="the program timed: run as PROGRAM -p P -f FILE -a A -sound 1, no budget "
                         "(default: build-bench/bin/vash-orvix)")
    ap.add_argument("--driver", help="time this exact_bench instead of --engine (the engine's call without "
                                     "the shell; with --backend, one SAT back end)")
    ap.add_argument("--backend", choices=("automatic", "native", "cadical"),
                    help="with --driver: the back end exact_bench runs (default its own, automatic)")
    ap.add_argument("--shared", default=os.path.join(os.path.dirname(ROOT), "shared"),
                    help="folder holding bench/, corpus/ and peers/ (default: ../shared beside the repository)")
    ap.add_argument("--peer", help="the peer solver (default: SHARED/peers/bin/mu-toksia)")
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds per query and solver (default 60)")
    ap.add_argument("--unsettled-timeout", type=float, default=5.0,
                    help="seconds for bench queries its reference left unsettled (default 5)")
    ap.add_argument("-j", type=int, default=4, dest="jobs", help="parallel queries (default 4, at most 6)")
    ap.add_argument("--corpus-count", type=int, default=40, help="corpus frameworks (default 40)")
    ap.add_argument("--files", help="corpus: these instance file names instead of a draw (comma-separated)")
    ap.add_argument("--dense-count", type=int, default=12, help="generated dense frameworks (default 12)")
    ap.add_argument("--queries", type=int, default=3, help="undecided queries per corpus or dense framework")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sources", default="bench,corpus,dense")
    ap.add_argument("--problems", default=",".join(PROBLEMS))
    ap.add_argument("--out", help="also write every row to this TSV")
    ap.add_argument("--min-args", type=int, default=100,
                    help="also report frameworks of at least this many arguments alone (0: no second table)")
    a = ap.parse_args(argv)
    if a.mode == "report":
        if not a.tsv:
            ap.error("report: name the TSV of rows")
        return report(read_rows(a.tsv), a.shared, a.min_args)
    a.peer = a.peer or os.path.join(a.shared, "peers", "bin", "mu-toksia")
    if not 1 <= a.jobs <= 6:
        ap.error("-j: between 1 and 6 workers")
    if a.backend and not a.driver:
        ap.error("--backend: only with --driver (vash-orvix picks its back end itself)")
    timed_engine = ("--driver", a.driver) if a.driver else ("--engine", a.engine)
    for what, exe in (timed_engine, ("--peer", a.peer)):
        if not os.access(exe, os.X_OK):
            ap.error(f"{what}: {exe} is not an executable (build with -DVASH_BUILD_BENCH=ON "
                     "-DVASH_STATIC_PROGRAMS=ON, see bench/exact/README.md)")
    a.engine_cmd = (a.engine, a.driver, a.backend)
    for p in a.problems.split(","):
        if p not in PROBLEMS:
            ap.error(f"--problems: {p} is not one of {','.join(PROBLEMS)}")
    rows = []
    with tempfile.TemporaryDirectory(prefix="exact-peer-") as tmp:
        jobs = collect_jobs(a, tmp)
        # Slow frameworks spread over the run instead of piling up at its end.
        random.Random(a.seed).shuffle(jobs)
        out = open(a.out, "w", encoding="utf-8") if a.out else None
        if out:
            out.write(HEADER)
        with ProcessPoolExecutor(max_workers=a.jobs) as pool:
            for k, future in enumerate(as_completed([pool.submit(query_job, j) for j in jobs]), 1):
                r = future.result()
                rows.append(r)
                if out:
                    out.write("\t".join(str(x) for x in r) + "\n")
                    out.flush()
                print(f"[{k}/{len(jobs)}]", end="\r", file=sys.stderr, flush=True)
        print(file=sys.stderr)
        if out:
            out.close()
    return report(rows, a.shared, a.min_args)


if __name__ == "__main__":
    sys.exit(main())
