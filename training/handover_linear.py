#!/usr/bin/python3
"""Linear hand-over models: a logistic regression (a network without a hidden
layer) over what norra knows of a handed-over query, per problem, route,
budget and size class.

Inputs (INPUTS slots, float32, the order norra/nn/handover_model.h reads):
  0-8    the nine features of the plain call
  9      the bit length of the framework's argument count
  10     the bit length of the steps the route spent
  11     the problem network's plain answer (1 = YES)
  12-32  one-hot of the facts: query (4), attackers (4), phase (8), stable (3),
         admissible (2), in the value orders of handover_facts.h

Bit lengths rather than logarithms, so both sides compute the same slots from
integers without a libm in between. Training standardises the slots and fits
by Newton's method with an L2 penalty (L2) on the weights; the standardisation
is folded into the exported weights, so norra evaluates
    z = bias; z = z + w[k] * x[k] for k ascending, every step rounded to float32,
and answers YES exactly when z > 0. `z_of` is that sum here, so the golden
vectors hold the bits norra must reproduce.
"""
import os

import numpy as np

import record

# The fact words of each one-hot block, in slot order (handover_facts.h's enums).
FACT_VALUES = (("query", ("skipped", "found", "refuted", "stopped")),
               ("attackers", ("skipped", "found", "refuted", "stopped")),
               ("phase", ("none", "region", "admissible", "attacker", "stable", "range", "ideal", "counterexample")),
               ("stable", ("unknown", "found", "none")),
               ("admissible", ("unknown", "found")))
INPUTS = 12 + sum(len(v) for _, v in FACT_VALUES)  # 33
L2 = 3.0        # penalty on the standardised weights; the fits barely move between 1 and 30
MIN_ROWS = 40   # training hand-overs a size class needs for a model of its own (else its majority)
KEY = ("problem", "route", "budget", "size")
HEADER = "\t".join(KEY) + "\tbias\t" + "\t".join(f"w{k}" for k in range(INPUTS))


def steps_of(facts_text):
    for kv in facts_text.split(","):
        k, _, v = kv.partition("=")
        if k == "steps":
            return int(v)
    return 0


def inputs(r):
    """The INPUTS slots of one hand-over row (x: the nine features, n, facts, net and the fact words)."""
    v = [np.float32(t) for t in r["x"]]
    v += [np.float32(int(r["n"]).bit_length()), np.float32(steps_of(r["facts"]).bit_length()), np.float32(r["net"])]
    for key, values in FACT_VALUES:
        v += [np.float32(r[key] == w) for w in values]
    return np.array(v, np.float32)


def train(rows):
    """(bias, weights) as float32 of the L2-penalised logistic regression of
    y on the rows' inputs; the rows must hold both answers."""
    X = np.stack([inputs(r) for r in rows]).astype(np.float64)
    y = np.array([r["y"] for r in rows], np.float64)
    mu, sd = X.mean(0), X.std(0)
    sd[sd < 1e-6] = 1.0  # a constant slot: its weight stays 0 under the penalty
    Z = np.hstack([(X - mu) / sd, np.ones((len(X), 1))])
    w = np.zeros(Z.shape[1])
    penalty = np.r_[np.full(INPUTS, L2), 1e-6]  # the bias is (almost) free
    for _ in range(100):
        p = 1 / (1 + np.exp(-np.clip(Z @ w, -30, 30)))
        g = Z.T @ (p - y) + penalty * w
        H = (Z.T * (p * (1 - p))) @ Z + np.diag(penalty)
        step = np.linalg.solve(H, g)
        w -= step
        if np.abs(step).max() < 1e-10:
            break
    weights = (w[:INPUTS] / sd).astype(np.float32)
    bias = np.float32(w[INPUTS] - np.sum(w[:INPUTS] * mu / sd))
    return bias, weights


def z_of(model, x):
    """norra's sum for one input vector, step by step in float32."""
    bias, weights = model
    z = np.float32(bias)
    for k in range(INPUTS):
        z = np.float32(z + np.float32(weights[k] * x[k]))
    return z


def answer(model, r):
    """1/0: the model's answer for one row."""
    return int(z_of(model, inputs(r)) > 0)


def write(out_dir, models, command):
    """out_dir/handover_linear.tsv: a row per {(problem, route, budget, size): (bias, weights)}."""
    with open(os.path.join(out_dir, "handover_linear.tsv"), "w", encoding="utf-8") as f:
        f.write("# Linear hand-over models of norra (norra/nn/handover_model.h): the model a handover.tsv row\n"
                "# answering \"model\" names by its problem, route, budget and size; z = bias + sum of w[k] x[k]\n"
                "# in float32, YES when z > 0.\n"
                f"# Written by training/handover_models.py ({command}).\n")
        f.write(HEADER + "\n")
        for key in sorted(models):
            bias, weights = models[key]
            f.write("\t".join(key) + "\t" + "\t".join(record.shortest(np.float32(v)) for v in (bias, *weights)) + "\n")
