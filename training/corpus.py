#!/usr/bin/python3
"""Frameworks read from folders (`pipeline.py --corpus DIR`): families, splits, labels.

Every i23 file under a folder becomes data. Its family comes from the
folder's MANIFEST.tsv (columns `file` and `family`, file relative to the
folder) when there is one, else from the file name's prefix (`BA_12.i23`,
`ws-3.i23` -> `BA`, `ws`). Families are reported as `<folder name>/<family>`
so that they never merge with a generated family of the same name.

Splits are by framework and by family: within a family the files are ranked
by a digest of their relative path, the first 15% are test, the next 15%
validation, the rest training. The rank depends on the name only, not on the
order files are found in; adding a file shifts the ranks after it by one, so
at most the files next to the two cuts change split.

Labels: the oracle answers every argument at once (training/oracle.py) under
a per-group limit. A group that runs out does not lose the framework: its
problems are then asked per query for a seeded sample of at most
`query_cap` grounded-undecided arguments, one NP call each:

    DC-CO   some admissible set contains q        (credulous complete = admissible)
    DC-ST   some stable extension contains q
    DS-ST   no stable extension leaves q out
    DC-SST, DS-SST  as DC-ST, DS-ST when a stable extension exists

DS-PR and DC-ID have no per-query form here (both need the preferred or
ideal extension); a framework whose preferred group runs out contributes no
queries to them, and the report counts it. Answers are cached per file
content in <work>/corpus/, so a rerun and a second folder holding the same
file cost nothing.
"""
import hashlib
import json
import os
import random
import re
import sys
import time

import numpy as np

sys.dont_write_bytecode = True  # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import features as F  # noqa: E402
import oracle  # noqa: E402

PROBLEMS = F.PROBLEMS
# Raised by hand when the labelling below changes its answers (the cache key
# also holds a digest of the encodings).
LABEL_VERSION = "corpus-1"
SPLIT_SHARES = (("test", 0.15), ("val", 0.15))
# Problems a per-query call can answer after the group limit ran out.
PER_QUERY = ("DC-CO", "DC-ST", "DS-ST", "DC-SST", "DS-SST")


class CorpusError(Exception):
    """A corpus folder that cannot be used (missing, empty, bad manifest)."""


def _family_from_name(rel):
    stem = os.path.splitext(os.path.basename(rel))[0]
    m = re.match(r"^(.*?)[_-]?\d+$", stem)
    return (m.group(1) if m and m.group(1) else stem) or "unnamed"


def read_manifest(folder):
    """{relative file: family} from folder/MANIFEST.tsv, or {} when there is none."""
    path = os.path.join(folder, "MANIFEST.tsv")
    if not os.path.exists(path):
        return {}
    out = {}
    with open(path, encoding="utf-8") as f:
        head = f.readline().rstrip("\n").split("\t")
        if "file" not in head or "family" not in head:
            raise CorpusError(f"{path}:1: expected columns 'file' and 'family'")
        fi, ci = head.index("file"), head.index("family")
        for no, line in enumerate(f, 2):
            parts = line.rstrip("\n").split("\t")
            if len(parts) <= max(fi, ci):
                raise CorpusError(f"{path}:{no}: expected {len(head)} tab-separated columns")
            out[os.path.normpath(parts[fi])] = parts[ci]
    return out


def discover(folder):
    """Plan entries for every *.i23 under folder, with family and split."""
    folder = os.path.abspath(folder)
    if not os.path.isdir(folder):
        raise CorpusError(f"--corpus {folder}: not a folder")
    label = os.path.basename(folder.rstrip(os.sep)) or "corpus"
    manifest = read_manifest(folder)
    files = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for nm in sorted(names):
            if nm.endswith(".i23"):
                files.append(os.path.relpath(os.path.join(root, nm), folder))
    if not files:
        raise CorpusError(f"--corpus {folder}: no .i23 files")
    by_family = {}
    for rel in files:
        fam = manifest.get(os.path.normpath(rel)) or _family_from_name(rel)
        by_family.setdefault(f"{label}/{fam}", []).append(rel)
    entries = []
    for fam, rels in sorted(by_family.items()):
        rels.sort(key=lambda r: hashlib.sha256(r.encode()).hexdigest())
        n = len(rels)
        cuts, k = [], 0
        for split, share in SPLIT_SHARES:
            take = max(1, round(share * n)) if n >= 3 else 0
            cuts.append((split, k, k + take))
            k += take
        for i, rel in enumerate(rels):
            split = next((s for s, a, b in cuts if a <= i < b), "train")
            stem = re.sub(r"[^A-Za-z0-9_.-]", "_", os.path.splitext(rel)[0])
            entries.append({"name": f"{label}-{stem}", "split": split, "family": fam,
                            "path": os.path.join(folder, rel), "corpus": label,
                            "root": folder})
    return entries


# --------------------------------------------------------------------------
# Per-query answers.

def _sat(encodings, text, deadline):
    """True / False for satisfiable / not, None when the deadline passes."""
    out = oracle.run_clingo(encodings, text, ["--outf=2", "-n1", "-q"], deadline)
    if out is None:
        return None
    return json.loads(out).get("Result") != "UNSATISFIABLE"


def _per_query(n, attacks, problems, queries, q_timeout, budget):
    """{problem: {q: bool}} for the 1-based queries; a query that runs out is left out."""
    text = oracle.facts(n, attacks)
    end = time.monotonic() + budget
    res = {p: {} for p in problems}
    st_exists = None
    if any(p in problems for p in ("DC-ST", "DS-ST", "DC-SST", "DS-SST")):
        st_exists = _sat(["base.lp", "stb.lp"], text, min(end, time.monotonic() + q_timeout))
    # A problem whose calls run out twice is given up for this framework:
    # the next calls are as hard, and the budget is better spent elsewhere.
    misses = {p: 0 for p in problems}
    for q in queries:
        for p in problems:
            dl = min(end, time.monotonic() + q_timeout)
            if time.monotonic() >= end:
                return res
            if misses[p] >= 2:
                continue
            if p == "DC-CO":
                v = _sat(["base.lp", "adm.lp"], text + f":- not in({q}).\n", dl)
            elif p in ("DC-ST", "DS-ST", "DC-SST", "DS-SST"):
                if p.endswith("SST") and st_exists is not True:
                    continue  # semi-stable differs from stable only without one
                if st_exists is False:
                    v = p.startswith("DS")
                elif p.startswith("DC"):
                    v = _sat(["base.lp", "stb.lp"], text + f":- not in({q}).\n", dl)
                else:
                    s = _sat(["base.lp", "stb.lp"], text + f":- in({q}).\n", dl)
                    v = None if s is None else not s
            else:
                continue
            if v is None:
                misses[p] += 1
            else:
                res[p][q] = bool(v)
    return res


# --------------------------------------------------------------------------
# One framework.

def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:20]


def is_cached(path, cache_dir):
    """Whether answers for this file's content are in the cache (any settings)."""
    return os.path.exists(os.path.join(cache_dir, file_digest(path) + ".json"))


def label_framework(path, cache_dir, undecided, timeout, q_timeout, query_cap, version,
                    query_budget=None):
    """Exact answers {problem: {q: bool}} for grounded-undecided 1-based queries.

    `undecided` is the DS-PR undecided set (the widest). Returns (answers,
    info) with info holding seconds, which groups ran out and how many
    queries were asked one by one; cached by file content and settings.
    """
    if query_budget is None:
        query_budget = query_cap * q_timeout
    key = {"digest": file_digest(path), "timeout": timeout, "q_timeout": q_timeout,
           "query_cap": query_cap, "query_budget": query_budget, "oracle": version}
    cache = os.path.join(cache_dir, key["digest"] + ".json")
    if os.path.exists(cache):
        try:
            with open(cache, encoding="utf-8") as f:
                c = json.load(f)
            if c.get("key") == key:
                ans = {p: {int(q): bool(v) for q, v in d.items()} for p, d in c["answers"].items()}
                return ans, dict(c["info"], cached=True)
        except (OSError, ValueError, KeyError, TypeError):
            pass
    t0 = time.monotonic()
    info = {"timeouts": [], "per_query": 0, "cached": False}
    ans = {p: {} for p in PROBLEMS}
    if len(undecided):
        n, attacks = oracle.read_i23(path)
        full = oracle.solve_af(n, attacks, PROBLEMS, timeout)
        und = [int(q) for q in undecided]
        missing = [p for p in PROBLEMS if full[p] is None]
        for p in PROBLEMS:
            if full[p] is not None:
                ans[p] = {q: bool(full[p][q - 1]) for q in und}
        info["timeouts"] = missing
        ask = [p for p in missing if p in PER_QUERY]
        if ask:
            rng = random.Random(key["digest"])
            sample = sorted(rng.sample(und, min(query_cap, len(und))))
            pq = _per_query(n, attacks, ask, sample, q_timeout, budget=query_budget)
            for p in ask:
                ans[p] = pq[p]
            info["per_query"] = len(sample)
    info["seconds"] = time.monotonic() - t0
    os.makedirs(cache_dir, exist_ok=True)
    tmp = cache + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"key": key, "info": info, "path": path,
                   "answers": {p: {str(q): v for q, v in d.items()} for p, d in ans.items()}}, f)
    os.replace(tmp, cache)
    return ans, info


def shape_stats(n, attacks, undecided_count):
    """Attacks per argument, in-degree spread (std / mean) and undecided share."""
    indeg = np.zeros(n, np.int64)
    for _, b in attacks:
        indeg[b - 1] += 1
    mean = indeg.mean() if n else 0.0
    return {"n": n, "attacks_per_arg": len(attacks) / n if n else 0.0,
            "indeg_cv": float(indeg.std() / mean) if mean > 0 else 0.0,
            "undecided_share": undecided_count / n if n else 0.0}


# --------------------------------------------------------------------------
# Reference answers of a split, for bench/evaluate.

def write_split_answers(path, ds, folder_label, split="test", undecided=6, decided=2, seed=5):
    """Writes the evaluator's answers file (file, problem, arg, answer) for the
    frameworks of one --corpus folder and split: per framework and problem a
    seeded sample of `undecided` labelled grounded-undecided queries and
    `decided` queries the grounded verdict settles, with their exact answers
    (for DC-ST and DS-ST these depend on whether a stable extension exists;
    frameworks where that is unknown get no decided rows). File names are
    relative to the folder. Returns the number of rows."""
    import core
    rng = random.Random(seed)
    rows = []
    for fi, f in enumerate(ds["frameworks"]):
        if f.get("corpus") != folder_label or f["split"] != split:
            continue
        mine = ds["fw"] == fi
        rel = os.path.relpath(f["path"], f["root"])
        n, attacks = oracle.read_i23(f["path"])
        att, atk = core.attack_lists(n, attacks)
        lab = core.grounded_labels(n, att, atk)
        dec = [q for q in range(n) if lab[q] != core.UNDEC]
        for pi, p in enumerate(PROBLEMS):
            m = np.nonzero(mine & (ds["prob"] == pi))[0].tolist()
            for i in sorted(rng.sample(m, min(undecided, len(m)))):
                rows.append((rel, p, int(ds["arg"][i]), "YES" if ds["y"][i] else "NO"))
            if p in ("DC-ST", "DS-ST") and f.get("stable") is None:
                continue
            for q in sorted(rng.sample(dec, min(decided, len(dec)))):
                if F.uses_shortcut(p) and q in att[q]:
                    yes = False
                elif p in ("DC-ST", "DS-ST") and f.get("stable") is False:
                    yes = p == "DS-ST"
                else:
                    yes = lab[q] == core.IN
                rows.append((rel, p, q + 1, "YES" if yes else "NO"))
    with open(path, "w", encoding="utf-8") as out:
        out.write("file\tproblem\targ\tanswer\n")
        out.writelines(f"{r[0]}\t{r[1]}\t{r[2]}\t{r[3]}\n" for r in rows)
    return len(rows)


# --------------------------------------------------------------------------
# A stand-in folder for tests: generated frameworks named like a benchmark's.

def write_sample_folder(folder, families, n, count, seed):
    """count frameworks of n arguments per family as FOLDER/<family>_<k>.i23,
    seeds seed, seed + 1, ... in order."""
    import generators
    os.makedirs(folder, exist_ok=True)
    for fam in families:
        for k in range(count):
            generators.write_i23(os.path.join(folder, f"{fam}_{k + 1}.i23"),
                                 *generators.generate(fam, n, seed))
            seed += 1


def main(argv=None):
    import argparse
    import generators
    ap = argparse.ArgumentParser(description="Writes a folder of generated frameworks named "
                                 "<family>_<k>.i23, a stand-in for a benchmark folder.")
    ap.add_argument("--folder", required=True, help="output folder")
    ap.add_argument("--families", required=True, help="comma-separated generator families")
    ap.add_argument("--n", type=int, required=True, help="arguments per framework")
    ap.add_argument("--count", type=int, required=True, help="frameworks per family")
    ap.add_argument("--seed", type=int, default=1, help="first seed")
    a = ap.parse_args(argv)
    fams = [f for f in a.families.split(",") if f]
    bad = [f for f in fams if f not in generators.FAMILIES]
    if bad:
        ap.error(f"--families: unknown family '{bad[0]}'")
    if a.n < 1 or a.count < 1:
        ap.error("--n and --count must be positive")
    try:
        write_sample_folder(a.folder, fams, a.n, a.count, a.seed)
    except OSError as e:
        print(f"corpus.py: cannot write in {a.folder}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
