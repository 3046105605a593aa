#!/bin/bash
# Reader benchmark on one generated framework of 1,000,000 arguments and
# 10,000,000 attacks (138 MB): the time of `vash-orvix -p SE-GR` (map, parse,
# build, grounded labelling, answer) against `wc -l` on the same file, the
# whole run of `norra` on one query (with its -v split FILE;GROUNDED;HEURISTIC;
# OUTPUT), and the peak resident memory of each run (the mapped file
# included), set against the budget of 24 bytes per attack plus 64 per argument.
#
# usage: bench/reader/run.sh [BUILD_DIR [WORK_DIR [BEFORE_BUILD_DIR]]]
#   BUILD_DIR         build folder holding bin/vash-orvix and bin/norra (default: build)
#   WORK_DIR          where the generator and the framework go (default: /tmp/vash-reader-bench);
#                     the framework is generated once and reused
#   BEFORE_BUILD_DIR  a second build (say of an earlier commit) measured the same way
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/vash-reader-bench}
before=${3:-}
mkdir -p "$work"
args=1000000
attacks=10000000
file=$work/af-1M-10M.i23
if [ ! -s "$file" ]; then
  g++ -O2 -std=c++20 -o "$work/gen_af" "$here/gen_af.cpp"
  "$work/gen_af" "$args" "$attacks" 42 > "$file.tmp"
  mv "$file.tmp" "$file"
fi
budget_kb=$(( (24 * attacks + 64 * args) / 1024 ))

measure() {  # label, build folder
  local label=$1 bin
  bin=$(cd "$2" && pwd)/bin
  for p in vash-orvix norra; do
    [ -x "$bin/$p" ] || { echo "run.sh: $bin/$p not found; build it first" >&2; exit 1; }
  done
  echo "== $label ($bin)"
  hyperfine --warmup 1 --runs 5 --export-json "$work/$label.json" \
    -n wc-l "wc -l $file" \
    -n vash-orvix "$bin/vash-orvix -p SE-GR -f $file" \
    -n norra "$bin/norra -p DS-PR -a 1 -f $file" > /dev/null
  /usr/bin/python3 - "$work/$label.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for name in ("wc-l", "vash-orvix", "norra"):
    print(f"{name:>11}: {r[name]['mean']:.3f} s ± {r[name]['stddev']:.3f} s")
print(f"vash-orvix / wc-l: {r['vash-orvix']['mean'] / r['wc-l']['mean']:.1f}x (goal at most 10x)")
print(f"norra / vash-orvix: {r['norra']['mean'] / r['vash-orvix']['mean']:.2f}x (goal at most 1.5x)")
PY
  for run in "vash-orvix -p SE-GR -f $file" "norra -p DS-PR -a 1 -f $file"; do
    /usr/bin/time -f "%M" -o "$work/peak" $bin/$run > /dev/null
    echo "peak memory of ${run%% *}: $(( $(cat "$work/peak") / 1024 )) MiB (budget $(( budget_kb / 1024 )) MiB)"
  done
  echo "norra -v split (FILE;GROUNDED;HEURISTIC;OUTPUT;answer): $("$bin/norra" -v -p DS-PR -a 1 -f "$file")"
}

measure after "$build"
[ -z "$before" ] || measure before "$before"
