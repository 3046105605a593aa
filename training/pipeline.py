#!/usr/bin/python3
"""One command from nothing to norra's seven trained weight records.

    /usr/bin/python3 training/pipeline.py --bin-dir build/bin [--build] [-j N]
    /usr/bin/python3 training/pipeline.py --small --bin-dir build/bin --work DIR

    /usr/bin/python3 training/pipeline.py --bin-dir build/bin --build --corpus DIR [--out DIR]

Steps: plan (training/plan.py) and --corpus folders (training/corpus.py) ->
generate or read, solve exactly, featurize (training/dataset.py) -> train per
problem: every configuration on all families, the best by balanced
validation accuracy shipped, then once per left-out family to measure how a
model carries to a kind of framework it never saw (training/train.py) ->
baselines and figures (training/figures.py) -> export records, golden
vectors and model cards (training/record.py) -> check that a norra built
with those records answers like their float32 evaluation.

The full run writes out/model/<name>/{record.bin,golden.tsv,MODEL.md} and
training/results.md; with --out elsewhere the records go there, the figures
to WORK/results.md, and --build makes WORK/build-norra with
-DNORRA_MODEL_DIR=<out>. --small runs about a hundred small frameworks
through every step in seconds and writes only inside --work; it also checks
the Python feature twin against norra-features and the per-problem undecided
sets against the binary, and fails on any disagreement.

Exit status: 0 when every check passed; 1 on a failed check or a failed step;
2 on a bad option.
"""
import argparse
import datetime
import json
import os
import random
import shlex
import subprocess
import sys
import time
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor, as_completed
import multiprocessing

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep the source folder free of caches

import corpus  # noqa: E402
import dataset  # noqa: E402
import figures as FG  # noqa: E402
import record  # noqa: E402
import features as F  # noqa: E402
import plan as P  # noqa: E402
import train as T  # noqa: E402

PROBLEMS = F.PROBLEMS
SHIPPED = os.path.join(ROOT, "out", "model")
LABELS = os.path.join(HERE, "labels")
TRAIN_SEED = 20240412  # base seed of every torch run; config c of a run adds c


def log(msg):
    print(f"pipeline: {msg}", file=sys.stderr, flush=True)


class CheckFailed(Exception):
    """A consistency check of the pipeline did not hold."""


# --------------------------------------------------------------------------
# Binaries.

def find_binaries(bin_dir, build, jobs=4, vash=False):
    """Paths of norra-features and norra (and vash-orvix for the hand-over
    marks); builds them first with --build."""
    bin_dir = os.path.abspath(bin_dir)
    names = ("norra-features", "norra") + (("vash-orvix",) if vash else ())
    if build:
        build_dir = os.path.dirname(bin_dir)
        if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            run_checked(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                        "configure")
        run_checked(["cmake", "--build", build_dir, f"-j{min(jobs, 4)}", "--target", *names],
                    "build")
    paths = {b: os.path.join(bin_dir, b) for b in names}
    for b, p in paths.items():
        if not os.access(p, os.X_OK):
            raise CheckFailed(f"--bin-dir: {p} is missing or not executable "
                              f"(build it, or pass --build)")
    return paths


def run_checked(cmd, what):
    log(f"{what}: {shlex.join(cmd)}")
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL)
    if p.returncode != 0:
        raise CheckFailed(f"{what} failed with status {p.returncode}: {shlex.join(cmd)}")


# --------------------------------------------------------------------------
# Training runs.

rows_of = FG.rows_of
LOFO_EPOCHS = 10  # epochs of a leave-one-family-out run (the shipped runs: T.MAX_EPOCHS)
LOFO_MIN_QUERIES = 20  # a family with fewer queries of a problem is not left out for it


def _job(ds, p, exclude, configs, max_epochs, threads, seed):
    """Training job for problem p without the families in `exclude`.

    With --corpus folders the validation rows (configuration and stopping
    epoch) are theirs alone: the records are for frameworks like those, and
    our generated families only help if they raise that figure. A config
    with "generated": False also trains on the folder families alone."""
    names, fam_of = FG.family_index(ds)
    cor = [f for f in names if FG.is_corpus(ds, f)]
    gen = [f for f in names if f not in cor]
    exclude = list(exclude or ())
    tr_exclude = exclude + (gen if cor and configs[0].get("generated") is False else [])
    tr = rows_of(ds, p, ("train",), exclude=tr_exclude)
    va = rows_of(ds, p, ("val",), exclude=exclude + (gen if cor else []))
    if tr.sum() == 0 or va.sum() == 0:
        return None
    tr = np.nonzero(tr)[0]
    if len(tr) > T.MAX_TRAIN_ROWS:
        # A uniform seeded sample bounds the cost of an epoch; the family
        # weights restore each family's share. The same sample for every
        # config of a problem.
        rng = np.random.default_rng(TRAIN_SEED + PROBLEMS.index(p))
        tr = np.sort(rng.choice(tr, size=T.MAX_TRAIN_ROWS, replace=False))
    fam_row = fam_of[ds["fw"]]
    cor_fw = np.array([bool(f.get("corpus")) for f in ds["frameworks"]], bool)
    wva = T.query_weights(ds["fw"][va], fam_row[va], 1.0)
    hotr = ds["handover"][tr] if "handover" in ds else None
    return (p, ds["X"][tr], ds["y"][tr], ds["fw"][tr], ds["X"][va], ds["y"][va],
            configs, seed, max_epochs, threads, fam_row[tr], wva, cor_fw[ds["fw"][tr]], hotr)


def _run_jobs(pool, jobs, label):
    """Runs {key: job} on the pool; returns {key: (params, info)}."""
    out = {}
    prog = dataset.Progress(len(jobs), label)
    futs = {pool.submit(T.train_problem, job): key for key, job in jobs.items()}
    for fut in as_completed(futs):
        key = futs[fut]
        problem, params, info = fut.result()
        out[key] = (params, info)
        prog.step(f"{problem} {key[-1]} val {info['val_acc']:.4f}")
    prog.close()
    return out


def lofo_families(ds):
    """Families left out one at a time: the corpus families, or without a
    corpus the generated held-out families of the plan."""
    names, _ = FG.family_index(ds)
    cor = [f for f in names if FG.is_corpus(ds, f)]
    return cor or [f for f in P.HELD_OUT_FAMILIES if f in names]


def epoch_limits(small, epochs=None):
    """(epochs of a chosen network, epochs of a leave-one-family-out run);
    --epochs caps both, for a quick run."""
    full, lofo = (8, 8) if small else (T.MAX_EPOCHS, LOFO_EPOCHS)
    return (full, lofo) if epochs is None else (min(full, epochs), min(lofo, epochs))


def train_all(ds, jobs, small, lofo=True, epochs=None):
    """Trains the shipped networks ("all", p) and the leave-one-family-out
    networks ("lofo", p, family).

    Phase 1 trains every (problem, config) pair as its own job and keeps, per
    problem, the config with the best balanced validation accuracy. Phase 2
    repeats the chosen config once per left-out family, with fewer epochs.
    """
    threads = 1 if jobs <= 2 else 2
    corpus_fw = [bool(f.get("corpus")) for f in ds["frameworks"]]
    both = any(corpus_fw) and not all(corpus_fw)
    # Without both kinds of family a "generated": False config repeats another.
    configs = [c for c in T.CONFIGS if (both or c.get("generated") is not False or c.get("handover"))
               and ("handover" in ds or not c.get("handover"))]
    max_epochs, lofo_epochs = epoch_limits(small, epochs)
    T.set_threads_env(threads)
    workers = max(1, min(len(PROBLEMS) * len(configs), jobs // threads))
    fams = lofo_families(ds) if lofo else []
    log(f"training {len(PROBLEMS)} x {len(configs)} configs, then up to "
        f"{len(PROBLEMS) * len(fams)} leave-one-family-out networks, on {workers} workers "
        f"x {threads} threads")
    t0 = time.monotonic()
    ctx = multiprocessing.get_context("spawn")  # torch must not inherit a forked state
    out = {}
    with ProcessPoolExecutor(max_workers=workers, mp_context=ctx) as pool:
        phase1 = {}
        for p in PROBLEMS:
            for ci, cfg in enumerate(configs):
                job = _job(ds, p, None, [cfg], max_epochs, threads,
                           TRAIN_SEED + 100 * PROBLEMS.index(p) + ci)
                if job is None:
                    raise CheckFailed(f"{p}: no training or validation queries")
                phase1[(p, ci)] = job
        res = _run_jobs(pool, phase1, "networks")
        for p in PROBLEMS:
            tried = [res[(p, ci)] for ci in range(len(configs))]
            # First config wins ties, so the choice does not depend on job order.
            best = max(range(len(tried)), key=lambda ci: (tried[ci][1]["val_acc"], -ci))
            params, info = tried[best]
            info = dict(info, tried=[t[1]["tried"][0] for t in tried],
                        seconds=sum(t[1]["seconds"] for t in tried), config_index=best)
            out[("all", p)] = (params, info)
        phase2 = {}
        for fam in fams:
            for p in PROBLEMS:
                if rows_of(ds, p, ("train", "val", "test"), families=(fam,)).sum() < LOFO_MIN_QUERIES:
                    continue
                ci = out[("all", p)][1]["config_index"]
                job = _job(ds, p, (fam,), [configs[ci]], lofo_epochs, threads,
                           TRAIN_SEED + 100 * PROBLEMS.index(p) + 50 + ci)
                if job is not None:
                    phase2[("lofo", p, fam)] = job
        if phase2:
            out.update(_run_jobs(pool, phase2, "leave-one-family-out networks"))
    return out, time.monotonic() - t0


def corpus_val_weights(ds, p):
    """(validation rows, balanced weights) as selection sees them for p."""
    names, fam_of = FG.family_index(ds)
    cor = [f for f in names if FG.is_corpus(ds, f)]
    va = rows_of(ds, p, ("val",), exclude=[f for f in names if f not in cor] if cor else None)
    return va, T.query_weights(ds["fw"][va], fam_of[ds["fw"]][va], 1.0)


def compare_previous(ds, trained, prev_dir):
    """The records in prev_dir (before they are overwritten) next to the new
    ones on the same queries; None when prev_dir holds no complete set."""
    paths = {p: os.path.join(prev_dir, T.MODEL_NAMES[p], "record.bin") for p in PROBLEMS}
    if not all(os.path.exists(x) for x in paths.values()):
        return None
    prev = {}
    for p, x in paths.items():
        arr = record.read_record(x)
        prev[p] = [arr[k] for k, _ in record.SHAPES]
    new = {p: trained[("all", p)][0] for p in PROBLEMS}
    names, _ = FG.family_index(ds)
    cor = [f for f in names if FG.is_corpus(ds, f)] or None
    ho = {k: FG.handover_scores(ds, ps) for k, ps in (("prev", prev), ("new", new))}
    out = {}
    for p in PROBLEMS:
        va, w = corpus_val_weights(ds, p)
        te = rows_of(ds, p, ("test",), families=cor)
        r = {}
        for k, ps in (("prev", prev[p]), ("new", new[p])):
            r["val_" + k] = T.balanced_accuracy(T.forward_f32(ps, ds["X"][va])[2], ds["y"][va], w)
            r["test_" + k] = float((T.forward_f32(ps, ds["X"][te])[2] == ds["y"][te].astype(bool)).mean()) \
                if te.any() else float("nan")
            r["ho_" + k] = ho[k][p]["all"]["net"] if ho[k] else float("nan")
        out[p] = r
    return {"dir": os.path.relpath(prev_dir, ROOT) if prev_dir.startswith(ROOT) else prev_dir,
            "problems": out, "params": prev}


def keep_better_previous(trained, previous):
    """Problems whose previous record has the higher corpus validation
    accuracy keep it: the new one replaces it only when it is better on the
    figure selection maximises. Returns the kept problems."""
    kept = []
    for p in PROBLEMS:
        r = previous["problems"][p]
        if r["val_prev"] > r["val_new"]:
            params, info = trained[("all", p)]
            trained[("all", p)] = (previous["params"][p], dict(info, kept_previous=True,
                                                               val_acc=r["val_prev"]))
            kept.append(p)
    return kept


def family_table(ds):
    """Frameworks and queries (per problem) for each family and split."""
    fws = ds["frameworks"]
    tab = {}
    for fi, f in enumerate(fws):
        t = tab.setdefault(f["family"], {"frameworks": {"train": 0, "val": 0, "test": 0},
                                         "queries": {p: 0 for p in PROBLEMS}})
        t["frameworks"][f["split"]] += 1
    counts = np.zeros((len(fws), len(PROBLEMS)), np.int64)
    np.add.at(counts, (ds["fw"], ds["prob"]), 1)
    for fi, f in enumerate(fws):
        for pi, p in enumerate(PROBLEMS):
            tab[f["family"]]["queries"][p] += int(counts[fi, pi])
    return tab


# --------------------------------------------------------------------------
# Export.

def golden_rows(ds, problem, count=64, seed=7):
    """Test-query features for the golden file: a random sample plus the rows
    whose network output lies nearest the threshold, where an evaluation
    that deviates in the last bits would answer differently first."""
    te = np.nonzero(rows_of(ds, problem, ("test",)))[0]
    rng = np.random.default_rng(seed)
    pick = rng.choice(te, size=min(count, len(te)), replace=False) if len(te) else te
    return ds["X"][np.sort(pick)]


def export(out_dir, trained, ds, card_info):
    """Writes record.bin, golden.tsv and MODEL.md per model; checks each record."""
    ids = set()
    for p in PROBLEMS:
        name = T.MODEL_NAMES[p]
        params, info = trained[("all", p)]
        ids.update(record.identifier(name, k) for k in range(8))
        if info.get("kept_previous"):
            continue  # the folder already holds this record, its golden file and card
        model_dir = os.path.join(out_dir, name)
        path = os.path.join(model_dir, "record.bin")
        arrays = dict(zip((s[0] for s in record.SHAPES), params))
        record.write_record(path, name, arrays)
        size = os.path.getsize(path)
        if size != record.RECORD_SIZE:
            raise CheckFailed(f"{path}: {size} bytes, expected {record.RECORD_SIZE}")
        back = record.read_record(path)
        for (k, _), a in zip(record.SHAPES, params):
            if back[k].tobytes() != a.tobytes():
                raise CheckFailed(f"{path}: {k} does not read back bit for bit")
        if back["b4"][0].tobytes() != T.output_bias(p).tobytes():
            raise CheckFailed(f"{path}: b4 is {back['b4'][0]!r}, expected {T.OUTPUT_BIAS[p]}")
        X = golden_rows(ds, p)
        near = near_threshold_rows(params, ds, p)
        record.write_golden(model_dir, np.concatenate([X, near]))
        write_card(model_dir, name, p, card_info)
    if len(ids) != 8 * len(PROBLEMS):
        raise CheckFailed("parameter identifiers of the seven records are not distinct")


def near_threshold_rows(params, ds, problem, count=16):
    te = np.nonzero(rows_of(ds, problem, ("test",)))[0]
    if not len(te):
        return np.zeros((0, F.NUM_FEATURES), np.float32)
    z, _, _ = T.forward_f32(params, ds["X"][te])
    order = np.argsort(np.abs(z), kind="stable")[:count]
    return ds["X"][te[np.sort(order)]]


def write_card(model_dir, name, problem, c):
    r = c["figures"][problem]
    info = r["info"]
    cfg = info["config"]
    t, g, k = r["test"], r["generated"], r["corpus"]
    lofo = ", ".join(f"{fam} {FG.pct(s['net'])}% (majority {FG.pct(s['majority'])}%, "
                     f"grounded {FG.pct(s['grounded'])}%)" for fam, s in sorted(r["lofo"].items())
                     if s["queries"])
    corpus_line = (f"  and the frameworks of {', '.join(c['corpus'])} (every i23 file, split "
                   f"by framework, each family its own)" if c["corpus"] else "")
    share = ("" if cfg.get("corpus_share") is None else
             f", and the --corpus families together {cfg['corpus_share']} of the whole")
    text = f"""# {name}

Acceptance classifier of norra for {problem}, used only for queries the
grounded verdict leaves undecided: a 9-81-81-9-1 dense network (leaky rectifier
slope 0.01 after the first three layers, logistic output, YES iff p > 0.5) over
norra's nine raw query features.

- record.bin: the weight record norra embeds ({record.RECORD_SIZE} bytes); b4 = {T.OUTPUT_BIAS[problem]}, frozen in training.
- golden.tsv: test-query features (a random sample and the rows nearest the
  threshold) with z, p and the answer computed from record.bin in float32.
- Trained: {c['when']} with `{c['command']}`.
- Data: {min(r['train_queries'], T.MAX_TRAIN_ROWS)} of the {r['train_queries']} training queries
  (grounded-undecided, {problem}; a uniform sample above {T.MAX_TRAIN_ROWS}) from
  {c['train_frameworks']} frameworks: the generated plan (training/plan.py){'' if c['generated'] else ' left out'}
{corpus_line}; exact answers by training/oracle.py (training/corpus.py for folders).
- Training: weighted binary cross-entropy (every family weighs the same{share}, a
  framework of m queries m^(1 - {cfg['alpha']}) inside its family), Adam lr {cfg['lr']},
  best of {info['epochs']} epochs at epoch {info['best_epoch']} by balanced validation accuracy
  ({info['val_acc']:.4f} on {c['val_frameworks']} validation frameworks; every family and
  framework counts the same).

Accuracy on grounded-undecided test queries (frameworks never used in
training or selection); grounded = YES iff in the grounded extension:

| test queries | count | this network | majority ({r['majority_class']}) | grounded | best threshold |
|---|---|---|---|---|---|
| all | {t['queries']} | {FG.pct(t['net'])} | {FG.pct(t['majority'])} | {FG.pct(t['grounded'])} | {FG.pct(t['threshold'])} |
| generated | {g['queries']} | {FG.pct(g['net'])} | {FG.pct(g['majority'])} | {FG.pct(g['grounded'])} | {FG.pct(g['threshold'])} |
| corpus | {k['queries']} | {FG.pct(k['net'])} | {FG.pct(k['majority'])} | {FG.pct(k['grounded'])} | {FG.pct(k['threshold'])} |

Best single-feature threshold: {FG.describe_rule(r['rule'])}.
Leave one family out (trained without the family, scored on all of it): {lofo or 'not run'}.
Per-family figures: training/results.md.
"""
    with open(os.path.join(model_dir, "MODEL.md"), "w", encoding="utf-8") as f:
        f.write(text)


# --------------------------------------------------------------------------
# Does norra answer like the records say?

def embedded_params(norra, candidates):
    """The candidate record set whose seven records all occur in the binary."""
    with open(norra, "rb") as f:
        blob = f.read()
    for label, out_dir in candidates:
        paths = [os.path.join(out_dir, T.MODEL_NAMES[p], "record.bin") for p in PROBLEMS]
        if not all(os.path.exists(x) for x in paths):
            continue
        datas = [open(x, "rb").read() for x in paths]
        if all(d in blob for d in datas):
            arrays = [record.read_record(d) for d in datas]
            return label, {p: [a[k] for k, _ in record.SHAPES] for p, a in zip(PROBLEMS, arrays)}
    return None, None


def verify_norra(norra, ds, work, params, per_problem, jobs):
    """Runs norra on a sample of test queries; returns (checked, mismatches)."""
    rng = random.Random(11)
    tasks = []
    for p in PROBLEMS:
        te = np.nonzero(rows_of(ds, p, ("test",)))[0].tolist()
        pick = sorted(rng.sample(te, min(per_problem, len(te))))
        if not pick:
            continue
        _, _, ans = T.forward_f32(params[p], ds["X"][pick])
        for i, a in zip(pick, ans):
            f = ds["frameworks"][ds["fw"][i]]
            path = f.get("path") or os.path.join(work, "afs", f["name"] + ".i23")
            tasks.append((p, int(ds["arg"][i]), path, "YES" if a else "NO"))

    def run(t):
        p, arg, path, want = t
        r = subprocess.run([norra, "-p", p, "-a", str(arg), "-f", path],
                           capture_output=True, text=True, timeout=120)
        got = r.stdout if r.returncode == 0 else f"status {r.returncode}: {r.stderr.strip()}"
        return None if got == want + "\n" else f"{p} {path} arg {arg}: norra {got.strip()!r}, expected {want}"

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        bad = [m for m in pool.map(run, tasks) if m]
    return len(tasks), bad


# --------------------------------------------------------------------------
# The command.

def parse_args(argv):
    ap = argparse.ArgumentParser(description="Trains norra's seven acceptance networks end to end.")
    ap.add_argument("--bin-dir", default=os.path.join(ROOT, "build", "bin"),
                    help="folder with norra-features and norra (default: build/bin)")
    ap.add_argument("--build", action="store_true",
                    help="build norra-features and norra with cmake first (and norra again "
                         "after export, to check the new records)")
    ap.add_argument("--small", action="store_true",
                    help="a few dozen small frameworks; writes only inside --work")
    ap.add_argument("--work", help="work folder (default: training/work, or training/work/small)")
    ap.add_argument("--out", help="model folder root (default: out/model; in --small: WORK/model)")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1,
                    help="parallel jobs (default: all cores)")
    ap.add_argument("--timeout", type=float, help="oracle seconds per problem group "
                    "(default: the plan's)")
    ap.add_argument("--pr-max-n", type=int, help="largest framework asked for DS-PR and "
                    "DC-ID answers (default: the plan's)")
    ap.add_argument("--corpus", action="append", default=[], metavar="DIR",
                    help="folder of i23 frameworks to label and use as data, split by "
                         "framework and reported per family (repeatable)")
    ap.add_argument("--generated", choices=("plan", "none"), default="plan",
                    help="'none' trains on the --corpus folders alone (default: the "
                         "generated plan as well)")
    ap.add_argument("--corpus-timeout", type=float, default=4.0,
                    help="oracle seconds per problem group for --corpus files; a group "
                         "that runs out is asked per query on a sample (default 4)")
    ap.add_argument("--labels", default=LABELS, metavar="DIR",
                    help="committed exact answers of --corpus files (training/corpus_labels.py), "
                         "read before the oracle is asked; 'none' always asks the oracle "
                         "(default: training/labels)")
    ap.add_argument("--save-generated-labels", action="store_true",
                    help="write the generated plan's oracle answers to LABELS/plan/answers.tsv.gz, "
                         "read before the oracle by later runs")
    ap.add_argument("--corpus-cached-only", action="store_true",
                    help="use only --corpus files whose answers are already cached (a "
                         "labelling stopped at a deadline); the others are counted and left out")
    ap.add_argument("--handover-limit", type=int, metavar="L",
                    help="mark the --corpus queries vash-orvix hands over to norra at -limit L "
                         "(a sample, --handover-sample per framework and problem), report "
                         "accuracy on them and try a config that weighs them up")
    ap.add_argument("--handover-sample", type=int, default=40, metavar="K",
                    help="queries per corpus framework and problem run for the marks (default 40)")
    ap.add_argument("--handover-rules", action="store_true",
                    help="after the records, record the corpus queries vash-orvix hands over under "
                         "each configuration with the facts it passes, fit norra's hand-over rules "
                         "on them (training/handover_models.py) and write them beside the records")
    ap.add_argument("--handover-small", type=int, default=1200, metavar="N",
                    help="random frameworks of 3-12 arguments for the hand-over rules (default 1200)")
    ap.add_argument("--handover-bench", metavar="DIR",
                    help="a benchmark folder (instances/, answers.tsv) scored by the hand-over rules")
    ap.add_argument("--large-records", metavar="TSV", nargs="+",
                    help="labelled hand-overs of frameworks of thousands of arguments: the hand-over "
                         "rules fit their huge size class on its val split and check their models on it")
    ap.add_argument("--no-lofo", action="store_true",
                    help="skip the leave-one-family-out networks")
    ap.add_argument("--epochs", type=int, help="at most this many training epochs per "
                    f"network (default {T.MAX_EPOCHS}, leave-one-family-out {LOFO_EPOCHS}; "
                    "8 in --small), for a quick run")
    ap.add_argument("--note", help="a sentence for results.md on the scope of this run")
    ap.add_argument("--dataset-only", action="store_true",
                    help="stop after writing WORK/dataset.npz")
    ap.add_argument("--verify", type=int, help="norra runs per problem in the final check "
                    "(default 100; 10 in --small)")
    a = ap.parse_args(argv)
    if a.jobs < 1:
        ap.error("-j: must be at least 1")
    if a.timeout is not None and a.timeout <= 0:
        ap.error("--timeout: must be positive")
    if a.corpus_timeout <= 0:
        ap.error("--corpus-timeout: must be positive")
    if a.generated == "none" and not a.corpus:
        ap.error("--generated none: needs at least one --corpus folder")
    if a.handover_limit is not None and (a.handover_limit < 0 or not a.corpus):
        ap.error("--handover-limit: needs a --corpus folder and a limit of at least 0")
    if a.handover_sample < 1:
        ap.error("--handover-sample: must be at least 1")
    if a.epochs is not None and a.epochs < 1:
        ap.error("--epochs: must be at least 1")
    if a.verify is not None and a.verify < 0:
        ap.error("--verify: must not be negative")
    if a.work is None:
        a.work = os.path.join(HERE, "work", "small") if a.small else os.path.join(HERE, "work")
    a.work = os.path.abspath(a.work)
    a.labels = None if a.labels == "none" else os.path.abspath(a.labels)
    if a.save_generated_labels and (a.labels is None or a.generated == "none"):
        ap.error("--save-generated-labels: needs the generated plan and a --labels folder")
    if a.out is None:
        a.out = os.path.join(a.work, "model") if a.small else SHIPPED
    a.out = os.path.abspath(a.out)
    if a.small and not a.out.startswith(a.work + os.sep):
        ap.error("--out: the small mode writes only inside --work")
    # training/results.md describes the shipped records; any other run
    # (--small, or records written elsewhere) keeps its figures in --work.
    shipped_run = not a.small and a.out == SHIPPED
    a.results = os.path.join(HERE, "results.md") if shipped_run else os.path.join(a.work, "results.md")
    if a.verify is None:
        a.verify = 10 if a.small else 100
    return a


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    a = parse_args(argv)
    t_start = time.monotonic()
    scale = P.SMALL if a.small else P.FULL
    timeout = a.timeout if a.timeout is not None else scale["timeout"]
    try:
        bins = find_binaries(a.bin_dir, a.build, a.jobs, a.handover_limit is not None or a.handover_rules)
        plan = P.make_plan(scale) if a.generated == "plan" else []
        for folder in a.corpus:
            found = corpus.discover(folder)
            if a.corpus_cached_only:
                kept = [e for e in found if corpus.is_cached(e["path"], os.path.join(a.work, "corpus"))]
                log(f"--corpus {folder}: {len(found) - len(kept)} frameworks not labelled yet, "
                    f"left out (--corpus-cached-only)")
                found = kept
            log(f"--corpus {folder}: {len(found)} frameworks in "
                f"{len({e['family'] for e in found})} families")
            plan += found
        log(f"{len(plan)} frameworks, oracle limit {timeout:g} s per group, {a.jobs} jobs, "
            f"work folder {a.work}")
        pr_max_n = a.pr_max_n if a.pr_max_n is not None else scale["pr_max_n"]
        ds, stats = dataset.build(plan, a.work, bins["norra-features"], timeout, a.jobs,
                                  check_all=a.small, twin_max=10**9 if a.small else 60,
                                  pr_max_n=pr_max_n, log=log,
                                  corpus_timeout=a.corpus_timeout,
                                  corpus_opts={"labels": a.labels})
        if a.save_generated_labels:
            out = os.path.join(a.labels, dataset.GENERATED_TABLE)
            dataset.write_generated_table(out, a.work, plan)
            log(f"{out}: answers of the {sum('path' not in e for e in plan)} generated frameworks")
        dataset.save(ds, os.path.join(a.work, "dataset.npz"))
        with open(os.path.join(a.work, "dataset-stats.json"), "w", encoding="utf-8") as f:
            json.dump(stats, f, indent=1)
        log(f"{len(ds['y'])} labelled queries from {len(ds['frameworks'])} frameworks; "
            f"time-outs {stats['timeouts']}")
        for label in sorted({f["corpus"] for f in ds["frameworks"] if f.get("corpus")}):
            out = os.path.join(a.work, f"{label}-test-answers.tsv")
            rows = corpus.write_split_answers(out, ds, label)
            log(f"{out}: {rows} reference answers of the {label} test split (bench/evaluate)")
        if a.dataset_only:
            return 0
        ho_ctx = None
        if a.handover_limit is not None:
            import handover
            ds["handover"] = handover.mark(ds, bins["vash-orvix"], a.work, a.handover_limit,
                                           a.handover_sample, a.jobs, log)
            ho_ctx = {"limit": a.handover_limit, "sample": a.handover_sample}
        problems = []
        if stats["errors"]:
            problems.append(f"{len(stats['errors'])} frameworks failed (first: {stats['errors'][0]})")
        for key, what in (("grounded_conflicts", "oracle answers contradict the grounded verdict"),
                          ("twin_mismatch", "Python features differ from norra-features"),
                          ("shortcut_mismatch", "undecided sets differ from norra-features per problem")):
            if stats[key]:
                problems.append(f"{stats[key]} cases: {what}")
        trained, train_seconds = train_all(ds, a.jobs, a.small, lofo=not a.no_lofo,
                                           epochs=a.epochs)
        previous = compare_previous(ds, trained, a.out)
        kept = keep_better_previous(trained, previous) if previous else []
        if kept:
            log(f"previous records kept (higher corpus validation accuracy): {', '.join(kept)}")
        figures = FG.evaluate(ds, trained, lofo_families(ds))
        if ho_ctx:
            new = {p: trained[("all", p)][0] for p in PROBLEMS}
            ho_ctx["test"] = FG.handover_scores(ds, new, ("test",))
            ho_ctx["val"] = FG.handover_scores(ds, new, ("val",))
        c = {"figures": figures, "stats": stats, "families": family_table(ds),
             "shapes": FG.shape_table(ds),
             "when": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
             "command": "/usr/bin/python3 training/pipeline.py " + shlex.join(argv),
             "mode": "small" if a.small else "full", "jobs": a.jobs, "timeout": timeout,
             "corpus_timeout": a.corpus_timeout, "corpus": a.corpus,
             "generated": a.generated == "plan", "lofo_epochs": epoch_limits(a.small, a.epochs)[1],
             "row_cap": dataset.CORPUS_DEFAULTS["row_cap"], "scope_note": a.note or "",
             "sizes": scale["sizes"], "train_seconds": train_seconds, "pr_max_n": pr_max_n,
             "handover": ho_ctx, "previous": previous}
        for split in ("train", "val", "test"):
            c[split + "_frameworks"] = sum(f["split"] == split for f in ds["frameworks"])
        export(a.out, trained, ds, c)
        log(f"records written to {a.out}")
        c["verify"], bad = check_binary(a, bins, ds, trained)
        problems += bad
        if a.handover_rules:
            problems += handover_rules(a, bins, argv)
        c["total_seconds"] = time.monotonic() - t_start
        os.makedirs(os.path.dirname(a.results), exist_ok=True)
        with open(a.results, "w", encoding="utf-8") as f:
            f.write(FG.results_markdown(c))
        with open(os.path.join(a.work, "results.json"), "w", encoding="utf-8") as f:
            json.dump({p: {k: v for k, v in r.items() if k != "info"}
                       for p, r in figures.items()}, f, indent=1, default=float)
        log(f"results in {a.results}")
        print_summary(figures)
    except (CheckFailed, corpus.CorpusError, OSError, ValueError) as e:
        log(f"error: {e}")
        return 1
    for m in problems:
        log(f"check failed: {m}")
    return 1 if problems else 0


def handover_rules(a, bins, argv):
    """Fits and writes the hand-over rules beside the records just exported
    (the network answers come from those records), then rebuilds norra with
    them when --build is given. Returns the failures."""
    import handover_models
    if not a.corpus:
        return ["--handover-rules needs a --corpus folder"]
    ns = argparse.Namespace(bin_dir=os.path.dirname(bins["vash-orvix"]), work=a.work, corpus=a.corpus[0],
                            labels=a.labels, per_cell=8, small=a.handover_small, bench=a.handover_bench,
                            seed=23, jobs=min(a.jobs, 5), out=a.out, large_records=a.large_records,
                            command="/usr/bin/python3 training/pipeline.py " + shlex.join(argv))
    handover_models.run(ns, log)
    if a.build:
        build = (os.path.dirname(os.path.abspath(a.bin_dir)) if a.out == SHIPPED
                 else os.path.join(a.work, "build-norra"))
        run_checked(["cmake", "--build", build, f"-j{min(a.jobs, 4)}", "--target", "norra"],
                    "rebuild norra with the hand-over rules")
    return []


def check_binary(a, bins, ds, trained):
    """Runs norra on sampled test queries against the float32 answers of the
    records it embeds; returns (text for the report, list of failures)."""
    norra = bins["norra"]
    if a.build and not a.small:
        if a.out == SHIPPED:
            run_checked(["cmake", "--build", os.path.dirname(os.path.abspath(a.bin_dir)),
                         f"-j{min(a.jobs, 4)}", "--target", "norra"],
                        "rebuild norra with the new records")
        else:
            # Records outside out/model: a norra of its own, in its own build
            # folder, that embeds them (NORRA_MODEL_DIR, norra/nn/embed.cmake).
            build = os.path.join(a.work, "build-norra")
            run_checked(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                         f"-DNORRA_MODEL_DIR={a.out}"], "configure norra with the new records")
            run_checked(["cmake", "--build", build, f"-j{min(a.jobs, 4)}", "--target", "norra"],
                        "build norra with the new records")
            norra = os.path.join(build, "bin", "norra")
            log(f"norra with the new records: {norra}")
    bins = dict(bins, norra=norra)
    label, params = embedded_params(bins["norra"], [("the records just exported", a.out),
                                                    ("the shipped records", os.path.join(ROOT, "out", "model"))])
    if params is None:
        msg = (f"not checked: {bins['norra']} embeds neither the exported nor the shipped "
               f"records (rebuild it, or pass --build)")
        log(msg)
        return msg, ([] if a.small else [msg])
    checked, bad = verify_norra(bins["norra"], ds, a.work, params, a.verify, a.jobs)
    for m in bad[:10]:
        log(f"norra disagrees: {m}")
    msg = (f"{checked} sampled test queries run through {bins['norra']} (embedding {label}); "
           f"{len(bad)} answers differ from the float32 evaluation of those records.")
    log(msg)
    if not a.small and label != "the records just exported":
        return msg, ["norra does not embed the exported records (rebuild it, or pass --build)"]
    return msg, [f"norra: {len(bad)} answers differ"] if bad else []


def print_summary(figures):
    print(f"{'problem':8} {'origin':10} {'network':>8} {'majority':>8} {'grounded':>8} "
          f"{'thresh':>8}")
    for p in PROBLEMS:
        for origin in ("generated", "corpus"):
            s = figures[p][origin]
            if s["queries"]:
                print(f"{p:8} {origin:10} {FG.pct(s['net']):>8} {FG.pct(s['majority']):>8} "
                      f"{FG.pct(s['grounded']):>8} {FG.pct(s['threshold']):>8}")


if __name__ == "__main__":
    sys.exit(main())
