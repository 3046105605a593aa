#!/usr/bin/python3
"""Reference semantics by enumerating every subset of a small framework.

Sets are bitmasks over arguments 0..n-1 (bit i = argument i+1). The
definitions are applied literally, without the shortcuts the oracle uses, so
the two can be checked against each other. Cost: O(2^n * n) per framework;
meant for n <= 12 (4096 subsets).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core  # noqa: E402

ALL = core.PROBLEMS
MAX_ARGS = 12


def extensions(n, attacks):
    """Returns a dict semantics -> list of bitmasks: adm, co, st, pr, sst, id."""
    if n > MAX_ARGS:
        raise ValueError(f"brute force is limited to {MAX_ARGS} arguments, got {n}")
    out_att = [0] * n   # out_att[a]: mask of arguments a attacks
    in_att = [0] * n    # in_att[b]: mask of arguments attacking b
    for a, b in attacks:
        out_att[a - 1] |= 1 << (b - 1)
        in_att[b - 1] |= 1 << (a - 1)
    full = (1 << n) - 1

    def plus(s):
        m = 0
        for i in range(n):
            if s >> i & 1:
                m |= out_att[i]
        return m

    def defended(s, sp):
        # Arguments all of whose attackers are attacked by s.
        d = 0
        for i in range(n):
            if in_att[i] & ~sp == 0:
                d |= 1 << i
        return d

    adm, co, st, rng = [], [], [], {}
    for s in range(1 << n):
        sp = plus(s)
        if s & sp:
            continue                      # not conflict-free
        d = defended(s, sp)
        if s & ~d:
            continue                      # some member undefended
        adm.append(s)
        rng[s] = s | sp
        if d == s:
            co.append(s)
            if s | sp == full:
                st.append(s)
    pr = [s for s in adm if not any(t != s and t & s == s for t in adm)]
    sst = [s for s in co if not any(rng[t] != rng[s] and rng[t] & rng[s] == rng[s]
                                    for t in co)]
    sk_pr = full
    for s in pr:
        sk_pr &= s
    ideal_cands = [s for s in adm if s & ~sk_pr == 0]
    ideal = 0
    for s in ideal_cands:
        if bin(s).count("1") > bin(ideal).count("1"):
            ideal = s
    # The largest admissible subset must contain every other one.
    assert all(s & ~ideal == 0 for s in ideal_cands)
    return {"adm": adm, "co": co, "st": st, "pr": pr, "sst": sst, "id": [ideal]}


def answers(n, attacks):
    """The seven problems for every argument: dict problem -> list of bools."""
    ext = extensions(n, attacks)
    full = (1 << n) - 1

    def union(sets):
        m = 0
        for s in sets:
            m |= s
        return m

    def inter(sets):
        m = full                          # vacuous truth when there is no set
        for s in sets:
            m &= s
        return m

    masks = {
        "DC-CO": union(ext["co"]),
        "DC-ST": union(ext["st"]),
        "DC-SST": union(ext["sst"]),
        "DC-ID": ext["id"][0],
        "DS-PR": inter(ext["pr"]),
        "DS-ST": inter(ext["st"]),
        "DS-SST": inter(ext["sst"]),
    }
    return {p: [bool(masks[p] >> i & 1) for i in range(n)] for p in ALL}


def main(argv):
    from core import read_i23, I23Error as InputError
    if len(argv) != 1:
        print("usage: bruteforce.py FILE.i23", file=sys.stderr)
        return 2
    try:
        n, att = read_i23(argv[0])
        res = answers(n, att)
    except (InputError, ValueError) as e:
        print(f"bruteforce.py: {e}", file=sys.stderr)
        return 1
    for p in ALL:
        for i, v in enumerate(res[p], 1):
            print(f"{p}\t{i}\t{'YES' if v else 'NO'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
