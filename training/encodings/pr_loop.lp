% Skeptical preferred acceptance by a counterexample-guided loop, over
% complete extensions (preferred = subset-maximal complete; working with
% complete rather than admissible sets keeps the grounded part fixed, so no
% round is spent on admissible sets that merely omit grounded arguments).
%
% K (cand/1 true) holds the arguments not yet shown to miss some preferred
% extension. Each round (chk on) asks for a complete set S that misses part
% of K and is no subset of an extension already found to contain K
% (blocking clauses); then (chk off) extends S to a preferred P, which either
% shrinks K to K & P or is blocked.
% Invariant: every skeptically accepted argument stays in K; when a round
% finds no S, K is exactly the skeptically accepted set.
%
% Run with --heuristic=Domain. With chk off every in/1 atom is decided first
% and true, so the first model of a call is subset-maximal among the models
% under the assumptions: a preferred extension. With chk on the candidates
% are decided false first, so S (and hence P) leaves out as much of K as it
% can; without that, K tends to lose one argument per round (a framework of
% 7346 arguments took 948 rounds and 47 s, against 1.6 s with it).
% Cost: at most |K| shrinking rounds plus one per blocked extension (of the
% part that can reach K, see the blocking step).
#external chk.
#external cand(X) : arg(X).
:- chk, in(X) : cand(X).
#heuristic in(X) : arg(X), not cand(X). [1,true]
#heuristic in(X) : arg(X), cand(X), not chk. [1,true]
#heuristic in(X) : arg(X), cand(X), chk. [1,false]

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


def ancestors(K, attackers):
    """Arguments with an attack path into K, K included; O(n + m)."""
    seen = set(K)
    stack = list(K)
    while stack:
        for y in attackers[stack.pop()]:
            if y not in seen:
                seen.add(y)
                stack.append(y)
    return seen


def main(prg):
    prg.ground([("base", [])])
    args = sorted(a.symbol.arguments[0].number
                  for a in prg.symbolic_atoms.by_signature("arg", 1))
    lit = {x: prg.symbolic_atoms[Function("in", [Number(x)])].literal
           for x in args}
    attackers = {x: [] for x in args}
    for a in prg.symbolic_atoms.by_signature("att", 2):
        s, t = (v.number for v in a.symbol.arguments)
        attackers[t].append(s)
    # With hint, known/1 are proven skeptical (they lie in every preferred
    # extension, so assuming them prunes without losing a counterexample)
    # and start/1 bound the rest; without, every argument is a candidate.
    def atoms(name):
        return {a.symbol.arguments[0].number
                for a in prg.symbolic_atoms.by_signature(name, 1)}
    hinted = any(True for _ in prg.symbolic_atoms.by_signature("hint", 0))
    known = atoms("known") if hinted else set()
    K = atoms("start") if hinted else set(args)
    fixed = [(Function("in", [Number(x)]), True) for x in sorted(known)]
    for x in K:
        prg.assign_external(Function("cand", [Number(x)]), True)
    rounds = 0
    while K:
        rounds += 1
        prg.assign_external(Function("chk"), True)
        S = first_model(prg, fixed)
        if S is None:
            break
        prg.assign_external(Function("chk"), False)
        P = first_model(prg, [(Function("in", [Number(x)]), True) for x in S])
        if not K <= P:
            for x in K - P:
                prg.assign_external(Function("cand", [Number(x)]), False)
            K &= P
        else:
            # Preferred extensions restrict to preferred extensions of the
            # part U that can reach K by attacks (nothing outside U attacks
            # into it). A preferred Q with Q & U inside P & U therefore has
            # Q & U = P & U, which contains K: Q is no counterexample, so the
            # block only needs the literals of U. Blocking on U instead of
            # all arguments stops the loop from walking through extensions
            # that differ only downstream of K.
            U = ancestors(K, attackers)
            with prg.backend() as b:
                b.add_rule([], [-lit[x] for x in U if x not in P])
    sys.stdout.write("rounds %d\n" % rounds)
    sys.stdout.write("skeptical " + " ".join(str(x) for x in sorted(K | known)) + "\n")
    sys.stdout.flush()
#end.
