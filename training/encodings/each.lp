% One query at a time inside one clingo run, for frameworks where the brave or
% cautious enumeration stalls: for every argument q of query/1 the test atom
% (in/1 or defeated/1, constant `atom`) is assumed true (constant `sign` = 1,
% "some model has it") or false (`sign` = 0, "some model lacks it"), each
% solve call limited to `qt` seconds. Every model found answers all the
% queries it witnesses at once, so most queries never get a call of their own.
% Prints a line per call as it ends, so a run stopped from outside keeps
% what it settled: "yes ..." (witnessed), "no q" (no model with that
% assumption), "unknown q" (the call ran out). Cost: at most one call per query.
#const atom = in.
#const sign = 1.
#const qt = 5.

#script (python)
import sys
from clingo import Function, Number


def main(prg):
    prg.ground([("base", [])])
    sym = prg.symbolic_atoms
    name = str(prg.get_const("atom"))
    want = prg.get_const("sign").number == 1
    limit = prg.get_const("qt").number
    qs = sorted(a.symbol.arguments[0].number for a in sym.by_signature("query", 1))
    open_q = set(qs)

    def say(word, xs):
        sys.stdout.write(word + " " + " ".join(str(x) for x in sorted(xs)) + "\n")
        sys.stdout.flush()

    def witnessed(model):
        got = {s.arguments[0].number for s in model.symbols(atoms=True)
               if s.name == name and len(s.arguments) == 1}
        return got if want else set(qs) - got

    for q in qs:
        if q not in open_q:
            continue
        atom = Function(name, [Number(q)])
        if sym[atom] is None:
            # Never derivable: "has it" is impossible, "lacks it" needs any model.
            if want:
                say("no", [q])
                open_q.discard(q)
                continue
        found = []

        def on_model(m):
            found.append(witnessed(m))
            return False

        with prg.solve(assumptions=[(atom, want)], on_model=on_model, async_=True) as h:
            if not h.wait(limit):
                h.cancel()
                h.wait()
                if not found:
                    say("unknown", [q])
                    open_q.discard(q)
                    continue
            res = h.get()
        if found:
            w = found[0] & open_q
            w.add(q)
            say("yes", w)
            open_q -= w
        else:
            say("no" if res.unsatisfiable else "unknown", [q])
            open_q.discard(q)
    say("done", [])
#end.
