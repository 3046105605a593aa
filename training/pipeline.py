#!/usr/bin/python3
"""One command from nothing to norra's seven trained weight records.

    /usr/bin/python3 training/pipeline.py --bin-dir build/bin [--build] [-j N]
    /usr/bin/python3 training/pipeline.py --small --bin-dir build/bin --work DIR

Steps: plan (training/plan.py) -> generate, solve exactly, featurize
(training/dataset.py) -> train per problem, twice: on every family for the
shipped models and without the held-out families to measure how a model
carries to unlike frameworks (training/train.py) -> baselines and figures ->
export records, golden vectors and model cards (training/record.py) -> check
that the norra binary answers like the float32 evaluation of the records it
embeds.

The full run writes out/model/<name>/{record.bin,golden.tsv,MODEL.md} and
training/results.md. --small runs a few dozen small frameworks through every
step in a minute or two and writes only inside --work; it also checks the
Python feature twin against norra-features and the per-problem undecided sets
against the binary, and fails on any disagreement.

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

import dataset  # noqa: E402
import features as F  # noqa: E402
import plan as P  # noqa: E402
import train as T  # noqa: E402

PROBLEMS = F.PROBLEMS
TRAIN_SEED = 20240412  # base seed of every torch run; config c of a run adds c


def log(msg):
    print(f"pipeline: {msg}", file=sys.stderr, flush=True)


class CheckFailed(Exception):
    """A consistency check of the pipeline did not hold."""


# --------------------------------------------------------------------------
# Binaries.

def find_binaries(bin_dir, build):
    """Paths of norra-features and norra; builds them first with --build."""
    bin_dir = os.path.abspath(bin_dir)
    if build:
        build_dir = os.path.dirname(bin_dir)
        if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            run_checked(["cmake", "-S", ROOT, "-B", build_dir], "configure")
        run_checked(["cmake", "--build", build_dir, "-j4", "--target", "norra-features", "norra"],
                    "build")
    paths = {b: os.path.join(bin_dir, b) for b in ("norra-features", "norra")}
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

def rows_of(ds, problem, splits, families=None, exclude=None):
    """Boolean mask of the rows of `problem` from frameworks of the given splits."""
    fws = ds["frameworks"]
    ok_fw = np.array([f["split"] in splits
                      and (families is None or f["family"] in families)
                      and (exclude is None or f["family"] not in exclude) for f in fws], bool)
    pi = PROBLEMS.index(problem)
    mask = (ds["prob"] == pi) & (ok_fw[ds["fw"]] if len(fws) else False)
    return mask & T.finite_rows(ds["X"])


def _job(ds, p, run, configs, max_epochs, threads, ci):
    excl = P.HELD_OUT_FAMILIES if run == "held" else None
    tr = rows_of(ds, p, ("train",), exclude=excl)
    va = rows_of(ds, p, ("val",), exclude=excl)
    if tr.sum() == 0 or va.sum() == 0:
        raise CheckFailed(f"{p}: no training or validation queries for the {run} run")
    seed = TRAIN_SEED + 100 * PROBLEMS.index(p) + (50 if run == "held" else 0) + ci
    tr = np.nonzero(tr)[0]
    if len(tr) > T.MAX_TRAIN_ROWS:
        # A uniform seeded sample keeps the query distribution and bounds the
        # cost of an epoch; the same sample for every config of a problem.
        rng = np.random.default_rng(TRAIN_SEED + PROBLEMS.index(p))
        tr = np.sort(rng.choice(tr, size=T.MAX_TRAIN_ROWS, replace=False))
    return (p, ds["X"][tr], ds["y"][tr], ds["fw"][tr], ds["X"][va], ds["y"][va],
            configs, seed, max_epochs, threads)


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


def train_all(ds, jobs, small):
    """Trains the shipped run ("all") and the held-out run ("held") for every problem.

    Phase 1 trains every (problem, config) pair of the shipped run as its own
    job and keeps, per problem, the config with the best validation accuracy.
    Phase 2 repeats that chosen config without the held-out families.
    """
    threads = 2
    configs = T.CONFIGS
    max_epochs = 8 if small else T.MAX_EPOCHS
    T.set_threads_env(threads)
    workers = max(1, min(len(PROBLEMS) * len(configs), jobs // threads))
    log(f"training {len(PROBLEMS)} x {len(configs)} configs, then {len(PROBLEMS)} held-out "
        f"networks, on {workers} workers x {threads} threads")
    t0 = time.monotonic()
    ctx = multiprocessing.get_context("spawn")  # torch must not inherit a forked state
    out = {}
    with ProcessPoolExecutor(max_workers=workers, mp_context=ctx) as pool:
        phase1 = {(p, ci): _job(ds, p, "all", [cfg], max_epochs, threads, ci)
                  for p in PROBLEMS for ci, cfg in enumerate(configs)}
        res = _run_jobs(pool, phase1, "networks")
        for p in PROBLEMS:
            tried = [res[(p, ci)] for ci in range(len(configs))]
            # First config wins ties, so the choice does not depend on job order.
            best = max(range(len(tried)), key=lambda ci: (tried[ci][1]["val_acc"], -ci))
            params, info = tried[best]
            info = dict(info, tried=[t[1]["tried"][0] for t in tried],
                        seconds=sum(t[1]["seconds"] for t in tried), config_index=best)
            out[("all", p)] = (params, info)
        phase2 = {(p, "held"): _job(ds, p, "held", [configs[out[("all", p)][1]["config_index"]]],
                                    max_epochs, threads, out[("all", p)][1]["config_index"])
                  for p in PROBLEMS}
        for (p, _), v in _run_jobs(pool, phase2, "held-out networks").items():
            out[("held", p)] = v
    return out, time.monotonic() - t0


# --------------------------------------------------------------------------
# Figures.

def accuracy(pred, y):
    return float((np.asarray(pred, bool) == y.astype(bool)).mean()) if len(y) else float("nan")


def evaluate(ds, trained):
    """Per problem: network and baselines on test queries, in-family and held-out."""
    fig = {}
    for p in PROBLEMS:
        X, y = ds["X"], ds["y"]
        tr = rows_of(ds, p, ("train",))
        te = rows_of(ds, p, ("test",))
        tr_in = rows_of(ds, p, ("train",), exclude=P.HELD_OUT_FAMILIES)
        te_in = rows_of(ds, p, ("test",), exclude=P.HELD_OUT_FAMILIES)
        ho = rows_of(ds, p, ("val", "test"), families=P.HELD_OUT_FAMILIES)
        r = {"train_queries": int(tr.sum()), "test_queries": int(te.sum()),
             "heldout_queries": int(ho.sum()), "test_yes": float(y[te].mean()) if te.any() else 0}
        params_all, info_all = trained[("all", p)]
        params_held, info_held = trained[("held", p)]
        maj = T.majority_fit(y[tr])
        rule = T.threshold_fit(X[tr], y[tr])
        r["net"] = accuracy(T.forward_f32(params_all, X[te])[2], y[te])
        r["majority"] = accuracy(np.full(te.sum(), maj, bool), y[te])
        r["threshold"] = accuracy(T.threshold_predict(rule, X[te]), y[te])
        r["majority_class"] = "YES" if maj else "NO"
        r["rule"] = rule
        r["info"] = info_all
        # Held-out run: model and baselines fitted without the held-out families.
        maj_h = T.majority_fit(y[tr_in])
        rule_h = T.threshold_fit(X[tr_in], y[tr_in])
        r["held_in_net"] = accuracy(T.forward_f32(params_held, X[te_in])[2], y[te_in])
        r["held_net"] = accuracy(T.forward_f32(params_held, X[ho])[2], y[ho])
        r["held_majority"] = accuracy(np.full(ho.sum(), maj_h, bool), y[ho])
        r["held_threshold"] = accuracy(T.threshold_predict(rule_h, X[ho]), y[ho])
        r["held_info"] = info_held
        fig[p] = r
    return fig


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
    import record
    ids = set()
    for p in PROBLEMS:
        name = T.MODEL_NAMES[p]
        params, _ = trained[("all", p)]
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
        ids.update(record.identifier(name, k) for k in range(8))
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
    text = f"""# {name}

Acceptance classifier of norra for {problem}, used only for queries the
grounded verdict leaves undecided: a 9-81-81-9-1 dense network (leaky rectifier
slope 0.01 after the first three layers, logistic output, YES iff p > 0.5) over
norra's nine raw query features.

- record.bin: the weight record norra embeds (33092 bytes); b4 = {T.OUTPUT_BIAS[problem]}, frozen in training.
- golden.tsv: test-query features (a random sample and the rows nearest the
  threshold) with z, p and the answer computed from record.bin in float32.
- Trained: {c['when']} with `{c['command']}`.
- Data: {min(r['train_queries'], T.MAX_TRAIN_ROWS)} of the {r['train_queries']} training queries
  (grounded-undecided, {problem}; a uniform sample above {T.MAX_TRAIN_ROWS}) from
  {c['train_frameworks']} generated frameworks of {len(P.FAMILIES)} families
  (training/plan.py), exact answers by training/oracle.py.
- Training: weighted binary cross-entropy (query weight m^-{cfg['alpha']},
  m = queries of its framework), Adam lr {cfg['lr']}, batch {T.BATCH}, best of
  {info['epochs']} epochs at epoch {info['best_epoch']} by validation accuracy
  ({info['val_acc']:.4f} on {c['val_frameworks']} validation frameworks).

Accuracy on {r['test_queries']} grounded-undecided test queries
({c['test_frameworks']} frameworks never used in training or selection):

| | accuracy |
|---|---|
| this network | {r['net']:.4f} |
| majority class ({r['majority_class']}) | {r['majority']:.4f} |
| best single-feature threshold ({describe_rule(r['rule'])}) | {r['threshold']:.4f} |

Trained without the families {', '.join(P.HELD_OUT_FAMILIES)}, the same recipe
reaches {r['held_in_net']:.4f} on the other families' test queries and
{r['held_net']:.4f} on {r['heldout_queries']} queries of the held-out families
(majority {r['held_majority']:.4f}, threshold {r['held_threshold']:.4f}).
"""
    with open(os.path.join(model_dir, "MODEL.md"), "w", encoding="utf-8") as f:
        f.write(text)


def describe_rule(rule):
    op = ">" if rule["direction"] == 1 else "<="
    return f"YES iff {F.FEATURE_NAMES[rule['feature']]} {op} {rule['threshold']:.6g}"


# --------------------------------------------------------------------------
# Does norra answer like the records say?

def embedded_params(norra, candidates):
    """The candidate record set whose seven records all occur in the binary."""
    import record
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
            path = os.path.join(work, "afs", f["name"] + ".i23")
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
# Report.

def pct(x):
    return f"{100 * x:.2f}"


def results_markdown(c):
    fig, st = c["figures"], c["stats"]
    L = ["# Training results\n",
         f"Produced {c['when']} by `{c['command']}` ({c['mode']} plan, {c['jobs']} jobs).",
         f"Dataset {st['wall_seconds']:.0f} s wall (oracle {st['oracle_seconds']:.0f} s and "
         f"features {st['feature_seconds']:.0f} s of worker time, {st['cached']} frameworks "
         f"from the oracle cache); training {c['train_seconds']:.0f} s wall; "
         f"whole run {c['total_seconds']:.0f} s.\n",
         "## Accuracy on grounded-undecided test queries (%)\n",
         "Test frameworks are never used for training, configuration choice or stopping. "
         "Baselines are fitted on the training queries of the same problem.\n",
         "| problem | test queries | YES share | network | majority | best threshold | "
         "margin over best baseline |",
         "|---|---|---|---|---|---|---|"]
    for p in PROBLEMS:
        r = fig[p]
        base = max(r["majority"], r["threshold"])
        L.append(f"| {p} | {r['test_queries']} | {pct(r['test_yes'])} | {pct(r['net'])} | "
                 f"{pct(r['majority'])} ({r['majority_class']}) | {pct(r['threshold'])} | "
                 f"{100 * (r['net'] - base):+.2f} |")
    L += ["", "Best single-feature rules (fitted on training queries):", ""]
    for p in PROBLEMS:
        L.append(f"- {p}: {describe_rule(fig[p]['rule'])} (training accuracy "
                 f"{pct(fig[p]['rule']['train_acc'])})")
    L += ["", f"## Held-out families ({', '.join(P.HELD_OUT_FAMILIES)})\n",
          "A second run of the same recipe without these families (training, validation and "
          "baselines all on the other families), scored on the held-out families' validation "
          "and test frameworks.\n",
          "| problem | in-family test | held-out queries | held-out network | majority | "
          "best threshold | margin over best baseline |", "|---|---|---|---|---|---|---|"]
    for p in PROBLEMS:
        r = fig[p]
        base = max(r["held_majority"], r["held_threshold"])
        L.append(f"| {p} | {pct(r['held_in_net'])} | {r['heldout_queries']} | "
                 f"{pct(r['held_net'])} | {pct(r['held_majority'])} | "
                 f"{pct(r['held_threshold'])} | {100 * (r['held_net'] - base):+.2f} |")
    L += ["", "## Training runs\n",
          "| problem | chosen alpha, lr | epochs (best) | validation acc | configs tried "
          "(alpha/lr: val acc) | seconds |", "|---|---|---|---|---|---|"]
    for p in PROBLEMS:
        i = fig[p]["info"]
        tried = ", ".join(f"{t['config']['alpha']}/{t['config']['lr']}: {pct(t['val_acc'])}"
                          for t in i["tried"])
        L.append(f"| {p} | {i['config']['alpha']}, {i['config']['lr']} | {i['epochs']} "
                 f"({i['best_epoch']}) | {pct(i['val_acc'])} | {tried} | {i['seconds']:.0f} |")
    L += ["", "## Data\n", dataset_section(c)]
    L += ["", "## Checks\n", checks_section(c)]
    return "\n".join(L) + "\n"


def dataset_section(c):
    st, tab = c["stats"], c["families"]
    L = [f"{st['frameworks']} frameworks planned ({st['attacks']} attacks in all), "
         f"oracle version {st['oracle_version']} (digest of training/generators.py, oracle.py and the encodings), "
         f"{len(st['errors'])} failed. Oracle time-outs (frameworks whose problem group "
         f"ran out of {c['timeout']:g} s; their queries of that problem are left out): "
         + ", ".join(f"{p} {st['timeouts'][p]}" for p in PROBLEMS) + "."
         + (f" DS-PR and DC-ID answers are asked only for frameworks of at most "
            f"{c['pr_max_n']} arguments ({st['skipped']['DS-PR']} frameworks above that size "
            f"contribute no queries to these two problems)." if c["pr_max_n"] else ""), "",
         "| family | frameworks train/val/test | " + " | ".join(PROBLEMS) + " |",
         "|---|---|" + "---|" * len(PROBLEMS)]
    for fam in P.FAMILIES:
        if fam not in tab:
            continue
        t = tab[fam]
        fr = t["frameworks"]
        held = " (held out)" if fam in P.HELD_OUT_FAMILIES else ""
        L.append(f"| {fam}{held} | {fr['train']}/{fr['val']}/{fr['test']} | "
                 + " | ".join(str(t["queries"][p]) for p in PROBLEMS) + " |")
    L += ["", "Queries are grounded-undecided arguments with an exact answer, all splits. "
          f"Sizes: {', '.join(map(str, c['sizes']))} arguments."]
    return "\n".join(L)


def checks_section(c):
    st = c["stats"]
    L = [f"- Oracle against the grounded verdict (CO, SST, ID, PR problems): "
         f"{st['grounded_conflicts']} conflicts.",
         f"- Python feature twin against norra-features: {st['twin_checked']} frameworks "
         f"compared bit for bit, {st['twin_mismatch']} differ.",
         "- Per-problem undecided sets from one DS-PR run against norra-features per problem: "
         + (f"{st['shortcut_mismatch']} differ." if c["mode"] == "small" else "checked in --small only."),
         "- Records: 33092 bytes each, read back bit for bit, b4 equal to the fixed value, "
         "56 distinct identifiers.",
         f"- norra binary: {c['verify']}"]
    return "\n".join(L)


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
    ap.add_argument("--dataset-only", action="store_true",
                    help="stop after writing WORK/dataset.npz")
    ap.add_argument("--verify", type=int, help="norra runs per problem in the final check "
                    "(default 100; 10 in --small)")
    a = ap.parse_args(argv)
    if a.jobs < 1:
        ap.error("-j: must be at least 1")
    if a.timeout is not None and a.timeout <= 0:
        ap.error("--timeout: must be positive")
    if a.verify is not None and a.verify < 0:
        ap.error("--verify: must not be negative")
    if a.work is None:
        a.work = os.path.join(HERE, "work", "small") if a.small else os.path.join(HERE, "work")
    a.work = os.path.abspath(a.work)
    shipped = os.path.join(ROOT, "out", "model")
    if a.out is None:
        a.out = os.path.join(a.work, "model") if a.small else shipped
    a.out = os.path.abspath(a.out)
    if a.small and not a.out.startswith(a.work + os.sep):
        ap.error("--out: the small mode writes only inside --work")
    a.results = os.path.join(a.work, "results.md") if a.small else os.path.join(HERE, "results.md")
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
        bins = find_binaries(a.bin_dir, a.build)
        plan = P.make_plan(scale)
        log(f"{len(plan)} frameworks, oracle limit {timeout:g} s per group, {a.jobs} jobs, "
            f"work folder {a.work}")
        pr_max_n = a.pr_max_n if a.pr_max_n is not None else scale["pr_max_n"]
        ds, stats = dataset.build(plan, a.work, bins["norra-features"], timeout, a.jobs,
                                  check_all=a.small, twin_max=10**9 if a.small else 60,
                                  pr_max_n=pr_max_n, log=log)
        dataset.save(ds, os.path.join(a.work, "dataset.npz"))
        with open(os.path.join(a.work, "dataset-stats.json"), "w", encoding="utf-8") as f:
            json.dump(stats, f, indent=1)
        log(f"{len(ds['y'])} labelled queries from {len(ds['frameworks'])} frameworks; "
            f"time-outs {stats['timeouts']}")
        if a.dataset_only:
            return 0
        problems = []
        if stats["errors"]:
            problems.append(f"{len(stats['errors'])} frameworks failed (first: {stats['errors'][0]})")
        for key, what in (("grounded_conflicts", "oracle answers contradict the grounded verdict"),
                          ("twin_mismatch", "Python features differ from norra-features"),
                          ("shortcut_mismatch", "undecided sets differ from norra-features per problem")):
            if stats[key]:
                problems.append(f"{stats[key]} cases: {what}")
        trained, train_seconds = train_all(ds, a.jobs, a.small)
        figures = evaluate(ds, trained)
        c = {"figures": figures, "stats": stats, "families": family_table(ds),
             "when": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
             "command": "/usr/bin/python3 training/pipeline.py " + shlex.join(argv),
             "mode": "small" if a.small else "full", "jobs": a.jobs, "timeout": timeout,
             "sizes": scale["sizes"], "train_seconds": train_seconds, "pr_max_n": pr_max_n}
        for split in ("train", "val", "test"):
            c[split + "_frameworks"] = sum(f["split"] == split for f in ds["frameworks"])
        export(a.out, trained, ds, c)
        log(f"records written to {a.out}")
        c["verify"], bad = check_binary(a, bins, ds, trained)
        problems += bad
        c["total_seconds"] = time.monotonic() - t_start
        os.makedirs(os.path.dirname(a.results), exist_ok=True)
        with open(a.results, "w", encoding="utf-8") as f:
            f.write(results_markdown(c))
        with open(os.path.join(a.work, "results.json"), "w", encoding="utf-8") as f:
            json.dump({p: {k: v for k, v in r.items() if k not in ("info", "held_info")}
                       for p, r in figures.items()}, f, indent=1, default=float)
        log(f"results in {a.results}")
        print_summary(figures)
    except (CheckFailed, OSError, ValueError) as e:
        log(f"error: {e}")
        return 1
    for m in problems:
        log(f"check failed: {m}")
    return 1 if problems else 0


def check_binary(a, bins, ds, trained):
    """Runs norra on sampled test queries against the float32 answers of the
    records it embeds; returns (text for the report, list of failures)."""
    if a.build and not a.small:
        run_checked(["cmake", "--build", os.path.dirname(os.path.abspath(a.bin_dir)), "-j4",
                     "--target", "norra"], "rebuild norra with the new records")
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
    print(f"{'problem':8} {'network':>8} {'majority':>8} {'thresh':>8} {'held-out':>8}")
    for p in PROBLEMS:
        r = figures[p]
        print(f"{p:8} {pct(r['net']):>8} {pct(r['majority']):>8} {pct(r['threshold']):>8} "
              f"{pct(r['held_net']):>8}")


if __name__ == "__main__":
    sys.exit(main())
