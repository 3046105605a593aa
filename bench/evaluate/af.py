"""Frameworks for the evaluator: a small i23 reader and the exact grounded labelling.

The evaluator needs the grounded labelling for three things: the grounded
baseline, the "decided by grounded" classification of every run, and the
choice of grounded-undecided queries when reference answers are made. It is
computed here independently of both programs, so that a fault in either of
them shows up as a disagreement instead of being copied into the reference.
"""

from dataclasses import dataclass, field

# Problems answered by the approximate solver; the evaluator works on these.
PROBLEMS = ("DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST")

# Labels of the grounded labelling.
IN, OUT, UNDEC = 1, -1, 0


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
    """Reads an i23 file: '#' comment lines, one 'p af N' line, then 'a b' attack lines.

    Stricter than the solvers' readers on purpose: anything that is not one of
    those lines raises FrameworkError with the file and 1-based line number,
    because a framework misread here would silently skew every figure.
    Blank lines and '#' lines are skipped anywhere.
    """
    try:
        with open(path, "r", encoding="utf-8") as handle:
            text = handle.read()
    except (OSError, UnicodeDecodeError) as exc:
        raise FrameworkError(f"{path}: cannot read framework: {exc}") from None
    n = None
    attackers = attacks = None
    self_attacking = set()
    for lineno, line in enumerate(text.split("\n"), start=1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if n is None:
            if len(words) != 3 or words[0] != "p" or words[1] != "af" or not words[2].isdigit():
                raise FrameworkError(f"{path}:{lineno}: expected the header 'p af N', got {line.strip()!r}")
            n = int(words[2])
            attackers = [[] for _ in range(n)]
            attacks = [[] for _ in range(n)]
            continue
        if len(words) != 2 or not words[0].isdigit() or not words[1].isdigit():
            raise FrameworkError(f"{path}:{lineno}: expected an attack 'a b', got {line.strip()!r}")
        a, b = int(words[0]), int(words[1])
        if not (1 <= a <= n and 1 <= b <= n):
            raise FrameworkError(f"{path}:{lineno}: argument out of range 1..{n} in {line.strip()!r}")
        attacks[a - 1].append(b - 1)
        attackers[b - 1].append(a - 1)
        if a == b:
            self_attacking.add(a - 1)
    if n is None:
        raise FrameworkError(f"{path}: no 'p af N' header")
    return Framework(path, n, attackers, attacks, self_attacking)


def grounded_labelling(af):
    """Returns a list of IN / OUT / UNDEC per argument: the grounded labelling.

    Counting form of the least fixed point: an argument becomes IN when all its
    attackers are OUT, OUT when some attacker is IN. `alive[b]` counts the
    attack entries on b whose attacker is not OUT yet (repeats counted on both
    sides, so they cancel). Each argument is labelled at most once and each
    attack entry is looked at a constant number of times: O(n + attacks).
    """
    label = [UNDEC] * af.n
    alive = [len(a) for a in af.attackers]
    queue = [b for b in range(af.n) if alive[b] == 0]
    for b in queue:
        label[b] = IN
    head = 0
    while head < len(queue):
        a = queue[head]
        head += 1
        for t in af.attacks[a]:
            if label[t] != UNDEC:
                continue
            label[t] = OUT
            for c in af.attacks[t]:
                alive[c] -= 1
                if alive[c] == 0 and label[c] == UNDEC:
                    label[c] = IN
                    queue.append(c)
    return label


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
