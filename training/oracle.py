#!/usr/bin/python3
"""Exact acceptance answers for every argument of a framework, by clingo.

Problems and the calls that answer them (all arguments at once):
  DC-CO, DC-ID     one brave call over admissible sets, showing members and
                   attacked arguments: credulous complete = credulous
                   admissible, and the ideal extension is the largest
                   admissible subset of the credulous arguments that no
                   admissible set attacks (a greatest fixpoint computed here).
  DC-ST, DS-ST     brave and cautious consequences over stable extensions;
                   two calls. No stable extension: DC-ST all NO, DS-ST all YES.
  DS-PR            the ideal extension when it already meets the candidates
                   above; otherwise a counterexample-guided loop over
                   preferred extensions inside one clingo run
                   (encodings/pr_loop.lp), falling back to a saturation
                   encoding (encodings/pr_sat.lp).
  DC-SST, DS-SST   equal to DC-ST/DS-ST when a stable extension exists;
                   otherwise a range-enumeration loop (encodings/sst_loop.lp),
                   falling back to a saturation encoding (encodings/sst_sat.lp).

Each problem group runs under its own wall-clock limit; a group that does not
finish gives None for its problems and the caller counts it.

clingo is driven as a subprocess (there is no Python module here); the facts
arg/1 and att/2 are written to its standard input.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import json

HERE = os.path.dirname(os.path.abspath(__file__))
ENC = os.path.join(HERE, "encodings")
if HERE not in sys.path:
    sys.path.insert(0, HERE)
import core  # noqa: E402

ALL = core.PROBLEMS

# Problem group -> problems it answers; groups run in this order because
# "pr" starts from what "adm" found and "sst" reuses the stable answers.
GROUPS = {
    "adm": ("DC-CO", "DC-ID"),
    "st": ("DC-ST", "DS-ST"),
    "pr": ("DS-PR",),
    "sst": ("DC-SST", "DS-SST"),
}
GROUP_OF = {p: g for g, ps in GROUPS.items() for p in ps}

# Above this many arguments "auto" gives the loops the whole budget: the
# saturation encodings did not finish in minutes on the generated frameworks
# of 300 arguments tried, so half the budget spent on them would be wasted.
SATURATION_MAX = 200


class InputError(Exception):
    """A framework file outside the i23 grammar; message names file and line."""


class ClingoError(Exception):
    """clingo failed (not a time-out): missing binary or an error exit."""


def read_i23(path):
    """Reads an i23 file with the one reader of the training side
    (core.read_i23): returns (n, list of 1-based (a, b)); a file outside the
    grammar raises InputError naming the file and line, so a malformed file
    never yields a silently wrong answer."""
    try:
        return core.read_i23(path)
    except core.I23Error as e:
        raise InputError(str(e)) from None


def facts(n, attacks):
    parts = [f"arg(1..{n}).\n"] if n > 0 else []
    parts.extend(f"att({a},{b}).\n" for a, b in attacks)
    return "".join(parts)


def _clingo():
    exe = shutil.which("clingo")
    if exe is None:
        raise ClingoError("clingo not found on PATH")
    return exe


def run_clingo(encodings, text, options, deadline):
    """Runs clingo on the facts and encodings; returns stdout, or None when
    the deadline passes first (the child is killed)."""
    left = deadline - time.monotonic()
    if left <= 0:
        return None
    cmd = [_clingo(), "-"] + [os.path.join(ENC, e) for e in encodings] + list(options)
    try:
        p = subprocess.run(cmd, input=text, capture_output=True, text=True,
                           timeout=left)
    except subprocess.TimeoutExpired:
        return None
    # 10 satisfiable, 20 unsatisfiable, 30 satisfiable and search exhausted.
    if p.returncode not in (0, 10, 20, 30):
        msg = p.stderr.strip().splitlines()
        raise ClingoError(f"clingo exited with {p.returncode}: "
                          f"{msg[-1] if msg else 'no message'}")
    return p.stdout


def _consequences(out, n):
    """Brave/cautious result of a JSON run: list of n bools, or None if no model."""
    res = json.loads(out)
    if res.get("Result") == "UNSATISFIABLE":
        return None
    wits = res["Call"][-1].get("Witnesses", [])
    if not wits:
        raise ClingoError("clingo reported no consequences")
    mask = [False] * n
    for atom in wits[-1]["Value"]:
        mask[int(atom[3:-1]) - 1] = True
    return mask


def _sets(out):
    """Lines "word i j k" printed by the loop scripts -> {word: set}."""
    res = {}
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] in ("skeptical", "credulous"):
            res[parts[0]] = {int(x) for x in parts[1:]}
    if "skeptical" not in res:
        raise ClingoError("loop script ended without a result")
    return res


def _mask(n, members):
    m = [False] * n
    for x in members:
        m[x - 1] = True
    return m


def largest_admissible_subset(n, attacks, members):
    """Largest admissible subset of a conflict-free set (bool mask, 0-based).

    Greatest fixpoint: drop members with an attacker that no remaining member
    attacks, until none is dropped. Every admissible subset survives each
    round, and the fixpoint defends itself, so (being conflict-free) it is the
    largest admissible subset. O(n + m) per round, at most n rounds.
    """
    attackers = [[] for _ in range(n)]
    for a, b in attacks:
        attackers[b - 1].append(a - 1)
    T = [bool(x) for x in members]
    changed = True
    while changed:
        changed = False
        hit = [False] * n
        for a, b in attacks:
            if T[a - 1]:
                hit[b - 1] = True
        for x in range(n):
            if T[x] and any(not hit[y] for y in attackers[x]):
                T[x] = False
                changed = True
    return T


def _group_adm(n, attacks, text, deadline, stats):
    """DC-CO and DC-ID from one brave call over admissible sets.

    The brave consequences give cred (in some admissible set) and hit
    (attacked by some admissible set). The ideal extension is the largest
    admissible subset of cand = cred minus hit: an admissible M inside it is
    neither attacked by a preferred P nor (P defending itself) attacking P, so
    M and P unite to an admissible set and M lies in every preferred
    extension; and nothing in the ideal extension is attacked by an
    admissible set, as that set would extend to a preferred one in conflict
    with it. cand is conflict-free (a member attacked by a credulous argument
    is hit), and it bounds the skeptically preferred arguments, which the
    preferred group uses as its starting point.
    """
    out = run_clingo(["base.lp", "adm.lp", "adm_show.lp"], text,
                     ["--outf=2", "-q1", "-n0", "--enum-mode=brave"], deadline)
    if out is None:
        return None
    cred, hit = [False] * n, [False] * n
    res = json.loads(out)
    for atom in res["Call"][-1]["Witnesses"][-1]["Value"]:
        name, _, num = atom[:-1].partition("(")
        (cred if name == "in" else hit)[int(num) - 1] = True
    cand = [c and not h for c, h in zip(cred, hit)]
    ideal = largest_admissible_subset(n, attacks, cand)
    stats["pr_hint"] = (cand, ideal)
    return {"DC-CO": cred, "DC-ID": ideal}


def _group_st(n, text, deadline, stats):
    enc = ["base.lp", "stb.lp", "show.lp"]
    out = run_clingo(enc, text, ["--outf=2", "-q1", "-n0", "--enum-mode=brave"], deadline)
    if out is None:
        return None
    brave = _consequences(out, n)
    if brave is None:
        stats["stable_exists"] = False
        return {"DC-ST": [False] * n, "DS-ST": [True] * n}
    stats["stable_exists"] = True
    out = run_clingo(enc, text, ["--outf=2", "-q1", "-n0", "--enum-mode=cautious"], deadline)
    if out is None:
        return None
    return {"DC-ST": brave, "DS-ST": _consequences(out, n)}


def _hint_facts(cand, known):
    """Facts telling a loop what is already settled: hint (hints are given),
    known/1 (skeptically accepted already), cand/1 is left to the script."""
    parts = ["hint.\n"]
    parts.extend(f"known({i + 1}).\n" for i, v in enumerate(known) if v)
    parts.extend(f"start({i + 1}).\n" for i, v in enumerate(cand) if v and not known[i])
    return "".join(parts)


def _timed(stats, key, method, fn, *args):
    t0 = time.monotonic()
    res = fn(*args)
    if res is not None:
        stats[key] = (method, time.monotonic() - t0)
    return res


def _split(deadline):
    """Deadline for the first of two methods sharing a budget."""
    now = time.monotonic()
    return now + (deadline - now) / 2


def _pr_loop(text, deadline):
    out = run_clingo(["base.lp", "com.lp", "pr_loop.lp"], text,
                     ["--outf=3", "--heuristic=Domain"], deadline)
    return None if out is None else _sets(out)["skeptical"]


def _pr_saturation(n, text, deadline):
    out = run_clingo(["base.lp", "adm.lp", "pr_sat.lp"], text,
                     ["--outf=2", "-q1", "-n0", "--enum-mode=cautious"], deadline)
    if out is None:
        return None
    mask = _consequences(out, n)
    if mask is None:
        raise ClingoError("preferred saturation found no extension")
    return {i + 1 for i, v in enumerate(mask) if v}


def _group_pr(n, text, deadline, stats, method="auto"):
    """DS-PR: the loop, then (auto) the saturation encoding for the rest of
    the budget. Hints from the admissible group, when present, start the
    loop with the ideal extension settled and the candidates narrowed."""
    if "pr_hint" in stats:
        cand, ideal = stats["pr_hint"]
        if not any(c and not i for c, i in zip(cand, ideal)):
            stats["pr_method"] = ("ideal", 0.0)
            return {"DS-PR": list(ideal)}
        text = text + _hint_facts(cand, ideal)
    res = None
    if method in ("auto", "loop"):
        first = _split(deadline) if method == "auto" and n <= SATURATION_MAX else deadline
        res = _timed(stats, "pr_method", "loop", _pr_loop, text, first)
    if res is None and (method == "saturation" or method == "auto" and n <= SATURATION_MAX):
        res = _timed(stats, "pr_method", "saturation", _pr_saturation, n, text, deadline)
    return None if res is None else {"DS-PR": _mask(n, res)}


def _sst_loop(text, deadline):
    out = run_clingo(["base.lp", "com.lp", "sst_loop.lp"], text,
                     ["--outf=3", "--heuristic=Domain"], deadline)
    return None if out is None else _sets(out)


def _sst_saturation(n, text, deadline):
    enc = ["base.lp", "com.lp", "sst_sat.lp"]
    res = {}
    for key, mode in (("credulous", "brave"), ("skeptical", "cautious")):
        out = run_clingo(enc, text, ["--outf=2", "-q1", "-n0", "--enum-mode=" + mode],
                         deadline)
        if out is None:
            return None
        mask = _consequences(out, n)
        if mask is None:
            raise ClingoError("semi-stable saturation found no extension")
        res[key] = {i + 1 for i, v in enumerate(mask) if v}
    return res


def _group_sst(n, text, deadline, stats, st, method="auto", shortcut=True):
    """DC-SST and DS-SST: the stable answers when a stable extension exists,
    else the range loop, then (auto) the saturation encoding."""
    if shortcut and st is not None and stats.get("stable_exists"):
        stats["sst_method"] = ("stable", 0.0)
        return {"DC-SST": list(st["DC-ST"]), "DS-SST": list(st["DS-ST"])}
    res = None
    if method in ("auto", "loop"):
        first = _split(deadline) if method == "auto" and n <= SATURATION_MAX else deadline
        res = _timed(stats, "sst_method", "loop", _sst_loop, text, first)
    if res is None and (method == "saturation" or method == "auto" and n <= SATURATION_MAX):
        res = _timed(stats, "sst_method", "saturation", _sst_saturation, n, text, deadline)
    if res is None:
        return None
    return {"DC-SST": _mask(n, res["credulous"]), "DS-SST": _mask(n, res["skeptical"])}


def solve_framework(path, problems=ALL, timeout=60, stats=None, method="auto"):
    """Exact answers for every argument of the framework in `path`.

    Returns {problem: list of bools (index 0 = argument 1) or None when its
    group ran out of `timeout` seconds}. Raises InputError for a malformed
    file and ClingoError when clingo itself fails. `stats`, if given, receives
    per-group seconds ("seconds:<group>") and the method that answered the
    second-level groups ("pr_method", "sst_method": (name, seconds)).
    """
    n, attacks = read_i23(path)
    return solve_af(n, attacks, problems, timeout, stats, method)


def solve_af(n, attacks, problems=ALL, timeout=60, stats=None, method="auto",
             stable_shortcut=True, hints=True):
    """As solve_framework, for a framework already in memory (1-based pairs).

    stable_shortcut=False makes the semi-stable group run its own method even
    when a stable extension exists, and hints=False runs the preferred loop
    without the admissible group's narrowing (both for checking the methods).
    """
    if stats is None:
        stats = {}
    stats["n"] = n
    problems = tuple(problems)
    for p in problems:
        if p not in GROUP_OF:
            raise ValueError(f"unknown problem '{p}' (known: {', '.join(ALL)})")
    if n == 0:
        return {p: [] for p in problems}
    wanted = {GROUP_OF[p] for p in problems}
    if "sst" in wanted:
        wanted.add("st")   # stable answers settle SST whenever a stable exists
    if "pr" in wanted and hints:
        wanted.add("adm")  # narrows the preferred loop to a few candidates
    text = facts(n, attacks)
    res = {}
    st = None
    for g in GROUPS:
        if g not in wanted:
            continue
        t0 = time.monotonic()
        deadline = t0 + timeout
        if g == "adm":
            r = _group_adm(n, attacks, text, deadline, stats)
        elif g == "st":
            r = st = _group_st(n, text, deadline, stats)
        elif g == "pr":
            r = _group_pr(n, text, deadline, stats, method)
        else:
            r = _group_sst(n, text, deadline, stats, st, method, stable_shortcut)
        stats["seconds:" + g] = time.monotonic() - t0
        for p in GROUPS[g]:
            res[p] = None if r is None else r[p]
    return {p: res[p] for p in problems}


def _worker(job):
    path, problems, timeout, method = job
    stats = {}
    t0 = time.monotonic()
    try:
        ans = solve_framework(path, problems, timeout, stats, method)
        return path, ans, stats, time.monotonic() - t0, None
    except (InputError, ClingoError, OSError) as e:
        return path, None, stats, time.monotonic() - t0, str(e)
    except Exception as e:  # noqa: BLE001 - one bad framework must not end the batch
        return path, None, stats, time.monotonic() - t0, \
            f"{path}: internal error: {type(e).__name__}: {e}"


def _write_stats(path, files, results, stats_of, problems):
    """Rows file, n, group, seconds, method, timed_out for the measurements."""
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("file\targs\tgroup\tseconds\tmethod\ttimed_out\n")
        for fp in files:
            ans, st = results.get(fp), stats_of.get(fp, {})
            if not ans:
                continue
            for g in GROUPS:
                if "seconds:" + g not in st:
                    continue
                method = st.get(g + "_method", ("-", 0))[0]
                out = any(ans.get(p, 0) is None for p in GROUPS[g] if p in problems)
                f.write(f"{os.path.basename(fp)}\t{st.get('n', '-')}\t{g}\t"
                        f"{st['seconds:' + g]:.3f}\t{method}\t{int(out)}\n")


def _parse_problems(values):
    out = []
    for v in values:
        for p in v.split(","):
            p = p.strip()
            if not p:
                continue
            if p not in ALL:
                raise argparse.ArgumentTypeError(
                    f"--problems: unknown problem '{p}' (known: {', '.join(ALL)})")
            if p not in out:
                out.append(p)
    return tuple(out) or ALL


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="Exact answers of the acceptance problems for every argument.")
    ap.add_argument("files", nargs="+", metavar="FILE", help="i23 framework files")
    ap.add_argument("--problems", nargs="+", default=[",".join(ALL)],
                    help="problems, comma or space separated (default: all seven)")
    ap.add_argument("--timeout", type=float, default=60.0,
                    help="seconds per framework per problem group (default 60)")
    ap.add_argument("-j", type=int, default=1, dest="jobs", help="parallel frameworks")
    ap.add_argument("--method", choices=("auto", "loop", "saturation"), default="auto",
                    help="second-level method (default: loop, then saturation)")
    ap.add_argument("--out", required=True, help="output TSV")
    ap.add_argument("--stats", metavar="TSV",
                    help="also write per-framework, per-group seconds and method")
    a = ap.parse_args(argv)
    try:
        problems = _parse_problems(a.problems)
    except argparse.ArgumentTypeError as e:
        ap.error(str(e))
    if a.timeout <= 0:
        ap.error("--timeout: must be positive")
    if a.jobs < 1:
        ap.error("-j: must be at least 1")
    names = [os.path.basename(f) for f in a.files]
    if len(set(names)) != len(names):
        ap.error("two FILE arguments share a base name; the TSV could not tell them apart")
    try:
        _clingo()
    except ClingoError as e:
        print(f"oracle.py: {e}", file=sys.stderr)
        return 1
    try:
        # Fail before the work, not after it, when the output cannot be written.
        out_file = open(a.out, "w", encoding="utf-8", newline="\n")
    except OSError as e:
        print(f"oracle.py: cannot write {a.out}: {e.strerror}", file=sys.stderr)
        return 1
    jobs = [(f, problems, a.timeout, a.method) for f in a.files]
    results = {}
    stats_of = {}
    failed = 0
    timeouts = 0
    tty = sys.stderr.isatty()
    if a.jobs == 1:
        it = map(_worker, jobs)
        pool = None
    else:
        from concurrent.futures import ProcessPoolExecutor, as_completed
        pool = ProcessPoolExecutor(max_workers=a.jobs)
        it = (f.result() for f in as_completed([pool.submit(_worker, j) for j in jobs]))
    try:
        for k, (path, ans, stats, secs, err) in enumerate(it, 1):
            results[path] = ans
            stats_of[path] = stats
            if err:
                failed += 1
                print(f"oracle.py: {err}", file=sys.stderr)
            else:
                to = [p for p, v in ans.items() if v is None]
                timeouts += len(to)
                note = f" timeout: {','.join(to)}" if to else ""
                end = "\r" if tty and not to else "\n"
                print(f"[{k}/{len(jobs)}] {os.path.basename(path)} {secs:.1f}s{note}",
                      end=end, file=sys.stderr, flush=True)
    finally:
        if pool is not None:
            pool.shutdown()
    if tty:
        print(file=sys.stderr)
    try:
        with out_file as f:
            f.write("file\tproblem\targ\tanswer\n")
            for path in a.files:
                ans = results.get(path)
                if not ans:
                    continue
                base = os.path.basename(path)
                for p in problems:
                    if ans[p] is None:
                        continue
                    for i, v in enumerate(ans[p], 1):
                        f.write(f"{base}\t{p}\t{i}\t{'YES' if v else 'NO'}\n")
    except OSError as e:
        print(f"oracle.py: cannot write {a.out}: {e.strerror}", file=sys.stderr)
        return 1
    if a.stats:
        try:
            _write_stats(a.stats, a.files, results, stats_of, problems)
        except OSError as e:
            print(f"oracle.py: cannot write {a.stats}: {e.strerror}", file=sys.stderr)
            return 1
    print(f"oracle.py: {len(jobs) - failed} frameworks solved, {failed} failed, "
          f"{timeouts} problem time-outs", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
