% Credulous and skeptical semi-stable acceptance by range enumeration.
% Semi-stable extensions are the complete extensions of subset-maximal range.
% Run with --heuristic=Domain: deciding every inr/1 atom first and true makes
% the first model of a solve call range-maximal among the models of the
% current program. With every range found so far blocked (no later range may
% be a subset of it), that first model has a globally maximal range R that is
% new; the complete extensions with range exactly R are then all semi-stable
% and are walked until none adds to B (union) or removes from K (intersection).
% Cost: one call per maximal range plus one per change of B or K, so at most
% (number of maximal ranges) + 2 * |args| + 1 successful calls.
inr(X) :- in(X).
inr(X) :- defeated(X).
#external chk.
#external nb(X) : arg(X).
#external cand(X) : arg(X).
% With chk on, a model must add an argument outside B or miss one of K.
:- chk, not in(X) : nb(X); in(X) : cand(X).
#heuristic inr(X) : arg(X). [1,true]
% Within a range (chk on) prefer models far from what is known: take
% arguments not yet in B, leave out members of K. After the first model of a
% range K is a subset of B, so the two never ask for the same atom.
#heuristic in(X) : arg(X), nb(X), chk. [2,true]
#heuristic in(X) : arg(X), cand(X), chk. [2,false]

#script (python)
import sys
from clingo import Function, Number


def first_model(prg, assumptions=()):
    found = []

    def on_model(m):
        found.append([s.arguments[0].number for s in m.symbols(atoms=True)
                      if s.name == "in" and len(s.arguments) == 1])
        return False

    prg.solve(assumptions=list(assumptions), on_model=on_model)
    return set(found[0]) if found else None


def main(prg):
    prg.ground([("base", [])])
    args = sorted(a.symbol.arguments[0].number
                  for a in prg.symbolic_atoms.by_signature("arg", 1))
    attackers = {x: [] for x in args}
    for a in prg.symbolic_atoms.by_signature("att", 2):
        s, t = (v.number for v in a.symbol.arguments)
        attackers[t].append(s)
    lit = {}
    for x in args:
        atom = prg.symbolic_atoms[Function("inr", [Number(x)])]
        lit[x] = atom.literal if atom is not None else None
    B, K = set(), set(args)
    for x in args:
        prg.assign_external(Function("nb", [Number(x)]), True)
        prg.assign_external(Function("cand", [Number(x)]), True)
    prg.assign_external(Function("chk"), False)
    ranges = 0
    while True:
        E = first_model(prg)
        if E is None:
            break
        ranges += 1
        R = {x for x in args if x in E or any(y in E for y in attackers[x])}
        fix = [(Function("inr", [Number(x)]), x in R) for x in args]
        prg.assign_external(Function("chk"), True)
        while E is not None:
            for x in E - B:
                prg.assign_external(Function("nb", [Number(x)]), False)
            for x in K - E:
                prg.assign_external(Function("cand", [Number(x)]), False)
            B |= E
            K &= E
            E = first_model(prg, fix)
        prg.assign_external(Function("chk"), False)
        with prg.backend() as b:
            b.add_rule([], [-lit[x] for x in args if x not in R and lit[x] is not None])
    sys.stdout.write("ranges %d\n" % ranges)
    sys.stdout.write("credulous " + " ".join(str(x) for x in sorted(B)) + "\n")
    sys.stdout.write("skeptical " + " ".join(str(x) for x in sorted(K)) + "\n")
    sys.stdout.flush()
#end.
