"""Figures of a training run: accuracies per problem and family, the goals, the report.

Every accuracy of a network is computed by forward_f32 on the exported
float32 parameters. Baselines on grounded-undecided queries:

  majority       the answer most training queries of the problem have;
  grounded-only  YES iff the query is in the grounded extension, so NO on
                 every undecided query;
  threshold      the best single-feature rule fitted on the training queries.

All-queries figures add the queries the grounded verdict decides, which norra
and the grounded-only rule answer alike: right for every problem but DC-ST and
DS-ST, whose answers without a stable extension ignore the grounded labelling
(then every IN argument is a wrong DC-ST YES, every OUT argument a wrong DS-ST
NO). Per framework the undecided error is the error rate on its sampled
queries times its number of undecided queries, so a framework counts with all
its queries even when only a sample of them was asked.
"""
import numpy as np

import features as F
import train as T

PROBLEMS = F.PROBLEMS


def family_index(ds):
    """(sorted family names, family index per framework)."""
    names = sorted({f["family"] for f in ds["frameworks"]})
    idx = np.array([names.index(f["family"]) for f in ds["frameworks"]], np.int32)
    return names, idx


def rows_of(ds, problem, splits, families=None, exclude=None):
    """Boolean mask of the rows of `problem` from frameworks of the given splits."""
    fws = ds["frameworks"]
    ok_fw = np.array([f["split"] in splits
                      and (families is None or f["family"] in families)
                      and (exclude is None or f["family"] not in exclude) for f in fws], bool)
    pi = PROBLEMS.index(problem)
    mask = (ds["prob"] == pi) & (ok_fw[ds["fw"]] if len(fws) else False)
    return mask & T.finite_rows(ds["X"])


def is_corpus(ds, family):
    return any(f["family"] == family and f.get("corpus") for f in ds["frameworks"])


def _acc(pred, y):
    return float((np.asarray(pred, bool) == y.astype(bool)).mean()) if len(y) else float("nan")


def _scores(params, maj, rule, X, y):
    """Accuracy of network, majority, grounded-only and threshold on rows."""
    return {"queries": int(len(y)), "yes": float(y.mean()) if len(y) else float("nan"),
            "net": _acc(T.forward_f32(params, X)[2], y) if len(y) else float("nan"),
            "majority": _acc(np.full(len(y), maj, bool), y),
            "grounded": _acc(np.zeros(len(y), bool), y),
            "threshold": _acc(T.threshold_predict(rule, X), y) if len(y) else float("nan")}


def all_queries(ds, problem, mask, pred):
    """(net error, grounded-only error, queries) over every query of the
    frameworks behind `mask`, undecided errors scaled from their sample."""
    fws = ds["frameworks"]
    y = ds["y"][mask].astype(bool)
    fw = ds["fw"][mask]
    wrong_net = np.zeros(len(fws))
    wrong_gr = np.zeros(len(fws))
    rows = np.zeros(len(fws))
    np.add.at(rows, fw, 1)
    np.add.at(wrong_net, fw, (np.asarray(pred, bool) != y))
    np.add.at(wrong_gr, fw, y)
    splits = {fws[i]["split"] for i in np.unique(fw)}
    fams = {fws[i]["family"] for i in np.unique(fw)}
    e_net = e_gr = total = 0.0
    for i, f in enumerate(fws):
        c = f.get("counts")
        if c is None or f["split"] not in splits or f["family"] not in fams:
            continue
        und = c["und_noself"] if F.uses_shortcut(problem) else c["und"]
        if und and not rows[i]:
            continue  # no answers for this problem (oracle ran out)
        dec = 0.0
        if problem in ("DC-ST", "DS-ST") and f.get("stable") is False:
            dec = c["in"] if problem == "DC-ST" else c["out"]
        if und:
            e_net += dec + und * wrong_net[i] / rows[i]
            e_gr += dec + und * wrong_gr[i] / rows[i]
        else:
            e_net += dec
            e_gr += dec
        total += c["n"]
    return (e_net / total if total else float("nan"),
            e_gr / total if total else float("nan"), int(total))


def evaluate(ds, trained, lofo_families):
    """Per problem: test figures overall, per family and per origin; LOFO figures."""
    names, fam_of = family_index(ds)
    fig = {}
    for p in PROBLEMS:
        X, y = ds["X"], ds["y"]
        tr = rows_of(ds, p, ("train",))
        te = rows_of(ds, p, ("test",))
        params, info = trained[("all", p)]
        maj = T.majority_fit(y[tr])
        rule = T.threshold_fit(X[tr], y[tr])
        r = {"train_queries": int(tr.sum()), "info": info, "rule": rule,
             "majority_class": "YES" if maj else "NO", "family": {}, "lofo": {}}
        r["test"] = _scores(params, maj, rule, X[te], y[te])
        for origin, pick in (("generated", lambda f: not is_corpus(ds, f)),
                             ("corpus", lambda f: is_corpus(ds, f))):
            fams = [f for f in names if pick(f)]
            m = rows_of(ds, p, ("test",), families=fams) if fams else np.zeros(len(y), bool)
            r[origin] = _scores(params, maj, rule, X[m], y[m])
            if m.any():
                e_net, e_gr, n = all_queries(ds, p, m, T.forward_f32(params, X[m])[2])
                r[origin].update(all_net_err=e_net, all_gr_err=e_gr, all_queries=n)
        for fam in names:
            m = rows_of(ds, p, ("test",), families=(fam,))
            if m.any():
                s = _scores(params, maj, rule, X[m], y[m])
                e_net, e_gr, n = all_queries(ds, p, m, T.forward_f32(params, X[m])[2])
                s.update(all_net_err=e_net, all_gr_err=e_gr, all_queries=n)
                r["family"][fam] = s
        for fam in lofo_families:
            key = ("lofo", p, fam)
            if key not in trained:
                continue
            lp, linfo = trained[key]
            trn = rows_of(ds, p, ("train",), exclude=(fam,))
            ev = rows_of(ds, p, ("train", "val", "test"), families=(fam,))
            s = _scores(lp, T.majority_fit(y[trn]), T.threshold_fit(X[trn], y[trn]),
                        X[ev], y[ev])
            e_net, e_gr, n = all_queries(ds, p, ev, T.forward_f32(lp, X[ev])[2])
            s.update(all_net_err=e_net, all_gr_err=e_gr, all_queries=n,
                     epochs=linfo["epochs"])
            r["lofo"][fam] = s
        fig[p] = r
    return fig


def handover_scores(ds, params_of, splits=("test",)):
    """Per problem: scores on the corpus rows of `splits` that vash-orvix
    hands over (ds["handover"] == 1), overall and per family; the majority
    baseline is fitted on all training rows as elsewhere. params_of:
    {problem: params}. {} without marks."""
    if "handover" not in ds:
        return {}
    names, _ = family_index(ds)
    cor = [f for f in names if is_corpus(ds, f)]
    out = {}
    for p, params in params_of.items():
        tr = rows_of(ds, p, ("train",))
        maj = T.majority_fit(ds["y"][tr])
        rule = T.threshold_fit(ds["X"][tr], ds["y"][tr])
        r = {"family": {}}
        for key, fams in [("all", cor)] + [(f, (f,)) for f in cor]:
            m = rows_of(ds, p, splits, families=fams) & (ds["handover"] == 1)
            sc = _scores(params, maj, rule, ds["X"][m], ds["y"][m])
            sampled = rows_of(ds, p, splits, families=fams) & (ds["handover"] >= 0)
            sc["share"] = float(m.sum() / sampled.sum()) if sampled.any() else float("nan")
            if key == "all":
                r["all"] = sc
            else:
                r["family"][key] = sc
        out[p] = r
    return out


def handover_section(title, h):
    """Markdown table of handover_scores."""
    if not h:
        return []
    fams = sorted({f for r in h.values() for f in r["family"]})
    L = [f"## {title}\n",
         "Cells: network / majority / grounded (%), then the handed-over queries and their "
         "share of the sampled queries.\n",
         "| problem | all | " + " | ".join(fams) + " |", "|---|---|" + "---|" * len(fams)]
    for p, r in h.items():
        cells = []
        for s in [r["all"]] + [r["family"].get(f) for f in fams]:
            if not s or not s["queries"]:
                cells.append("-")
            else:
                cells.append(f"{pct(s['net'])} / {pct(s['majority'])} / {pct(s['grounded'])} "
                             f"({s['queries']}, {pct(s['share'])}%)")
        L.append(f"| {p} | " + " | ".join(cells) + " |")
    return L + [""]


def goal(s):
    """(undecided goal met, all-queries goal met) for a score dict, None if unknown."""
    if not s or not s.get("queries"):
        return None, None
    e = 1 - s["net"]
    base = min(1 - s["majority"], 1 - s["grounded"])
    und = e <= 0.5 * base
    alln = None
    if "all_net_err" in s and s["all_gr_err"] == s["all_gr_err"]:
        alln = s["all_net_err"] <= s["all_gr_err"] / 3
    return und, alln


def shape_table(ds):
    """Per family: frameworks, mean attacks per argument, in-degree spread,
    undecided share (means over frameworks) and YES share per problem on
    undecided queries (all splits)."""
    names, fam_of = family_index(ds)
    out = {}
    for fi, fam in enumerate(names):
        fws = [f for f in ds["frameworks"] if f["family"] == fam and f.get("shape")]
        if not fws:
            continue
        row = {"frameworks": len(fws), "corpus": is_corpus(ds, fam)}
        for k in ("attacks_per_arg", "indeg_cv", "undecided_share"):
            row[k] = float(np.mean([f["shape"][k] for f in fws]))
        mfam = fam_of[ds["fw"]] == fi if len(ds["fw"]) else np.zeros(0, bool)
        row["yes"] = {}
        for pi, p in enumerate(PROBLEMS):
            m = mfam & (ds["prob"] == pi)
            row["yes"][p] = float(ds["y"][m].mean()) if m.any() else float("nan")
        out[fam] = row
    return out


def describe_config(cfg):
    """alpha/lr, /corpus share when the config sets one, and the training
    set and hand-over weight when they differ from the default."""
    text = f"{cfg['alpha']}/{cfg['lr']}"
    text += f"/{cfg['corpus_share']}" if cfg.get("corpus_share") is not None else ""
    text += " corpus only" if cfg.get("generated") is False else ""
    return text + (f" hand-over x{cfg['handover']:g}" if cfg.get("handover") else "")


def describe_rule(rule):
    op = ">" if rule["direction"] == 1 else "<="
    return f"YES iff {F.FEATURE_NAMES[rule['feature']]} {op} {rule['threshold']:.6g}"


def pct(x):
    return "-" if x != x else f"{100 * x:.1f}"


def _yn(v):
    return "-" if v is None else ("yes" if v else "no")


def results_markdown(c):
    """training/results.md from the run's context dict."""
    fig, st = c["figures"], c["stats"]
    L = ["# Training results\n",
         f"Produced {c['when']} by `{c['command']}` ({c['mode']} plan, {c['jobs']} jobs).",
         f"Dataset {st['wall_seconds']:.0f} s wall ({st['cached']} frameworks from the oracle "
         f"cache); training {c['train_seconds']:.0f} s wall; whole run {c['total_seconds']:.0f} s.",
         "", c.get("scope_note", ""), "",
         "Test frameworks are never used for training, configuration choice or stopping. "
         "Percentages are accuracies on grounded-undecided test queries. Baselines: majority = "
         "the majority answer of the problem's training queries; grounded = YES iff in the "
         "grounded extension (NO on every undecided query); threshold = the best single-feature "
         "rule fitted on the training queries.\n",
         "## Test accuracy per problem\n",
         "| problem | origin | queries | YES | network | majority | grounded | threshold |",
         "|---|---|---|---|---|---|---|---|"]
    for p in PROBLEMS:
        for origin in ("test", "generated", "corpus"):
            s = fig[p][origin]
            if not s["queries"]:
                continue
            L.append(f"| {p} | {'all' if origin == 'test' else origin} | {s['queries']} | "
                     f"{pct(s['yes'])} | {pct(s['net'])} | {pct(s['majority'])} | "
                     f"{pct(s['grounded'])} | {pct(s['threshold'])} |")
    L += ["", "## The goals, on the corpus test split\n",
          "Undecided: network error at most half of min(majority error, grounded error). "
          "All queries: network error at most a third of the grounded-only error (decided "
          "queries included, undecided errors scaled from the sampled queries; see "
          "training/figures.py).\n",
          "| problem | network err | majority err | grounded err | undecided goal | "
          "all-queries err network / grounded | all-queries goal |",
          "|---|---|---|---|---|---|---|"]
    for p in PROBLEMS:
        s = fig[p]["corpus"]
        if not s["queries"]:
            continue
        u, a = goal(s)
        L.append(f"| {p} | {pct(1 - s['net'])} | {pct(1 - s['majority'])} | "
                 f"{pct(1 - s['grounded'])} | {_yn(u)} | {pct(s.get('all_net_err', float('nan')))}"
                 f" / {pct(s.get('all_gr_err', float('nan')))} | {_yn(a)} |")
    L += ["", "## Test accuracy per family\n",
          "Cells: network / majority / grounded / threshold (%), queries in brackets, then "
          "whether the undecided and all-queries goals hold (u, a); corpus families carry "
          "their folder name.\n",
          "| family | " + " | ".join(PROBLEMS) + " |", "|---|" + "---|" * len(PROBLEMS)]
    fams = sorted({f for p in PROBLEMS for f in fig[p]["family"]},
                  key=lambda f: ("/" in f, f))
    for fam in fams:
        cells = []
        for p in PROBLEMS:
            s = fig[p]["family"].get(fam)
            if not s:
                cells.append("-")
                continue
            u, a = goal(s)
            cells.append(f"{pct(s['net'])} / {pct(s['majority'])} / {pct(s['grounded'])} / "
                         f"{pct(s['threshold'])} ({s['queries']}) u:{_yn(u)} a:{_yn(a)}")
        L.append(f"| {fam} | " + " | ".join(cells) + " |")
    if any(fig[p]["lofo"] for p in PROBLEMS):
        L += ["", "## Leave one family out\n",
              "For each family: the chosen configuration of each problem trained again without "
              f"that family (training and validation; at most {c['lofo_epochs']} epochs), "
              "scored on all its frameworks (every split); baselines fitted without it. Cells: "
              "network / majority / grounded (%), queries, then whether the undecided and "
              "all-queries goals hold (u, a).\n",
              "| family | " + " | ".join(PROBLEMS) + " |", "|---|" + "---|" * len(PROBLEMS)]
        lf = sorted({f for p in PROBLEMS for f in fig[p]["lofo"]})
        for fam in lf:
            cells = []
            for p in PROBLEMS:
                s = fig[p]["lofo"].get(fam)
                if not s or not s["queries"]:
                    cells.append("-")
                    continue
                u, a = goal(s)
                cells.append(f"{pct(s['net'])} / {pct(s['majority'])} / {pct(s['grounded'])} "
                             f"({s['queries']}) u:{_yn(u)} a:{_yn(a)}")
            L.append(f"| {fam} | " + " | ".join(cells) + " |")
    L += ["", "## Generated families next to the corpus\n",
          "Means over frameworks (all splits): attacks per argument, in-degree spread "
          "(standard deviation / mean of the in-degrees), share of grounded-undecided "
          "arguments; then the YES share of each problem on the undecided queries (%).\n",
          "| family | frameworks | attacks/arg | in-degree spread | undecided | "
          + " | ".join(PROBLEMS) + " |", "|---|---|---|---|---|" + "---|" * len(PROBLEMS)]
    for fam, r in sorted(c["shapes"].items(), key=lambda kv: ("/" in kv[0], kv[0])):
        L.append(f"| {fam} | {r['frameworks']} | {r['attacks_per_arg']:.2f} | "
                 f"{r['indeg_cv']:.2f} | {pct(r['undecided_share'])} | "
                 + " | ".join(pct(r["yes"][p]) for p in PROBLEMS) + " |")
    L += ["", "## Training runs\n",
          "| problem | chosen alpha/lr(/corpus share) | epochs (best) | balanced val acc | "
          "configs tried (val acc) | seconds |", "|---|---|---|---|---|---|"]
    for p in PROBLEMS:
        i = fig[p]["info"]
        tried = ", ".join(f"{describe_config(t['config'])}: {pct(t['val_acc'])}"
                          for t in i["tried"])
        chosen = ("previous record kept (best new: " + describe_config(i["config"]) + ")"
                  if i.get("kept_previous") else describe_config(i["config"]))
        L.append(f"| {p} | {chosen} | {i['epochs']} "
                 f"({i['best_epoch']}) | {pct(i['val_acc'])} | {tried} | {i['seconds']:.0f} |")
    L += ["", "Best single-feature rules (fitted on training queries):", ""]
    for p in PROBLEMS:
        L.append(f"- {p}: {describe_rule(fig[p]['rule'])} (training accuracy "
                 f"{pct(fig[p]['rule']['train_acc'])})")
    ho = c.get("handover")
    if ho:
        L += ["", f"Hand-over marks: vash-orvix -limit {ho['limit']} on a seeded sample of at "
              f"most {ho['sample']} queries per corpus framework and problem (training/handover.py).",
              ""]
        L += handover_section("Handed-over test queries (corpus test split)", ho["test"])
        L += handover_section("Handed-over validation queries (corpus validation split)", ho["val"])
    prev = c.get("previous")
    if prev:
        L += ["", "## Against the records before this run\n",
              f"The records in {prev['dir']} before this run, on the same queries: balanced "
              "validation accuracy over the corpus families (what selection maximises), corpus "
              "test accuracy, and handed-over test queries. A problem whose previous record "
              "has the higher validation accuracy keeps it (every figure above is then the "
              "previous record's).\n",
              "| problem | val previous | val new | test previous | test new | hand-over previous | "
              "hand-over new |", "|---|---|---|---|---|---|---|"]
        for p in PROBLEMS:
            r = prev["problems"].get(p)
            if r:
                L.append(f"| {p} | {pct(r['val_prev'])} | {pct(r['val_new'])} | "
                         f"{pct(r['test_prev'])} | {pct(r['test_new'])} | {pct(r['ho_prev'])} | "
                         f"{pct(r['ho_new'])} |")
    L += ["", "## Data\n", dataset_section(c), "", "## Checks\n", checks_section(c)]
    return "\n".join(L) + "\n"


def dataset_section(c):
    st, tab = c["stats"], c["families"]
    L = [f"{st['frameworks']} frameworks ({st['attacks']} attacks in all), oracle version "
         f"{st['oracle_version']}, {len(st['errors'])} failed. Oracle limits: {c['timeout']:g} s "
         f"per problem group for generated frameworks, {c['corpus_timeout']:g} s for corpus "
         f"files, whose groups that run out are asked per query on a seeded sample "
         f"({st['per_query_frameworks']} frameworks); {st.get('from_labels', 0)} corpus "
         f"frameworks answered from the committed tables (training/labels/, no oracle call). "
         f"Frameworks that lost a problem: "
         + ", ".join(f"{p} {st['timeouts'][p]}" for p in PROBLEMS) + ".",
         "", "| family | frameworks train/val/test | " + " | ".join(PROBLEMS) + " |",
         "|---|---|" + "---|" * len(PROBLEMS)]
    for fam in sorted(tab, key=lambda f: ("/" in f, f)):
        t = tab[fam]
        fr = t["frameworks"]
        L.append(f"| {fam} | {fr['train']}/{fr['val']}/{fr['test']} | "
                 + " | ".join(str(t["queries"][p]) for p in PROBLEMS) + " |")
    L += ["", "Queries are grounded-undecided arguments with an exact answer, all splits "
          f"(at most {c['row_cap']} per corpus framework and problem, a seeded sample). "
          f"Generated sizes: {', '.join(map(str, c['sizes']))} arguments."]
    return "\n".join(L)


def checks_section(c):
    st = c["stats"]
    L = [f"- Oracle against the grounded verdict (generated frameworks; CO, SST, ID, PR "
         f"problems): {st['grounded_conflicts']} conflicts.",
         f"- Python feature twin against norra-features: {st['twin_checked']} frameworks "
         f"compared bit for bit, {st['twin_mismatch']} differ.",
         "- Per-problem undecided sets from one DS-PR run against norra-features per problem: "
         + (f"{st['shortcut_mismatch']} differ." if c["mode"] == "small" else "checked in --small only."),
         "- Records: 33092 bytes each, read back bit for bit, b4 equal to the fixed value, "
         "56 distinct identifiers.",
         f"- norra binary: {c['verify']}"]
    return "\n".join(L)
