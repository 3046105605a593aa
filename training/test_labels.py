#!/usr/bin/python3
"""Checks of the committed corpus labels (training/corpus_labels.py).

- Answers filled in without a call (apply_implications) and by the
  per-query pass (each.lp, the one-candidate preferred loop) never disagree
  with brute force on random frameworks of up to 12 arguments.
- The tables read back what was written, a row for other file content is
  never used, and malformed tables are refused naming the file and line.

Exit status 0 when every check holds, 1 otherwise.
"""
import argparse
import gzip
import os
import random
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import bruteforce  # noqa: E402
import corpus_labels as L  # noqa: E402
import test_oracle  # noqa: E402

PROBLEMS = L.PROBLEMS
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg, file=sys.stderr)


def truth_strings(n, attacks, und):
    ans = bruteforce.answers(n, attacks)
    return {p: "".join("1" if ans[p][q - 1] else "0" for q in und) for p in PROBLEMS}


def check_settled(tag, rec, truth):
    for p in PROBLEMS:
        for q, got, want in zip(rec["und"], rec["answers"][p], truth[p]):
            if got != "?" and got != want:
                fail(f"{tag}: {p} argument {q}: {got}, brute force {want}")


def check_implications(count, seed):
    """Hide a random part of the exact answers (keeping or dropping the
    stable flag), fill in the implied ones, compare with the truth."""
    rnd = random.Random(seed)
    filled = 0
    for k in range(count):
        n, attacks = test_oracle.random_af(rnd)
        und = L.undecided(n, attacks)
        if not und:
            continue
        truth = truth_strings(n, attacks, und)
        keep = rnd.choice((0.2, 0.5, 0.8))
        rec = {"und": und, "answers": {p: "".join(c if rnd.random() < keep else "?" for c in s)
                                       for p, s in truth.items()}}
        if rnd.random() < 0.5:
            rec["stable"] = bool(bruteforce.extensions(n, attacks)["st"])
        before = sum(s.count("?") for s in rec["answers"].values())
        L.apply_implications(rec)
        filled += before - sum(s.count("?") for s in rec["answers"].values())
        check_settled(f"implications, framework {k} {attacks}", rec, truth)
    if not filled:
        fail("implications: nothing was ever filled in")


def check_per_query(count, seed):
    """The per-query pass from nothing: every answer it settles is right,
    and on these small frameworks it settles every DC-CO and DC-ST query."""
    rnd = random.Random(seed)
    for k in range(count):
        n, attacks = test_oracle.random_af(rnd)
        und = L.undecided(n, attacks)
        if not und:
            continue
        truth = truth_strings(n, attacks, und)
        rec = {"und": und, "answers": {p: "?" * len(und) for p in PROBLEMS}}
        L._per_query_pass(rec, n, attacks, list(PROBLEMS), 5, 60)
        L.apply_implications(rec)
        tag = f"per query, framework {k} {attacks}"
        check_settled(tag, rec, truth)
        for p in ("DC-CO", "DC-ST", "DS-ST", "DC-ID", "DS-PR"):
            if "?" in rec["answers"][p]:
                fail(f"{tag}: {p} left open: {rec['answers'][p]}")
        # DS-PR alone: every query goes through the one-candidate loop.
        rec = {"und": und, "answers": {p: "?" * len(und) for p in PROBLEMS}}
        L._per_query_pass(rec, n, attacks, ["DS-PR"], 5, 60)
        check_settled(tag + " (DS-PR alone)", rec, truth)
        if "?" in rec["answers"]["DS-PR"]:
            fail(f"{tag}: DS-PR alone left open: {rec['answers']['DS-PR']}")


def check_tables(tmp):
    fw = os.path.join(tmp, "a.i23")
    with open(fw, "w") as f:
        f.write("p af 3\n1 2\n2 1\n3 3\n")
    digest = L.corpus.file_digest(fw)
    recs = [{"file": "x/a.i23", "family": "F", "digest": digest, "und": [1, 2, 3],
             "answers": {p: "10?" for p in PROBLEMS}},
            {"file": "x/b.i23", "family": "F", "digest": "00", "und": [], "answers": {}}]
    L.write_tables(tmp, recs)
    if sorted(os.listdir(tmp)) != ["F.tsv.gz", "a.i23"]:
        fail(f"tables: files {sorted(os.listdir(tmp))}")
    table = L.read_folder(tmp)
    got = L.lookup(table, "x/a.i23", digest, [1, 2, 3])
    if got != {p: {1: True, 2: False} for p in PROBLEMS}:
        fail(f"tables: read back {got}")
    cases = [("other content", "x/a.i23", "ffff", [1, 2, 3], None),
             ("other undecided set", "x/a.i23", digest, [1, 2], None),
             ("unknown file", "x/c.i23", digest, [1], None),
             ("nothing undecided", "x/b.i23", "00", [], {p: {} for p in PROBLEMS})]
    for what, rel, dg, und, want in cases:
        if L.lookup(table, rel, dg, und) != want:
            fail(f"tables: lookup of {what} gave {L.lookup(table, rel, dg, und)}")
    bad = [("header", "file\tproblem\n", ":1: expected the header"),
           ("answer", L.HEADER + "a\td\tDC-CO\t01x\n", ":2: expected file, digest"),
           ("problem", L.HEADER + "a\td\tDC-XX\t01\n", ":2: expected file, digest"),
           ("repeat", L.HEADER + "a\td\tDC-CO\t01\na\td\tDC-CO\t01\n", ":3: second row")]
    for what, text, want in bad:
        path = os.path.join(tmp, what + ".tsv.gz")
        with gzip.open(path, "wt") as f:
            f.write(text)
        try:
            L.read_table(path)
            fail(f"tables: malformed {what} accepted")
        except L.LabelError as e:
            if want not in str(e) or path not in str(e):
                fail(f"tables: malformed {what}: message '{e}'")


def check_plan_table(tmp):
    """The generated plan's answers: written from the oracle cache, read back
    only for the same name, file content and problem list."""
    import json
    import dataset
    for sub in ("oracle", "afs", "labels"):
        os.makedirs(os.path.join(tmp, sub))
    afs = os.path.join(tmp, "afs", "g-1.i23")
    with open(afs, "w") as f:
        f.write("p af 2\n1 2\n2 1\n")
    answers = {"DC-CO": "11", "DS-PR": None}
    with open(os.path.join(tmp, "oracle", "g-1.json"), "w") as f:
        json.dump({"answers": answers}, f)
    labels = os.path.join(tmp, "labels")
    dataset.write_generated_table(os.path.join(labels, dataset.GENERATED_TABLE), tmp,
                                  [{"name": "g-1"}])
    if L.read_folder(labels):
        fail("plan table: read as a corpus table")
    cases = [("same", "g-1", afs, ("DC-CO", "DS-PR"), answers),
             ("other problems", "g-1", afs, ("DC-CO",), None),
             ("other name", "g-2", afs, ("DC-CO", "DS-PR"), None)]
    for what, name, path, probs, want in cases:
        got = dataset._committed_generated(labels, name, path, probs)
        if got != want:
            fail(f"plan table: {what}: {got}")
    with open(afs, "w") as f:
        f.write("p af 2\n1 2\n")
    dataset._GENERATED.clear()
    if dataset._committed_generated(labels, "g-1", afs, ("DC-CO", "DS-PR")) is not None:
        fail("plan table: a changed file was answered from the table")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=300, help="random frameworks")
    ap.add_argument("--seed", type=int, default=4711)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        check_tables(tmp)
    with tempfile.TemporaryDirectory() as tmp:
        check_plan_table(tmp)
    check_implications(a.count, a.seed)
    check_per_query(max(1, a.count // 10), a.seed + 1)
    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print("all label checks hold", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
