#!/usr/bin/python3
"""Checks of the hand-over rules: the network (today's answer) stays unless an
alternative wins clearly, pooled and on validation; alternatives are scored
by cross-validation by family; the first matching rule answers; and a small
run (random frameworks, the built programs) writes rules and golden vectors
that agree with each other. The linear models: their input slots, their
float32 sum, and a choice where only the features separate the answers."""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import handover_large as HLG  # noqa: E402
import handover_linear as HL  # noqa: E402
import handover_models as HM  # noqa: E402
import numpy as np  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def rows(groups, split, problem="DS-PR", route="skeptical", budget="steps", family="ER"):
    """Rows from (count, y, net, query, attackers, size) tuples; engine facts at their defaults."""
    out = []
    for count, y, net, query, attackers, size in groups:
        out += [dict(problem=problem, route=route, budget=budget, query=query, attackers=attackers,
                     phase="none", stable="unknown", admissible="unknown", size=size, n=5 if size == "small" else 300,
                     y=y, net=net, split=split, x=[0.5] * 9, facts=f"route={route},budget={budget},steps=5",
                     source="corpus", family=family, file="x.i23")] * count
    return out


def both_families(groups, split, **kw):
    return rows(groups, split, family="ER", **kw) + rows(groups, split, family="BA", **kw)


def check_choices():
    # The network is right where the constant is, and wrong on a few more: on
    # too few for a clear win, the network (today's answer) stays.
    rs = both_families([(20, 0, 0, "found", "stopped", "large"), (2, 0, 1, "found", "stopped", "large")], "train")
    rs += both_families([(10, 0, 0, "found", "stopped", "large"), (1, 0, 1, "found", "stopped", "large")], "val")
    kind, _, rep = HM.choose(rs)
    assert kind == "network" and rep["alternative"] == "const" and rep["wins"] == 6, (kind, rep)
    # Many more: the constant wins clearly, pooled and on validation.
    rs = both_families([(20, 0, 0, "found", "stopped", "large"), (10, 0, 1, "found", "stopped", "large")], "train")
    rs += both_families([(10, 0, 0, "found", "stopped", "large"), (5, 0, 1, "found", "stopped", "large")], "val")
    assert HM.choose(rs)[0] == "const"
    # ... but not when it wins on training only: validation is where the network is out of sample.
    rs = both_families([(20, 0, 0, "found", "stopped", "large"), (20, 0, 1, "found", "stopped", "large")], "train")
    rs += both_families([(10, 0, 0, "found", "stopped", "large")], "val")
    assert HM.choose(rs)[0] == "network"
    # A facts cell that answers YES where the rest answers NO, and the network misses it.
    groups = [(20, 1, 0, "found", "refuted", "small"), (40, 0, 0, "stopped", "stopped", "small")]
    rs = both_families(groups, "train") + both_families([(g[0] // 2,) + g[1:] for g in groups], "val")
    kind, keys, rep = HM.choose(rs)
    assert kind == "search" and rep["search"] == 1.0, (kind, rep)
    rules = HM.rule_rows("DS-PR", "skeptical", "steps", kind, keys, HM.fit(kind, keys, rs))
    assert rules[0] == ("DS-PR", "skeptical", "steps", "found", "refuted", "*", "*", "*", "small", "YES"), rules
    assert rules[-1][3:] == ("*",) * 6 + ("NO",), rules
    assert all(HM.rule_answer(rules, r) == r["y"] for r in rs)
    # Cross-validation by family: a family is answered by the others' choice,
    # so a constant that only one family supports is scored on the other.
    rs = rows([(30, 1, 1, "found", "stopped", "large")], "train", family="ER")
    rs += rows([(30, 0, 0, "found", "stopped", "large")], "train", family="BA")
    pred = HM.cross_validated("const", (), rs)
    assert pred == [0] * 30 + [1] * 30, pred
    # No hand-overs: the network.
    assert HM.choose([])[0] == "network"
    # The first matching rule answers; none matching is the network.
    rules = [("DS-PR", "*", "*", "found", "*", "*", "*", "*", "*", "YES"),
             ("DS-PR", "exact", "*", "*", "*", "counterexample", "*", "*", "*", "NO"),
             ("DS-PR", "*", "*", "*", "*", "*", "*", "*", "*", "network")]
    r = dict(problem="DS-PR", route="exact", budget="time", query="found", attackers="stopped", phase="none",
             stable="unknown", admissible="unknown", size="large", n=300, net=0)
    assert HM.rule_answer(rules, r) == 1
    assert HM.rule_answer(rules, dict(r, query="stopped", phase="counterexample", net=1)) == 0
    assert HM.rule_answer(rules, dict(r, query="stopped", net=1)) == 1
    assert HM.rule_answer(rules, dict(r, problem="DC-CO", net=1)) == 1
    # The goal at its bounds: exactly 5 % is not more than 5 % (1 - 19/20 is a hair above 0.05).
    assert HM.goal_met(19 / 20, 19 / 20) and not HM.goal_met(0.944, 19 / 20)
    assert HM.goal_met(0.9, 0.85) and not HM.goal_met(0.89, 0.85)
    # A refuted defence is a proof: YES before any rule, for the problems it settles only.
    rules = [("*",) * 9 + ("NO",)]
    f = HM.parse_facts("route=skeptical,budget=steps,steps=4,query=found,attackers=refuted,defence=refuted")
    assert f["defence"] == "refuted" and HM.parse_facts("route=depth,budget=none,steps=0")["defence"] == "skipped"
    r = dict(f, problem="DS-SST", size="large", n=300, net=0)
    assert [HM.rule_answer(rules, dict(r, problem=p)) for p in ("DC-ID", "DS-PR", "DS-SST", "DS-ST")] == [1] * 4
    assert [HM.rule_answer(rules, dict(r, problem=p)) for p in ("DC-CO", "DC-ST", "DC-SST")] == [0] * 3
    assert HM.rule_answer(rules, dict(r, defence="found")) == 0
    # The huge class: fitted on validation alone, a constant per problem, else
    # per route, kept only on a clear win over the network; the rest falls through.
    large = rows([(30, 1, 0, "stopped", "skipped", "large"), (2, 0, 0, "stopped", "skipped", "large")], "val",
                 problem="DC-CO", route="credulous")
    large += rows([(40, 1, 0, "stopped", "skipped", "large")], "test", problem="DC-CO", route="credulous")
    large += rows([(6, 0, 1, "skipped", "skipped", "large"), (4, 1, 1, "skipped", "skipped", "large")], "val",
                  problem="DS-ST", route="exact")
    huge, reports = HLG.fit_huge(large)
    assert huge == [("DC-CO",) + ("*",) * 7 + ("huge", "YES")], huge
    assert [(rep[0], rep[1], rep[2], rep[-1]) for rep in reports] == [
        ("DC-CO", "*", "*", True), ("DS-ST", "*", "*", False), ("DS-ST", "exact", "*", False),
        ("DS-ST", "exact", "steps", False)], reports
    # Where no constant wins for a route and budget (the network right on half of
    # each cell), a table over the engine's facts may: a cell per answer.
    cells = []
    for fam in ("ER", "BA"):
        for adm, y in (("found", 1), ("unknown", 0)):
            for net in (0, 1):
                cells += [dict(r, phase="stable", stable=adm, admissible=adm, family=fam)
                          for r in rows([(5, y, net, "skipped", "skipped", "large")], "val", problem="DC-ST",
                                        route="exact")]
    table, table_reports = HLG.fit_huge(cells)
    assert table == [("DC-ST", "exact", "steps", "*", "*", "stable", "found", "found", "huge", "YES"),
                     ("DC-ST", "exact", "steps", "*", "*", "stable", "unknown", "unknown", "huge", "NO")], table
    assert table_reports[-1][6:] == ("facts table", 20, 0, True), table_reports
    rules = huge + [("DC-CO", "credulous", "*", "*", "*", "*", "*", "*", "large", "NO")]
    r = dict(problem="DC-CO", route="credulous", budget="steps", query="stopped", attackers="skipped",
             phase="none", stable="unknown", admissible="unknown", net=1)
    assert [HM.rule_answer(rules, dict(r, n=n)) for n in (12, 4999, 5000, 100000)] == [1, 0, 1, 1]
    # Old facts texts read with the engine keys at their defaults.
    f = HM.parse_facts("route=skeptical,budget=steps,steps=3,query=found")
    assert (f["attackers"], f["phase"], f["stable"], f["admissible"]) == ("skipped", "none", "unknown", "unknown")


def check_linear():
    # The slots: features, bit lengths of the size and the steps, the network's answer, then the one-hots.
    r = dict(x=[float(k) for k in range(9)], n=5000, facts="route=exact,budget=steps,steps=37,phase=range",
             net=1, query="found", attackers="stopped", phase="range", stable="none", admissible="found")
    x = HL.inputs(r)
    assert x.dtype == np.float32 and len(x) == HL.INPUTS == 33
    assert list(x[:12]) == list(range(9)) + [13, 6, 1], x[:12]
    hot = [k for k in range(12, 33) if x[k] == 1]
    assert hot == [12 + 1, 16 + 3, 20 + 5, 28 + 2, 31 + 1] and sum(x[12:]) == 5, hot
    # The sum is the float32 one, step by step: not the float64 sum rounded once.
    model = (np.float32(1e8), np.array([1] + [0] * 32, np.float32))
    assert HL.z_of(model, np.array([1.0] + [0.0] * 32, np.float32)) == np.float32(1e8)
    # Only the first feature separates the answers (YES above 0.5, in every
    # family), so no table can: the model is chosen, per size class, and its
    # rows and weights answer as it does.
    rng = np.random.default_rng(5)
    rs = []
    for k in range(400):
        f0 = float(np.float32(rng.random()))
        rs.append(dict(rows([(1, int(f0 > 0.5), 0, "found", "stopped", "large")], "train" if k % 4 else "val",
                            family=("ER", "BA", "WS")[k % 3])[0], x=[f0] + [0.5] * 8))
    kind, keys, rep = HM.choose(rs)
    assert kind == "model" and rep["model"] > 0.95 > rep["const"], (kind, rep)
    # Each size class's model must also win in frameworks, not only in queries:
    # spread over 40 frameworks it does; all in one framework it is one piece of
    # evidence, and the class keeps the network.
    spread = [dict(r, file=f"f{k % 40}.i23") for k, r in enumerate(rs)]
    assert HM.model_classes(spread) == {"large": True}
    assert HM.model_classes(rs) == {"large": False}
    models = {}
    rules = HM.rule_rows("DS-PR", "skeptical", "steps", kind, keys, HM.fit(kind, keys, rs), models)
    assert rules == [("DS-PR", "skeptical", "steps") + ("*",) * 5 + ("huge", "network"),
                     ("DS-PR", "skeptical", "steps") + ("*",) * 5 + ("large", "model"),
                     ("DS-PR", "skeptical", "steps") + ("*",) * 6 + ("network",)], rules
    assert list(models) == [("DS-PR", "skeptical", "steps", "large")]
    assert np.mean([HM.rule_answer(rules, r, models) == r["y"] for r in rs]) > 0.95
    # Checked on frameworks of 1,000-4,999 arguments: a model that loses clearly
    # to the network there gets a "mid" row answering with the network before
    # it; one that does not keeps answering; the huge ones are not consulted.
    def at(n, k, right):
        """Row k at n arguments, its answer flipped where the model errs: the network right or wrong."""
        r = dict(rs[k], n=n, split="val")
        r["y"] = 1 - HM.rule_answer(rules, r, models)
        return dict(r, net=r["y"] if right else 1 - r["y"])
    capped, reports = HLG.cap_models(rules, models, [at(2000, k, True) for k in range(12)] + [at(9000, 0, True)] * 40)
    assert capped[1] == ("DS-PR", "skeptical", "steps") + ("*",) * 5 + ("mid", "network"), capped
    assert capped[:1] + capped[2:] == rules, capped
    assert reports == [("DS-PR", "skeptical", "steps", 12, 12, 0, True)], reports
    kept, _ = HLG.cap_models(rules, models, [at(2000, k, False) for k in range(12)])
    assert kept == rules
    assert [HM.size_matches("mid", n) for n in (999, 1000, 4999, 5000)] == [False, True, True, True]
    # Written as the shortest float32 texts: they read back to the same weights.
    with tempfile.TemporaryDirectory() as tmp:
        HL.write(tmp, models, "test")
        with open(os.path.join(tmp, "handover_linear.tsv"), encoding="utf-8") as f:
            lines = [ln.rstrip("\n").split("\t") for ln in f if not ln.startswith("#")]
    assert lines[0] == HL.HEADER.split("\t") and len(lines) == 2 and len(lines[1]) == 4 + 1 + 33
    bias, weights = models[tuple(lines[1][:4])]
    assert [np.float32(v) for v in lines[1][4:]] == [bias] + list(weights)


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
        assert rules and all(len(r) == 10 and r[9] in ("YES", "NO", "network", "model") for r in rules), rules
        assert os.path.exists(os.path.join(out, "HANDOVER.md"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir")
    a = ap.parse_args()
    check_choices()
    check_linear()
    if a.bin_dir:
        check_small_run(a.bin_dir)
    print("hand-over rule checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
