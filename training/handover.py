#!/usr/bin/python3
"""Which labelled queries vash-orvix hands over to norra.

Inside the system norra only answers what the search could not settle
within its step budget. A query is marked by running vash-orvix on it with
that budget and a stand-in `norra` first on PATH that only notes on standard
error that it was called (and answers NO): the marker in the run's standard
error is the hand-over. The search itself is untouched.

Marks cover a seeded sample of at most `per_cell` rows per (framework,
problem) of the --corpus frameworks, cached in <work>/handover.tsv.gz by
framework name, problem, argument and budget, so a rerun only runs what is new.
Row marks: 1 handed over, 0 settled by vash-orvix, -1 not run.
"""
import gzip
import os
import stat
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import features as F

PROBLEMS = F.PROBLEMS
MARKER = "norra stand-in called"
STAND_IN = f"#!/bin/sh\necho '{MARKER}' >&2\necho NO\n"


def stand_in_env(folder, script):
    """The environment of a run whose `norra` is `script`, written as an
    executable into `folder` and found first on PATH."""
    path = os.path.join(folder, "norra")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    os.chmod(path, stat.S_IRWXU)
    return dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""))


def _read_cache(path):
    out = {}
    if os.path.exists(path):
        with gzip.open(path, "rt", encoding="utf-8") as f:
            for line in f:
                c = line.rstrip("\n").split("\t")
                if len(c) == 5 and c[4] in ("0", "1"):
                    out[(c[0], c[1], int(c[2]), c[3])] = int(c[4])
    return out


def _write_cache(path, cache):
    tmp = path + ".tmp"
    with gzip.open(tmp, "wt", encoding="utf-8") as f:
        for (name, p, q, limit), v in sorted(cache.items()):
            f.write(f"{name}\t{p}\t{q}\t{limit}\t{v}\n")
    os.replace(tmp, path)


def sample_rows(ds, per_cell, seed=17, splits=("train", "val", "test")):
    """Row indices: per corpus framework of the splits and problem, a seeded
    sample of at most per_cell rows."""
    rng = np.random.default_rng(seed)
    fws = ds["frameworks"]
    ok = np.array([bool(f.get("corpus")) and f["split"] in splits for f in fws], bool)
    rows = np.nonzero(ok[ds["fw"]])[0] if len(fws) else np.zeros(0, np.int64)
    order = np.lexsort((ds["prob"][rows], ds["fw"][rows]))
    rows = rows[order]
    key = ds["fw"][rows].astype(np.int64) * 8 + ds["prob"][rows]
    out = []
    for k in np.unique(key):
        cell = rows[key == k]
        if len(cell) > per_cell:
            cell = rng.choice(cell, size=per_cell, replace=False)
        out.append(cell)
    return np.sort(np.concatenate(out)) if out else np.zeros(0, np.int64)


def mark(ds, vash, work, limit=10, per_cell=40, jobs=4, log=print):
    """int8 array over the rows of ds: 1 handed over at `-limit limit`, 0 not,
    -1 not run (outside the sample)."""
    cache_path = os.path.join(work, "handover.tsv.gz")
    cache = _read_cache(cache_path)
    rows = sample_rows(ds, per_cell)
    fws = ds["frameworks"]
    tasks = []
    for i in rows:
        f = fws[ds["fw"][i]]
        tasks.append((int(i), f["name"], f["path"], PROBLEMS[ds["prob"][i]], int(ds["arg"][i])))
    todo = [t for t in tasks if (t[1], t[3], t[4], str(limit)) not in cache]
    log(f"hand-over marks: {len(tasks)} sampled queries, {len(todo)} to run "
        f"(vash-orvix -limit {limit})")
    with tempfile.TemporaryDirectory() as tmp:
        env = stand_in_env(tmp, STAND_IN)

        def run(t):
            _, name, path, p, q = t
            r = subprocess.run([vash, "-p", p, "-f", path, "-a", str(q), "-limit", str(limit)],
                               capture_output=True, text=True, env=env, timeout=600)
            handed = MARKER in r.stderr
            if r.returncode != 0 and not handed:
                raise RuntimeError(f"vash-orvix -p {p} -f {path} -a {q}: status "
                                   f"{r.returncode}: {r.stderr.strip()[:200]}")
            return (name, p, q, str(limit)), int(handed)

        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for k, v in pool.map(run, todo):
                cache[k] = v
    _write_cache(cache_path, cache)
    out = np.full(len(ds["y"]), -1, np.int8)
    for i, name, _, p, q in tasks:
        out[i] = cache[(name, p, q, str(limit))]
    return out
