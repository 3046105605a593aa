#!/usr/bin/python3
"""Side by side with the exact peer on the shared benchmark: every SE, DC and
DS task of CO, PR, ST, SST, STG and ID, on every framework of
../shared/bench/instances, the decision queries on the arguments that
answers.tsv asks of that framework. vash-orvix runs with -cert 1; answers
must equal the peer's where both finish, and every certificate of ours (and
of the peer) is checked by certificate_check.py. Repeated attack lines are
removed first (the peer refuses them); both read the same copy.

usage: compare_peer.py BUILD [--bench ../shared/bench] [--peer ../shared/peers/bin/mu-toksia]
                       [--timeout 60] [--jobs 4] [--files A,B]
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import certificate_check as cc  # noqa: E402

SEMANTICS = ("CO", "PR", "ST", "SST", "STG", "ID")


def run(cmd, timeout):
    t0 = time.monotonic()
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        return r.returncode, r.stdout, time.monotonic() - t0
    except subprocess.TimeoutExpired:
        return None, "", timeout


def parse(out):
    """(answer, witness set or None): answer YES / NO / W (an SE extension)."""
    lines = out.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    answer, witness = None, None
    for line in lines:
        if line in ("YES", "NO"):
            answer = line
        elif line == "w" or line.startswith("w "):
            witness = {int(t) - 1 for t in line[1:].split()}
            if answer is None:
                answer = "W"
    return answer, witness


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--bench", default=os.path.join(HERE, "../../../shared/bench"))
    p.add_argument("--peer", default=os.path.join(HERE, "../../../shared/peers/bin/mu-toksia"))
    p.add_argument("--timeout", type=float, default=60)
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--files", default="")
    args = p.parse_args()
    vash = os.path.join(args.build, "bin", "vash-orvix")
    queries = collections.defaultdict(set)
    with open(os.path.join(args.bench, "answers.tsv")) as f:
        next(f)
        for line in f:
            name, _, arg, *_ = line.rstrip("\n").split("\t")
            queries[name].add(int(arg))
    files = sorted(os.listdir(os.path.join(args.bench, "instances")))
    if args.files:
        files = [f for f in files if f in args.files.split(",")]
    tally = collections.Counter()
    problems_out = []
    with tempfile.TemporaryDirectory() as work:
        for name in files:
            af = cc.read_i23(os.path.join(args.bench, "instances", name))
            path = os.path.join(work, name)
            with open(path, "w") as out:
                out.write(f"p af {af.n}\n")
                out.writelines(f"{a + 1} {b + 1}\n" for a, b in af.attacks)
            ideal_box = []  # computed at the first ID certificate, at most 300 s
            jobs = [(f"SE-{s}", None) for s in SEMANTICS]
            jobs += [(f"{t}-{s}", q) for s in SEMANTICS for t in ("DC", "DS") for q in sorted(queries[name])]

            def one(job):
                code, q = job
                extra = ["-a", str(q)] if q else []
                ours = run([vash, "-p", code, "-f", path, *extra, "-cert", "1"], args.timeout)
                peer = run([args.peer, "-p", code, "-f", path, *extra], args.timeout)
                return job, ours, peer

            with ThreadPoolExecutor(args.jobs) as pool:
                results = list(pool.map(one, jobs))
            for (code, q), ours, peer in results:
                sem = code[3:]
                where = f"{name} {code}" + (f" -a {q}" if q else "")
                tally["asked"] += 1
                tally["ours_s"] += ours[2]
                tally["peer_s"] += peer[2]
                if ours[0] != 0:
                    tally["ours_unanswered"] += 1
                    problems_out.append(f"{where}: ours status {ours[0]}")
                    continue
                if peer[0] != 0:
                    tally["peer_unanswered"] += 1
                a, w = parse(ours[1])
                pa, pw = parse(peer[1]) if peer[0] == 0 else (None, None)
                if pa is not None and a != pa:
                    tally["differ"] += 1
                    problems_out.append(f"{where}: ours {a}, peer {pa}")
                elif pa is not None:
                    tally["same"] += 1
                for who, ans, wit in (("ours", a, w), ("peer", pa, pw)):
                    if wit is None:
                        continue
                    tally[f"{who}_certificates"] += 1
                    if sem == "ID" and not ideal_box:
                        ideal_box.append(cc.ideal(af, timeout=300))
                    ok = cc.is_extension(af, sem, wit, ideal_box[0] if sem == "ID" else None)
                    if ok is None:
                        tally[f"{who}_unchecked_certificates"] += 1
                        continue
                    if q is not None:
                        ok = ok and ((q - 1 in wit) == code.startswith("DC"))
                    if not ok:
                        tally[f"{who}_bad_certificates"] += 1
                        problems_out.append(f"{where}: {who} certificate {sorted(x + 1 for x in wit)[:20]} invalid")
                due = code.startswith("SE") and a != "NO" or (code.startswith("DC") and a == "YES") or \
                    (code.startswith("DS") and a == "NO")
                if due and w is None:
                    tally["ours_missing_certificates"] += 1
                    problems_out.append(f"{where}: ours without certificate")
            print(f"{name}: {dict(tally)}", flush=True)
    for line in problems_out[:50]:
        print(line)
    print(dict(tally))
    return 0 if not (tally["differ"] or tally["ours_bad_certificates"] or tally["ours_missing_certificates"]) else 1


if __name__ == "__main__":
    sys.exit(main())
