#!/usr/bin/python3
"""Query features as norra sees them: the C++ tool's output and a Python twin.

`run_norra_features` calls the `norra-features` binary, which prints the exact
float32 vectors norra feeds its networks; that is what training uses. The
Python functions below recompute the grounded verdict and the nine features
from the same rules, in the same order of operations, so that on small
frameworks they agree with the binary bit for bit. The pipeline uses them as
an independent check of the binary and as a stand-in where it is missing; they
are quadratic in the worst case and meant for frameworks of a few hundred
arguments.

Feature layout (index: value): 0 the constant 0.5; 1 h-categorizer score;
2 card-based; 3 self-zero categorizer; 4 max-based; 5 euclidean-based;
6 out-degree / (n - 1); 7 in-degree / (n - 1); 8 0.5, or 0.0 if the query
attacks itself. Degrees are single precision throughout; scores are iterated
in double precision and rounded once to single precision.
"""
import math
import subprocess

import numpy as np

import core

PROBLEMS = core.PROBLEMS
NUM_FEATURES = 9
FEATURE_NAMES = ("const", "h_cat", "card", "self_zero", "max", "euclid",
                 "out_deg", "in_deg", "no_self")

# Convergence tolerance of the score sweeps, on the query's score only.
EPS = 0.0001


class FeatureToolError(Exception):
    """norra-features failed or printed something that is not its CSV."""


def uses_shortcut(problem):
    """Credulous problems except DC-ST answer a self-attacking query NO at once."""
    return problem.startswith("DC-") and problem != "DC-ST"


# --------------------------------------------------------------------------
# The binary.

def parse_feature_csv(text, source):
    """Lines "arg,verdict,f0,...,f8" -> (args int64, verdicts list, X float32).

    Every value is the shortest decimal of a float32, so np.float32(text)
    restores the exact value the program used ("inf" and "nan" included).
    """
    args, verdicts, rows = [], [], []
    for no, line in enumerate(text.splitlines(), 1):
        parts = line.split(",")
        if len(parts) != 2 + NUM_FEATURES:
            raise FeatureToolError(f"{source}: line {no}: expected {2 + NUM_FEATURES} "
                                   f"comma-separated fields, got {len(parts)}")
        try:
            args.append(int(parts[0]))
            rows.append([np.float32(v) for v in parts[2:]])
        except ValueError:
            raise FeatureToolError(f"{source}: line {no}: not a number in {line!r}") from None
        verdicts.append(parts[1])
    X = np.array(rows, dtype=np.float32).reshape(-1, NUM_FEATURES)
    return np.array(args, dtype=np.int64), verdicts, X


def run_norra_features(binary, path, problem, queries=None, jobs=1, timeout=None):
    """Features of the undecided arguments (queries=None) or of given 1-based args."""
    cmd = [binary, "-f", path, "-p", problem, "-j", str(jobs)]
    cmd += ["--undecided"] if queries is None else [str(q) for q in queries]
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise FeatureToolError(f"{path}: norra-features -p {problem} took over {timeout} s") from None
    if p.returncode != 0:
        err = p.stderr.strip().splitlines()
        raise FeatureToolError(f"{path}: norra-features -p {problem} exited with "
                               f"{p.returncode}: {err[-1] if err else 'no message'}")
    return parse_feature_csv(p.stdout, f"{path} (norra-features -p {problem})")


# --------------------------------------------------------------------------
# The Python twin. Arguments are 0-based here; attacks are 1-based pairs as
# read from the file, duplicates kept (they count in degrees and sums).

attack_lists = core.attack_lists


def grounded_in(n, att, atk):
    """IN flags of the grounded labelling (core.grounded_labels)."""
    return [v == core.IN for v in core.grounded_labels(n, att, atk)]


def verdict(problem, q, att, atk, inn):
    """"YES", "NO" or "UND" for the 0-based query, as norra decides before its network."""
    if uses_shortcut(problem) and q in att[q]:
        return "NO"
    if inn[q]:
        return "YES"
    if any(inn[b] for b in atk[q]):
        return "NO"
    return "UND"


def attacker_closure(atk, q, n):
    """q, then every argument that reaches q, breadth-first; q again if on a cycle."""
    order = [q]
    unvisited = [True] * n
    i = 0
    while i < len(order):
        for b in atk[order[i]]:
            if unvisited[b]:
                unvisited[b] = False
                order.append(b)
        i += 1
    return order


def _h_cat(a, bs, s):
    total = 0.0
    for b in bs:
        total += s[b]
    return 1.0 / (total + 1.0)


def _self_zero(a, bs, s):
    total = 0.0
    for b in bs:
        total += s[b]
        if b == a:
            return 0.0
    return s[a] if s[a] == 0.0 else 1.0 / (total + 1.0)


def _max_based(a, bs, s):
    m = 0.0
    for b in bs:
        if s[b] > m:
            m = s[b]
    return 1.0 / (m + 1.0)


def _card(a, bs, s):
    if not bs:
        return 1.0
    total = 0.0
    for b in bs:
        total += s[b]
    k = float(len(bs))
    return 1.0 / ((total / k + 1.0) + k)


def _euclid(a, bs, s):
    total = 0.0
    for b in bs:
        total += s[b] * s[b]
    return 1.0 / (math.sqrt(total) + 1.0)


def _sweep_score(rule, order, atk, q, n):
    s = [1.0] * n
    prev = 0.0
    while True:
        for a in order:
            s[a] = rule(a, atk[a], s)
        d = abs(prev - s[q])
        prev = s[q]
        if d <= EPS:
            return s[q]


def build_features(n, att, atk, q):
    """The nine float32 features of the 0-based query q."""
    f32 = np.float32
    denom = f32(n) - f32(1.0)
    with np.errstate(divide="ignore", invalid="ignore"):
        out_deg = f32(len(att[q])) / denom
        in_deg = f32(len(atk[q])) / denom
    order = attacker_closure(atk, q, n)
    h = _sweep_score(_h_cat, order, atk, q, n)
    z = _sweep_score(_self_zero, order, atk, q, n)
    m = _sweep_score(_max_based, order, atk, q, n)
    c = _sweep_score(_card, order, atk, q, n)
    e = _sweep_score(_euclid, order, atk, q, n)
    no_self = f32(0.0) if q in atk[q] else f32(0.5)
    return np.array([0.5, h, c, z, m, e, out_deg, in_deg, no_self], dtype=np.float32)


def undecided_features(n, attacks, problem):
    """(args 1-based, X) for every argument norra leaves undecided under `problem`."""
    att, atk = attack_lists(n, attacks)
    inn = grounded_in(n, att, atk)
    args = [q for q in range(n) if verdict(problem, q, att, atk, inn) == "UND"]
    X = np.array([build_features(n, att, atk, q) for q in args], dtype=np.float32)
    return np.array(args, dtype=np.int64) + 1, X.reshape(-1, NUM_FEATURES)
