#!/usr/bin/python3
"""Exact acceptance answers for every argument of a framework, by clingo.

Problems and the calls that answer them (all arguments at once):
  DC-CO            brave consequences over admissible sets (credulous
                   complete = credulous admissible); one call.
  DC-ST, DS-ST     brave and cautious consequences over stable extensions;
                   two calls. No stable extension: DC-ST all NO, DS-ST all YES.
  DS-PR, DC-ID     counterexample-guided loop over preferred extensions inside
                   one clingo run (encodings/pr_loop.lp), falling back to a
                   saturation encoding; the ideal extension is then the largest
                   admissible subset of the skeptically preferred arguments,
                   a greatest fixpoint computed here.
  DC-SST, DS-SST   equal to DC-ST/DS-ST when a stable extension exists;
                   otherwise a range-enumeration loop (encodings/sst_loop.lp),
                   falling back to a saturation encoding.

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

ALL = ("DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST")

# Problem group -> problems it answers; groups run in this order because
# "sst" reuses the stable answers and "pr" feeds the ideal extension.
GROUPS = {
    "co": ("DC-CO",),
    "st": ("DC-ST", "DS-ST"),
    "pr": ("DS-PR", "DC-ID"),
    "sst": ("DC-SST", "DS-SST"),
}
GROUP_OF = {p: g for g, ps in GROUPS.items() for p in ps}


class InputError(Exception):
    """A framework file outside the i23 grammar; message names file and line."""


class ClingoError(Exception):
    """clingo failed (not a time-out): missing binary or an error exit."""


def read_i23(path):
    """Reads an i23 file strictly: returns (n, list of 1-based (a, b)).

    Accepts "#" comment lines and one "p af N" line before the attacks, then
    lines "a b" with 1 <= a, b <= N. Anything else raises InputError naming the
    file and line, so a malformed file never yields a silently wrong answer.
    """
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise InputError(f"{path}: cannot read: {e.strerror}") from None
    if not data:
        raise InputError(f"{path}: empty file")
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    n = None
    attacks = []
    for no, raw in enumerate(lines, 1):
        # Comments may stand anywhere in the header, before the first attack.
        if raw.startswith(b"#") and not attacks:
            continue
        if raw.startswith(b"p") and n is not None:
            raise InputError(f"{path}:{no}: second 'p af N' line")
        if n is None:
            parts = raw.split(b" ")
            if len(parts) != 3 or parts[0] != b"p" or parts[1] != b"af" \
                    or not parts[2].isdigit():
                raise InputError(f"{path}:{no}: expected 'p af N' before the attacks")
            n = int(parts[2])
            continue
        parts = raw.split(b" ")
        if len(parts) != 2 or not parts[0].isdigit() or not parts[1].isdigit():
            raise InputError(f"{path}:{no}: expected an attack line 'a b'")
        a, b = int(parts[0]), int(parts[1])
        if not (1 <= a <= n and 1 <= b <= n):
            raise InputError(f"{path}:{no}: argument out of range 1..{n}")
        attacks.append((a, b))
    if n is None:
        raise InputError(f"{path}: no 'p af N' line")
    return n, attacks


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
    return res


def _mask(n, members):
    m = [False] * n
    for x in members:
        m[x - 1] = True
    return m


def ideal_from_skeptical(n, attacks, skeptical):
    """Largest admissible subset of the skeptically preferred arguments.

    Greatest fixpoint: drop members with an attacker that no remaining member
    attacks, until none is dropped. The skeptical set is conflict-free (it lies
    in every preferred extension), so the fixpoint is admissible. O(n + m) per
    round, at most n rounds.
    """
    attackers = [[] for _ in range(n)]
    for a, b in attacks:
        attackers[b - 1].append(a - 1)
    T = [bool(x) for x in skeptical]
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


def _group_co(n, text, deadline, stats):
    out = run_clingo(["base.lp", "adm.lp", "show.lp"], text,
                     ["--outf=2", "-q1", "-n0", "--enum-mode=brave"], deadline)
    if out is None:
        return None
    brave = _consequences(out, n)
    return {"DC-CO": brave if brave is not None else [False] * n}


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


def _second_level(loop, saturation, text, deadline, stats, key):
    """Runs the loop encoding; if it fails to finish within half the budget,
    tries the saturation encoding with what is left. Returns the parsed sets
    or None."""
    now = time.monotonic()
    half = now + (deadline - now) / 2 if saturation else deadline
    t0 = time.monotonic()
    out = run_clingo(loop, text, ["--outf=3", "--heuristic=Domain"], half)
    if out is not None:
        stats[key] = ("loop", time.monotonic() - t0)
        return _sets(out)
    if not saturation:
        return None
    t0 = time.monotonic()
    out = run_clingo(saturation[0], text, saturation[1], deadline)
    if out is None:
        return None
    stats[key] = ("saturation", time.monotonic() - t0)
    return saturation[2](out)


def _sat_pr(out):
    res = json.loads(out)
    wits = res["Call"][-1].get("Witnesses", [])
    return {"skeptical": {int(a[3:-1]) for a in wits[-1]["Value"]}} if wits else None


def _group_pr(n, attacks, text, deadline, stats, method="auto"):
    sat = None
    if method in ("auto", "saturation"):
        sat = (["base.lp", "adm.lp", "pr_sat.lp"], ["--outf=2", "-q1", "-n0",
               "--enum-mode=cautious"], _sat_pr)
    if method == "saturation":
        out = run_clingo(sat[0], text, sat[1], deadline)
        res = sat[2](out) if out is not None else None
    else:
        res = _second_level(["base.lp", "adm.lp", "pr_loop.lp"], sat, text,
                            deadline, stats, "pr_method")
    if res is None:
        return None
    sk = _mask(n, res["skeptical"])
    return {"DS-PR": sk, "DC-ID": ideal_from_skeptical(n, attacks, sk)}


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
    if shortcut and st is not None and stats.get("stable_exists"):
        # Semi-stable extensions are the stable ones when any stable exists.
        stats["sst_method"] = ("stable", 0.0)
        return {"DC-SST": list(st["DC-ST"]), "DS-SST": list(st["DS-ST"])}
    if method == "saturation":
        res = _sst_saturation(n, text, deadline)
    else:
        sat = None
        if method == "auto":
            sat = (None, None, None)
        res = None
        now = time.monotonic()
        half = now + (deadline - now) / 2 if sat else deadline
        t0 = time.monotonic()
        out = run_clingo(["base.lp", "com.lp", "sst_loop.lp"], text,
                         ["--outf=3", "--heuristic=Domain"], half)
        if out is not None:
            stats["sst_method"] = ("loop", time.monotonic() - t0)
            res = _sets(out)
        elif sat:
            t0 = time.monotonic()
            res = _sst_saturation(n, text, deadline)
            if res is not None:
                stats["sst_method"] = ("saturation", time.monotonic() - t0)
    if res is None:
        return None
    return {"DC-SST": _mask(n, res["credulous"]), "DS-SST": _mask(n, res["skeptical"])}


def solve_framework(path, problems=ALL, timeout=60, stats=None, method="auto"):
    """Exact answers for every argument of the framework in `path`.

    Returns {problem: list of bools (index 0 = argument 1) or None when its
    group ran out of `timeout` seconds}. Raises InputError for a malformed
    file and ClingoError when clingo itself fails. `stats`, if given, receives
    per-group seconds ("seconds:<group>") and the method that answered the
    second-level groups.
    """
    n, attacks = read_i23(path)
    return solve_af(n, attacks, problems, timeout, stats, method)


def solve_af(n, attacks, problems=ALL, timeout=60, stats=None, method="auto",
             stable_shortcut=True):
    """As solve_framework, for a framework already in memory (1-based pairs).

    stable_shortcut=False makes the semi-stable group run its own method even
    when a stable extension exists (for checking that method)."""
    if stats is None:
        stats = {}
    problems = tuple(problems)
    for p in problems:
        if p not in GROUP_OF:
            raise ValueError(f"unknown problem '{p}' (known: {', '.join(ALL)})")
    if n == 0:
        return {p: [] for p in problems}
    wanted = {GROUP_OF[p] for p in problems}
    if "sst" in wanted:
        wanted.add("st")  # stable answers settle SST whenever a stable exists
    text = facts(n, attacks)
    res = {}
    st = None
    for g in GROUPS:
        if g not in wanted:
            continue
        t0 = time.monotonic()
        deadline = t0 + timeout
        if g == "co":
            r = _group_co(n, text, deadline, stats)
        elif g == "st":
            r = st = _group_st(n, text, deadline, stats)
        elif g == "pr":
            r = _group_pr(n, attacks, text, deadline, stats, method)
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
    jobs = [(f, problems, a.timeout, a.method) for f in a.files]
    results = {}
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
        with open(a.out, "w", encoding="utf-8", newline="\n") as f:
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
    print(f"oracle.py: {len(jobs) - failed} frameworks solved, {failed} failed, "
          f"{timeouts} problem time-outs", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
