#!/usr/bin/python3
"""Seeded generators of argumentation frameworks for training and evaluation.

Every family is a function of (n, rng, **params) that returns a list of attacks
(a, b) over arguments 1..n. `generate` wraps it: it creates the numpy Generator
from the explicit seed, drops duplicates and sorts, so the same (family, n,
seed, params) always gives the same attack list and byte-identical i23 output.

The families are tuned so that a large share of the arguments stays undecided
by the grounded labelling (the approximate solver only ever sees those): they
contain many even and odd cycles and few unattacked arguments, while "grounded"
deliberately keeps a large decided part around an undecided core.
"""
import argparse
import inspect
import math
import sys

import numpy as np

from competition import COMPETITION_FAMILIES, COMPETITION_RANGES


def _direct(rng, edges, mutual, rev=0.5):
    """Turns undirected edges (u, v) (0-based) into attacks.

    Each edge becomes u->v or v->u (reversed with probability rev) and, with
    probability `mutual`, both directions (an even 2-cycle).
    """
    out = []
    if not edges:
        return out
    e = np.asarray(edges, dtype=np.int64)
    flip = rng.random(len(e)) < rev
    both = rng.random(len(e)) < mutual
    for (u, v), f, m in zip(e.tolist(), flip.tolist(), both.tolist()):
        if m:
            out.append((u, v))
            out.append((v, u))
        elif f:
            out.append((v, u))
        else:
            out.append((u, v))
    return out


def _self_attacks(rng, n, p):
    """Self-attacks on a random p-share of the arguments."""
    if p <= 0:
        return []
    return [(i, i) for i in np.nonzero(rng.random(n) < p)[0].tolist()]


def _er_edges(rng, n, p):
    """Undirected G(n, p) edges without loops; O(n + m) by geometric skips."""
    edges = []
    if p <= 0 or n < 2:
        return edges
    if p >= 1:
        return [(u, v) for u in range(n) for v in range(u + 1, n)]
    total = n * (n - 1) // 2
    # Skip lengths between chosen pairs are geometric; map linear pair index
    # k to (u, v) with u < v.
    k = -1
    lp = math.log(1.0 - p)
    while True:
        k += 1 + int(math.floor(math.log(1.0 - rng.random()) / lp))
        if k >= total:
            break
        # Row u holds pairs u*(2n-u-1)/2 .. ; invert with the quadratic formula.
        u = int((2 * n - 1 - math.sqrt((2 * n - 1) ** 2 - 8 * k)) // 2)
        while u * (2 * n - u - 1) // 2 > k:
            u -= 1
        while (u + 1) * (2 * n - u - 2) // 2 <= k:
            u += 1
        v = k - u * (2 * n - u - 1) // 2 + u + 1
        edges.append((u, v))
    return edges


def fam_er(n, rng, degree=3.0, mutual=0.25, self_p=0.02):
    """Erdos-Renyi: expected undirected degree `degree`, random directions."""
    p = min(1.0, degree / max(1, n - 1))
    return _direct(rng, _er_edges(rng, n, p), mutual) + _self_attacks(rng, n, self_p)


def fam_ba(n, rng, m=2, mutual=0.3, self_p=0.02, rev=0.5):
    """Barabasi-Albert preferential attachment, m edges per new argument."""
    m = max(1, min(m, n - 1))
    edges = []
    targets = list(range(m))
    repeated = []
    for v in range(m, n):
        chosen = set()
        for t in targets:
            chosen.add(t)
        for t in chosen:
            edges.append((t, v))
        repeated.extend(chosen)
        repeated.extend([v] * len(chosen))
        # Next targets drawn proportionally to degree from the repeated list.
        picks = set()
        while len(picks) < m:
            picks.add(repeated[int(rng.integers(len(repeated)))])
        targets = sorted(picks)
    return _direct(rng, edges, mutual, rev) + _self_attacks(rng, n, self_p)


def fam_ws(n, rng, k=4, beta=0.2, mutual=0.3, self_p=0.02):
    """Watts-Strogatz ring lattice of k neighbours, rewired with probability beta."""
    k = max(2, min(k - k % 2, n - 1 - (n - 1) % 2))
    adj = set()
    for u in range(n):
        for j in range(1, k // 2 + 1):
            v = (u + j) % n
            if u != v:
                adj.add((min(u, v), max(u, v)))
    edges = []
    for (u, v) in sorted(adj):
        if rng.random() < beta:
            w = int(rng.integers(n))
            if w != u and (min(u, w), max(u, w)) not in adj:
                edges.append((u, w))
                continue
        edges.append((u, v))
    return _direct(rng, edges, mutual) + _self_attacks(rng, n, self_p)


def fam_stable(n, rng, degree=3.0, asym=0.15, odd=0.02):
    """Many stable extensions: a mostly symmetric conflict graph.

    In a symmetric framework without self-attacks every maximal conflict-free
    set is stable. A share `asym` of the conflicts keeps one direction only and
    a share `odd` of the arguments sits on an odd 3-cycle, so some frameworks
    lose their stable extensions and answers differ between the semantics.
    """
    p = min(1.0, degree / max(1, n - 1))
    att = _direct(rng, _er_edges(rng, n, p), mutual=1.0 - asym)
    for a in np.nonzero(rng.random(n) < odd)[0].tolist():
        b, c = (int(x) for x in rng.integers(n, size=2))
        if len({a, b, c}) == 3:
            att += [(a, b), (b, c), (c, a)]
    return att


def fam_grounded(n, rng, degree=2.5, back=0.15, mutual=0.1):
    """Large grounded part: mostly forward (acyclic) attacks, a few backward.

    Attacks go from lower to higher index, so the acyclic part is decided by
    the grounded labelling; a share `back` of them is reversed, creating
    cycles and an undecided core downstream.
    """
    p = min(1.0, degree / max(1, n - 1))
    edges = _er_edges(rng, n, p)
    att = _direct(rng, edges, mutual, rev=back)
    return att


def _block(rng, members, density, mutual):
    """A strongly connected block: a directed cycle plus random chords."""
    att = []
    s = len(members)
    if s == 1:
        return att
    for i in range(s):
        att.append((members[i], members[(i + 1) % s]))
    for i in range(s):
        for j in range(s):
            if i != j and rng.random() < density:
                att.append((members[i], members[j]))
                if rng.random() < mutual:
                    att.append((members[j], members[i]))
    return att


def fam_scc(n, rng, size_min=2, size_max=8, density=0.15, link=1.5, mutual=0.2):
    """Many strongly connected components chained by forward attacks.

    Arguments are cut into blocks of random size, each made strongly connected;
    every block receives about `link` attacks from earlier blocks, so the
    condensation is a DAG and decisions propagate between components.
    """
    att = []
    blocks = []
    i = 0
    while i < n:
        s = int(rng.integers(size_min, size_max + 1))
        blocks.append(list(range(i, min(n, i + s))))
        i += s
    for bi, b in enumerate(blocks):
        att += _block(rng, b, density, mutual)
        if bi == 0:
            continue
        for _ in range(int(rng.poisson(link))):
            src = blocks[int(rng.integers(bi))]
            att.append((src[int(rng.integers(len(src)))], b[int(rng.integers(len(b)))]))
    return att


def fam_community(n, rng, size_min=5, size_max=25, inner=0.3, outer=2.0,
                  mutual=0.3, self_p=0.01):
    """Community graph: dense small inner graphs joined by a sparse outer graph."""
    comms = []
    i = 0
    while i < n:
        s = int(rng.integers(size_min, size_max + 1))
        comms.append(list(range(i, min(n, i + s))))
        i += s
    edges = []
    for c in comms:
        for (u, v) in _er_edges(rng, len(c), inner):
            edges.append((c[u], c[v]))
    for (u, v) in _er_edges(rng, len(comms), min(1.0, outer / max(1, len(comms) - 1))):
        a, b = comms[u], comms[v]
        for _ in range(1 + int(rng.integers(2))):
            edges.append((a[int(rng.integers(len(a)))], b[int(rng.integers(len(b)))]))
    return _direct(rng, edges, mutual) + _self_attacks(rng, n, self_p)


def fam_chain(n, rng, len_min=2, len_max=7, branch=0.3, back=0.1):
    """Long chain of cycles of mixed even and odd length.

    Consecutive cycles are linked by one attack, sometimes also a backward
    one; `branch` adds attacks from an earlier cycle further down the chain.
    """
    att = []
    cycles = []
    i = 0
    while i < n:
        s = int(rng.integers(len_min, len_max + 1))
        cyc = list(range(i, min(n, i + s)))
        cycles.append(cyc)
        i += s
        if len(cyc) == 1:
            att.append((cyc[0], cyc[0]))
        for j in range(len(cyc)):
            if len(cyc) > 1:
                att.append((cyc[j], cyc[(j + 1) % len(cyc)]))
    for ci in range(1, len(cycles)):
        prev, cur = cycles[ci - 1], cycles[ci]
        att.append((prev[int(rng.integers(len(prev)))], cur[int(rng.integers(len(cur)))]))
        if rng.random() < back:
            att.append((cur[int(rng.integers(len(cur)))], prev[int(rng.integers(len(prev)))]))
        if rng.random() < branch:
            src = cycles[int(rng.integers(ci))]
            att.append((src[int(rng.integers(len(src)))], cur[int(rng.integers(len(cur)))]))
    return att


def fam_grid(n, rng, mutual=0.4, torus=0.5, diag=0.1, self_p=0.01):
    """Grid (optionally a torus) with random directions.

    Squares of a grid give 4-cycles (even); diagonal attacks at rate `diag`
    add 3-cycles (odd).
    """
    w = max(1, int(math.isqrt(n)))
    h = (n + w - 1) // w
    wrap = rng.random() < torus
    edges = []

    def idx(r, c):
        return r * w + c

    for r in range(h):
        for c in range(w):
            u = idx(r, c)
            if u >= n:
                continue
            nbrs = []
            if c + 1 < w:
                nbrs.append(idx(r, c + 1))
            elif wrap and w > 2:
                nbrs.append(idx(r, 0))
            if r + 1 < h:
                nbrs.append(idx(r + 1, c))
            elif wrap and h > 2:
                nbrs.append(idx(0, c))
            if r + 1 < h and c + 1 < w and rng.random() < diag:
                nbrs.append(idx(r + 1, c + 1))
            for v in nbrs:
                if v < n and v != u:
                    edges.append((u, v))
    return _direct(rng, edges, mutual) + _self_attacks(rng, n, self_p)


def fam_layered(n, rng, layers=0, forward=2.0, backward=0.5, inside=0.3, mutual=0.2):
    """Layered framework: attacks mostly from one layer to the next.

    Each argument attacks about `forward` arguments of the next layer and
    `backward` of the previous one, and `inside` of its own layer; the first
    layer is attacked from the last so no layer is left unattacked.
    """
    if layers <= 0:
        layers = max(2, int(round(math.sqrt(n) / 2)))
    layers = min(layers, n)
    bounds = np.linspace(0, n, layers + 1).astype(int).tolist()
    lay = [list(range(bounds[i], bounds[i + 1])) for i in range(layers)]
    lay = [l for l in lay if l]
    att = []
    for li, cur in enumerate(lay):
        nxt = lay[(li + 1) % len(lay)]
        prv = lay[li - 1]
        for u in cur:
            for _ in range(int(rng.poisson(forward))):
                att.append((u, nxt[int(rng.integers(len(nxt)))]))
            for _ in range(int(rng.poisson(backward))):
                att.append((u, prv[int(rng.integers(len(prv)))]))
            for _ in range(int(rng.poisson(inside))):
                v = cur[int(rng.integers(len(cur)))]
                if v != u:
                    att.append((u, v))
                    if rng.random() < mutual:
                        att.append((v, u))
    return att


_FAMILIES = {
    "er": fam_er,
    "ba": fam_ba,
    "ws": fam_ws,
    "stable": fam_stable,
    "grounded": fam_grounded,
    "scc": fam_scc,
    "community": fam_community,
    "chain": fam_chain,
    "grid": fam_grid,
    "layered": fam_layered,
}
# Families written after the competition generators' constructions.
_FAMILIES.update(COMPETITION_FAMILIES)

FAMILIES = tuple(_FAMILIES)

# Parameters left out of a generate() call are drawn from these ranges with
# the framework's own generator, so one family spans sparse and dense, mostly
# symmetric and mostly one-way, with and without self-attacks, and the seed
# alone fixes the result. A tuple is a uniform range, a list a choice.
_SELF = [0.0, 0.0, 0.003, 0.01, 0.03]
PARAM_RANGES = {
    "er": {"degree": (1.5, 5.0), "mutual": (0.05, 0.7), "self_p": _SELF},
    "ba": {"m": [1, 2, 3], "mutual": (0.1, 0.7), "self_p": _SELF, "rev": (0.2, 0.8)},
    "ws": {"k": [2, 4, 6], "beta": (0.0, 0.5), "mutual": (0.1, 0.7), "self_p": _SELF},
    "stable": {"degree": (2.0, 5.0), "asym": (0.0, 0.4), "odd": [0.0, 0.005, 0.02]},
    "grounded": {"degree": (1.5, 4.0), "back": (0.05, 0.3), "mutual": (0.0, 0.1),
                 "gadgets": (0.0, 0.01)},
    "scc": {"size_max": [4, 8, 12], "density": (0.05, 0.3), "link": (0.5, 3.0),
            "mutual": (0.0, 0.5)},
    "community": {"inner": (0.1, 0.5), "outer": (1.0, 4.0), "mutual": (0.1, 0.6),
                  "self_p": _SELF},
    "chain": {"len_max": [3, 5, 7], "branch": (0.0, 0.6), "back": (0.0, 0.3)},
    "grid": {"mutual": (0.1, 0.8), "diag": (0.0, 0.3), "self_p": _SELF},
    "layered": {"forward": (1.0, 2.5), "backward": (0.0, 1.0), "inside": (0.0, 0.4),
                "mutual": (0.0, 0.5)},
}
PARAM_RANGES.update(COMPETITION_RANGES)
# Shared by every family (a family may narrow it): share of arguments that
# get a defence gadget.
COMMON_RANGES = {"gadgets": (0.0, 0.08)}


def _draw(rng, choices):
    """One value from a parameter's range: a list is a set of choices, a pair
    (lo, hi) a uniform interval."""
    if isinstance(choices, list):
        return choices[int(rng.integers(len(choices)))]
    lo, hi = choices
    return float(lo + (hi - lo) * rng.random())


def _gadgets(n, rng, share):
    """Defence gadgets on existing arguments: b attacks a, c and d attack b,
    and c, d attack each other. Whichever of c, d a preferred extension takes
    defends a, so a tends to be skeptically but not ideally accepted, an
    answer pattern the plain random families almost never produce."""
    att = []
    if n < 4:
        return att
    for _ in range(int(round(share * n))):
        a, b, c, d = (int(x) for x in rng.choice(n, size=4, replace=False))
        att += [(b, a), (c, b), (d, b), (c, d), (d, c)]
    return att


def generate(family, n, seed, **params):
    """Returns (n, attacks): attacks are sorted unique 1-based pairs (a, b).

    Parameters not given are drawn from PARAM_RANGES and COMMON_RANGES (in a
    fixed order, before anything else uses the generator)."""
    if family not in _FAMILIES:
        raise ValueError(f"unknown family '{family}' (known: {', '.join(FAMILIES)})")
    n = int(n)
    if n < 1:
        raise ValueError(f"number of arguments must be positive, got {n}")
    known = set(inspect.signature(_FAMILIES[family]).parameters) - {"n", "rng"}
    known |= set(COMMON_RANGES)
    for key in params:
        if key not in known:
            raise ValueError(f"unknown parameter '{key}' for family {family} "
                             f"(known: {', '.join(sorted(known))})")
    rng = np.random.default_rng(int(seed))
    ranges = dict(COMMON_RANGES)
    ranges.update(PARAM_RANGES[family])
    full = {}
    for key in sorted(ranges):
        value = _draw(rng, ranges[key])
        full[key] = params.get(key, value)
    for key in params:
        full.setdefault(key, params[key])
    gadgets = full.pop("gadgets")
    att = _FAMILIES[family](n, rng, **full)
    att += _gadgets(n, rng, gadgets)
    uniq = sorted({(int(a) + 1, int(b) + 1) for a, b in att})
    return n, uniq


def write_i23(path, n, attacks):
    """Writes "p af N" and one "a b" line per attack, each line ended by LF."""
    parts = [f"p af {n}\n"]
    parts.extend(f"{a} {b}\n" for a, b in attacks)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(parts))


def main(argv=None):
    ap = argparse.ArgumentParser(description="Write a generated framework as i23.")
    ap.add_argument("family", help="one of: " + ", ".join(FAMILIES))
    ap.add_argument("n", help="number of arguments")
    ap.add_argument("seed", help="integer seed")
    ap.add_argument("out", help="output .i23 path")
    ap.add_argument("--param", action="append", default=[], metavar="KEY=VALUE",
                    help="family parameter (number), may be repeated")
    a = ap.parse_args(argv)
    try:
        n = int(a.n)
        seed = int(a.seed)
    except ValueError:
        print(f"generators.py: N and SEED must be integers (got '{a.n}', '{a.seed}')",
              file=sys.stderr)
        return 2
    params = {}
    for kv in a.param:
        k, sep, v = kv.partition("=")
        try:
            params[k] = float(v) if "." in v or "e" in v else int(v)
        except ValueError:
            sep = ""
        if not sep:
            print(f"generators.py: --param expects KEY=NUMBER, got '{kv}'", file=sys.stderr)
            return 2
    try:
        n, att = generate(a.family, n, seed, **params)
    except (ValueError, TypeError) as e:
        print(f"generators.py: {e}", file=sys.stderr)
        return 2
    try:
        write_i23(a.out, n, att)
    except OSError as e:
        print(f"generators.py: cannot write {a.out}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
