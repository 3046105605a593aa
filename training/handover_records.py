#!/usr/bin/python3
"""Hand-over records: the queries vash-orvix hands to norra, with the facts it passes.

Each sampled query is run through vash-orvix under a configuration with a
recording stand-in `norra` first on PATH: the stand-in writes its words on
standard error behind a marker and answers NO, so the run's standard error
holds the hand-over and its --handover-facts text; the search is untouched.
The real norra is then asked the handed-over queries by a plain call, for the
network's answer beside the facts.

Sources: the --corpus folder (committed labels, splits by family as the
pipeline's), random frameworks of 3-12 arguments labelled by brute force
(split by seed), and a benchmark folder with an answers.tsv (test only).
Records are cached in <work>/handover_records.tsv.gz by source, file,
problem, argument and configuration, so a rerun only runs what is new.
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bruteforce  # noqa: E402
import core  # noqa: E402
import corpus  # noqa: E402
import corpus_labels  # noqa: E402
from handover import stand_in_env  # noqa: E402

PROBLEMS = list(core.PROBLEMS)
# The configurations the records cover: name -> vash-orvix options.
CONFIGS = {
    "limit10-sound1": ["-limit", "10", "-sound", "1"],
    "time1-sound1": ["-time-limit", "1", "-sound", "1"],
    "limit10": ["-limit", "10"],
}
MARKER = "norra stand-in called:"
STAND_IN = f"#!/bin/sh\necho \"{MARKER} $*\" >&2\necho NO\n"
COLUMNS = ["source", "split", "family", "file", "n", "problem", "arg", "config", "handed", "facts", "label",
           "network", "answer"]
SMALL_SPLITS = (("train", 0, 600), ("val", 600, 900), ("test", 900, 1200))


def corpus_queries(folder, labels_dir, per_cell, seed):
    """(source, split, family, path, n, problem, arg, label) of a seeded sample
    of the labelled grounded-undecided queries of every corpus framework."""
    table = corpus_labels.read_folder(labels_dir)
    rng = np.random.default_rng(seed)
    out = []
    for e in corpus.discover(folder):
        n, attacks = core.read_i23(e["path"])
        und = corpus_labels.undecided(n, attacks)
        if not und:
            continue
        rel = os.path.relpath(e["path"], folder)
        got = corpus_labels.lookup(table, rel, corpus.file_digest(e["path"]), und)
        if got is None:
            continue
        for p in PROBLEMS:
            qs = sorted(got[p])
            if len(qs) > per_cell:
                qs = sorted(rng.choice(qs, size=per_cell, replace=False).tolist())
            out += [("corpus", e["split"], e["family"], e["path"], n, p, q, int(got[p][q])) for q in qs]
    return out


def small_frameworks(folder, count):
    """Random frameworks of 3-12 arguments (attack density drawn per framework,
    a few self-attacks) written to folder; seed k gives small_<k>.i23."""
    os.makedirs(folder, exist_ok=True)
    out = []
    for k in range(count):
        rng = np.random.default_rng(1000003 + k)
        n = int(rng.integers(3, 13))
        p = float(rng.uniform(0.1, 0.45))
        attacks = [(a, b) for a in range(1, n + 1) for b in range(1, n + 1)
                   if (a != b and rng.random() < p) or (a == b and rng.random() < 0.05)]
        path = os.path.join(folder, f"small_{k}.i23")
        if not os.path.exists(path):
            with open(path, "w", encoding="utf-8") as f:
                f.write(f"p af {n}\n" + "".join(f"{a} {b}\n" for a, b in attacks))
        out.append((k, path, n, attacks))
    return out


def small_queries(folder, count):
    out = []
    for k, path, n, attacks in small_frameworks(folder, count):
        split = next(s for s, a, b in SMALL_SPLITS if a <= k < b)
        und = corpus_labels.undecided(n, attacks)
        if not und:
            continue
        ans = bruteforce.answers(n, attacks)
        out += [("small", split, "small", path, n, p, q, int(ans[p][q - 1])) for p in PROBLEMS for q in und]
    return out


def bench_queries(folder):
    """Every grounded-undecided query of folder/answers.tsv (test only)."""
    out = []
    sizes = {}
    with open(os.path.join(folder, "answers.tsv"), encoding="utf-8") as f:
        f.readline()
        for line in f:
            c = line.rstrip("\n").split("\t")
            if c[1] not in PROBLEMS or c[3] not in ("YES", "NO"):
                continue
            path = os.path.join(folder, "instances", c[0])
            if path not in sizes:
                n, attacks = core.read_i23(path)
                sizes[path] = (n, set(corpus_labels.undecided(n, attacks)))
            n, und = sizes[path]
            if int(c[2]) in und:
                out.append(("bench", "test", "bench", path, n, c[1], int(c[2]), int(c[3] == "YES")))
    return out


def _key(source, path, problem, arg, config):
    return (source, os.path.basename(path), problem, str(arg), config)


def read_cache(path):
    out = {}
    if os.path.exists(path):
        with gzip.open(path, "rt", encoding="utf-8") as f:
            head = f.readline().rstrip("\n").split("\t")
            if head != COLUMNS:
                return out
            for line in f:
                c = line.rstrip("\n").split("\t")
                row = dict(zip(COLUMNS, c))
                out[(row["source"], row["file"], row["problem"], row["arg"], row["config"])] = row
    return out


def write_cache(path, cache):
    tmp = path + ".tmp"
    with gzip.open(tmp, "wt", encoding="utf-8") as f:
        f.write("\t".join(COLUMNS) + "\n")
        for k in sorted(cache):
            f.write("\t".join(str(cache[k][c]) for c in COLUMNS) + "\n")
    os.replace(tmp, path)


def record(queries, bin_dir, work, jobs=4, log=print):
    """Runs every (query, configuration) not yet cached; returns the rows of all."""
    vash = os.path.join(bin_dir, "vash-orvix")
    norra = os.path.join(bin_dir, "norra")
    cache_path = os.path.join(work, "handover_records.tsv.gz")
    cache = read_cache(cache_path)
    tasks = [(q, c) for q in queries for c in CONFIGS]
    todo = [t for t in tasks if _key(t[0][0], t[0][3], t[0][5], t[0][6], t[1]) not in cache]
    log(f"hand-over records: {len(tasks)} runs, {len(todo)} to run")
    with tempfile.TemporaryDirectory() as tmp:
        env = stand_in_env(tmp, STAND_IN)

        def run(t):
            (source, split, family, path, n, p, q, label), cfg = t
            r = subprocess.run([vash, "-p", p, "-f", path, "-a", str(q)] + CONFIGS[cfg],
                               capture_output=True, text=True, env=env, timeout=600)
            words = next((ln[len(MARKER):].split() for ln in r.stderr.splitlines() if ln.startswith(MARKER)),
                         None)
            if r.returncode != 0 and words is None:
                raise RuntimeError(f"vash-orvix -p {p} -f {path} -a {q}: status {r.returncode}: "
                                   f"{r.stderr.strip()[:200]}")
            facts, net = "-", "-"
            # The system's own answer when it kept the query (the stand-in's NO otherwise).
            answer = (r.stdout.split() or ["-"])[0] if words is None else "-"
            if words is not None:
                facts = words[words.index("--handover-facts") + 1] if "--handover-facts" in words else "-"
                asked = words[:words.index("--handover-facts")] if "--handover-facts" in words else words
                plain = subprocess.run([norra] + asked, capture_output=True, text=True, timeout=600)
                net = plain.stdout.strip() or "-"
            row = dict(source=source, split=split, family=family, file=os.path.basename(path), n=n, problem=p,
                       arg=q, config=cfg, handed=int(words is not None), facts=facts, label=label,
                       network=net, answer=answer)
            return _key(source, path, p, q, cfg), row

        done = 0
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for k, row in pool.map(run, todo):
                cache[k] = row
                done += 1
                if done % 20000 == 0:
                    write_cache(cache_path, cache)
                    log(f"  {done} of {len(todo)}")
    write_cache(cache_path, cache)
    return [cache[_key(t[0][0], t[0][3], t[0][5], t[0][6], t[1])] for t in tasks]


def gather(args, log=print):
    queries = []
    if args.corpus:
        queries += corpus_queries(args.corpus, args.labels, args.per_cell, args.seed)
    if args.small:
        queries += small_queries(os.path.join(args.work, "small"), args.small)
    if args.bench:
        queries += bench_queries(args.bench)
    log(f"{len(queries)} queries")
    return record(queries, args.bin_dir, args.work, args.jobs, log)


def add_arguments(ap):
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--bin-dir", required=True, help="folder holding vash-orvix and norra")
    ap.add_argument("--work", default=os.path.join(here, "work"))
    ap.add_argument("--corpus", help="corpus folder (MANIFEST.tsv families)")
    ap.add_argument("--labels", default=os.path.join(here, "labels"))
    ap.add_argument("--per-cell", type=int, default=8, help="queries per corpus framework and problem")
    ap.add_argument("--small", type=int, default=0, help="random frameworks of 3-12 arguments")
    ap.add_argument("--bench", help="benchmark folder with instances/ and answers.tsv (test only)")
    ap.add_argument("--seed", type=int, default=23)
    ap.add_argument("-j", "--jobs", type=int, default=4)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_arguments(ap)
    args = ap.parse_args(argv)
    os.makedirs(args.work, exist_ok=True)
    rows = gather(args)
    handed = sum(int(r["handed"]) for r in rows)
    print(f"{len(rows)} runs, {handed} hand-overs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
