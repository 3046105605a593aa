#!/usr/bin/python3
"""Checks of the evaluator: the grounded labelling against a brute force, the
readers' error messages, and a whole evaluation over stand-in programs whose
every answer, status and decided-by class is known."""

import csv
import itertools
import os
import random
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source folder free of caches
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import af as aflib  # noqa: E402
import evaluate  # noqa: E402
import reference  # noqa: E402
import runner  # noqa: E402


def write(folder, name, text, mode=0o644):
    path = os.path.join(folder, name)
    with open(path, "w") as handle:
        handle.write(text)
    os.chmod(path, mode)
    return path


def brute_grounded(n, edges):
    """Grounded labelling as the least complete extension, by trying every subset."""
    attackers = [{a for a, b in edges if b == x} for x in range(n)]
    def attacked_by(s):
        return {b for a, b in edges if a in s}
    completes = []
    for bits in range(1 << n):
        s = {x for x in range(n) if bits >> x & 1}
        out = attacked_by(s)
        if s & out:
            continue  # not conflict-free
        defended = {x for x in range(n) if attackers[x] <= out}
        if defended == s:
            completes.append(s)
    grounded = min(completes, key=len)
    assert all(grounded <= c for c in completes)
    out = attacked_by(grounded)
    return [aflib.IN if x in grounded else aflib.OUT if x in out else aflib.UNDEC for x in range(n)]


class GroundedTest(unittest.TestCase):
    def test_matches_brute_force_on_random_frameworks(self):
        rng = random.Random(7)
        with tempfile.TemporaryDirectory() as tmp:
            for trial in range(3000):
                n = rng.randint(1, 8)
                density = rng.choice((0.1, 0.2, 0.35, 0.6))
                edges = [(a, b) for a in range(n) for b in range(n) if rng.random() < density]
                edges += rng.sample(edges, min(len(edges), rng.randint(0, 2)))  # repeated lines
                rng.shuffle(edges)
                text = f"p af {n}\n" + "".join(f"{a + 1} {b + 1}\n" for a, b in edges)
                framework = aflib.read_i23(write(tmp, "f.i23", text))
                got = aflib.grounded_labelling(framework)
                self.assertEqual(got, brute_grounded(n, edges), f"trial {trial}: {text}")


class ReaderErrorTest(unittest.TestCase):
    CASES = [  # (file text, expected message fragment)
        ("", "no 'p af N' header"),
        ("# only a comment\n", "no 'p af N' header"),
        ("p af x\n", ":1: expected the header"),
        ("# c\np af 2\n1 2\n2\n", ":4: expected an attack"),
        ("p af 2\n1 3\n", ":2: argument out of range 1..2"),
        ("p af 2\n0 1\n", ":2: argument out of range"),
        ("p af 2\n1 -2\n", ":2: expected an attack"),
        ("p af 2\n1 2 3\n", ":2: expected an attack"),
    ]

    def test_bad_frameworks_name_file_and_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            for text, fragment in self.CASES:
                path = write(tmp, "bad.i23", text)
                with self.assertRaises(aflib.FrameworkError, msg=text) as ctx:
                    aflib.read_i23(path)
                self.assertIn(path, str(ctx.exception))
                self.assertIn(fragment, str(ctx.exception), text)

    def test_comments_blank_lines_and_crlf_are_accepted(self):
        with tempfile.TemporaryDirectory() as tmp:
            framework = aflib.read_i23(write(tmp, "ok.i23", "# c\r\np af 3\r\n\r\n1 2\r\n# x\n2 2\n3 1"))
            self.assertEqual(framework.attackers, [[2], [0, 1], []])
            self.assertEqual(framework.self_attacking, {1})

    def test_answer_table_errors(self):
        header = "file\tproblem\targ\tanswer\n"
        cases = [
            ("file\tproblem\targ\n", ":1: missing column(s) answer"),
            (header + "a.i23\tDC-CO\t1\n", ":2: wrong number of fields"),
            (header + "../a.i23\tDC-CO\t1\tYES\n", ":2: file '../a.i23' is not a relative path"),
            (header + "/etc/hosts\tDC-CO\t1\tYES\n", "is not a relative path"),
            (header + "a.i23\tDC-PR\t1\tYES\n", ":2: unknown problem 'DC-PR'"),
            (header + "a.i23\tDC-CO\t0\tYES\n", ":2: argument '0' is not a positive number"),
            (header + "a.i23\tDC-CO\t1\tYES\na.i23\tDC-CO\t1\tNO\n", ":3: duplicate row"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            write(tmp, "a.i23", "p af 1\n")
            for text, fragment in cases:
                tsv = write(tmp, "answers.tsv", text)
                with self.assertRaises(reference.ReferenceError, msg=text) as ctx:
                    reference.read_answers(tsv, tmp)
                self.assertIn(tsv, str(ctx.exception))
                self.assertIn(fragment, str(ctx.exception), text)
            tsv = write(tmp, "answers.tsv", header + "a.i23\tDC-CO\t1\tTIMEOUT\na.i23\tDS-ST\t1\tNO\n"
                        "a.i23\tDC-ST\t1\tYES\n")
            queries, ignored = reference.read_answers(tsv, tmp, ["DC-ST", "DS-ST"])
            self.assertEqual(len(queries), 2)
            self.assertEqual(dict(ignored), {"TIMEOUT": 1})
            # A framework the folder does not hold is skipped and counted, not fatal.
            tsv = write(tmp, "answers.tsv", header + "b.i23\tDC-CO\t1\tYES\nb.i23\tDC-CO\t2\tNO\n"
                        "a.i23\tDC-CO\t1\tYES\n")
            absent = set()
            queries, ignored = reference.read_answers(tsv, tmp, absent=absent)
            self.assertEqual([q.file for q in queries], ["a.i23"])
            self.assertEqual((dict(ignored), absent), ({"absent framework": 2}, {"b.i23"}))


# Stand-in front solver: its behaviour is chosen by the query number, so one
# evaluation exercises every way a run can end.
FAKE_FRONT = r"""#!/bin/sh
while [ $# -gt 1 ]; do
  case "$1" in -p) P=$2;; -a) A=$2;; -f) F=$2;; esac
  shift 2
done
case "$A" in
  1) echo YES ;;
  2) out=$(norra -p "$P" -a "$A" -f "$F"); printf '%s\n\n' "$out" ;;
  3) sleep 60 & echo $! > "$(dirname "$F")/grandchild.pid"; wait ;;
  4) : ;;
  5) echo boom >&2; exit 3 ;;
  6) echo "The problem $P is only supported by the approximate version" ;;
  7) norra -p "$P" -a "$A" -f "$F" ;;
  8) echo MAYBE ;;
esac
"""
FAKE_NORRA = """#!/bin/sh
echo NO
"""


class EndToEndTest(unittest.TestCase):
    def test_every_run_outcome_is_classified(self):
        with tempfile.TemporaryDirectory() as tmp:
            bins = os.path.join(tmp, "bin with space")
            # Shell metacharacters in the path must reach both programs as plain text.
            inst = os.path.join(tmp, "inst $(touch pwned); `touch pwned2` '\"")
            os.mkdir(bins)
            os.mkdir(inst)
            write(bins, "vash-orvix", FAKE_FRONT, 0o755)
            write(bins, "norra", FAKE_NORRA, 0o755)
            # 1 is unattacked (grounded IN); 2..8 sit on a 7-cycle, which the grounded labelling leaves open.
            write(inst, "g.i23", "p af 8\n2 3\n3 4\n4 5\n5 6\n6 7\n7 8\n8 2\n")
            rows = "".join(f"g.i23\tDC-CO\t{a}\t{'YES' if a % 2 else 'NO'}\n" for a in range(1, 9))
            tsv = write(tmp, "answers.tsv", "file\tproblem\targ\tanswer\textra\n" + rows.replace("\n", "\tx\n")
                        + "g.i23\tDC-CO\t9\tTIMEOUT\tx\n")
            out = os.path.join(tmp, "out")
            cwd = os.getcwd()
            os.chdir(tmp)  # an injected command would leave its files here
            try:
                status = evaluate.main(["--instances", inst, "--answers", tsv, "--out-dir", out,
                                        "--bin-dir", bins, "-j", "4", "--timeout", "1.5",
                                        "--front-configs", "time=0"])
            finally:
                os.chdir(cwd)
            self.assertEqual(status, 0)
            with open(os.path.join(out, "runs.csv")) as handle:
                runs = {(r["config"], int(r["arg"])): r for r in csv.DictReader(handle)}
            expected = {  # (config, arg): (answer, status, decided_by)
                ("vo-time0", 1): ("YES", "ok", "grounded"),
                ("vo-time0", 2): ("NO", "ok", "network"),
                ("vo-time0", 3): ("", "timeout", "search"),
                ("vo-time0", 4): ("", "no_answer", "search"),
                ("vo-time0", 5): ("", "error", "search"),
                ("vo-time0", 6): ("", "notice", "search"),
                ("vo-time0", 7): ("NO", "ok", "network"),
                ("vo-time0", 8): ("", "bad_output", "search"),
                ("norra", 1): ("NO", "ok", "grounded"),
                ("norra", 2): ("NO", "ok", "network"),
                ("grounded-default", 1): ("YES", "ok", "grounded"),
                ("grounded-default", 2): ("YES", "ok", "default"),
                ("majority", 5): ("NO", "ok", "majority"),  # 4 YES, 4 NO: a tie goes to NO
            }
            for key, want in expected.items():
                r = runs[key]
                self.assertEqual((r["answer"], r["status"], r["decided_by"]), want, key)
            self.assertIn("exit status 3: boom", runs[("vo-time0", 5)]["detail"])
            self.assertEqual(len(runs), 8 * 4)

            self.assertEqual(sorted(os.listdir(tmp)), ["answers.tsv", "bin with space", os.path.basename(inst),
                                                       "out"])
            self.assertFalse(os.path.exists(os.path.join(inst, "pwned")))

            # The time-out took the front solver's own child with it.
            with open(os.path.join(inst, "grandchild.pid")) as handle:
                pid = int(handle.read())
            deadline = time.monotonic() + 5
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                with open(f"/proc/{pid}/stat") as handle:
                    if handle.read().split(")")[-1].split()[0] == "Z":
                        break
                time.sleep(0.05)
            alive = os.path.exists(f"/proc/{pid}")
            if alive:
                with open(f"/proc/{pid}/stat") as handle:
                    alive = handle.read().split(")")[-1].split()[0] != "Z"
            self.assertFalse(alive, "the front solver's child survived the time-out")

            with open(os.path.join(out, "summary.csv")) as handle:
                summary = {(r["subset"], r["problem"], r["config"]): r for r in csv.DictReader(handle)}
            front = summary[("all", "DC-CO", "vo-time0")]
            # Answered: 1 (YES, right), 2 (NO, right), 7 (NO, wrong: reference YES).
            self.assertEqual((front["queries"], front["answered"], front["correct"]), ("8", "3", "2"))
            self.assertEqual((front["false_yes"], front["false_no"], front["timeouts"]), ("0", "1", "1"))
            self.assertEqual(summary[("undecided", "DC-CO", "vo-time0")]["queries"], "7")
            self.assertEqual(summary[("all", "DC-CO", "majority")]["correct"], "4")
            with open(os.path.join(out, "summary.md")) as handle:
                text = handle.read()
            self.assertIn("Rows ignored: TIMEOUT: 1.", text)
            self.assertIn("answers contradicting it: norra 1; hand-overs for queries it decides: none.", text)
            for name in ("accuracy_vs_budget.png", "accuracy_vs_budget_undecided.png", "confusion.png"):
                self.assertGreater(os.path.getsize(os.path.join(out, name)), 1000, name)

    def test_missing_programs_and_bad_options_exit_non_zero(self):
        with tempfile.TemporaryDirectory() as tmp:
            write(tmp, "g.i23", "p af 1\n")
            tsv = write(tmp, "a.tsv", "file\tproblem\targ\tanswer\ng.i23\tDC-CO\t1\tYES\n")
            common = ["--instances", tmp, "--answers", tsv, "--out-dir", os.path.join(tmp, "o")]
            self.assertEqual(evaluate.main(common + ["--bin-dir", os.path.join(tmp, "nothing")]), 1)
            for extra in (["--front-configs", "limit=x"], ["--front-configs", "mode=1,depth=3"],
                          ["--problems", "DC-PR"], ["-j", "0"]):
                with self.assertRaises(SystemExit) as ctx:
                    evaluate.main(common + extra)
                self.assertEqual(ctx.exception.code, 2, extra)


    def test_front_configs_name_their_options(self):
        c = runner.parse_front_config("mode=1,limit=3")
        self.assertEqual((c.name, c.program, c.extra), ("vo-mode1-limit3", "vash-orvix", ("-mode", "1", "-limit", "3")))
        self.assertEqual(runner.parse_front_config("limit=-2").extra, ("-limit", "-2"))
        c = runner.parse_front_config("time=1,sound=1")
        self.assertEqual((c.name, c.extra), ("vo-time1-sound1", ("-time-limit", "1", "-sound", "1")))


class QuerySelectionTest(unittest.TestCase):
    def test_specs(self):
        with tempfile.TemporaryDirectory() as tmp:
            # 1 unattacked, 2 OUT, 3 self-attacking, 4<->5 open.
            framework = aflib.read_i23(write(tmp, "s.i23", "p af 5\n1 2\n3 3\n4 5\n5 4\n"))
        label = aflib.grounded_labelling(framework)
        rng = random.Random(1)
        pick = lambda problem, plan: reference.select_queries(  # noqa: E731
            framework, label, problem, reference.parse_query_plan(plan), rng)
        self.assertEqual(pick("DC-CO", "undecided"), [4, 5])   # 3 is rejected by the self-attack rule
        self.assertEqual(pick("DS-PR", "undecided"), [3, 4, 5])
        self.assertEqual(pick("DC-CO", "all"), [1, 2, 3, 4, 5])
        self.assertEqual(len(pick("DC-CO", "undecided:1")), 1)
        both = pick("DC-CO", "undecided+sample:2")
        self.assertEqual(len(both), 4)
        self.assertTrue({4, 5} <= set(both))
        for bad in ("some", "sample", "sample:0", "undecided:x"):
            with self.assertRaises(ValueError, msg=bad):
                reference.parse_query_plan(bad)


@unittest.skipUnless(shutil.which("clingo"), "the exact oracle needs clingo")
class MakeReferenceTest(unittest.TestCase):
    def test_oracle_answers_land_on_the_right_rows(self):
        with tempfile.TemporaryDirectory() as tmp:
            inst = os.path.join(tmp, "inst")
            os.mkdir(inst)
            # 1 <-> 2, 2 -> 3: preferred and stable extensions {1, 3} and {2}; 4 is unattacked.
            write(inst, "m.i23", "p af 4\n1 2\n2 1\n2 3\n")
            write(inst, "notes.txt", "not a framework\n")
            out = os.path.join(tmp, "answers.tsv")
            status = evaluate.main(["--make-reference", inst, "--out", out, "--queries", "all",
                                    "--problems", "DC-CO,DS-PR,DS-ST", "-j", "2"])
            self.assertEqual(status, 0)
            with open(out) as handle:
                rows = [tuple(line.split("\t")[:4]) for line in handle.read().splitlines()]
            want = [("file", "problem", "arg", "answer")]
            truth = {"DC-CO": "YYYY", "DS-PR": "NNNY", "DS-ST": "NNNY"}
            for problem, answers in truth.items():
                want += [("m.i23", problem, str(a), "YES" if c == "Y" else "NO")
                         for a, c in enumerate(answers, start=1)]
            self.assertEqual(rows, want)
            queries, _ = reference.read_answers(out, inst)  # what it writes, it reads back
            self.assertEqual(len(queries), 12)


if __name__ == "__main__":
    unittest.main()
