#!/usr/bin/python3
"""Checks the clingo oracle against the brute-force reference and against the
reference answers of the benchmark folder; also checks the generators and the
strict reader. Exits 0 when everything agrees, 1 on any disagreement.

Usage: test_oracle.py [--count N] [--seed S] [--jobs J] [--bench DIR | --no-bench]

The benchmark folder defaults to ../shared/bench beside the repository; a
folder (or its answers.tsv) that is missing is a failure, not a skip: pass
--no-bench to leave that check out on purpose.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import bruteforce  # noqa: E402
import generators  # noqa: E402
import oracle  # noqa: E402

PY = "/usr/bin/python3"
# The shared benchmark lives beside the repository, not inside it.
BENCH = os.path.join(os.path.dirname(os.path.dirname(HERE)), "shared", "bench")
# Benchmark frameworks up to this many arguments are re-solved here; the
# larger ones belong to the measurements, not to a test run.
BENCH_MAX_ARGS = 1000

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg, file=sys.stderr)


def random_af(rnd):
    """A random framework of 1..12 arguments with a density drawn from a
    spread of values and self-attacks at a separate rate."""
    n = rnd.randint(1, bruteforce.MAX_ARGS)
    p = rnd.choice((0.05, 0.1, 0.15, 0.25, 0.4, 0.6))
    self_p = rnd.choice((0.0, 0.1, 0.3))
    att = set()
    for a in range(1, n + 1):
        for b in range(1, n + 1):
            if a == b:
                if rnd.random() < self_p:
                    att.add((a, a))
            elif rnd.random() < p:
                att.add((a, b))
    return n, sorted(att)


def check_one(job):
    """Oracle (each method) vs brute force on one framework; returns a list of
    disagreement texts and whether the framework has a stable extension."""
    n, att = job
    ref = bruteforce.answers(n, att)
    has_stable = bool(bruteforce.extensions(n, att)["st"])
    bad = []
    # auto as used; each second-level method alone, without the shortcuts
    # that would otherwise answer for it.
    for method, hints in (("auto", True), ("loop", True), ("loop", False),
                          ("saturation", False)):
        got = oracle.solve_af(n, att, timeout=60, method=method,
                              stable_shortcut=(method == "auto"), hints=hints)
        for p in oracle.ALL:
            if got[p] != ref[p]:
                bad.append(f"{method}{'' if hints else ' (no hints)'} {p} n={n} att={att}: oracle {got[p]} "
                           f"brute force {ref[p]}")
    return bad, has_stable


def check_random(count, seed, jobs):
    rnd = random.Random(seed)
    cases = [random_af(rnd) for _ in range(count)]
    # Fixed corner cases: no attacks, a lone self-attacker (no stable
    # extension, empty grounded), an odd cycle, and an even cycle.
    cases += [(1, []), (1, [(1, 1)]), (3, [(1, 2), (2, 3), (3, 1)]),
              (4, [(1, 2), (2, 3), (3, 4), (4, 1)]),
              (3, [(1, 2), (2, 1), (1, 3), (3, 3)])]
    t0 = time.monotonic()
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(check_one, cases, chunksize=4))
    no_stable = 0
    for bad, has_stable in results:
        no_stable += not has_stable
        for b in bad:
            fail(b)
    print(f"random: {len(cases)} frameworks ({no_stable} without a stable extension), "
          f"4 method settings x 7 problems, {time.monotonic() - t0:.1f}s", file=sys.stderr)
    if no_stable == 0:
        fail("random: the sample holds no framework without a stable extension")


def check_bench(jobs, bench):
    """Oracle vs the YES/NO rows of the benchmark answers, on the smaller
    frameworks; prints the agreement."""
    path = os.path.join(bench, "answers.tsv")
    if not os.path.exists(path):
        fail(f"bench: {path} not found (give the folder with --bench DIR, "
             f"or leave the check out with --no-bench)")
        return
    rows = {}
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        col = {c: i for i, c in enumerate(header)}
        for line in f:
            r = line.rstrip("\n").split("\t")
            if r[col["answer"]] in ("YES", "NO"):
                rows.setdefault(r[col["file"]], []).append(
                    (r[col["problem"]], int(r[col["arg"]]), r[col["answer"]] == "YES"))
    files = []
    for name in sorted(rows):
        fp = os.path.join(bench, "instances", name)
        n, _ = oracle.read_i23(fp)
        if n <= BENCH_MAX_ARGS:
            files.append(fp)
    t0 = time.monotonic()
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        sols = list(pool.map(oracle.solve_framework, files))
    agree = total = skipped = 0
    for fp, sol in zip(files, sols):
        for prob, arg, ans in rows[os.path.basename(fp)]:
            if sol[prob] is None:
                skipped += 1
                continue
            total += 1
            if sol[prob][arg - 1] == ans:
                agree += 1
            else:
                fail(f"bench {os.path.basename(fp)} {prob} {arg}: oracle "
                     f"{sol[prob][arg - 1]} reference {ans}")
    print(f"bench: {agree}/{total} reference answers agree on {len(files)} frameworks "
          f"(<= {BENCH_MAX_ARGS} arguments), {skipped} oracle time-outs, "
          f"{time.monotonic() - t0:.1f}s", file=sys.stderr)


def check_generators(tmp):
    """Same seed gives the same bytes; every family yields a valid framework
    whose i23 file reads back to the same attacks."""
    for fam in generators.FAMILIES:
        for n in (1, 2, 37):
            files = []
            for k in range(2):
                fp = os.path.join(tmp, f"{fam}_{n}_{k}.i23")
                subprocess.run([PY, os.path.join(HERE, "generators.py"), fam, str(n),
                                "7", fp], check=True)
                with open(fp, "rb") as f:
                    files.append(f.read())
            if files[0] != files[1]:
                fail(f"generators: {fam} n={n}: same seed gave different files")
            m, att = oracle.read_i23(fp)
            gm, gatt = generators.generate(fam, n, 7)
            if (m, att) != (gm, gatt) or m != n:
                fail(f"generators: {fam} n={n}: file does not read back")
            if not files[0].endswith(b"\n"):
                fail(f"generators: {fam} n={n}: no final line feed")
    a = generators.generate("er", 300, 1)
    b = generators.generate("er", 300, 2)
    if a == b:
        fail("generators: different seeds gave the same framework")
    # A given parameter overrides the drawn one: all conflicts two-way.
    _, att = generators.generate("er", 200, 3, mutual=1.0, gadgets=0.0)
    s = set(att)
    if not att or any((b, a) not in s for a, b in att):
        fail("generators: mutual=1.0 left a one-way attack")
    try:
        generators.generate("er", 10, 1, bogus=1)
        fail("generators: an unknown parameter was accepted")
    except ValueError as e:
        if "bogus" not in str(e):
            fail(f"generators: unknown parameter message '{e}'")


def check_reader(tmp):
    """Malformed files are rejected with the file and line in the message."""
    cases = [
        ("empty", b"", "no 'p af N' header"),
        ("noheader", b"1 2\n", ":1: expected the header 'p af N'"),
        ("range", b"p af 2\n1 3\n", ":2: argument out of range"),
        ("zero", b"p af 2\n0 1\n", ":2: argument out of range"),
        ("extra", b"p af 2\n1 2 3\n", ":2: expected an attack line"),
        ("two_p", b"p af 2\np af 1\n1 2\n", ":2: expected an attack line"),
        ("sign", b"p af 2\n+1 2\n", ":2: expected an attack line"),
        ("count", b"p af 4x\n", ":1: expected the header"),
        ("huge", b"p af 2147483648\n", ":1: argument count too large"),
        ("long", b"p af 3\n1 " + b"9" * 5000 + b"\n", ":2: argument out of range"),
        # Bytes the C++ reader refuses outside comments, where Python's own
        # whitespace split would have taken them for blanks.
        ("vtab", b"p af 2\n1\x0b2\n", ":2: unexpected byte 0x0B"),
        ("formfeed", b"p af 2\n1 2\x0c\n", ":2: unexpected byte 0x0C"),
        ("lone_cr", b"p af 2\r1 2\n", ":1: unexpected byte 0x0D"),
        ("two_cr", b"p af 2\n1 2\r\r\n", ":2: unexpected byte 0x0D"),
        ("nul", b"p af 2\n1 2\x00\n", ":2: unexpected byte 0x00"),
        ("bom", b"\xef\xbb\xbfp af 2\n", ":1: unexpected byte 0xEF"),
        ("utf8", b"p af 2\n1 2 \xc3\xa9\n", ":2: unexpected byte 0xC3"),
        ("vtab_comment", b"\x0b# c\np af 2\n", ":1: unexpected byte 0x0B"),
    ]
    for name, data, want in cases:
        fp = os.path.join(tmp, name + ".i23")
        with open(fp, "wb") as f:
            f.write(data)
        try:
            oracle.read_i23(fp)
            fail(f"reader: {name}: accepted")
        except oracle.InputError as e:
            if want not in str(e) or fp not in str(e):
                fail(f"reader: {name}: message '{e}' lacks '{want}' or the file")
    # Comments and blank lines anywhere, CR before LF, blanks between fields.
    fp = os.path.join(tmp, "ok.i23")
    with open(fp, "wb") as f:
        f.write(b"# c\n\np af 3\r\n# d\n1 2\n\n2\t2\n# e\n3  1")
    if oracle.read_i23(fp) != (3, [(1, 2), (2, 2), (3, 1)]):
        fail("reader: a valid file read wrong")
    # A comment may hold any byte; a CR ending the last line is dropped too;
    # leading zeros are plain numerals.
    with open(fp, "wb") as f:
        f.write(b"#\xc3\xa9\x0b\r\np af 003\n\t# x\x00\n01 3\r")
    if oracle.read_i23(fp) != (3, [(1, 3)]):
        fail("reader: comments with any byte or a final CR read wrong")


def check_cli(tmp):
    """End to end: exact TSV for a tiny framework; bad input exits non-zero
    with a message naming the file and line."""
    fp = os.path.join(tmp, "tiny.i23")
    with open(fp, "w") as f:
        f.write("p af 3\n1 2\n2 1\n3 3\n")
    out = os.path.join(tmp, "tiny.tsv")
    p = subprocess.run([PY, os.path.join(HERE, "oracle.py"), fp, "--problems",
                        "DC-ST,DS-PR", "--out", out], capture_output=True, text=True)
    want = ("file\tproblem\targ\tanswer\n"
            "tiny.i23\tDC-ST\t1\tNO\ntiny.i23\tDC-ST\t2\tNO\ntiny.i23\tDC-ST\t3\tNO\n"
            "tiny.i23\tDS-PR\t1\tNO\ntiny.i23\tDS-PR\t2\tNO\ntiny.i23\tDS-PR\t3\tNO\n")
    with open(out) as f:
        got = f.read()
    if p.returncode != 0 or got != want:
        fail(f"cli: tiny run gave status {p.returncode} and\n{got}")
    bad = os.path.join(tmp, "bad.i23")
    with open(bad, "w") as f:
        f.write("p af 2\n1 5\n")
    p = subprocess.run([PY, os.path.join(HERE, "oracle.py"), bad, fp, "--out", out],
                       capture_output=True, text=True)
    if p.returncode == 0 or f"{bad}:2: argument out of range" not in p.stderr:
        fail(f"cli: bad file gave status {p.returncode}, stderr {p.stderr!r}")
    p = subprocess.run([PY, os.path.join(HERE, "oracle.py"), fp, "--problems", "DC-XX",
                        "--out", out], capture_output=True, text=True)
    if p.returncode == 0 or "DC-XX" not in p.stderr:
        fail(f"cli: unknown problem gave status {p.returncode}, stderr {p.stderr!r}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=400, help="random frameworks")
    ap.add_argument("--seed", type=int, default=20231)
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    ap.add_argument("--bench", default=BENCH, metavar="DIR",
                    help="benchmark folder with answers.tsv and instances/ "
                         "(default: ../shared/bench beside the repository)")
    ap.add_argument("--no-bench", action="store_true", help="leave the benchmark check out")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        check_reader(tmp)
        check_generators(tmp)
        check_cli(tmp)
    check_random(a.count, a.seed, a.jobs)
    if not a.no_bench:
        check_bench(a.jobs, os.path.abspath(a.bench))
    if failures:
        print(f"{len(failures)} disagreement(s)", file=sys.stderr)
        return 1
    print("all checks agree", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
