#!/usr/bin/python3
"""The hand-over rules on frameworks of thousands of arguments: the records of
the large-framework runs (bench/norra/large_handovers.py) fit the huge size
class (at least HUGE arguments) and check the linear models on the mid one
(MID to HUGE - 1), and give the card's sections on both. The corpus the rest
of the rules are fitted on has few frameworks of that size, and the answers
there lean other ways."""
import os

import numpy as np

import handover_linear as HL
import handover_records as HR
from handover_models import (FACT_KEYS, HUGE, MID, PROBLEMS, accuracy, add_features, answer_of, by_folds, clear_win,
                             fit_table, goal_met, majority, matching_rule, model_of, parse_facts, rule_answer)


def read_large_records(paths):
    """Labelled hand-overs of frameworks of thousands of arguments (records.tsv files of
    the large-framework runs: config, problem, file, arg, facts, norra, network,
    label, n, ..., split; the frameworks in frameworks/ beside each). "net" is the
    network's plain answer, or norra's recorded answer where the network was not
    recorded; unlabelled and unreached queries are left out."""
    import csv
    out = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for r in csv.DictReader(f, delimiter="\t"):
                if r["label"] not in ("YES", "NO"):
                    continue
                net = r["network"] if r["network"] in ("YES", "NO") else r["norra"]
                out.append(dict(r, **parse_facts(r["facts"]), y=int(r["label"] == "YES"), net=int(net == "YES"),
                                source="large", folder=os.path.join(os.path.dirname(path), "frameworks")))
    return out


def add_mid_features(large, bin_dir, work, jobs, log=print):
    """Sets r["x"] (add_features: norra-features, cached in work) on the records of
    MID to HUGE - 1 arguments, where the linear models answer; the huge ones never
    reach a model (rule_rows)."""
    mid = [r for r in large if MID <= int(r["n"]) < HUGE]
    paths = {}
    for folder in {r["folder"] for r in mid}:
        for root, _, names in os.walk(folder):
            paths.update({(folder, nm): os.path.join(root, nm) for nm in names})
    for r in mid:
        r["path"] = paths[(r["folder"], r["file"])]
    add_features(mid, bin_dir, work, jobs, log)


def cap_models(rules, models, large):
    """The rules with a ("mid", "network") row before each large model row whose model
    loses clearly to the network (clear_win, the roles swapped) on the validation
    hand-overs of MID to HUGE - 1 arguments that reach it, and the reports. The models
    are fitted on the corpus, whose few frameworks of that size come from other
    generators; where the records of that size disagree, the network stays there."""
    val = [r for r in large if r["split"] == "val" and MID <= int(r["n"]) < HUGE]
    out, reports = [], []
    for rule in rules:
        if rule[-1] == "model" and rule[-2] == "large":
            rs = [r for r in val if matching_rule(rules, r) == rule]
            swapped = [dict(r, net=HL.answer(model_of(rule, models), r)) for r in rs]
            wins, losses, capped = clear_win([r["net"] for r in rs], swapped)
            reports.append(rule[:3] + (len(rs), wins, losses, capped))
            if capped:
                out.append(rule[:-2] + ("mid", "network"))
        out.append(rule)
    return out, reports


def fit_huge(large):
    """Rule tuples of the huge class and their reports, from the validation
    hand-overs of the large records alone: per problem, a constant over all its
    hand-overs, else per route, else per route and budget, kept where it wins
    clearly over r["net"] (clear_win; the caller sets it to today's answer, the
    rules below); where no constant does for a route and
    budget, a table over the engine's facts (cells of at least MIN_CELL
    hand-overs answering their majority, cross-validated by generator family),
    kept on the same condition; everything else falls through to the rows
    below, as without the class. Only constants: a "network" row here would
    shadow the rows below, which are today's answer."""
    rules, reports = [], []
    val = [r for r in large if r["split"] == "val"]

    def try_group(p, route, budget, rs):
        if not rs:
            return False
        const = majority(rs)
        wins, losses, kept = clear_win([answer_of(const, r) for r in rs], rs)
        reports.append((p, route, budget, len(rs), 100 * np.mean([r["y"] for r in rs]),
                        100 * accuracy(lambda r: r["net"], rs), const, wins, losses, kept))
        if kept:
            rules.append((p, route, budget) + ("*",) * (len(FACT_KEYS) - 2) + ("huge", const))
        return kept

    engine = ("phase", "stable", "admissible")

    def try_table(p, route, budget, rs):
        cell = lambda r: tuple(r[k] for k in engine)  # noqa: E731
        if len({cell(r) for r in rs}) < 2:
            return
        def fitted(rest):
            table = fit_table(rest, engine, "network")
            return lambda r: answer_of(table.get(cell(r), "network"), r)
        pred = by_folds(rs, fitted)  # by generator family
        wins, losses, kept = clear_win(pred, rs)
        reports.append((p, route, budget, len(rs), 100 * np.mean([r["y"] for r in rs]),
                        100 * accuracy(lambda r: r["net"], rs), "facts table", wins, losses, kept))
        if kept:
            for c, answer in sorted(fit_table(rs, engine, "network").items()):
                if answer != "network":
                    rules.append((p, route, budget, "*", "*") + c + ("huge", answer))

    for p in PROBLEMS:
        rp = [r for r in val if r["problem"] == p]
        if try_group(p, "*", "*", rp):
            continue
        for route in sorted({r["route"] for r in rp}):
            rr = [r for r in rp if r["route"] == route]
            if try_group(p, route, "*", rr):
                continue
            for budget in sorted({r["budget"] for r in rr}):
                rb = [r for r in rr if r["budget"] == budget]
                if not try_group(p, route, budget, rb):
                    try_table(p, route, budget, rb)
    return rules, reports


def large_figures(large, rules, today, models, today_label="today's rules"):
    """Markdown lines: the large records' test hand-overs (labelled) per
    configuration and problem, under today's rules, these rules, the network
    and the best constant."""
    lines = [f"| configuration | problem | labelled hand-overs | YES | {today_label} | these rules | network | "
             "best constant | goal |", "|---|---|---|---|---|---|---|---|---|"]
    met = []
    for cfg in HR.CONFIGS:
        for p in PROBLEMS:
            rs = [r for r in large if r["split"] == "test" and r["config"] == cfg and r["problem"] == p]
            if not rs:
                continue
            yes = np.mean([r["y"] for r in rs])
            now = accuracy(lambda r: rule_answer(rules, r, models), rs)
            const = max(yes, 1 - yes)
            met.append(goal_met(now, const))
            lines.append(f"| {cfg} | {p} | {len(rs)} | {100 * yes:.1f} | "
                         f"{100 * accuracy(lambda r: rule_answer(today, r, models), rs):.1f} | {100 * now:.1f} | "
                         f"{100 * accuracy(lambda r: r['net'], rs):.1f} | {100 * const:.1f} | "
                         f"{'yes' if met[-1] else 'no'} |")
    return lines, met


def huge_section(huge_reports, large, rules, models):
    """Card lines of the huge class: its choices on the large records' validation
    hand-overs and the test figures."""
    if not huge_reports:
        return []
    today = [r for r in rules if r[-2] != "huge" or r[-1] == "network"]  # without the huge constants
    L = ["## Frameworks of at least 5,000 arguments (size huge)", "",
         f"Fitted on the validation seeds of the large-framework records alone (`--large-records`; "
         f"{sum(r['split'] == 'val' for r in large)} labelled validation and "
         f"{sum(r['split'] == 'test' for r in large)} test hand-overs), matched before every other row:",
         "per problem a constant over all its hand-overs, else per route, else per route and budget, else",
         "for that route and budget a table over the engine's facts (cells of at least 8 hand-overs answering",
         "their majority, cross-validated by generator family), kept where it wins clearly over today's answer",
         "on the same hand-overs (the condition above, on validation; today's answer is what the rows below give,",
         "the network where they name it, norra's recorded answer where the records lack the network's). Only",
         "constants: a group or cell that does not win keeps the rows below.", "",
         "| problem | route | budget | validation hand-overs | YES (%) | today's answer right (%) | constant | wins / losses "
         "| kept |", "|---|---|---|---|---|---|---|---|---|"]
    for p, route, budget, n, yes, net, const, wins, losses, kept in huge_reports:
        L.append(f"| {p} | {route} | {budget} | {n} | {yes:.0f} | {net:.0f} | {const} | {wins} / {losses} | "
                 f"{'yes' if kept else 'no'} |")
    lines, met = large_figures(large, rules, today, models)
    L += ["", "### Test seeds of the large-framework records (accuracy on labelled hand-overs, %)", "",
          "today's rules: this table without the huge rows.", "", *lines, "",
          f"Goal met on {sum(met)} of {len(met)} (configuration, problem) pairs with hand-overs.", ""]
    return L


def mid_section(cap_reports, mid, rules, uncapped, models):
    """Card lines of the frameworks of MID to HUGE - 1 arguments: where the large
    models were capped, and the test figures with and without the caps."""
    if not mid:
        return []
    L = [f"## Frameworks of {MID:,} to {HUGE - 1:,} arguments (size mid)", "",
         f"The large-framework records of this size ({sum(r['split'] == 'val' for r in mid)} labelled validation and "
         f"{sum(r['split'] == 'test' for r in mid)} test hand-overs) check the linear models, fitted on the corpus:",
         "a model that loses clearly to the network on the validation hand-overs reaching it (the condition",
         "above, the roles swapped) gets a row before it, `mid` answering with the network.", "",
         "| problem | route | budget | validation hand-overs | network right, model wrong | the reverse | capped |",
         "|---|---|---|---|---|---|---|"]
    for p, route, budget, n, wins, losses, capped in cap_reports:
        L.append(f"| {p} | {route} | {budget} | {n} | {wins} | {losses} | {'yes' if capped else 'no'} |")
    lines, met = large_figures(mid, rules, uncapped, models, "without the caps")
    L += ["", "### Test seeds (accuracy on labelled hand-overs, %)", "", *lines, "",
          f"Goal met on {sum(met)} of {len(met)} (configuration, problem) pairs with hand-overs.", ""]
    return L
