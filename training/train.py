#!/usr/bin/python3
"""Trains one acceptance network per problem and evaluates it as norra does.

Shape 9 -> 81 -> 81 -> 9 -> 1, leaky rectifier (slope 0.01) after the first
three layers, logistic output, answer YES iff p > 0.5. The output bias b4 of
each model is fixed in advance (OUTPUT_BIAS) and frozen during training; the
other 8199 parameters are learned.

Inputs reach norra's network raw, yet they span very different ranges
(degrees divided by n - 1 are around 0.001 on large frameworks, scores lie in
[0, 1], feature 0 is the constant 0.5). Training therefore works on
standardised inputs (x - mean) / std with statistics of the training rows, and
the standardisation is folded into layer 1 on export:

    W1'[i, j] = W1[i, j] / std[i],   b1'[j] = b1[j] - sum_i mean[i] / std[i] * W1[i, j]

so the exported network takes raw features. Every figure reported is computed
on the exported float32 parameters by `forward_f32`, which follows norra's
evaluation order (sequential float32 accumulation, bias after the sum, the
logistic as exp, +1, log, exp through the C library), not on the torch model.

Loss: binary cross-entropy without class weights (the goal is accuracy, and
class weights trade it for balance); each query is weighted so that every
family weighs the same and, within a family, a framework of m queries weighs
m^(1 - alpha) (query_weights), so that neither one family nor a few large
frameworks decide everything. alpha and the learning rate are chosen per
problem from CONFIGS by the balanced validation accuracy (the same weights
with alpha = 1 on the validation queries: every family and every framework in
it counts the same); training stops early when it (ties broken by the
weighted validation loss) has not improved for PATIENCE epochs, and keeps the
best epoch.
"""
import os
import time

import numpy as np

import core

# Problems, model names and frozen output biases: out/model/models.tsv.
MODEL_NAMES = core.MODEL_NAMES
OUTPUT_BIAS = core.OUTPUT_BIAS  # decimal texts; their float32 values are the stored b4

SIZES = (9, 81, 81, 9, 1)
LEAK = core.LEAK

# (alpha, learning rate): candidates per problem, picked by the balanced
# validation accuracy (see query_weights).
# Four, and at most 30 epochs, so that the whole training (with the
# leave-one-family-out runs) fits a quarter of an hour on two cores.
# corpus_share 0.5: the --corpus families together weigh half of the whole
# (else every family weighs the same, and the many generated families
# outvote the few folder ones where their answers differ).
# "generated": False trains on the --corpus families alone (without a
# corpus it is the same as the first config, and skipped); "handover": k
# weighs the queries vash-orvix hands over k times (only with hand-over
# marks, pipeline.py --handover-limit; skipped otherwise).
CONFIGS = ({"alpha": 1.0, "lr": 3e-3}, {"alpha": 0.5, "lr": 3e-3},
           {"alpha": 1.0, "lr": 1e-3}, {"alpha": 1.0, "lr": 1e-3, "corpus_share": 0.5},
           {"alpha": 1.0, "lr": 3e-3, "generated": False},
           {"alpha": 0.5, "lr": 3e-3, "generated": False},
           {"alpha": 1.0, "lr": 1e-3, "generated": False},
           {"alpha": 1.0, "lr": 3e-3, "generated": False, "handover": 4.0})
MAX_EPOCHS = 30
PATIENCE = 6
# Training rows per problem beyond which a uniform sample is taken.
MAX_TRAIN_ROWS = 200000
BATCH = 4096


def output_bias(problem):
    return np.float32(OUTPUT_BIAS[problem])


# The float32 evaluation in norra's order (training/core.py).
forward_f32 = core.forward_f32


# --------------------------------------------------------------------------
# Baselines, fitted on training rows only.

def majority_fit(y):
    return int(2 * int(y.sum()) > len(y))  # a tie answers NO


def threshold_fit(X, y):
    """Best single feature, threshold and direction by training accuracy.

    The rule answers YES iff x[f] > t (direction +1) or x[f] <= t (direction
    -1). For each feature the rows are sorted once and every cut between two
    distinct values is scored from prefix sums: O(9 N log N). Rows with a
    non-finite value (only possible for n = 1) are left out of the fit.
    """
    best = (-1.0, 0, 0.0, 1)
    for f in range(X.shape[1]):
        x = X[:, f].astype(np.float64)
        ok = np.isfinite(x)
        order = np.argsort(x[ok], kind="stable")
        xs, ys = x[ok][order], y[ok][order].astype(np.int64)
        m = len(xs)
        if m == 0:
            continue
        pos = int(ys.sum())
        below_pos = np.concatenate([[0], np.cumsum(ys)])  # cut k: rows 0..k-1 below
        below_neg = np.arange(m + 1) - below_pos
        above_pos = pos - below_pos
        above_neg = (m - pos) - below_neg
        valid = np.ones(m + 1, bool)
        valid[1:-1] = xs[1:] != xs[:-1]  # never cut between equal values
        for acc, direction in (((below_neg + above_pos) / m, 1),
                               ((below_pos + above_neg) / m, -1)):
            a = np.where(valid, acc, -1.0)
            k = int(np.argmax(a))
            if a[k] > best[0]:
                if k == 0:
                    t = xs[0] - 1.0
                elif k == m:
                    t = xs[-1]
                else:
                    t = (xs[k - 1] + xs[k]) / 2
                best = (float(a[k]), f, float(t), direction)
    return {"train_acc": best[0], "feature": best[1], "threshold": best[2],
            "direction": best[3]}


def threshold_predict(rule, X):
    x = X[:, rule["feature"]].astype(np.float64)
    above = x > rule["threshold"]
    return above if rule["direction"] == 1 else ~above


# --------------------------------------------------------------------------
# Training.

def framework_weights(fw, alpha):
    """m^-alpha per row (m = rows of the same framework), scaled to mean 1."""
    _, inv, counts = np.unique(fw, return_inverse=True, return_counts=True)
    w = counts[inv].astype(np.float64) ** (-alpha)
    return (w / w.mean()).astype(np.float32)


def query_weights(fw, fam, alpha, corpus=None, corpus_share=None):
    """Row weights under which every family weighs the same and, inside a
    family, a framework with m rows weighs m^(1 - alpha) (alpha = 1: every
    framework the same). Scaled to mean 1.

    Without the family step the family with the most undecided arguments
    decides the model: on the corpus a handful of families hold almost every
    query, and a model fitted to them is the majority answer elsewhere.
    """
    w = framework_weights(fw, alpha).astype(np.float64)
    fams, finv = np.unique(fam, return_inverse=True)
    tot = np.zeros(len(fams))
    np.add.at(tot, finv, w)
    w = w / tot[finv]
    if corpus_share is not None and corpus is not None and corpus.any() and (~corpus).any():
        # Folder families together weigh corpus_share of the whole, however
        # many generated families there are.
        w[corpus] *= corpus_share / w[corpus].sum()
        w[~corpus] *= (1 - corpus_share) / w[~corpus].sum()
    return (w / w.mean()).astype(np.float32)


def balanced_accuracy(pred, y, w):
    """Accuracy with every row weighted by w (query_weights with alpha 1)."""
    if not len(y):
        return 0.0
    ok = (np.asarray(pred, bool) == np.asarray(y, bool)).astype(np.float64)
    return float((ok * w).sum() / w.sum())


def _standardisation(X):
    mean = X.astype(np.float64).mean(0)
    std = X.astype(np.float64).std(0)
    const = std < 1e-12
    # A constant column carries no information beyond a bias: pass it through.
    mean[const] = 0.0
    std[const] = 1.0
    return mean, std


def export_params(model, mean, std, b4):
    """Folds the standardisation into layer 1; returns float32 [W1, b1, ..., W4, b4]."""
    lin = [m for m in model if m.__class__.__name__ == "Linear"]
    Ws = [l.weight.detach().double().numpy().T for l in lin]  # inputs x outputs
    bs = [l.bias.detach().double().numpy() for l in lin]
    W1 = Ws[0] / std[:, None]
    b1 = bs[0] - (mean / std) @ Ws[0]
    out = [W1, b1, Ws[1], bs[1], Ws[2], bs[2], Ws[3], bs[3]]
    out = [np.ascontiguousarray(a, dtype=np.float32) for a in out]
    out[7] = np.array([b4], np.float32)  # frozen; exactly the fixed value
    return out


def _build(torch, seed, b4):
    torch.manual_seed(seed)
    layers = []
    for i in range(4):
        layers.append(torch.nn.Linear(SIZES[i], SIZES[i + 1]))
        if i < 3:
            layers.append(torch.nn.LeakyReLU(0.01))
    model = torch.nn.Sequential(*layers)
    with torch.no_grad():
        model[-1].bias.fill_(float(b4))
    model[-1].bias.requires_grad_(False)
    return model


def train_one(problem, Xtr, ytr, fwtr, Xva, yva, cfg, seed, max_epochs, threads,
              famtr=None, wva=None, cortr=None, hotr=None):
    """Trains one config; returns (params float32 list, info dict).

    Rows are weighted by query_weights over (framework, family); the stopping
    epoch and the reported val_acc use the balanced validation accuracy
    (weights wva, plain accuracy when None)."""
    import torch
    torch.set_num_threads(threads)
    torch.use_deterministic_algorithms(True)
    b4 = output_bias(problem)
    mean, std = _standardisation(Xtr)
    xt = torch.from_numpy(((Xtr - mean) / std).astype(np.float32))
    yt = torch.from_numpy(ytr.astype(np.float32))
    if famtr is None:
        famtr = np.zeros(len(fwtr), np.int32)
    if wva is None:
        wva = np.ones(len(yva), np.float32)
    w = query_weights(fwtr, famtr, cfg["alpha"], cortr, cfg.get("corpus_share"))
    if cfg.get("handover") and hotr is not None:
        # Queries the search hands over weigh `handover` times as much.
        w = w * np.where(hotr == 1, np.float32(cfg["handover"]), np.float32(1))
        w = (w / w.mean()).astype(np.float32)
    wt = torch.from_numpy(w)
    xv = torch.from_numpy(((Xva - mean) / std).astype(np.float32))
    yv = torch.from_numpy(yva.astype(bool))
    wv = torch.from_numpy(np.asarray(wva, np.float32))
    model = _build(torch, seed, b4)
    opt = torch.optim.Adam([p for p in model.parameters() if p.requires_grad], lr=cfg["lr"])
    # Halve the rate when validation loss stalls: loss moves smoothly where
    # accuracy sits on a plateau (e.g. all-NO on a rare-YES problem).
    sched = torch.optim.lr_scheduler.ReduceLROnPlateau(opt, mode="min", factor=0.5, patience=4)
    gen = torch.Generator().manual_seed(seed)
    loss_fn = torch.nn.BCEWithLogitsLoss(reduction="none")
    # At least ~50 steps per epoch, so small sets train too.
    batch = max(32, min(BATCH, len(xt) // 50))
    best, best_state, best_epoch, stale = (-1.0, 0.0), None, 0, 0
    epochs = 0
    for epoch in range(max_epochs):
        epochs = epoch + 1
        model.train()
        perm = torch.randperm(len(xt), generator=gen)
        for k in range(0, len(xt), batch):
            idx = perm[k:k + batch]
            opt.zero_grad()
            logit = model(xt[idx])[:, 0]
            loss = (loss_fn(logit, yt[idx]) * wt[idx]).mean()
            loss.backward()
            opt.step()
        model.eval()
        with torch.no_grad():
            lv = model(xv)[:, 0]
            acc = float((((lv > 0) == yv).float() * wv).sum() / wv.sum()) if len(xv) else 0.0
            vloss = float((loss_fn(lv, yv.float()) * wv).sum() / wv.sum()) if len(xv) else 0.0
        sched.step(vloss)
        # Accuracy decides; validation loss breaks ties, so an epoch that keeps
        # the accuracy and improves the loss counts as progress.
        if (acc, -vloss) > best:
            best, best_epoch, stale = (acc, -vloss), epochs, 0
            best_state = {k: v.clone() for k, v in model.state_dict().items()}
        else:
            stale += 1
            if stale >= PATIENCE:
                break
    model.load_state_dict(best_state)
    params = export_params(model, mean, std, b4)
    _, _, ans = forward_f32(params, Xva)
    val_acc = balanced_accuracy(ans, yva, wva)
    return params, {"config": cfg, "epochs": epochs, "best_epoch": best_epoch,
                    "val_acc": val_acc, "torch_val_acc": best[0]}


def train_problem(job):
    """Worker: every config for one problem; keeps the best by validation accuracy.

    job = (problem, Xtr, ytr, fwtr, Xva, yva, configs, seed, max_epochs, threads,
    famtr, wva, cortr, hotr). Returns (problem, params, info) with info["tried"]
    listing every config.
    """
    (problem, Xtr, ytr, fwtr, Xva, yva, configs, seed, max_epochs, threads, famtr, wva, cortr,
     hotr) = job
    t0 = time.monotonic()
    best = None
    tried = []
    for ci, cfg in enumerate(configs):
        params, info = train_one(problem, Xtr, ytr, fwtr, Xva, yva, cfg, seed + ci,
                                 max_epochs, threads, famtr, wva, cortr, hotr)
        tried.append(info)
        if best is None or info["val_acc"] > best[1]["val_acc"]:
            best = (params, info)
    params, info = best
    info = dict(info)
    info["tried"] = tried
    info["seconds"] = time.monotonic() - t0
    return problem, params, info


def finite_rows(X):
    return np.isfinite(X).all(1)


def set_threads_env(threads):
    # Keep BLAS and OpenMP pools of the workers at the share they are given.
    for k in ("OMP_NUM_THREADS", "MKL_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
        os.environ[k] = str(threads)
