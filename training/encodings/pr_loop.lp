% Skeptical preferred acceptance by a counterexample-guided loop over
% complete sets (preferred = subset-maximal complete; complete rather than
% admissible sets keep the grounded part fixed).
%
% K (cand/1 true) holds the arguments not yet shown to miss some preferred
% extension. A round asks (chk on) for a complete S that misses part of K and
% satisfies every lemma so far, then asks (red on, in/1 fixed to S) for a
% non-empty admissible set A of the reduct: the arguments neither in S nor
% attacked by S. No A: S is preferred, and K shrinks to K & S. Otherwise S
% is not maximal, and neither is any complete S2 under which A is still
% admissible in the reduct: A untouched by S2 (no member in S2 or attacked by
% it) and every attacker of A that A does not attack itself attacked by S2
% (then S2 and A unite to an admissible set). That lemma is added; it only
% names A and its attackers, so it rules out every S2 that varies elsewhere,
% and a ⊆-minimal A (sign heuristic false) keeps it as general as possible.
% Invariant: every skeptically accepted argument stays in K, and no lemma
% excludes a preferred extension; when no S is left, K is exact.
% Cost: at most |K| shrinking rounds plus one lemma per non-maximal S met.
%
% Run with --heuristic=Domain. With chk on the candidates are decided false
% first, so S leaves out as much of K as it can and the rest true-first; a
% preferred S then removes many candidates at once.
#external chk.
#external red.
#external cand(X) : arg(X).
:- chk, in(X) : cand(X).
#heuristic in(X) : arg(X), not cand(X). [1,true]
#heuristic in(X) : arg(X), cand(X). [1,false]

% Reduct check, inert while red is off. a/1: a non-empty admissible set of
% the reduct; adef(X): attacked by A.
{ a(X) } :- red, arg(X), not in(X), not defeated(X).
:- red, not a(X) : arg(X).
:- a(X), a(Y), att(X,Y).
adef(X) :- a(Y), att(Y,X).
:- a(X), att(Y,X), not defeated(Y), not adef(Y).
#heuristic a(X) : arg(X). [3,false]

#script (python)
import sys
from clingo import Function, Number


def first_model(prg, name, assumptions=()):
    """Members of name/1 in the first model, or None when there is none."""
    found = []

    def on_model(m):
        found.append({s.arguments[0].number for s in m.symbols(atoms=True)
                      if s.name == name and len(s.arguments) == 1})
        return False

    prg.solve(assumptions=list(assumptions), on_model=on_model)
    return found[0] if found else None


def main(prg):
    prg.ground([("base", [])])
    sym = prg.symbolic_atoms
    args = sorted(a.symbol.arguments[0].number for a in sym.by_signature("arg", 1))

    def lit(name, x):
        atom = sym[Function(name, [Number(x)])]
        return None if atom is None else atom.literal

    in_lit = {x: lit("in", x) for x in args}
    def_lit = {x: lit("defeated", x) for x in args}
    attackers = {x: [] for x in args}
    attacks = {x: set() for x in args}
    for a in sym.by_signature("att", 2):
        s, t = (v.number for v in a.symbol.arguments)
        attackers[t].append(s)
        attacks[s].add(t)

    # With hint, known/1 are proven skeptical (they lie in every preferred
    # extension, so assuming them prunes without losing a counterexample)
    # and start/1 bound the rest; without, every argument is a candidate.
    def atoms(name):
        return {a.symbol.arguments[0].number for a in sym.by_signature(name, 1)}
    hinted = any(True for _ in sym.by_signature("hint", 0))
    known = atoms("known") if hinted else set()
    K = atoms("start") if hinted else set(args)
    fixed = [(Function("in", [Number(x)]), True) for x in sorted(known)]
    for x in K:
        prg.assign_external(Function("cand", [Number(x)]), True)
    rounds = lemmas = 0
    while K:
        rounds += 1
        prg.assign_external(Function("red"), False)
        prg.assign_external(Function("chk"), True)
        S = first_model(prg, "in", fixed)
        if S is None:
            break
        prg.assign_external(Function("chk"), False)
        prg.assign_external(Function("red"), True)
        A = first_model(prg, "a", [(Function("in", [Number(x)]), x in S) for x in args])
        if A is None:
            for x in K - S:
                prg.assign_external(Function("cand", [Number(x)]), False)
            K &= S
            continue
        hit = set()
        for x in A:
            hit |= attacks[x]
        body = []
        for x in A:
            body.append(-in_lit[x])
            if def_lit[x] is not None:
                body.append(-def_lit[x])
        feasible = True
        for x in A:
            for y in attackers[x]:
                if y not in hit:
                    if def_lit[y] is None:
                        feasible = False  # y can never be attacked: the lemma never fires
                    else:
                        body.append(def_lit[y])
        if not feasible:
            # Cannot happen for an S that the lemma is meant to exclude
            # (S attacks every such y); kept as a guard against looping.
            raise RuntimeError("reduct witness without a usable lemma")
        lemmas += 1
        with prg.backend() as b:
            b.add_rule([], sorted(set(body)))
    sys.stdout.write("rounds %d lemmas %d\n" % (rounds, lemmas))
    sys.stdout.write("skeptical " + " ".join(str(x) for x in sorted(K | known)) + "\n")
    sys.stdout.flush()
#end.
