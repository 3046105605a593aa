#!/usr/bin/python3
"""Hand-overs on frameworks of 5,000-100,000 arguments: what norra is handed and how right it is.

Phases, each cached in the data folder (never inside the repository), so a rerun only does what is new:

  gen     frameworks of the scalable generator families (training/generators.py, run as a program), seeded,
          written as i23 with sorted unique attacks; MANIFEST.tsv lists file, family, n, seed, attacks and
          the number of grounded-undecided arguments.
  record  a seeded sample of grounded-undecided queries per framework and problem, run through the whole
          system (vash-orvix of --bin-dir with the real norra) under each configuration, with a recording
          norra first on PATH that notes its words on standard error and then execs the real one: the run's
          standard error holds the hand-over and its facts, its answer is the system's (norra's). The
          handed-over queries are also put to norra by a plain call (the network's answer). With
          --redo-facts TEXT the hand-overs whose facts contain TEXT are run again first (a newer vash-orvix
          may go further from there, or answer them itself); their labels stay.
  label   every handed-over query labelled exactly by two labellers, each in its own process and capped at
          --label-timeout seconds: the exact peer, and vash-orvix -sound 1 with no budget (a stand-in norra
          that refuses keeps a hand-over from passing for a label). Both answering differently is a fault
          of one of them and is reported loudly.
  report  the markdown figures (per problem and configuration, per size bucket) and records.tsv.

Standard library only; one worker per query, --jobs workers at a time.
"""
import argparse
import os
import random
import signal
import stat
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor, as_completed

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
GENERATORS = os.path.join(REPO, "training", "generators.py")
# The exact peer of the shared folder next to the repository (--peer to point elsewhere).
PEER = os.path.join(os.path.dirname(REPO), "shared", "peers", "bin", "mu-toksia")

PROBLEMS = ("DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST")
# Configuration name -> the vash-orvix options it adds.
CONFIGS = {
    "time1-sound1": ["-time-limit", "1", "-sound", "1"],
    "limit10-sound1": ["-limit", "10", "-sound", "1"],
    "limit10": ["-limit", "10"],
}
# Families of the training generators that keep their shape when scaled up (sparse, linear-time builders);
# the dense competition constructions stay small by design and are left out.
FAMILIES = ("er", "ba", "ws", "layered", "grid", "scc", "chain", "community", "stable", "grounded", "afb_ba")
# Seeds start far above the training plan (< 100000) and the validation folders (100000-100059). The base is
# even, so a framework's copy number decides the parity of its seed: odd seeds validation, even seeds test.
SEED_BASE = 300000
MARKER = "norra handed:"
RECORDER = "#!/bin/sh\necho \"" + MARKER + " $*\" >&2\nexec {real} \"$@\"\n"
# Stands in for norra while labelling with our own engine: a hand-over there gives no answer at all.
REFUSER = "#!/bin/sh\necho \"" + MARKER + " $*\" >&2\nexit 3\n"

MANIFEST_COLS = ["file", "family", "n", "seed", "attacks", "undecided", "split"]
RUN_COLS = ["config", "problem", "file", "arg", "status", "handed", "facts", "answer", "explain", "network",
            "seconds"]
LABEL_COLS = ["problem", "file", "arg", "peer", "peer_seconds", "own", "own_seconds"]
RECORD_COLS = ["config", "problem", "file", "arg", "facts", "norra", "network", "label", "n", "attacks",
               "family", "seed", "split"]


# ---------------------------------------------------------------- tables

def read_tsv(path, cols):
    """Rows of a tab-separated file with header cols; [] when absent, an error when the header differs."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        head = f.readline().rstrip("\n").split("\t")
        if head != cols:
            raise SystemExit(f"large_handovers: {path}: header {head} is not {cols}; move it away to rebuild")
        return [dict(zip(cols, line.rstrip("\n").split("\t"))) for line in f if line.strip()]


class Appender:
    """Appends rows to a tab-separated file (header written once), flushed per row so a stopped run keeps
    everything it finished."""

    def __init__(self, path, cols):
        fresh = not os.path.exists(path)
        self.cols = cols
        self.f = open(path, "a", encoding="utf-8")
        if fresh:
            self.f.write("\t".join(cols) + "\n")

    def add(self, row):
        self.f.write("\t".join(str(row[c]).replace("\t", " ").replace("\n", " ") for c in self.cols) + "\n")
        self.f.flush()

    def close(self):
        self.f.close()


# ---------------------------------------------------------------- frameworks

def read_i23(path):
    """(n, attacks) of an i23 file: "p af N", then "a b" lines; '#' lines are comments."""
    n, att = 0, []
    with open(path, encoding="ascii") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("p"):
                n = int(line.split()[2])
            else:
                a, b = line.split()
                att.append((int(a), int(b)))
    return n, att


def grounded_undecided(n, attacks):
    """Arguments (1-based, sorted) the grounded labelling leaves undecided: IN once every attacker is OUT,
    OUT once an attacker is IN; a queue over the attacked lists, linear in the attacks."""
    out_of = [[] for _ in range(n + 1)]
    alive = [0] * (n + 1)  # attackers not yet OUT
    for a, b in attacks:
        out_of[a].append(b)
        alive[b] += 1
    state = [0] * (n + 1)  # 0 undecided, 1 IN, 2 OUT
    queue = [v for v in range(1, n + 1) if alive[v] == 0]
    for v in queue:
        state[v] = 1
    i = 0
    while i < len(queue):
        v = queue[i]
        i += 1
        if state[v] == 1:
            for w in out_of[v]:
                if state[w] == 0:
                    state[w] = 2
                    queue.append(w)
        else:
            for w in out_of[v]:
                alive[w] -= 1
                if alive[w] == 0 and state[w] == 0:
                    state[w] = 1
                    queue.append(w)
    return [v for v in range(1, n + 1) if state[v] == 0]


def plan(sizes, copies):
    """(family, n, seed, file name) of every framework: seed = base + 1000 family + 50 size + copy."""
    out = []
    for fi, fam in enumerate(FAMILIES):
        for si, n in enumerate(sizes):
            for c in range(copies):
                seed = SEED_BASE + 1000 * fi + 50 * si + c
                out.append((fam, n, seed, f"{fam}-{n}-s{seed}.i23"))
    return out


def gen(args, log):
    folder = os.path.join(args.data, "frameworks")
    os.makedirs(folder, exist_ok=True)
    man_path = os.path.join(folder, "MANIFEST.tsv")
    have = {r["file"] for r in read_tsv(man_path, MANIFEST_COLS)}
    todo = [p for p in plan(args.sizes, args.copies) if p[3] not in have]
    log(f"gen: {len(todo)} frameworks to write")

    def one(p):
        fam, n, seed, name = p
        path = os.path.join(folder, name)
        r = subprocess.run([sys.executable, GENERATORS, fam, str(n), str(seed), path],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit(f"large_handovers: generators.py {fam} {n} {seed}: {r.stderr.strip()}")
        nn, att = read_i23(path)
        if len(set(att)) != len(att):
            raise SystemExit(f"large_handovers: {path}: repeated attack lines")
        und = len(grounded_undecided(nn, att))
        return dict(file=name, family=fam, n=nn, seed=seed, attacks=len(att), undecided=und,
                    split="val" if seed % 2 else "test")

    app = Appender(man_path, MANIFEST_COLS)
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for row in pool.map(one, todo):
            app.add(row)
            log(f"  {row['file']}: {row['attacks']} attacks, {row['undecided']} undecided")
    app.close()


# ---------------------------------------------------------------- processes

def run_capped(cmd, cap, env=None):
    """(status or None on time-out, stdout, stderr, seconds) of cmd in its own process group; the whole
    group is killed at the cap, so no child of it outlives the call."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                         start_new_session=True)
    try:
        out, err = p.communicate(timeout=cap)
        return p.returncode, out, err, time.monotonic() - t0
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        return None, out, err, time.monotonic() - t0


def stand_in(folder, text):
    """A folder holding an executable `norra` with text; to be put first on PATH."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "norra")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, stat.S_IRWXU)
    return dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""))


def first_word(text):
    """The first line's first word (YES / NO), '-' when there is none."""
    for line in text.splitlines():
        if line.strip():
            return line.split()[0]
    return "-"


# ---------------------------------------------------------------- record

def sample(manifest, per_cell, seed):
    """(file, n, problem, arg): per framework and problem a seeded draw of per_cell grounded-undecided
    arguments; the draw of one framework does not depend on the others."""
    out = []
    folder = None
    for row in manifest:
        folder = row["_folder"]
        n, att = read_i23(os.path.join(folder, row["file"]))
        und = grounded_undecided(n, att)
        for p in PROBLEMS:
            rng = random.Random(f"{seed}/{row['file']}/{p}")
            for q in sorted(rng.sample(und, min(per_cell, len(und)))):
                out.append((row["file"], n, p, q))
    return out


def drop_runs(runs_path, text, log):
    """Removes from the runs the hand-overs whose facts contain text, so that record runs them again (with a
    newer vash-orvix whose route may go further from there); the labels stay, being the queries' own."""
    rows = read_tsv(runs_path, RUN_COLS)
    keep = [r for r in rows if not (r["handed"] == "1" and text in r["facts"])]
    log(f"record: {len(rows) - len(keep)} runs whose facts hold {text!r} are run again")
    tmp = runs_path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    app = Appender(tmp, RUN_COLS)
    for r in keep:
        app.add(r)
    app.close()
    os.replace(tmp, runs_path)


def record(args, log):
    folder = os.path.join(args.data, "frameworks")
    manifest = read_manifest(args)
    runs_path = os.path.join(args.data, "runs.tsv")
    if args.redo_facts:
        drop_runs(runs_path, args.redo_facts, log)
    have = {(r["config"], r["problem"], r["file"], r["arg"]) for r in read_tsv(runs_path, RUN_COLS)}
    queries = sample(manifest, args.per_cell, args.seed)
    todo = [(c, q) for q in queries for c in CONFIGS if (c, q[2], q[0], str(q[3])) not in have]
    todo.sort(key=lambda t: (t[1][1], t[1][0], t[1][2], t[1][3], t[0]))
    log(f"record: {len(queries)} queries x {len(CONFIGS)} configurations, {len(todo)} runs to do")
    vash = os.path.join(args.bin_dir, "vash-orvix")
    real = os.path.abspath(os.path.join(args.bin_dir, "norra"))
    env = stand_in(os.path.join(args.data, "recorder"), RECORDER.format(real=real))

    def one(t):
        cfg, (name, n, p, q) = t
        path = os.path.join(folder, name)
        cmd = [vash, "-p", p, "-f", path, "-a", str(q), "-explain", "1"] + CONFIGS[cfg]
        status, out, err, secs = run_capped(cmd, 600, env)
        words = next((ln[len(MARKER):].split() for ln in err.splitlines() if ln.startswith(MARKER)), None)
        # The witness set of an exact line can hold thousands of names: its kind is what is kept.
        explain = next((ln.strip().split(" [")[0][:100] for ln in err.splitlines() if ln.startswith("c ")), "-")
        facts, net = "-", "-"
        if words is not None:
            k = words.index("--handover-facts") if "--handover-facts" in words else len(words)
            facts = words[k + 1] if k + 1 < len(words) else "-"
            _, pout, _, _ = run_capped([real] + words[:k], 600)
            net = first_word(pout)
        return dict(config=cfg, problem=p, file=name, arg=q, status="timeout" if status is None else status,
                    handed=int(words is not None), facts=facts, answer=first_word(out), explain=explain,
                    network=net, seconds=f"{secs:.3f}")

    app = Appender(runs_path, RUN_COLS)
    done = 0
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for fut in as_completed([pool.submit(one, t) for t in todo]):
            row = fut.result()
            app.add(row)
            done += 1
            if done % 200 == 0:
                log(f"  {done} of {len(todo)}")
            if args.deadline and time.time() > args.deadline:
                log("record: deadline reached; the rest is left for a rerun")
                pool.shutdown(cancel_futures=True)
                break
    app.close()


def read_manifest(args):
    folder = os.path.join(args.data, "frameworks")
    rows = read_tsv(os.path.join(folder, "MANIFEST.tsv"), MANIFEST_COLS)
    wanted = {p[3] for p in plan(args.sizes, args.copies)}
    rows = [dict(r, _folder=folder) for r in rows if r["file"] in wanted]
    return rows


# ---------------------------------------------------------------- label

def label(args, log):
    folder = os.path.join(args.data, "frameworks")
    manifest = read_manifest(args)
    sizes = {r["file"]: int(r["n"]) for r in manifest}
    copy = {r["file"]: int(r["seed"]) % 50 for r in manifest}
    labels_path = os.path.join(args.data, "labels.tsv")
    have = {(r["problem"], r["file"], r["arg"]) for r in read_tsv(labels_path, LABEL_COLS)}
    # A query handed over under several configurations is labelled once. The scarce hand-overs of the
    # time-bounded configuration and of -limit 10 alone come before the plentiful ones of -limit 10 -sound 1.
    # Among them the cells (configuration, size, problem) take turns, each in copy order (odd and even seeds
    # alternate), so a deadline thins every cell and both splits alike; a cell on more than --first-sizes
    # arguments, where both labellers often run to their cap, takes one turn for three of the others.
    rank = {c: i for i, c in enumerate(("time1-sound1", "limit10", "limit10-sound1"))}
    first = {}
    for r in read_tsv(os.path.join(args.data, "runs.tsv"), RUN_COLS):
        k = (r["problem"], r["file"], r["arg"])
        if r["handed"] == "1" and r["file"] in sizes:
            first[k] = min(first.get(k, 9), rank[r["config"]])
    handed = set(first)
    cells = {}
    for k in sorted(handed - have, key=lambda k: (copy[k[1]], k[1], int(k[2]))):
        cells.setdefault((first[k], sizes[k[1]], k[0]), []).append(k)
    todo = []
    for (r, n, p), ks in cells.items():
        step = 1 if n <= args.first_sizes else 3
        todo += [((r == 2, step * i, r, n, p), k) for i, k in enumerate(ks)]
    todo = [k for _, k in sorted(todo)]
    log(f"label: {len(handed)} handed-over queries, {len(todo)} to label")
    vash = os.path.join(args.bin_dir, "vash-orvix")
    env = stand_in(os.path.join(args.data, "refuser"), REFUSER)

    def one(k):
        p, name, q = k
        path = os.path.join(folder, name)
        st, out, _, ps = run_capped([args.peer, "-p", p, "-f", path, "-a", q], args.label_timeout)
        peer = first_word(out) if st == 0 and first_word(out) in ("YES", "NO") else \
            ("timeout" if st is None else f"status{st}")
        st, out, err, os_ = run_capped([vash, "-p", p, "-f", path, "-a", q, "-sound", "1", "-explain", "1"],
                                       args.label_timeout, env)
        exact = any(ln.startswith("c exact:") for ln in err.splitlines())
        own = first_word(out) if st == 0 and exact and first_word(out) in ("YES", "NO") else \
            ("timeout" if st is None else f"status{st}")
        return dict(problem=p, file=name, arg=q, peer=peer, peer_seconds=f"{ps:.2f}", own=own,
                    own_seconds=f"{os_:.2f}")

    app = Appender(labels_path, LABEL_COLS)
    # Rows are written as they finish, not in order: a slow query (two caps) holds nothing else back, and a
    # stopped run keeps everything that ended.
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for fut in as_completed([pool.submit(one, k) for k in todo]):
            row = fut.result()
            app.add(row)
            flag = ""
            if row["peer"] in ("YES", "NO") and row["own"] in ("YES", "NO") and row["peer"] != row["own"]:
                flag = "  *** DISAGREEMENT: a bug in one of the two ***"
            log(f"  {row['problem']} {row['file']} {row['arg']}: peer {row['peer']} ({row['peer_seconds']} s), "
                f"own {row['own']} ({row['own_seconds']} s){flag}")
            if args.deadline and time.time() > args.deadline:
                log("label: deadline reached; the rest stays unlabelled")
                pool.shutdown(cancel_futures=True)
                break
    app.close()


# ---------------------------------------------------------------- main

def parse_deadline(text):
    """Epoch seconds of an HH:MM UTC time today, or None."""
    if not text:
        return None
    h, m = (int(x) for x in text.split(":"))
    now = time.gmtime()
    return time.mktime((now.tm_year, now.tm_mon, now.tm_mday, h, m, 0, 0, 0, 0)) - time.timezone


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("phase", choices=("gen", "record", "label", "report", "all"))
    ap.add_argument("--bin-dir", default=os.path.join(REPO, "build", "bin"),
                    help="Release build folder holding vash-orvix and norra")
    ap.add_argument("--peer", default=PEER, help="the exact peer solver (default: ../shared/peers/bin/mu-toksia)")
    ap.add_argument("--data", default="/work/large-data", help="data folder, outside the repository")
    ap.add_argument("--sizes", default="5000,10000,20000", help="comma-separated numbers of arguments")
    ap.add_argument("--copies", type=int, default=2, help="frameworks per family and size (seeds alternate "
                    "odd / even)")
    ap.add_argument("--per-cell", type=int, default=2, help="queries per framework and problem")
    ap.add_argument("--seed", type=int, default=24, help="seed of the query sample")
    ap.add_argument("--label-timeout", type=float, default=120.0, help="seconds per labeller and query")
    ap.add_argument("--first-sizes", type=int, default=20000,
                    help="frameworks of more arguments take a third of the turns")
    ap.add_argument("--deadline", help="HH:MM UTC: record and label stop starting work after it")
    ap.add_argument("--redo-facts", metavar="TEXT",
                    help="record: run again the hand-overs whose facts contain TEXT, e.g. "
                         "query=found,attackers=refuted after the route learnt to go on from there")
    ap.add_argument("--out", default=os.path.join(REPO, "bench", "results", "large-handovers.md"))
    ap.add_argument("-j", "--jobs", type=int, default=5)
    args = ap.parse_args(argv)
    try:
        args.sizes = [int(x) for x in args.sizes.split(",")]
        args.deadline = parse_deadline(args.deadline)
    except ValueError as e:
        ap.error(f"--sizes or --deadline: {e}")
    if os.path.realpath(args.data).startswith(os.path.realpath(REPO) + os.sep):
        ap.error(f"--data {args.data} is inside the repository; frameworks are kept outside it")
    os.makedirs(args.data, exist_ok=True)

    def log(msg):
        print(time.strftime("%H:%M:%S ", time.gmtime()) + msg, flush=True)

    import large_handovers_report as report  # the figures, kept in a file of their own
    steps = {"gen": [gen], "record": [record], "label": [label], "report": [report.report],
             "all": [gen, record, label, report.report]}[args.phase]
    for step in steps:
        step(args, log)
    return 0


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.exit(main())
