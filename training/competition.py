"""Families that follow the constructions of public competition generators.

Written from the descriptions in the shared corpus README (not from the
generators' code): the random-graph frameworks of the benchmark generator
(preferential attachment, small world, random graph; randomly oriented, then
attacks reversed until enough strongly connected components have merged) and
the four classic ones (stable, grounded, scc, kwt). Each function takes
(n, rng, **params) and returns 0-based attacks, as the families of
generators.py do; parameters are drawn by generators.generate from
COMPETITION_RANGES. Arguments are numbered in the order the construction
declares them, as in the corpus files.
"""
import math

import numpy as np


def _log_between(lo, hi, pos):
    """The point at share `pos` of [lo, hi] on a log scale."""
    lo, hi = max(lo, 1e-12), max(hi, lo)
    return math.exp(math.log(lo) + pos * (math.log(hi) - math.log(lo)))


def _orient(rng, edges):
    """Each undirected edge as one attack in a random direction."""
    flip = rng.random(len(edges)) < 0.5
    return [(v, u) if f else (u, v) for (u, v), f in zip(edges, flip.tolist())]


def _scc_count(n, att):
    """Strongly connected components of the attack graph, iterative Tarjan: O(n + m)."""
    succ = [[] for _ in range(n)]
    for a, b in att:
        succ[a].append(b)
    index = [-1] * n
    low = [0] * n
    on = [False] * n
    stack, count, nxt = [], 0, 0
    for root in range(n):
        if index[root] >= 0:
            continue
        work = [(root, 0)]
        index[root] = low[root] = nxt
        nxt += 1
        stack.append(root)
        on[root] = True
        while work:
            v, i = work[-1]
            if i < len(succ[v]):
                work[-1] = (v, i + 1)
                w = succ[v][i]
                if index[w] < 0:
                    index[w] = low[w] = nxt
                    nxt += 1
                    stack.append(w)
                    on[w] = True
                    work.append((w, 0))
                elif on[w]:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                u = work[-1][0]
                low[u] = min(low[u], low[v])
            if low[v] == index[v]:
                count += 1
                while True:
                    w = stack.pop()
                    on[w] = False
                    if w == v:
                        break
    return count


def _close_cycles(rng, n, att, prob_cycles):
    """Adds reversed attacks while the SCC count is at least n * (1 - prob_cycles).

    Reversals are added in batches of a quarter of the remaining distance and
    the count is taken again after each batch: O((n + m) log n) instead of one
    recount per attack, with about the same number of reversals.
    """
    target = n * (1.0 - prob_cycles)
    att = list(att)
    have = set(att)
    base = list(att)
    while base:
        c = _scc_count(n, att)
        if c < target or all((b, a) in have for a, b in base):
            break  # enough merged, or nothing left to reverse (tiny frameworks)
        for _ in range(max(1, int((c - target) // 4))):
            a, b = base[int(rng.integers(len(base)))]
            if (b, a) not in have:
                have.add((b, a))
                att.append((b, a))
    return att


def fam_afb_ba(n, rng, prob_cycles=0.4):
    """Preferential attachment, one link per new argument (a tree), then cycles."""
    edges, ends = [], []
    for v in range(1, n):
        u = 0 if not ends else ends[int(rng.integers(len(ends)))]
        edges.append((u, v))
        ends += [u, v]
    return _close_cycles(rng, n, _orient(rng, edges), prob_cycles)


def fam_afb_ws(n, rng, degree_pos=0.3, beta=0.5, prob_cycles=0.4):
    """Ring lattice of an even base degree, rewired with probability beta, then cycles."""
    kmax = max(2, min(40, 2 * (n // 10)))
    k = 2 * (1 + int(degree_pos * (kmax // 2)))
    k = min(k, kmax)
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
            e = (min(u, w), max(u, w))
            if w != u and e not in adj:
                adj.add(e)
                edges.append((u, w))
                continue
        edges.append((u, v))
    return _close_cycles(rng, n, _orient(rng, edges), prob_cycles)


def fam_afb_er(n, rng, p_pos=0.5):
    """Random graph: each unordered pair an attack with probability p, random direction."""
    lo = max(0.005, 1.0 / n)
    hi = min(0.2, 160000.0 / (n * n))
    if n > 800:
        hi = min(hi, 0.05)
    p = _log_between(lo, hi, p_pos)
    edges = []
    for u in range(n):
        vs = np.nonzero(rng.random(n - u - 1) < p)[0] + u + 1
        edges += [(u, int(v)) for v in vs]
    return _orient(rng, edges)


def fam_c_stable(n, rng, ext_pos=0.5, grounded_pos=0.5):
    """A small acyclic grounded core, a sampled extension that attacks everything else."""
    top = max(3, min(80, n // 2))
    size_ext = 3 + int(ext_pos * (top - 2))
    size_gr = 3 + int(grounded_pos * (top - 2))
    size_ext, size_gr = min(size_ext, top), min(size_gr, top)
    core = rng.choice(n, size=min(size_gr, n), replace=False).tolist()
    att = []
    for j in range(1, len(core)):
        for i in range(j):
            if rng.random() < 0.2:
                att.append((core[j], core[i]))
    sample = rng.integers(n, size=size_ext).tolist()  # with replacement
    skip = set(core) | set(sample)
    for x in range(n):
        if x not in skip:
            att.append((sample[int(rng.integers(len(sample)))], x))
    return att


def fam_c_grounded(n, rng, attack_pos=0.5):
    """Acyclic core (i attacks earlier j with probability p), every quiet argument linked once."""
    p = _log_between(0.01, 0.95, attack_pos)
    att = []
    for i in range(1, n):
        js = np.nonzero(rng.random(i) < p)[0].tolist()
        att += [(i, j) for j in js]
    attacks_earlier = {a for a, _ in att}
    for i in range(n):
        if i not in attacks_earlier:
            k = int(rng.integers(n))
            att.append((i, k) if rng.random() < 0.5 else (k, i))
    return att


def fam_c_scc(n, rng, inner=0.3, outer=0.5, scc_pos=0.5):
    """Shuffled groups, dense inside; whole group pairs linked with probability 0.3."""
    max_scc = int(round(_log_between(5, 1000, scc_pos)))
    k = max(1, min(int(rng.integers(1, max_scc + 1)), n - 1))
    inner = min(max(inner, 0.1), 0.95)
    outer = min(max(outer, 0.1), 0.95)
    groups = np.array_split(rng.permutation(n), k)
    att = []
    for g in groups:
        g = g.tolist()
        for a in g:
            bs = np.nonzero(rng.random(len(g)) < inner)[0].tolist()
            att += [(a, g[b]) for b in bs]
    for i in range(k - 1):
        for j in range(k):
            if rng.random() < 0.3:
                gi, gj = groups[i].tolist(), groups[j].tolist()
                for a in gi:
                    bs = np.nonzero(rng.random(len(gj)) < outer)[0].tolist()
                    att += [(a, gj[b]) for b in bs]
    return att


def fam_c_kwt(n, rng, exts=10, p_att=0.5, p_back=0.5, other_pos=0.5,
              skept_pos=0.5, ideal_share=0.6, cred_pos=0.5):
    """Intended preferred extensions over skeptical, ideal, credulous, unaccepted groups.

    Unaccepted arguments attack the accepted ones; ideal arguments defend
    themselves, other skeptical arguments are defended by every extension's
    credulous arguments, credulous groups of different extensions attack each
    other, unaccepted arguments attack each other at random, and a last
    self-attacking argument c attacks every unaccepted one, so nothing is
    unattacked and the grounded extension is empty.
    """
    m = n - 1
    if m < 3:
        # Too small for the four groups: the self-attacking c attacking the rest.
        return [(m, m)] + [(m, x) for x in range(m)]
    n_skept = max(1, int(round(_log_between(0.01, 0.45, skept_pos) * n)))
    n_ideal = max(1, int(round(ideal_share * n_skept)))
    n_cred = max(exts, int(round(_log_between(0.01, 0.25, cred_pos) * n)))
    n_skept = min(n_skept, max(1, m // 3))
    n_ideal = min(n_ideal, n_skept)
    n_cred = min(n_cred, max(1, m - n_skept - 1))
    order = rng.permutation(m).tolist()
    skept, cred, unacc = order[:n_skept], order[n_skept:n_skept + n_cred], order[n_skept + n_cred:]
    if not unacc:
        unacc = [cred.pop()]
    ideal, other = skept[:n_ideal], skept[n_ideal:]
    ext_of = {a: i % exts for i, a in enumerate(cred)}
    by_ext = [[a for a in cred if ext_of[a] == e] for e in range(exts)]
    p_other = _log_between(0.002, 0.9, other_pos)
    c = n - 1
    att = [(c, c)]
    pick = (lambda xs: xs[int(rng.integers(len(xs)))])
    for group, defended_by_self in ((ideal, True), (other, False), (cred, True)):
        for a in group:
            attackers = [u for u in unacc if rng.random() < p_att] or [pick(unacc)]
            for u in attackers:
                att.append((u, a))
                if defended_by_self:
                    if rng.random() < p_back or a in ideal:
                        att.append((a, u))
                else:
                    # Every intended extension defends a, none by the same argument.
                    for members in by_ext:
                        if members and rng.random() < max(p_back, 0.5):
                            att.append((pick(members), u))
    for a in cred:
        for e, members in enumerate(by_ext):
            if e != ext_of[a] and members and rng.random() < p_att:
                b = pick(members)
                att.append((a, b))
                if rng.random() < p_back:
                    att.append((b, a))
    for u in unacc:
        vs = np.nonzero(rng.random(len(unacc)) < p_other / max(1, len(unacc)) * 4)[0].tolist()
        att += [(u, unacc[v]) for v in vs if unacc[v] != u]
        att.append((c, u))
    return att


COMPETITION_FAMILIES = {
    "afb_ba": fam_afb_ba,
    "afb_ws": fam_afb_ws,
    "afb_er": fam_afb_er,
    "c_stable": fam_c_stable,
    "c_grounded": fam_c_grounded,
    "c_scc": fam_c_scc,
    "c_kwt": fam_c_kwt,
}

# The ranges the README gives for the corpus, in the families' own terms
# (a *_pos parameter is a share of a log-scale or list range fixed by n).
# No defence gadgets: they are our own construction, not the generators'.
COMPETITION_RANGES = {
    "afb_ba": {"prob_cycles": (0.05, 0.8), "gadgets": [0.0]},
    "afb_ws": {"degree_pos": (0.0, 1.0), "beta": (0.05, 0.95), "prob_cycles": (0.05, 0.8),
               "gadgets": [0.0]},
    "afb_er": {"p_pos": (0.0, 1.0), "gadgets": [0.0]},
    "c_stable": {"ext_pos": (0.0, 1.0), "grounded_pos": (0.0, 1.0), "gadgets": [0.0]},
    "c_grounded": {"attack_pos": (0.0, 1.0), "gadgets": [0.0]},
    "c_scc": {"inner": (0.1, 0.6), "outer": (0.1, 0.9), "scc_pos": (0.0, 1.0),
              "gadgets": [0.0]},
    "c_kwt": {"exts": list(range(2, 21)), "p_att": (0.1, 0.9), "p_back": (0.1, 0.9),
              "other_pos": (0.0, 1.0), "skept_pos": (0.0, 1.0), "ideal_share": (0.2, 0.9),
              "cred_pos": (0.0, 1.0), "gadgets": [0.0]},
}
