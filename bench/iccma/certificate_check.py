#!/usr/bin/python3
"""A checker of extensions, independent of both solvers: the polynomial
conditions in Python (conflict-free, admissible, complete, stable), and the
maximality conditions as one clingo call each (a larger admissible set, a
complete extension or conflict-free set of strictly larger range). The ideal
extension is computed outright: the credulously accepted arguments by one
brave clingo call, then the largest admissible subset of those no accepted
argument attacks. Frameworks are 0-based: n and a list of (attacker, attacked).
"""
import subprocess

SEMANTICS = ("CO", "PR", "ST", "SST", "STG", "ID", "GR")


class Framework:
    def __init__(self, n, attacks):
        self.n = n
        self.attacks = sorted(set(attacks))
        self.attackers = [[] for _ in range(n)]
        self.targets = [[] for _ in range(n)]
        for a, b in self.attacks:
            self.attackers[b].append(a)
            self.targets[a].append(b)

    def facts(self):
        return "".join(f"arg({a}).\n" for a in range(self.n)) + "".join(f"att({a},{b}).\n" for a, b in self.attacks)


def read_i23(path):
    n, attacks = 0, []
    with open(path) as f:
        for line in f:
            t = line.split()
            if not t or t[0].startswith("#"):
                continue
            if t[0] == "p":
                n = int(t[2])
            else:
                attacks.append((int(t[0]) - 1, int(t[1]) - 1))
    return Framework(n, attacks)


def attacked_by(af, s):
    return {t for a in s for t in af.targets[a]}


def conflict_free(af, s):
    return not (attacked_by(af, s) & s)


def admissible(af, s):
    hit = attacked_by(af, s)
    return conflict_free(af, s) and all(b in hit for a in s for b in af.attackers[a])


def defended(af, s):
    hit = attacked_by(af, s)
    return {a for a in range(af.n) if all(b in hit for b in af.attackers[a])}


def complete(af, s):
    return admissible(af, s) and defended(af, s) <= s


def stable(af, s):
    return conflict_free(af, s) and attacked_by(af, s) | s == set(range(af.n))


def grounded(af):
    s = set()
    while True:
        t = defended(af, s)
        if t == s:
            return s
        s = t


COMMON = """
defeated(X) :- in(Y), att(Y,X).
:- in(X), in(Y), att(X,Y).
"""
ADMISSIBLE = COMMON + ":- in(X), att(Y,X), not defeated(Y).\n"
COMPLETE = ADMISSIBLE + """
undefended(X) :- att(Y,X), not defeated(Y).
:- arg(X), not in(X), not undefended(X).
"""
RANGE = "range(X) :- in(X). range(X) :- defeated(X).\n"


def clingo_sat(program, extra=()):
    r = subprocess.run(["clingo", "--models=1", *extra], input=program, capture_output=True, text=True)
    if r.returncode not in (10, 20, 30):
        raise RuntimeError(f"clingo failed: {r.returncode} {r.stderr[:200]}")
    return r.returncode in (10, 30), r.stdout


def larger_exists(af, s, rules, by_range):
    given = "".join(f"s({a}).\n" for a in s)
    program = af.facts() + given + "{ in(X) : arg(X) }.\n" + rules
    if by_range:
        hit = attacked_by(af, s) | s
        program += RANGE + "".join(f"rs({a}).\n" for a in hit)
        program += ":- rs(X), not range(X).\nbigger :- range(X), not rs(X).\n:- not bigger.\n"
    else:
        program += ":- s(X), not in(X).\nbigger :- in(X), not s(X).\n:- not bigger.\n"
    return clingo_sat(program)[0]


def ideal(af, timeout=None):
    """The ideal extension, or None when clingo did not end within `timeout` seconds."""
    program = af.facts() + "{ in(X) : arg(X) }.\n" + ADMISSIBLE + "#show in/1.\n"
    try:
        r = subprocess.run(["clingo", "--enum-mode=brave", "0"], input=program, capture_output=True, text=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    lines = [l for l in r.stdout.splitlines() if l.startswith("in(") or l == ""]
    answer = ""
    out = r.stdout.splitlines()
    for i, l in enumerate(out):
        if l.startswith("Answer:"):
            answer = out[i + 1]
    del lines
    cred = {int(tok[3:-1]) for tok in answer.split() if tok.startswith("in(")}
    keep = {a for a in cred if not any(b in cred for b in af.attackers[a])}
    while True:
        hit = attacked_by(af, keep)
        drop = {a for a in keep if not all(b in hit for b in af.attackers[a])}
        if not drop:
            return keep
        keep -= drop


def is_extension(af, semantics, s, ideal_cache=None):
    """True when the set s (0-based) is an extension of the semantics. ID needs
    the ideal extension as `ideal_cache` (ideal()); without it: None."""
    s = set(s)
    if semantics == "CO":
        return complete(af, s)
    if semantics == "GR":
        return s == grounded(af)
    if semantics == "ST":
        return stable(af, s)
    if semantics == "PR":
        return admissible(af, s) and not larger_exists(af, s, ADMISSIBLE, False)
    if semantics == "SST":
        return complete(af, s) and not larger_exists(af, s, COMPLETE, True)
    if semantics == "STG":
        return conflict_free(af, s) and not larger_exists(af, s, COMMON, True)
    if semantics == "ID":
        return None if ideal_cache is None else s == ideal_cache
    raise ValueError(semantics)


def stable_exists(af):
    program = af.facts() + "{ in(X) : arg(X) }.\n" + COMMON + ":- arg(X), not in(X), not defeated(X).\n"
    return clingo_sat(program)[0]
