"""Reference answers: reading the answers TSV and making one with the exact oracle."""

import csv
import os
import random
import sys
import time
from collections import Counter
from concurrent.futures import ProcessPoolExecutor, as_completed
from dataclasses import dataclass
from pathlib import Path, PurePosixPath

import af as aflib

REQUIRED_COLUMNS = ("file", "problem", "arg", "answer")


class ReferenceError(Exception):
    """A reference table that cannot be used; the text names the file and line."""


@dataclass(frozen=True)
class Query:
    file: str      # framework file name, relative to the instance folder
    problem: str   # problem code, one of af.PROBLEMS
    arg: int       # 1-based query argument
    expected: str  # "YES" or "NO"


def safe_relative(name):
    """True when `name` is a plain relative path that stays inside its folder."""
    if not name or "\\" in name or "\0" in name:
        return False
    parts = PurePosixPath(name).parts
    return not PurePosixPath(name).is_absolute() and ".." not in parts


def read_answers(tsv_path, folder, problems=aflib.PROBLEMS, absent=None):
    """Reads the reference rows whose answer is YES or NO.

    Returns (queries, ignored) where `ignored` counts the other answers by
    their text (e.g. TIMEOUT). Rows of problems outside `problems` are counted
    under "problem <code>", rows of frameworks absent from the folder under
    "absent framework" (one answers file serves the folder and its splits;
    the caller reports how many frameworks and rows that left out; their
    names go into the set `absent` when one is given). Every malformed row is
    an error naming the line.
    """
    queries = []
    ignored = Counter()
    seen = set()
    absent = set() if absent is None else absent
    try:
        handle = open(tsv_path, newline="", encoding="utf-8")
    except OSError as exc:
        raise ReferenceError(f"{tsv_path}: cannot read reference answers: {exc}") from None
    with handle:
        reader = csv.DictReader(handle, delimiter="\t")
        missing = [c for c in REQUIRED_COLUMNS if c not in (reader.fieldnames or [])]
        if missing:
            raise ReferenceError(f"{tsv_path}:1: missing column(s) {', '.join(missing)}")
        for row in reader:
            where = f"{tsv_path}:{reader.line_num}"
            if None in row or any(row[c] is None for c in REQUIRED_COLUMNS):
                raise ReferenceError(f"{where}: wrong number of fields")
            name, problem, arg_text, answer = (row[c].strip() for c in REQUIRED_COLUMNS)
            if not safe_relative(name):
                raise ReferenceError(f"{where}: file {name!r} is not a relative path inside the folder")
            if problem not in aflib.PROBLEMS:
                raise ReferenceError(f"{where}: unknown problem {problem!r}")
            if not arg_text.isdigit() or int(arg_text) < 1:
                raise ReferenceError(f"{where}: argument {arg_text!r} is not a positive number")
            if answer not in ("YES", "NO"):
                ignored[answer or "(empty)"] += 1
                continue
            if not os.path.isfile(os.path.join(folder, name)):
                ignored["absent framework"] += 1
                absent.add(name)
                continue
            if problem not in problems:
                ignored[f"problem {problem}"] += 1
                continue
            key = (name, problem, int(arg_text))
            if key in seen:
                raise ReferenceError(f"{where}: duplicate row for {name} {problem} {arg_text}")
            seen.add(key)
            queries.append(Query(name, problem, int(arg_text), answer))
    return queries, ignored


def check_ranges(queries, frameworks, tsv_path):
    """Every query argument must exist in its framework."""
    for q in queries:
        n = frameworks[q.file].n
        if q.arg > n:
            raise ReferenceError(f"{tsv_path}: {q.file} {q.problem}: argument {q.arg} above {n}")


def parse_query_plan(plan):
    """Parses 'undecided', 'all', 'sample:N', 'undecided:K' and '+'-joined mixes.

    Returns a list of (kind, count) with kind 'undecided', 'all' or 'sample'
    and count None for "every one".
    """
    parts = []
    for piece in plan.split("+"):
        kind, _, count = piece.partition(":")
        if kind not in ("undecided", "all", "sample") or (kind == "sample" and not count):
            raise ValueError(f"--queries: cannot read {piece!r} (use undecided[:K], all, sample:N, joined by '+')")
        if count and (not count.isdigit() or int(count) < 1):
            raise ValueError(f"--queries: count {count!r} in {piece!r} is not a positive number")
        parts.append((kind, int(count) if count else None))
    return parts


def select_queries(af, label, problem, plan, rng):
    """1-based query arguments chosen by `plan` for one framework and problem.

    'undecided' takes the arguments the grounded verdict leaves open (K of them
    at random when a count is given); 'sample:N' adds N more at random from the
    arguments not taken yet; 'all' takes every argument.
    """
    chosen = []
    taken = set()
    for kind, count in plan:
        if kind == "all":
            pool = [a for a in range(af.n) if a not in taken]
        elif kind == "undecided":
            pool = [a for a in range(af.n)
                    if a not in taken and aflib.approx_verdict(problem, a, af, label) is None]
        else:
            pool = [a for a in range(af.n) if a not in taken]
        if count is not None and count < len(pool):
            pool = rng.sample(pool, count)
        for a in pool:
            taken.add(a)
            chosen.append(a)
    return sorted(a + 1 for a in chosen)


def _oracle_module():
    here = Path(__file__).resolve().parent
    training = here.parent.parent / "training"
    if str(training) not in sys.path:
        sys.path.insert(0, str(training))
    import oracle  # noqa: E402  (the training side's exact solver)
    return oracle


def _reference_one(path, name, problems, plan, seed, timeout):
    """Worker: reference rows for one framework (runs in a child process).

    The oracle answers all arguments of a problem in one go and shares work
    between problems (stable answers settle semi-stable ones, preferred ones
    feed the ideal extension), so it is called once per framework; a row's
    seconds are those of the oracle's group that answered its problem.
    Returns (rows, error text or None).
    """
    framework = aflib.read_i23(path)
    label = aflib.grounded_labelling(framework)
    picks = {}
    for problem in problems:
        rng = random.Random(f"{seed}:{name}:{problem}")
        picks[problem] = select_queries(framework, label, problem, plan, rng)
    wanted = [p for p in problems if picks[p]]
    if not wanted:
        return [], None
    oracle = _oracle_module()
    stats = {}
    try:
        result = oracle.solve_framework(path, wanted, timeout, stats)
    except Exception as exc:  # the oracle's input and clingo errors, reported per file
        return [], f"{path}: oracle failed: {exc}"
    rows = []
    for problem in wanted:
        answers = result.get(problem)
        seconds = stats.get("seconds:" + oracle.GROUP_OF[problem], float("nan"))
        for arg in picks[problem]:
            answer = "TIMEOUT" if answers is None else ("YES" if answers[arg - 1] else "NO")
            rows.append((name, problem, arg, answer, f"{seconds:.2f}"))
    return rows, None


def make_reference(folder, out_path, plan, problems, seed, timeout, jobs, progress):
    """Writes a reference TSV for every *.i23 file of `folder`; returns the row count."""
    try:
        _oracle_module()
    except ImportError as exc:
        raise ReferenceError(f"cannot load the exact oracle training/oracle.py: {exc}") from None
    try:
        names = sorted(p.name for p in Path(folder).iterdir() if p.suffix == ".i23" and p.is_file())
    except OSError as exc:
        raise ReferenceError(f"{folder}: cannot list frameworks: {exc}") from None
    if not names:
        raise ReferenceError(f"{folder}: no .i23 files")
    rows = []
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(_reference_one, os.path.join(folder, n), n, problems, plan, seed, timeout): n
                   for n in names}
        for done, future in enumerate(as_completed(futures), start=1):
            got, error = future.result()
            if error:
                for other in futures:
                    other.cancel()
                raise ReferenceError(error)
            rows.extend(got)
            progress(done, len(names), futures[future])
    rows.sort(key=lambda r: (r[0], aflib.PROBLEMS.index(r[1]), r[2]))
    tmp = f"{out_path}.tmp"
    with open(tmp, "w", newline="", encoding="utf-8") as handle:
        writer = csv.writer(handle, delimiter="\t", lineterminator="\n")
        writer.writerow(["file", "problem", "arg", "answer", "seconds"])
        writer.writerows(rows)
    os.replace(tmp, out_path)
    return len(rows)
