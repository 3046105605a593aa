#!/usr/bin/python3
"""Checks of the hand-over rules: the choice is never worse than a constant on
validation, a table is kept only when it wins there, the first matching rule
answers, and a small run (random frameworks, the built programs) writes rules
and golden vectors that agree with each other."""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import handover_models as HM  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def rows(groups, split, problem="DS-PR", route="skeptical", budget="steps"):
    """Rows from (count, y, net, query, attackers, size) tuples."""
    out = []
    for count, y, net, query, attackers, size in groups:
        out += [dict(problem=problem, route=route, budget=budget, query=query, attackers=attackers, size=size,
                     y=y, net=net, split=split)] * count
    return out


def check_choices():
    # The network is right on training but wrong on validation: the constant stays.
    tr = rows([(20, 1, 1, "found", "stopped", "large"), (30, 0, 0, "found", "stopped", "large")], "train")
    va = rows([(10, 0, 1, "found", "stopped", "large"), (20, 0, 0, "found", "stopped", "large")], "val")
    kind, _, rep = HM.choose(tr, va)
    assert kind == "const", (kind, rep)
    # A facts cell that answers YES where the rest answers NO wins on validation.
    tr = rows([(20, 1, 0, "found", "refuted", "small"), (40, 0, 0, "stopped", "stopped", "small")], "train")
    va = rows([(10, 1, 0, "found", "refuted", "small"), (20, 0, 0, "stopped", "stopped", "small")], "val")
    kind, keys, rep = HM.choose(tr, va)
    assert kind == "table" and rep["table"] == 1.0, (kind, rep)
    rules = HM.rule_rows("DS-PR", "skeptical", "steps", kind, keys, HM.fit(kind, keys, tr + va))
    assert rules[0] == ("DS-PR", "skeptical", "steps", "found", "refuted", "small", "YES"), rules
    assert rules[-1][3:] == ("*", "*", "*", "NO"), rules
    assert all(HM.rule_answer(rules, r) == r["y"] for r in va)
    # A tie with the best constant keeps the constant; no validation keeps the constant.
    va = rows([(10, 0, 0, "stopped", "stopped", "small")], "val")
    assert HM.choose(tr, va)[0] == "const"
    assert HM.choose(tr, [])[0] == "const"
    # The first matching rule answers; none matching is the network.
    rules = [("DS-PR", "*", "*", "found", "*", "*", "YES"), ("DS-PR", "*", "*", "*", "*", "*", "NO")]
    r = dict(problem="DS-PR", route="exact", budget="time", query="found", attackers="stopped", size="large",
             net=0)
    assert HM.rule_answer(rules, r) == 1
    assert HM.rule_answer(rules, dict(r, query="stopped")) == 0
    assert HM.rule_answer(rules, dict(r, problem="DC-CO", net=1)) == 1


def check_small_run(bin_dir):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "model")
        shutil.copytree(os.path.join(ROOT, "out", "model"), out)
        args = argparse.Namespace(bin_dir=bin_dir, work=os.path.join(tmp, "work"), corpus=None,
                                  labels=os.path.join(ROOT, "training", "labels"), per_cell=8, small=40,
                                  bench=None, seed=23, jobs=2, out=out, command="test")
        assert HM.run(args, log=lambda *_: None) == 0
        with open(os.path.join(out, "handover.tsv"), encoding="utf-8") as f:
            lines = [ln.rstrip("\n") for ln in f if not ln.startswith("#")]
        assert lines[0] == HM.HEADER, lines[0]
        rules = [tuple(ln.split("\t")) for ln in lines[1:]]
        assert rules and all(len(r) == 7 and r[6] in ("YES", "NO", "network") for r in rules), rules
        assert os.path.exists(os.path.join(out, "HANDOVER.md"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir")
    a = ap.parse_args()
    check_choices()
    if a.bin_dir:
        check_small_run(a.bin_dir)
    print("hand-over rule checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
