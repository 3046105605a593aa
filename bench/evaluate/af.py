"""Frameworks for the evaluator: the i23 reader and the exact grounded labelling.

The evaluator needs the grounded labelling for three things: the grounded
baseline, the "decided by grounded" classification of every run, and the
choice of grounded-undecided queries when reference answers are made. Both
come from the training side's core (training/core.py), independent of both
C++ programs, so that a fault in either of them shows up as a disagreement
instead of being copied into the reference.
"""

import os
import sys
from dataclasses import dataclass, field

_TRAINING = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                         "training")
if _TRAINING not in sys.path:
    sys.path.insert(0, _TRAINING)
import core  # noqa: E402  (training/core.py: model table, reader, grounded labelling)

# Problems answered by the approximate solver (out/model/models.tsv); the evaluator works on these.
PROBLEMS = core.PROBLEMS

# Labels of the grounded labelling.
IN, OUT, UNDEC = core.IN, core.OUT, core.UNDEC


class FrameworkError(Exception):
    """A framework file that cannot be read; the text names the file and line."""


@dataclass
class Framework:
    path: str                                       # file the framework was read from
    n: int                                          # number of arguments, numbered 0..n-1
    attackers: list = field(default_factory=list)   # attackers[b]: indices attacking b, repeats kept
    attacks: list = field(default_factory=list)     # attacks[a]: indices a attacks, repeats kept
    self_attacking: set = field(default_factory=set)  # indices with an attack a -> a


def read_i23(path):
    """Reads an i23 file with the training side's one reader (training/core.py):
    '#' comment and blank lines anywhere, one 'p af N' line, then 'a b' attack
    lines; anything else raises FrameworkError with the file and line number,
    because a framework misread here would silently skew every figure."""
    try:
        n, pairs = core.read_i23(path)
    except core.I23Error as exc:
        raise FrameworkError(str(exc)) from None
    attacks, attackers = core.attack_lists(n, pairs)
    self_attacking = {a - 1 for a, b in pairs if a == b}
    return Framework(path, n, attackers, attacks, self_attacking)


def grounded_labelling(af):
    """IN / OUT / UNDEC per argument: the grounded labelling (core.grounded_labels)."""
    return core.grounded_labels(af.n, af.attacks, af.attackers)


def is_credulous(problem):
    return problem.startswith("DC-")


def approx_verdict(problem, q, af, label):
    """Verdict of the approximate solver before its network: 'YES', 'NO' or None.

    A self-attacking query is rejected at once for credulous problems other
    than stable; otherwise the grounded labelling decides when the query is
    IN or OUT (some attacker IN).
    """
    if is_credulous(problem) and problem != "DC-ST" and q in af.self_attacking:
        return "NO"
    return _label_verdict(label[q])


def front_verdict(problem, q, af, label):
    """Verdict the front solver reaches without search (its shell and the stable
    pre-check under a budget): 'YES', 'NO' or None.

    Differs from approx_verdict only on self-attacking queries: the front
    rejects them for every decision problem except DS-ST (a framework without
    stable extensions accepts every argument skeptically).
    """
    if problem != "DS-ST" and q in af.self_attacking:
        return "NO"
    return _label_verdict(label[q])


def _label_verdict(value):
    """'YES' for an IN query, 'NO' for an OUT one, None while undecided."""
    if value == IN:
        return "YES"
    if value == OUT:
        return "NO"
    return None


def grounded_baseline(problem, q, af, label):
    """Grounded verdict, or the fixed guess YES (credulous) / NO (skeptical)."""
    verdict = approx_verdict(problem, q, af, label)
    if verdict is not None:
        return verdict
    return "YES" if is_credulous(problem) else "NO"
