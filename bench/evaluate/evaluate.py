#!/usr/bin/python3
"""How often and how fast the solvers are right against reference answers.

    evaluate.py --instances DIR --answers answers.tsv --out-dir RESULTS [options]
    evaluate.py --make-reference DIR --out answers.tsv [--queries SPEC] [options]

The first form runs every reference query through the approximate solver
alone and through the front solver at each budget, adds two baselines computed
here (grounded verdict with a fixed guess, majority answer), and writes
summary.md, summary.csv, the per-run CSV and two plots into RESULTS. The
second form writes reference answers for a folder with the exact oracle of
the training side.
"""

import argparse
import datetime
import os
import shlex
import subprocess
import sys
from collections import Counter
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source folder free of caches
HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))

import af as aflib  # noqa: E402
import reference  # noqa: E402
import report  # noqa: E402
import runner  # noqa: E402

DEFAULT_FRONT = ("limit=1", "limit=10", "limit=100", "time=0", "time=1", "time=5", "mode=1,limit=3")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--instances", metavar="DIR", help="folder of i23 frameworks named in the answers")
    p.add_argument("--answers", metavar="TSV", help="reference answers: columns file, problem, arg, answer")
    p.add_argument("--out-dir", metavar="DIR", help="where the tables, the per-run CSV and the plots go")
    p.add_argument("--bin-dir", metavar="DIR", default=str(ROOT / "build" / "bin"),
                   help="folder holding vash-orvix and norra (default: %(default)s)")
    p.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1,
                   help="runs in parallel (default: all %(default)s cores)")
    p.add_argument("--timeout", type=float, default=30.0,
                   help="seconds before a run is killed and counted as unanswered (default: %(default)s)")
    p.add_argument("--front-configs", nargs="+", metavar="CFG", default=list(DEFAULT_FRONT),
                   help="front-solver budgets: limit=N, time=S, mode=M, comma-joined, or none "
                        "(default: %(default)s)")
    p.add_argument("--no-norra", action="store_true", help="skip the approximate solver run on its own")
    p.add_argument("--problems", default=",".join(aflib.PROBLEMS),
                   help="comma-separated problems to evaluate (default: all seven)")
    p.add_argument("--max-queries", type=int, metavar="N",
                   help="evaluate only N reference rows, picked evenly (for a quick look)")
    p.add_argument("--manifest", metavar="TSV",
                   help="table with a 'file' column (e.g. the validation manifest): adds accuracy tables "
                        "grouped by its columns")
    p.add_argument("--group-by", default="family,n",
                   help="with --manifest: comma-separated columns to group by (default: %(default)s)")
    p.add_argument("--title", default="Evaluation", help="heading of summary.md and the plots")
    p.add_argument("--runs-csv", default="runs.csv",
                   help="file name of the per-run CSV inside --out-dir; a .gz name compresses it")
    p.add_argument("--make-reference", metavar="DIR", help="write reference answers for the frameworks of DIR")
    p.add_argument("--out", metavar="TSV", help="with --make-reference: the answers file to write")
    p.add_argument("--queries", default="undecided",
                   help="with --make-reference: undecided[:K], all, sample:N, joined by '+' "
                        "(e.g. undecided:8+sample:2; default: %(default)s)")
    p.add_argument("--oracle-timeout", type=float, default=120.0,
                   help="with --make-reference: oracle seconds per framework and problem (default: %(default)s)")
    p.add_argument("--seed", type=int, default=1, help="with --make-reference: seed of the query sampling")
    args = p.parse_args(argv)
    if args.jobs < 1:
        p.error("argument -j/--jobs: must be at least 1")
    if args.timeout <= 0:
        p.error("argument --timeout: must be positive")
    if args.max_queries is not None and args.max_queries < 1:
        p.error("argument --max-queries: must be at least 1")
    problems = [s for s in args.problems.split(",") if s]
    bad = [s for s in problems if s not in aflib.PROBLEMS]
    if bad or not problems:
        p.error(f"argument --problems: unknown problem(s) {', '.join(bad) or '(none given)'}; "
                f"choose from {', '.join(aflib.PROBLEMS)}")
    args.problems = problems
    if args.make_reference:
        if not args.out:
            p.error("--make-reference needs --out")
        try:
            args.query_plan = reference.parse_query_plan(args.queries)
        except ValueError as exc:
            p.error(str(exc))
    else:
        for name in ("instances", "answers", "out_dir"):
            if not getattr(args, name):
                p.error(f"--{name.replace('_', '-')} is required (or use --make-reference)")
        try:
            # "none" runs no front-solver budget (norra and the baselines only).
            args.front = ([] if args.front_configs == ["none"] else
                          [runner.parse_front_config(c) for c in args.front_configs])
        except ValueError as exc:
            p.error(str(exc))
        if not args.front and args.no_norra:
            p.error("--front-configs none with --no-norra leaves nothing to run")
        names = [c.name for c in args.front]
        if len(set(names)) != len(names):
            p.error("--front-configs: the same budget is given twice")
    return args


def git_commit():
    try:
        out = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, timeout=10)
        return out.stdout.strip() or "unknown"
    except (OSError, subprocess.SubprocessError):
        return "unknown"


def baselines(queries, frameworks, labels):
    """Results of the two baselines, which need no program run."""
    votes = {}
    for q in queries:
        votes.setdefault(q.problem, Counter())[q.expected] += 1
    # A tie goes to NO: the guess that costs a skeptical solver nothing.
    majority = {p: ("YES" if c["YES"] > c["NO"] else "NO") for p, c in votes.items()}
    out = []
    nan = float("nan")
    for q in queries:
        af, label = frameworks[q.file], labels[q.file]
        verdict = aflib.approx_verdict(q.problem, q.arg - 1, af, label)
        guess = aflib.grounded_baseline(q.problem, q.arg - 1, af, label)
        out.append(runner.RunResult(q.file, q.problem, q.arg, "grounded-default", guess, q.expected, nan,
                                    "grounded" if verdict is not None else "default", "ok"))
        out.append(runner.RunResult(q.file, q.problem, q.arg, "majority", majority[q.problem], q.expected,
                                    nan, "majority", "ok"))
    return out, majority


def consistency(results, frameworks, labels):
    """Counts runs that contradict the grounded labelling computed here.

    These are faults of the programs, whatever the reference says: an answer
    that differs from a grounded verdict the program itself must reach, and a
    hand-over to the approximate solver for a query the grounded labelling
    already decides.
    """
    contradict, needless = Counter(), Counter()
    for r in results:
        if not r.config.startswith(("vo-", "norra")) or not r.answer:
            continue
        framework, label = frameworks[r.file], labels[r.file]
        if r.config == "norra":
            verdict = aflib.approx_verdict(r.problem, r.arg - 1, framework, label)
        else:
            verdict = aflib.front_verdict(r.problem, r.arg - 1, framework, label)
            if verdict is not None and r.decided_by == "network":
                needless[r.config] += 1
        if verdict is not None and r.answer != verdict:
            contradict[r.config] += 1
    return contradict, needless


def read_manifest(path, columns):
    """{file: {column: value}} from a TSV with a 'file' column and the given ones."""
    import csv
    try:
        handle = open(path, newline="", encoding="utf-8")
    except OSError as exc:
        raise reference.ReferenceError(f"{path}: cannot read manifest: {exc}") from None
    with handle:
        reader = csv.DictReader(handle, delimiter="\t")
        missing = [c for c in ("file", *columns) if c not in (reader.fieldnames or [])]
        if missing:
            raise reference.ReferenceError(f"{path}:1: missing column(s) {', '.join(missing)}")
        groups = {}
        for row in reader:
            if None in row or any(row[c] is None for c in ("file", *columns)):
                raise reference.ReferenceError(f"{path}:{reader.line_num}: wrong number of fields")
            groups[row["file"]] = {c: row[c] for c in columns}
    return groups


def evaluate(args):
    group_columns = [c for c in args.group_by.split(",") if c]
    groups = read_manifest(args.manifest, group_columns) if args.manifest else None
    absent = set()
    queries, ignored = reference.read_answers(args.answers, args.instances, args.problems, absent)
    if not queries:
        raise reference.ReferenceError(f"{args.answers}: no YES/NO rows for the chosen problems")
    if args.max_queries and args.max_queries < len(queries):
        step = len(queries) / args.max_queries
        queries = [queries[int(i * step)] for i in range(args.max_queries)]
    frameworks, labels = {}, {}
    for name in sorted({q.file for q in queries}):
        frameworks[name] = aflib.read_i23(os.path.join(args.instances, name))
        labels[name] = aflib.grounded_labelling(frameworks[name])
    reference.check_ranges(queries, frameworks, args.answers)
    undecided = {(q.file, q.problem, q.arg) for q in queries
                 if aflib.approx_verdict(q.problem, q.arg - 1, frameworks[q.file], labels[q.file]) is None}

    configs = ([] if args.no_norra else [runner.Config("norra", "norra")]) + args.front
    run = runner.Runner(args.bin_dir, args.timeout, args.jobs, frameworks, labels)
    if absent:
        sys.stderr.write(f"evaluate: skipped {ignored['absent framework']} answer rows of "
                         f"{len(absent)} frameworks absent from {args.instances}\n")
    sys.stderr.write(f"evaluate: {len(queries)} queries ({len(undecided)} grounded-undecided) on "
                     f"{len(frameworks)} frameworks, {len(configs)} program configurations, "
                     f"{len(queries) * len(configs)} runs, -j {args.jobs}\n")
    try:
        results = run.run_all(queries, configs)
    finally:
        run.close()
    base, majority = baselines(queries, frameworks, labels)
    results += base
    rank = {name: i for i, name in enumerate([c.name for c in configs] + ["grounded-default", "majority"])}
    results.sort(key=lambda r: (r.file, aflib.PROBLEMS.index(r.problem), r.arg, rank[r.config]))
    names = [c.name for c in configs] + ["grounded-default", "majority"]
    contradict, needless = consistency(results, frameworks, labels)

    os.makedirs(args.out_dir, exist_ok=True)
    summary = report.build_summary(results, undecided, names)
    report.write_runs(os.path.join(args.out_dir, args.runs_csv), results)
    report.write_summary_csv(os.path.join(args.out_dir, "summary.csv"), summary)
    ignored_text = ", ".join(f"{k}: {v}" for k, v in sorted(ignored.items())) or "none"
    header = [
        f"# {args.title}",
        "",
        f"Made {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC from commit {git_commit()} with:",
        "",
        "    " + shlex.join(["bench/evaluate/evaluate.py", *sys.argv[1:]]),
        "",
        f"* {len(queries)} reference queries with a YES/NO answer on {len(frameworks)} frameworks; "
        f"{len(undecided)} of them are left open by the grounded verdict. Rows ignored: {ignored_text}"
        + (f" ({len(absent)} frameworks of the answers file are not in the folder)." if absent else "."),
        f"* Per-run time-out {args.timeout:g} s (a killed run counts as unanswered); {args.jobs} runs in parallel.",
        "* Accuracy is correct / answered. `norra` is run on its own; `vo-*` is `vash-orvix` with the "
        "budget options named (`limit` = `-limit`, `time` = `-time-limit`, `mode` = `-mode`, `sound` = `-sound`).",
        "* `grounded-default` answers the grounded verdict and otherwise YES for credulous, NO for skeptical "
        "problems; `majority` always gives the most common reference answer of the problem ("
        + ", ".join(f"{p} {a}" for p, a in sorted(majority.items())) + ").",
        "* \"by grounded / search / network\": share of queries answered without search, by the search, "
        "or after `norra` was started.",
        "* Consistency with the grounded labelling computed by the evaluator: answers contradicting it: "
        + (", ".join(f"{c} {n}" for c, n in sorted(contradict.items())) or "none")
        + "; hand-overs for queries it decides: "
        + (", ".join(f"{c} {n}" for c, n in sorted(needless.items())) or "none") + ".",
    ]
    extra = []
    for column in group_columns if groups is not None else []:
        extra += report.group_sections(results, undecided, names, groups, column)
    report.write_markdown(os.path.join(args.out_dir, "summary.md"), summary, names, header, extra)
    for subset, suffix in (("all", ""), ("undecided", "_undecided")):
        report.plot_accuracy_vs_budget(os.path.join(args.out_dir, f"accuracy_vs_budget{suffix}.png"),
                                       summary, names, subset,
                                       f"{args.title}: accuracy against time per query"
                                       + (" (grounded-undecided queries)" if suffix else ""))
    report.plot_confusion(os.path.join(args.out_dir, "confusion.png"), results, names,
                          f"{args.title}: answers against the reference")
    failed = sum(r.status in ("error", "signal", "bad_output") for r in results)
    made = len(queries) * len(configs)  # the progress total; baseline rows are computed, not run
    sys.stderr.write(f"evaluate: wrote {args.out_dir}/summary.md ({made} runs, {failed} failed; "
                     f"{len(results) - made} baseline answers)\n")
    return 0


def make_reference(args):
    def progress(done, total, name):
        sys.stderr.write(f"evaluate: reference {done}/{total} frameworks ({name})\n")
    rows = reference.make_reference(args.make_reference, args.out, args.query_plan, args.problems,
                                    args.seed, args.oracle_timeout, args.jobs, progress)
    sys.stderr.write(f"evaluate: wrote {rows} reference rows to {args.out}\n")
    return 0


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        return make_reference(args) if args.make_reference else evaluate(args)
    except (reference.ReferenceError, aflib.FrameworkError, FileNotFoundError) as exc:
        sys.stderr.write(f"evaluate: {exc}\n")
        return 1
    except KeyboardInterrupt:
        sys.stderr.write("\nevaluate: interrupted; running programs were killed\n")
        return 130


if __name__ == "__main__":
    sys.exit(main())
