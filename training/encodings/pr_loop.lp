% Skeptical preferred acceptance by a counterexample-guided loop.
% Run with --heuristic=Domain: deciding every in/1 atom first and true makes
% the first model of each solve call subset-maximal among the models of the
% current program, so with chk off the first model is a preferred extension.
%
% K (cand/1 true) holds the arguments not yet shown to miss some preferred
% extension. Each round asks for an admissible set missing part of K that is
% no subset of an extension already found to contain K (blocking clauses);
% its preferred superset P either shrinks K to K & P or is blocked.
% Invariant: every skeptically accepted argument stays in K; when the round
% finds no set, K is exactly the skeptically accepted set.
% Cost: at most |K| shrinking rounds plus one per blocked extension.
#external chk.
#external cand(X) : arg(X).
:- chk, in(X) : cand(X).
#heuristic in(X) : arg(X). [1,true]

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
    lit = {x: prg.symbolic_atoms[Function("in", [Number(x)])].literal
           for x in args}
    K = set(args)
    for x in args:
        prg.assign_external(Function("cand", [Number(x)]), True)
    rounds = 0
    while K:
        rounds += 1
        prg.assign_external(Function("chk"), True)
        S = first_model(prg)
        if S is None:
            break
        prg.assign_external(Function("chk"), False)
        P = first_model(prg, [(Function("in", [Number(x)]), True) for x in S])
        if not K <= P:
            for x in K - P:
                prg.assign_external(Function("cand", [Number(x)]), False)
            K &= P
        else:
            with prg.backend() as b:
                b.add_rule([], [-lit[x] for x in args if x not in P])
    sys.stdout.write("rounds %d\n" % rounds)
    sys.stdout.write("skeptical " + " ".join(str(x) for x in sorted(K)) + "\n")
    sys.stdout.flush()
#end.
