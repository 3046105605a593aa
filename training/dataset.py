#!/usr/bin/python3
"""Builds the labelled query set: generate, solve exactly, featurize, join.

One job per framework, run in a process pool: write the i23 file, ask the
oracle for the exact answers of all seven problems for every argument, ask
norra-features for the vectors of the grounded-undecided arguments, and keep
one row per (framework, problem, undecided argument). Frameworks whose oracle
group runs out of time lose the problems of that group only; the losses are
counted per problem and reported.

The undecided sets of the seven problems differ only by the credulous
self-attack shortcut (DC-CO, DC-SST, DC-ID answer a self-attacking query NO at
once), so features are computed once, for the DS-PR undecided set, and the
shortcut problems drop the rows whose self-attack feature is 0. The small mode
runs the binary for every problem and checks this is exact.

Oracle results are cached in <work>/oracle/<name>.json together with the plan
entry and the time limit that produced them; a rerun with the same plan reuses
them, so an interrupted run resumes where it stopped.
"""
import hashlib
import json
import os
import sys
import time
from concurrent.futures import ProcessPoolExecutor, as_completed

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import features as F  # noqa: E402

PROBLEMS = F.PROBLEMS
# Problems whose exact answer is fixed by the grounded verdict whenever the
# verdict is not UND. DC-ST and DS-ST are not: without a stable extension every
# DC-ST answer is NO and every DS-ST answer YES, whatever the grounded labelling.
GROUNDED_SOUND = ("DC-CO", "DC-SST", "DC-ID", "DS-PR", "DS-SST")
SLOW_GROUP = ("DS-PR", "DC-ID")


def oracle_version():
    """Digest of the generators, the oracle and its encodings: a change to any
    of them (a different framework or a different answer) invalidates the cache."""
    h = hashlib.sha256()
    enc = os.path.join(HERE, "encodings")
    names = ["generators.py", "competition.py", "oracle.py"] + [os.path.join("encodings", e)
                                              for e in sorted(os.listdir(enc))]
    for name in names:
        with open(os.path.join(HERE, name), "rb") as f:
            h.update(name.encode() + b"\0" + f.read())
    return h.hexdigest()[:16]


def corpus_label_version():
    """Digest of the encodings and corpus.LABEL_VERSION: corpus answers do not
    depend on the generators, so adding a family keeps the corpus cache."""
    import corpus
    h = hashlib.sha256(corpus.LABEL_VERSION.encode())
    enc = os.path.join(HERE, "encodings")
    for e in sorted(os.listdir(enc)):
        with open(os.path.join(enc, e), "rb") as f:
            h.update(e.encode() + b"\0" + f.read())
    return h.hexdigest()[:16]


# In the labels folder, beside the per-family corpus tables (which are only
# the files at its top level): the answers of the generated plan.
GENERATED_TABLE = os.path.join("plan", "answers.tsv.gz")
_GENERATED = {}


def read_generated_table(path):
    """{(name, digest of the i23 file): {problem: answers over every argument,
    or None where the oracle ran out}} from a table written by
    write_generated_table; {} when there is none."""
    import gzip
    out = {}
    if not os.path.exists(path):
        return out
    with gzip.open(path, "rt", encoding="utf-8") as f:
        for no, line in enumerate(f, 1):
            c = line.rstrip("\n").split("\t")
            if no == 1:
                if c != ["name", "digest", "problem", "answers"]:
                    raise ValueError(f"{path}:1: expected the header 'name digest problem answers'")
                continue
            if len(c) != 4 or c[2] not in PROBLEMS or (c[3] != "-" and c[3].strip("01")):
                raise ValueError(f"{path}:{no}: expected name, digest, problem, answers of 0 1 (or -)")
            out.setdefault((c[0], c[1]), {})[c[2]] = None if c[3] == "-" else c[3]
    return out


def write_generated_table(path, work, plan):
    """The oracle answers of the plan's frameworks, from WORK/oracle, as one
    gzip'd table (no time stamp: the same answers give the same bytes)."""
    import corpus
    import gzip
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rows = ["name\tdigest\tproblem\tanswers\n"]
    for e in sorted((e for e in plan if "path" not in e), key=lambda e: e["name"]):
        with open(os.path.join(work, "oracle", e["name"] + ".json"), encoding="utf-8") as f:
            ans = json.load(f)["answers"]
        digest = corpus.file_digest(os.path.join(work, "afs", e["name"] + ".i23"))
        rows.extend(f"{e['name']}\t{digest}\t{p}\t{'-' if v is None else v}\n"
                    for p, v in ans.items())
    with open(path + ".tmp", "wb") as raw:
        with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0, compresslevel=9) as g:
            g.write("".join(rows).encode())
    os.replace(path + ".tmp", path)


def _committed_generated(labels_dir, name, path, problems):
    """Answers of a generated framework from the committed table, or None
    when it has no row for this name, file content and problem list."""
    if not labels_dir:
        return None
    import corpus
    if labels_dir not in _GENERATED:
        _GENERATED[labels_dir] = read_generated_table(os.path.join(labels_dir, GENERATED_TABLE))
    row = _GENERATED[labels_dir].get((name, corpus.file_digest(path)))
    if row is None or tuple(row) != tuple(problems):
        return None
    return row


def _oracle_cached(path, cache, entry, timeout, problems, version, labels_dir=None):
    """Exact answers, from the committed table when it holds this framework
    (the generated file's digest ties them to the generators' output), else
    from the cache when it was made for this entry, limit, problem list and
    oracle version, else from the oracle."""
    import oracle
    row = _committed_generated(labels_dir, entry["name"], path, problems)
    if row is not None:
        return row, 0.0, True
    if os.path.exists(cache):
        try:
            with open(cache, encoding="utf-8") as f:
                c = json.load(f)
            if c.get("entry") == entry and c.get("timeout") == timeout \
                    and c.get("oracle") == version and tuple(c["answers"]) == tuple(problems):
                return c["answers"], c["seconds"], True
        except (OSError, ValueError, KeyError, TypeError):
            pass  # unreadable cache: solve again
    t0 = time.monotonic()
    ans = oracle.solve_framework(path, problems, timeout)
    secs = time.monotonic() - t0
    enc = {p: (None if v is None else "".join("1" if x else "0" for x in v))
           for p, v in ans.items()}
    tmp = cache + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"entry": entry, "timeout": timeout, "oracle": version, "answers": enc,
                   "seconds": secs}, f)
    os.replace(tmp, cache)  # never leave a half-written cache behind
    return enc, secs, False


def grounded_counts(n, attacks, X):
    """Queries per framework as the all-queries figures need them: arguments,
    grounded IN and OUT, undecided (DS-PR set) and undecided without the
    self-attacking ones (the set of the problems with the shortcut)."""
    att, atk = F.attack_lists(n, attacks)
    inn = F.grounded_in(n, att, atk)
    n_in = sum(inn)
    und = len(X)
    return {"n": n, "in": n_in, "out": n - n_in - und, "und": und,
            "und_noself": int((X[:, 8] != 0.0).sum()) if und else 0}


_LABEL_TABLES = {}


def committed_answers(labels_dir, entry, path, n, attacks, args):
    """{problem: {q: bool}} from the committed label tables (corpus_labels),
    or None when they hold no row for this file's content. Tables are read
    once per worker process."""
    if not labels_dir:
        return None
    import corpus
    import corpus_labels
    if labels_dir not in _LABEL_TABLES:
        _LABEL_TABLES[labels_dir] = corpus_labels.read_folder(labels_dir)
    und = corpus_labels.undecided(n, attacks)
    if sorted(int(q) for q in args) != und:
        raise ValueError(f"{path}: norra-features' undecided set differs from the grounded one")
    rel = os.path.relpath(path, entry["root"])
    ans = corpus_labels.lookup(_LABEL_TABLES[labels_dir], rel, corpus.file_digest(path), und)
    if ans is None:
        return None
    # Only problems settled for every undecided argument: what the oracle
    # could not settle is mostly the harder answer (a NO that needs a proof
    # over all sets), so a partial set of answers would lean the other way.
    return {p: (a if len(a) == len(und) else {}) for p, a in ans.items()}


def process_corpus_framework(job):
    """Worker: one framework read from a --corpus folder. Returns a result dict."""
    entry, work, timeout, binary, _check_all, _twin_max, _pr_max_n, version, opts = job
    import corpus
    import oracle
    name = entry["name"]
    res = {"name": name, "entry": entry, "error": None, "rows": {}, "timeouts": [],
           "skipped": [], "oracle_seconds": 0.0, "cached": False, "feature_seconds": 0.0,
           "grounded_conflicts": 0, "shortcut_mismatch": 0, "twin_checked": 0,
           "twin_mismatch": 0, "per_query": 0, "from_labels": False}
    try:
        path = entry["path"]
        n, attacks = oracle.read_i23(path)
        res["attacks"] = len(attacks)
        t0 = time.monotonic()
        args, _, X = F.run_norra_features(binary, path, "DS-PR", jobs=1, timeout=1800)
        res["feature_seconds"] = time.monotonic() - t0
        res["shape"] = corpus.shape_stats(n, attacks, len(args))
        res["counts"] = grounded_counts(n, attacks, X)
        ans = committed_answers(opts.get("labels"), entry, path, n, attacks, args)
        if ans is not None:
            # The committed tables stand for the oracle: what they leave
            # open stays unlabelled rather than costing oracle time.
            info = {"seconds": 0.0, "cached": True, "per_query": 0,
                    "timeouts": [p for p in PROBLEMS if not ans[p] and len(args)]}
            res["from_labels"] = True
        else:
            ans, info = corpus.label_framework(path, os.path.join(work, "corpus"), args, timeout,
                                               opts["q_timeout"], opts["query_cap"], version,
                                               opts["query_budget"])
        res["oracle_seconds"], res["cached"] = info["seconds"], info["cached"]
        res["per_query"] = info["per_query"]
        res["timeouts"] = [p for p in info["timeouts"] if not ans.get(p)]
        self_attack = X[:, 8] == 0.0
        rng = np.random.default_rng(int(corpus.file_digest(path)[:8], 16))
        for p in PROBLEMS:
            keep = ~self_attack if F.uses_shortcut(p) else np.ones(len(args), bool)
            a = ans.get(p, {})
            keep &= np.array([int(q) in a for q in args], bool)
            idx = np.nonzero(keep)[0]
            if not len(idx):
                continue
            if len(idx) > opts["row_cap"]:
                # A seeded sample bounds what one framework adds; its weight
                # in training is set per framework anyway.
                idx = np.sort(rng.choice(idx, size=opts["row_cap"], replace=False))
            lab = np.array([a[int(q)] for q in args[idx]], dtype=np.int8)
            res["rows"][p] = (args[idx], X[idx], lab)
        res["entry"] = dict(entry, n=n)
    except (oracle.InputError, oracle.ClingoError, F.FeatureToolError, OSError,
            ValueError, TypeError) as e:
        res["error"] = f"{name}: {e}"
    return res


def process_framework(job):
    """Worker: one framework end to end. Returns a result dict (never raises)."""
    if "path" in job[0]:
        return process_corpus_framework(job)
    entry, work, timeout, binary, check_all, twin_max, pr_max_n, version, _opts = job
    import corpus
    import generators
    import oracle
    name = entry["name"]
    path = os.path.join(work, "afs", name + ".i23")
    # The preferred group (DS-PR, DC-ID) can be the oracle's slowest; above
    # pr_max_n (if set) it is not asked at all rather than left to time out.
    asked = tuple(p for p in PROBLEMS
                  if pr_max_n is None or entry["n"] <= pr_max_n or p not in SLOW_GROUP)
    res = {"name": name, "entry": entry, "error": None, "rows": {}, "timeouts": [],
           "skipped": [p for p in PROBLEMS if p not in asked],
           "oracle_seconds": 0.0, "cached": False, "feature_seconds": 0.0,
           "grounded_conflicts": 0, "shortcut_mismatch": 0, "twin_checked": 0,
           "twin_mismatch": 0}
    try:
        n, attacks = generators.generate(entry["family"], entry["n"], entry["seed"],
                                         **entry["params"])
        generators.write_i23(path, n, attacks)
        res["attacks"] = len(attacks)
        res["shape"] = None  # filled once the undecided set is known
        ans, secs, cached = _oracle_cached(path, os.path.join(work, "oracle", name + ".json"),
                                           entry, timeout, asked, version, _opts.get("labels"))
        res["oracle_seconds"], res["cached"] = secs, cached
        t0 = time.monotonic()
        args, _, X = F.run_norra_features(binary, path, "DS-PR", jobs=1, timeout=1800)
        res["feature_seconds"] = time.monotonic() - t0
        res["shape"] = corpus.shape_stats(n, attacks, len(args))
        res["counts"] = grounded_counts(n, attacks, X)
        if n <= twin_max:
            a2, X2 = F.undecided_features(n, attacks, "DS-PR")
            res["twin_checked"] = 1
            if not (np.array_equal(a2, args)
                    and np.array_equal(X2.view(np.uint32), X.view(np.uint32))):
                res["twin_mismatch"] = 1

        # Sanity check of the oracle: where the grounded verdict decides, the
        # exact answer of a grounded-sound problem must agree with it.
        att, atk = F.attack_lists(n, attacks)
        inn = F.grounded_in(n, att, atk)
        for p in GROUNDED_SOUND:
            if ans.get(p) is None:
                continue
            for q in range(n):
                v = F.verdict(p, q, att, atk, inn)
                if v != "UND" and (v == "YES") != (ans[p][q] == "1"):
                    res["grounded_conflicts"] += 1

        self_attack = X[:, 8] == 0.0
        for p in PROBLEMS:
            keep = ~self_attack if F.uses_shortcut(p) else np.ones(len(args), bool)
            if check_all:
                a2, _, X2 = F.run_norra_features(binary, path, p, jobs=1, timeout=1800)
                if not (np.array_equal(a2, args[keep])
                        and np.array_equal(X2.view(np.uint32), X[keep].view(np.uint32))):
                    res["shortcut_mismatch"] += 1
            if p not in ans:
                continue
            if ans[p] is None:
                res["timeouts"].append(p)
                continue
            lab = np.array([ans[p][a - 1] == "1" for a in args[keep]], dtype=np.int8)
            res["rows"][p] = (args[keep], X[keep], lab)
    except (oracle.InputError, oracle.ClingoError, F.FeatureToolError, OSError,
            ValueError, TypeError) as e:
        res["error"] = f"{name}: {e}"
    return res


class Progress:
    """One status line on a terminal (rewritten in place), plain lines otherwise."""

    def __init__(self, total, label, stream=sys.stderr):
        self.total, self.label, self.stream = total, label, stream
        self.tty = stream.isatty()
        self.t0 = time.monotonic()
        self.done = 0
        self.last = 0.0

    def step(self, note=""):
        self.done += 1
        now = time.monotonic()
        el = now - self.t0
        eta = el / self.done * (self.total - self.done)
        msg = f"{self.label} [{self.done}/{self.total}] {el:6.0f}s elapsed, ~{eta:4.0f}s left {note}"
        if self.tty:
            self.stream.write("\r" + msg[:150].ljust(150))
            self.stream.flush()
        elif now - self.last > 10 or self.done == self.total:
            self.stream.write(msg + "\n")
            self.stream.flush()
            self.last = now

    def close(self):
        if self.tty:
            self.stream.write("\n")
            self.stream.flush()


# Per-query calls after a group ran out: seconds per call, sampled queries
# per framework, seconds for all of them; rows kept per framework and problem.
CORPUS_DEFAULTS = {"q_timeout": 1.5, "query_cap": 12, "query_budget": 10.0, "row_cap": 400,
                   "labels": None}


def build(plan, work, binary, timeout, jobs, check_all=False, twin_max=0,
          pr_max_n=None, log=print, corpus_timeout=None, corpus_opts=None):
    """Runs every framework of the plan; returns (dataset dict, stats dict).

    Entries with a "path" are files from a --corpus folder (training/corpus.py),
    labelled under `corpus_timeout` seconds per group and `corpus_opts`."""
    for sub in ("afs", "oracle"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    opts = dict(CORPUS_DEFAULTS, **(corpus_opts or {}))
    # Largest first, so the long jobs do not straggle at the end; corpus
    # files in an order fixed by their names, so that a labelling stopped
    # early has cached a random share of every family.
    gen = sorted((e for e in plan if "path" not in e), key=lambda e: -e["n"])
    cor = sorted((e for e in plan if "path" in e),
                 key=lambda e: hashlib.sha256(e["name"].encode()).hexdigest())
    order = gen + cor
    # Read once: a run never mixes answers of two oracle versions.
    version = oracle_version()
    ctime = timeout if corpus_timeout is None else corpus_timeout
    cversion = corpus_label_version()
    jobs_list = [(e, work, ctime if "path" in e else timeout, binary, check_all, twin_max,
                  pr_max_n, cversion if "path" in e else version, opts) for e in order]
    results = []
    prog = Progress(len(jobs_list), "frameworks")
    t0 = time.monotonic()
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        futs = [pool.submit(process_framework, j) for j in jobs_list]
        for fut in as_completed(futs):
            r = fut.result()
            results.append(r)
            note = r["name"] + (" ERROR" if r["error"] else "") + \
                (f" timeout {','.join(r['timeouts'])}" if r["timeouts"] else "")
            prog.step(note)
            if r["error"]:
                log(f"dataset: {r['error']}")
    prog.close()
    wall = time.monotonic() - t0
    results.sort(key=lambda r: r["name"])
    stats = summarize(results, wall)
    stats["oracle_version"] = version
    return assemble(results), stats


def stable_exists(r):
    """Whether the framework has a stable extension, from its answers: with
    undecided arguments, one exists iff some undecided argument is credulously
    stable (a stable extension inside the grounded one would be the grounded
    one, which then leaves nothing undecided). None when DC-ST is unknown.
    With a per-query sample, "no YES in the sample" is read as none."""
    c = r.get("counts")
    if c is not None and c["und"] == 0:
        return True
    if "DC-ST" not in r["rows"]:
        return None
    return bool(r["rows"]["DC-ST"][2].any())


def assemble(results):
    """Concatenates the per-framework rows into flat arrays."""
    frameworks = []
    X, y, prob, fw, arg = [], [], [], [], []
    for r in results:
        if r["error"]:
            continue
        idx = len(frameworks)
        e = r["entry"]
        frameworks.append({"name": r["name"], "family": e["family"], "n": e["n"],
                           "seed": e.get("seed"), "split": e["split"],
                           "params": e.get("params", {}), "path": e.get("path"),
                           "corpus": e.get("corpus"), "root": e.get("root"),
                           "shape": r.get("shape"),
                           "per_query": r.get("per_query", 0), "timeouts": r["timeouts"],
                           "counts": r.get("counts"),
                           "stable": stable_exists(r)})
        for pi, p in enumerate(PROBLEMS):
            if p not in r["rows"]:
                continue
            a, x, lab = r["rows"][p]
            X.append(x)
            y.append(lab)
            prob.append(np.full(len(a), pi, np.int8))
            fw.append(np.full(len(a), idx, np.int32))
            arg.append(a)
    cat = (lambda parts, dt: np.concatenate(parts) if parts else np.zeros(0, dt))
    return {
        "X": np.concatenate(X) if X else np.zeros((0, F.NUM_FEATURES), np.float32),
        "y": cat(y, np.int8), "prob": cat(prob, np.int8), "fw": cat(fw, np.int32),
        "arg": cat(arg, np.int64), "frameworks": frameworks,
    }


def summarize(results, wall):
    s = {"frameworks": len(results), "errors": [r["error"] for r in results if r["error"]],
         "timeouts": {p: 0 for p in PROBLEMS}, "skipped": {p: 0 for p in PROBLEMS},
         "oracle_seconds": 0.0,
         "feature_seconds": 0.0, "cached": 0, "grounded_conflicts": 0,
         "shortcut_mismatch": 0, "twin_checked": 0, "twin_mismatch": 0,
         "wall_seconds": wall, "attacks": 0, "per_query_frameworks": 0, "from_labels": 0}
    for r in results:
        for p in r["timeouts"]:
            s["timeouts"][p] += 1
        for p in r["skipped"]:
            s["skipped"][p] += 1
        s["oracle_seconds"] += r["oracle_seconds"]
        s["feature_seconds"] += r["feature_seconds"]
        s["cached"] += r["cached"]
        s["grounded_conflicts"] += r["grounded_conflicts"]
        s["shortcut_mismatch"] += r["shortcut_mismatch"]
        s["twin_checked"] += r["twin_checked"]
        s["twin_mismatch"] += r["twin_mismatch"]
        s["attacks"] += r.get("attacks", 0)
        s["per_query_frameworks"] += bool(r.get("per_query"))
        s["from_labels"] += bool(r.get("from_labels"))
    return s


def save(ds, path):
    np.savez_compressed(path, X=ds["X"], y=ds["y"], prob=ds["prob"], fw=ds["fw"], arg=ds["arg"])
    with open(path + ".frameworks.json", "w", encoding="utf-8") as f:
        json.dump(ds["frameworks"], f, indent=0)


def load(path):
    z = np.load(path)
    with open(path + ".frameworks.json", encoding="utf-8") as f:
        frameworks = json.load(f)
    return {"X": z["X"], "y": z["y"], "prob": z["prob"], "fw": z["fw"], "arg": z["arg"],
            "frameworks": frameworks}
