#!/usr/bin/python3
"""Exact answers of every grounded-undecided query of a corpus folder, once,
kept in the repository so that retraining never needs the oracle again.

Storage: <labels>/<family>.tsv.gz, one row per framework and problem:

    file  problem  answers

`file` is relative to the folder, `answers` has one character per
grounded-undecided argument in increasing argument order: '1' YES, '0' NO,
'?' the oracle could not settle it. Frameworks without undecided arguments
have no rows (every answer follows from the grounded verdict). A row also
carries the digest of the file it was computed from, so a changed file is
never answered from a stale row.

Labelling runs in passes of growing limits: pass k asks only the problem
groups still unsettled after pass k-1, so a cheap first pass covers most of
the corpus and the long limits go where they are needed. A group that runs
out in the last pass is asked per query (corpus._per_query for the NP
problems, a one-candidate preferred loop for DS-PR) within a per-framework
budget. Per-framework progress is cached as JSON under --work, so a stopped
run resumes.
"""
import argparse
import calendar
import gzip
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ProcessPoolExecutor, as_completed

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import core  # noqa: E402
import corpus  # noqa: E402
import oracle  # noqa: E402

PROBLEMS = core.PROBLEMS
HEADER = "file\tdigest\tproblem\tanswers\n"


class LabelError(Exception):
    """A labels file that cannot be used; the text names file and line."""


def undecided(n, attacks):
    """Grounded-undecided arguments, 1-based, increasing."""
    att, atk = core.attack_lists(n, attacks)
    lab = core.grounded_labels(n, att, atk)
    return [q + 1 for q in range(n) if lab[q] == core.UNDEC]


# --------------------------------------------------------------------------
# Reading and writing the committed tables.

def read_table(path):
    """{file: (digest, {problem: answers string})} from one family table."""
    out = {}
    try:
        with gzip.open(path, "rt", encoding="utf-8", newline="\n") as f:
            lines = f.read().split("\n")
    except (OSError, EOFError, UnicodeDecodeError) as e:
        raise LabelError(f"{path}: cannot read: {e}") from None
    if not lines or lines[0] + "\n" != HEADER:
        raise LabelError(f"{path}:1: expected the header 'file digest problem answers'")
    for no, line in enumerate(lines[1:], 2):
        if not line:
            continue
        cells = line.split("\t")
        if len(cells) != 4 or cells[2] not in PROBLEMS or cells[3].strip("01?"):
            raise LabelError(f"{path}:{no}: expected file, digest, problem, answers of 0 1 ?")
        digest, probs = out.setdefault(cells[0], (cells[1], {}))
        if digest != cells[1] or cells[2] in probs:
            raise LabelError(f"{path}:{no}: second row for {cells[0]} {cells[2]}")
        probs[cells[2]] = cells[3]
    return out


def read_folder(labels_dir):
    """{file: (digest, {problem: answers})} from every table of the folder."""
    out = {}
    if not os.path.isdir(labels_dir):
        return out
    for nm in sorted(os.listdir(labels_dir)):
        if nm.endswith(".tsv.gz"):
            out.update(read_table(os.path.join(labels_dir, nm)))
    return out


def lookup(table, rel, digest, und):
    """{problem: {q: bool}} of the settled queries of one framework, or None
    when the table has no row for this content (not labelled, or the file
    changed). A framework without undecided arguments needs no row."""
    if not und:
        return {p: {} for p in PROBLEMS}
    row = table.get(rel)
    if row is None or row[0] != digest:
        return None
    out = {}
    for p in PROBLEMS:
        s = row[1].get(p, "?" * len(und))
        if len(s) != len(und):
            return None
        out[p] = {q: c == "1" for q, c in zip(und, s) if c != "?"}
    return out


def write_tables(labels_dir, records):
    """One gzip'd table per family; records: dicts with file, family, digest,
    answers {problem: string}. Rows sorted, gzip header without a time stamp,
    so the same labels give the same bytes."""
    os.makedirs(labels_dir, exist_ok=True)
    by_fam = {}
    for r in records:
        if r["und"]:
            by_fam.setdefault(r["family"], []).append(r)
    for fam, rs in sorted(by_fam.items()):
        rows = [HEADER]
        for r in sorted(rs, key=lambda r: r["file"]):
            rows.extend(f"{r['file']}\t{r['digest']}\t{p}\t{r['answers'][p]}\n" for p in PROBLEMS)
        path = os.path.join(labels_dir, f"{fam}.tsv.gz")
        with open(path + ".tmp", "wb") as raw:
            with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0, compresslevel=9) as g:
                g.write("".join(rows).encode())
        os.replace(path + ".tmp", path)


# --------------------------------------------------------------------------
# Per-query DS-PR: the preferred loop started from the one candidate q.

def _pr_one(text, q, known, deadline):
    """Whether q is in every preferred extension; None when out of time.
    The loop's invariant (a skeptical argument is never dropped from the
    candidates) holds for any starting set, so {q} gives q's answer."""
    hint = "hint.\n" + "".join(f"known({k}).\n" for k in known) + f"start({q}).\n"
    out = oracle.run_clingo(["base.lp", "com.lp", "pr_loop.lp"], text + hint,
                            ["--outf=3", "--heuristic=Domain"], deadline)
    if out is None:
        return None
    return q in oracle._sets(out)["skeptical"]


# --------------------------------------------------------------------------
# Answers that follow from others without a call.

def apply_implications(rec):
    """Fills open answers that settled ones imply, in place.

    Stable, semi-stable, preferred and ideal extensions are complete, so a
    query in none of the admissible sets (DC-CO NO) is NO for DC-ST, DC-SST,
    DC-ID, DS-PR and DS-SST (a semi-stable extension always exists), and for
    DS-ST once a stable extension is known to exist. When some undecided
    argument is credulously stable a stable extension exists, and semi-stable
    then equals stable. When no undecided argument is in an admissible set,
    the grounded extension is the only complete one, and it is not stable
    (it leaves the undecided arguments unattacked): DC-ST all NO, DS-ST all
    YES. The ideal extension lies in every preferred one (DC-ID YES gives
    DS-PR YES)."""
    a = rec["answers"]
    co = a["DC-CO"]
    if rec.get("stable") is None:
        if "1" in a["DC-ST"] or "0" in a["DS-ST"]:
            rec["stable"] = True
        elif co and "1" not in co and "?" not in co:
            rec["stable"] = False
    if rec.get("stable") is False:
        a["DC-ST"] = "0" * len(co)
        a["DS-ST"] = "1" * len(co)
    no_if_co_no = ["DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-SST"]
    if rec.get("stable"):
        no_if_co_no.append("DS-ST")
    for p in no_if_co_no:
        a[p] = "".join("0" if c == "?" and k == "0" else c for c, k in zip(a[p], co))
    if rec.get("stable"):
        for sp, p in (("DC-SST", "DC-ST"), ("DS-SST", "DS-ST")):
            a[sp] = "".join(d if c == "?" else c for c, d in zip(a[sp], a[p]))
    a["DS-PR"] = "".join("1" if c == "?" and i == "1" else c
                         for c, i in zip(a["DS-PR"], a["DC-ID"]))


# --------------------------------------------------------------------------
# One framework, one pass.

def _label_pass(job):
    """Worker: asks the groups still unsettled for one framework; returns the
    updated record (never raises)."""
    rec, path, timeout, per_query, q_timeout, q_budget = job
    t0 = time.monotonic()
    rec = dict(rec, answers=dict(rec["answers"]), error=None)
    try:
        n, attacks = oracle.read_i23(path)
        und = rec["und"]
        apply_implications(rec)
        open_p = [p for p in PROBLEMS if "?" in rec["answers"][p]]
        if not open_p:
            return rec
        stats = {}
        # The admissible group first and on its own: when no undecided
        # argument is in an admissible set, everything else follows from it
        # (apply_implications) and the other groups are never asked.
        # timeout 0: a pass of per-query calls only.
        steps = [[p for p in ("DC-CO", "DC-ID") if p in open_p]] + [None]
        for ps in steps if timeout > 0 else []:
            ps = [p for p in PROBLEMS if "?" in rec["answers"][p]] if ps is None else ps
            if not ps:
                continue
            full = oracle.solve_af(n, attacks, ps, timeout, stats)
            for p in ps:
                if full.get(p) is not None:
                    rec["answers"][p] = "".join("1" if full[p][q - 1] else "0" for q in und)
            apply_implications(rec)
        if "stable_exists" in stats:
            rec["stable"] = stats["stable_exists"]
        rec.setdefault("methods", {})
        for k in ("pr_method", "sst_method"):
            if k in stats:
                rec["methods"][k] = stats[k][0]
        apply_implications(rec)
        left = [p for p in PROBLEMS if "?" in rec["answers"][p]]
        if per_query and left:
            _per_query_pass(rec, n, attacks, left, q_timeout, q_budget)
            apply_implications(rec)
    except (oracle.InputError, oracle.ClingoError, OSError, ValueError) as e:
        rec["error"] = str(e)
    except Exception as e:  # noqa: BLE001 - one framework must not end the run
        rec["error"] = f"{path}: internal error: {type(e).__name__}: {e}"
    rec["seconds"] = rec.get("seconds", 0.0) + time.monotonic() - t0
    return rec


def _each(text, encodings, queries, atom, sign, q_timeout, seconds):
    """encodings/each.lp over `queries`: {q: True (witnessed) / False (no
    model)}; queries whose call ran out, or that the run did not reach in
    `seconds`, are left out (its output is streamed, so a killed run keeps
    what it printed)."""
    if not queries or seconds <= 0:
        return {}
    cmd = [oracle._clingo(), "-"] + [os.path.join(oracle.ENC, e) for e in encodings] + [
        os.path.join(oracle.ENC, "each.lp"), "-c", f"atom={atom}", "-c", f"sign={sign}",
        "-c", f"qt={max(1, int(q_timeout))}", "--outf=3"]
    data = text + "".join(f"query({q}).\n" for q in queries)
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    try:
        out, _ = p.communicate(data, timeout=seconds)
    except subprocess.TimeoutExpired:
        p.kill()
        out, _ = p.communicate()
    res = {}
    for line in out.splitlines():
        w = line.split()
        if w and w[0] in ("yes", "no"):
            for x in w[1:]:
                res[int(x)] = w[0] == "yes"
    return res


def _fill(rec, p, got, flip=False):
    """Writes the settled queries of `got` into rec's answers of p."""
    s = rec["answers"][p]
    rec["answers"][p] = "".join(c if c != "?" or q not in got else
                                "1" if got[q] != flip else "0"
                                for q, c in zip(rec["und"], s))


def _open(rec, p):
    return [q for q, c in zip(rec["und"], rec["answers"][p]) if c == "?"]


def _per_query_pass(rec, n, attacks, left, q_timeout, q_budget):
    """Settles what it can of the open queries one call each (each.lp), the
    budget split over the problems in fixed shares.

    DS-ST asks for a stable extension without q (found: NO). Semi-stable
    copies stable once one is known to exist. DC-ID needs cred and hit (some
    admissible set attacks q) for every argument; outside the undecided set
    both follow from the grounded verdict (IN: cred, never hit; OUT: hit,
    never cred, as every admissible set and the grounded extension lie in a
    common preferred extension). DS-PR asks the one-candidate preferred loop
    where DC-CO did not already say NO."""
    text = oracle.facts(n, attacks)
    adm, stb = ["base.lp", "adm.lp"], ["base.lp", "stb.lp"]
    share = {"DC-CO": 0.3, "DC-ST": 0.2, "DS-ST": 0.2, "hit": 0.15, "DS-PR": 0.15}
    b = {k: v * q_budget for k, v in share.items()}
    if "DC-CO" in left:
        _fill(rec, "DC-CO", _each(text, adm, _open(rec, "DC-CO"), "in", 1, q_timeout, b["DC-CO"]))
    if "DC-ST" in left:
        _fill(rec, "DC-ST", _each(text, stb, _open(rec, "DC-ST"), "in", 1, q_timeout, b["DC-ST"]))
    if "DS-ST" in left:
        _fill(rec, "DS-ST", _each(text, stb, _open(rec, "DS-ST"), "in", 0, q_timeout, b["DS-ST"]),
              flip=True)
    a = rec["answers"]
    if rec.get("stable") is None and ("1" in a["DC-ST"] or "0" in a["DS-ST"]):
        rec["stable"] = True
    if rec.get("stable"):
        for sp, p in (("DC-SST", "DC-ST"), ("DS-SST", "DS-ST")):
            a[sp] = "".join(c if c != "?" else d for c, d in zip(a[sp], a[p]))
    cand = known = None
    if "?" not in a["DC-CO"] and ("DC-ID" in left or "DS-PR" in left):
        hit_u = _each(text, adm, rec["und"], "defeated", 1, q_timeout, b["hit"])
        if len(hit_u) == len(rec["und"]):
            att, atk = core.attack_lists(n, attacks)
            lab = core.grounded_labels(n, att, atk)
            cred = [lab[i] == core.IN for i in range(n)]
            hit = [lab[i] == core.OUT for i in range(n)]
            for q, c in zip(rec["und"], a["DC-CO"]):
                cred[q - 1], hit[q - 1] = c == "1", hit_u[q]
            cand = [c and not h for c, h in zip(cred, hit)]
            ideal = oracle.largest_admissible_subset(n, attacks, cand)
            a["DC-ID"] = "".join("1" if ideal[q - 1] else "0" for q in rec["und"])
            known = {i + 1 for i in range(n) if ideal[i]}
    if "DS-PR" in left:
        end = time.monotonic() + b["DS-PR"]
        new, misses = [], 0
        for q, c, cc in zip(rec["und"], a["DS-PR"], a["DC-CO"]):
            if c != "?":
                new.append(c)
            elif cc == "0" or (cand is not None and not cand[q - 1]):
                new.append("0")  # skeptically preferred lies inside cred minus hit
            elif known is not None and q in known:
                new.append("1")
            elif misses < 3 and time.monotonic() < end:
                v = _pr_one(text, q, sorted(known or ()), min(end, time.monotonic() + q_timeout))
                misses += v is None
                new.append("?" if v is None else "1" if v else "0")
            else:
                new.append("?")
        a["DS-PR"] = "".join(new)


# --------------------------------------------------------------------------
# The command.

def _new_record(entry, folder):
    path = entry["path"]
    n, attacks = oracle.read_i23(path)
    und = undecided(n, attacks)
    return {"file": os.path.relpath(path, folder), "family": entry["family"].split("/", 1)[1],
            "digest": corpus.file_digest(path), "n": n, "und": und,
            "answers": {p: "?" * len(und) for p in PROBLEMS}, "seconds": 0.0}


def _cache_path(work, rec):
    return os.path.join(work, rec["digest"] + ".json")


def _save(work, rec):
    tmp = _cache_path(work, rec) + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(rec, f)
    os.replace(tmp, _cache_path(work, rec))


def load_records(folder, work):
    """Every framework of the folder with what the cache holds for it."""
    recs = []
    for e in corpus.discover(folder):
        # The digest names the cache; the file is read (and its grounded
        # labelling computed) only when nothing is cached for it.
        cp = os.path.join(work, corpus.file_digest(e["path"]) + ".json")
        if os.path.exists(cp):
            with open(cp, encoding="utf-8") as f:
                rec = json.load(f)
            apply_implications(rec)
        else:
            rec = _new_record(e, os.path.abspath(folder))
        rec["path"] = e["path"]
        recs.append(rec)
    return recs


def run_pass(recs, work, timeout, jobs, per_query, q_timeout, q_budget, deadline, log):
    """One pass over the frameworks with open queries, largest last so the
    cheap ones are settled first; stops submitting at the wall-clock deadline."""
    todo = [r for r in recs if r["und"] and any("?" in s for s in r["answers"].values())]
    todo.sort(key=lambda r: len(r["und"]))
    log(f"pass timeout={timeout}s per_query={per_query}: {len(todo)} frameworks open")
    by_file = {r["file"]: i for i, r in enumerate(recs)}
    done = 0
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        futs = {}
        it = iter(todo)
        def submit():
            for r in it:
                if time.time() >= deadline:
                    return
                futs[pool.submit(_label_pass, (r, r["path"], timeout, per_query,
                                               q_timeout, q_budget))] = r["file"]
                return
        for _ in range(jobs * 2):
            submit()
        while futs:
            fut = next(as_completed(list(futs)))
            del futs[fut]
            r = fut.result()
            recs[by_file[r["file"]]] = r
            _save(work, r)
            done += 1
            open_p = [p for p in PROBLEMS if "?" in r["answers"][p]]
            log(f"  [{done}/{len(todo)}] {r['file']} und={len(r['und'])} "
                f"{r['seconds']:.1f}s" + (f" open: {','.join(open_p)}" if open_p else "")
                + (f" ERROR {r['error']}" if r.get("error") else ""))
            submit()


def coverage(recs):
    """{family: {problem: (settled, total)}} over grounded-undecided queries."""
    out = {}
    for r in recs:
        fam = out.setdefault(r["family"], {p: [0, 0] for p in PROBLEMS})
        for p in PROBLEMS:
            s = r["answers"][p]
            fam[p][0] += len(s) - s.count("?")
            fam[p][1] += len(s)
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description="Labels every grounded-undecided query of a "
                                 "corpus folder with the exact oracle, in passes of growing limits.")
    ap.add_argument("--corpus", required=True, help="the folder (MANIFEST.tsv, *.i23)")
    ap.add_argument("--work", required=True, help="per-framework progress (resumable)")
    ap.add_argument("--labels", required=True, help="folder of the <family>.tsv.gz tables")
    ap.add_argument("--timeouts", default="10,60,300",
                    help="seconds per problem group, one pass each (default 10,60,300)")
    ap.add_argument("--q-timeout", type=float, default=20.0, help="seconds per query call")
    ap.add_argument("--q-budget", type=float, default=600.0,
                    help="seconds of per-query calls per framework in the last pass")
    ap.add_argument("--deadline", help="wall-clock HH:MM (UTC) after which no job is started")
    ap.add_argument("-j", type=int, default=os.cpu_count(), dest="jobs")
    ap.add_argument("--write-only", action="store_true",
                    help="no oracle calls: write the tables and SUMMARY.md from --work as it "
                         "stands (a labelling stopped early)")
    a = ap.parse_args(argv)
    try:
        timeouts = [float(t) for t in a.timeouts.split(",")]
    except ValueError:
        ap.error("--timeouts: expected comma-separated seconds")
    deadline = float("inf")
    if a.deadline:
        try:
            hh, mm = (int(x) for x in a.deadline.split(":"))
        except ValueError:
            ap.error("--deadline: expected HH:MM")
        t = time.gmtime()
        deadline = calendar.timegm((t.tm_year, t.tm_mon, t.tm_mday, hh, mm, 0))
    os.makedirs(a.work, exist_ok=True)

    def log(msg):
        print(time.strftime("%H:%M:%S ") + msg, flush=True)

    t0 = time.monotonic()
    recs = load_records(a.corpus, a.work)
    for k, to in enumerate([] if a.write_only else timeouts):
        run_pass(recs, a.work, to, a.jobs, k == len(timeouts) - 1, a.q_timeout, a.q_budget,
                 deadline, log)
        write_tables(a.labels, recs)
    if a.write_only or not timeouts:  # the last pass has written them already
        write_tables(a.labels, recs)
    log(f"done in {time.monotonic() - t0:.0f}s")
    for fam, ps in sorted(coverage(recs).items()):
        log(fam + " " + " ".join(f"{p}={s}/{t}" for p, (s, t) in ps.items()))
    write_summary(os.path.join(a.labels, "SUMMARY.md"), recs, " ".join(sys.argv[1:]))
    return 0


def write_summary(path, recs, command):
    """What the tables hold: settled share per family and problem, the
    oracle seconds spent, and every framework and problem left open."""
    cov = coverage(recs)
    secs = sum(r.get("seconds", 0.0) for r in recs)
    L = ["# Corpus labels\n",
         "Exact answers of every grounded-undecided query, written by "
         f"`training/corpus_labels.py {command}`; {len(recs)} frameworks, "
         f"{sum(len(r['und']) for r in recs)} grounded-undecided arguments, "
         f"{secs / 3600:.1f} worker-hours of oracle time in all passes.\n",
         "Settled share of the grounded-undecided queries (settled / all):\n",
         "| family | frameworks with undecided | " + " | ".join(PROBLEMS) + " |",
         "|---|---|" + "---|" * len(PROBLEMS)]
    for fam, ps in sorted(cov.items()):
        k = sum(1 for r in recs if r["family"] == fam and r["und"])
        L.append(f"| {fam} | {k} | " + " | ".join(
            f"{100 * s / t:.1f}% ({s}/{t})" if t else "-" for s, t in ps.values()) + " |")
    L += ["", "Frameworks (with undecided arguments) settled for every query of a problem; "
          "training uses only those (a partial set leans to the easier answers):\n",
          "| family | " + " | ".join(PROBLEMS) + " |", "|---|" + "---|" * len(PROBLEMS)]
    for fam in sorted(cov):
        fr = [r for r in recs if r["family"] == fam and r["und"]]
        L.append(f"| {fam} | " + " | ".join(
            f"{sum('?' not in r['answers'][p] for r in fr)}/{len(fr)}" for p in PROBLEMS) + " |")
    L += ["", "Frameworks with open answers (problem: open / undecided):\n"]
    for r in sorted(recs, key=lambda r: r["file"]):
        open_p = [(p, r["answers"][p].count("?")) for p in PROBLEMS if "?" in r["answers"][p]]
        if open_p:
            L.append(f"- {r['file']} ({r['n']} arguments): " + ", ".join(
                f"{p} {k}/{len(r['und'])}" for p, k in open_p))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(L) + "\n")


if __name__ == "__main__":
    sys.exit(main())
