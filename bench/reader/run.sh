#!/bin/bash
# Reader and whole-run benchmark on one generated framework of 1,000,000
# arguments and 10,000,000 attacks (138 MB, page cache warm), all in one run on
# the same file:
#   wc-l          `wc -l FILE`, the floor: reading the bytes once
#   se-gr         `vash-orvix -p SE-GR` (map, parse, build, grounded labelling, answer)
#   norra         `norra -p DC-CO -a Q` (read, grounded step, features, network)
#   handed-over   `vash-orvix -p DS-PR -a Q -limit 10`, a query the search hands to norra
#   search-own    the same with a stand-in norra that answers at once: the search's own time
#   norra-ds-pr   `norra -p DS-PR -a Q`, what the hand-over runs
# with the peak resident memory of each (the mapped file included) against the
# budget of 24 bytes per attack plus 64 per argument, and the ratios the goals
# name: se-gr <= 10x wc-l; norra <= 1.5x se-gr; handed-over <= 1.2x
# (norra-ds-pr + search-own).
#
# usage: bench/reader/run.sh [BUILD_DIR [WORK_DIR [BEFORE_BUILD_DIR]]]
#   BUILD_DIR         build folder holding bin/vash-orvix and bin/norra (default: build)
#   WORK_DIR          where the generator and the framework go (default: /tmp/vash-reader-bench);
#                     the framework is generated once and reused
#   BEFORE_BUILD_DIR  a second build (say of an earlier commit) measured the same way
# Environment: RUNS (timed runs per command, default 10).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/vash-reader-bench}
before=${3:-}
runs=${RUNS:-10}
mkdir -p "$work"
args=1000000
attacks=10000000
file=$work/af-1M-10M.i23
if [ ! -s "$file" ]; then
  g++ -O2 -std=c++20 -o "$work/gen_af" "$here/gen_af.cpp"
  "$work/gen_af" "$args" "$attacks" 42 > "$file.tmp"
  mv "$file.tmp" "$file"
fi
budget_mib=$(( (24 * attacks + 64 * args) / 1048576 ))

# A stand-in norra that answers at once and leaves a mark, for the search's own time.
stand_in=$work/stand-in
mkdir -p "$stand_in"
printf '#!/bin/sh\ntouch "%s/called"\necho YES\n' "$stand_in" > "$stand_in/norra"
chmod +x "$stand_in/norra"

measure() {  # label, build folder
  local label=$1 bin q
  bin=$(cd "$2" && pwd)/bin
  for p in vash-orvix norra; do
    [ -x "$bin/$p" ] || { echo "run.sh: $bin/$p not found; build it first" >&2; exit 1; }
  done
  # The first query that DS-PR with -limit 10 hands over.
  q=
  for try in $(seq 1 50); do
    rm -f "$stand_in/called"
    PATH="$stand_in:$PATH" "$bin/vash-orvix" -p DS-PR -f "$file" -a "$try" -limit 10 > /dev/null
    if [ -e "$stand_in/called" ]; then q=$try; break; fi
  done
  [ -n "$q" ] || { echo "run.sh: no query among 1..50 is handed over" >&2; exit 1; }
  echo "== $label ($bin), query $q"
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/$label.json" \
    -n wc-l "wc -l $file" \
    -n se-gr "$bin/vash-orvix -p SE-GR -f $file" \
    -n norra "$bin/norra -p DC-CO -a $q -f $file" \
    -n handed-over "env PATH=$bin:$PATH $bin/vash-orvix -p DS-PR -a $q -limit 10 -f $file" \
    -n search-own "env PATH=$stand_in:$PATH $bin/vash-orvix -p DS-PR -a $q -limit 10 -f $file" \
    -n norra-ds-pr "$bin/norra -p DS-PR -a $q -f $file" > /dev/null
  declare -A peak
  peak[wc-l]=$(/usr/bin/time -f %M wc -l "$file" 2>&1 >/dev/null)
  peak[se-gr]=$(/usr/bin/time -f %M "$bin/vash-orvix" -p SE-GR -f "$file" 2>&1 >/dev/null)
  peak[norra]=$(/usr/bin/time -f %M "$bin/norra" -p DC-CO -a "$q" -f "$file" 2>&1 >/dev/null)
  peak[handed-over]=$(PATH="$bin:$PATH" /usr/bin/time -f %M "$bin/vash-orvix" -p DS-PR -a "$q" -limit 10 -f "$file" 2>&1 >/dev/null | tail -1)
  peak[search-own]=$(PATH="$stand_in:$PATH" /usr/bin/time -f %M "$bin/vash-orvix" -p DS-PR -a "$q" -limit 10 -f "$file" 2>&1 >/dev/null | tail -1)
  peak[norra-ds-pr]=$(/usr/bin/time -f %M "$bin/norra" -p DS-PR -a "$q" -f "$file" 2>&1 >/dev/null)
  local peaks=""
  for k in "${!peak[@]}"; do peaks+="$k=${peak[$k]} "; done
  /usr/bin/python3 - "$work/$label.json" "$budget_mib" $peaks <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
budget = int(sys.argv[2])
peak = dict(kv.split("=") for kv in sys.argv[3:])
for name in ("wc-l", "se-gr", "norra", "handed-over", "search-own", "norra-ds-pr"):
    print(f"{name:>12}: {r[name]['mean']:.3f} s ± {r[name]['stddev']:.3f} s (min {r[name]['min']:.3f} s),"
          f" peak {int(peak[name]) // 1024} MiB (budget {budget} MiB)")
t = {k: v["mean"] for k, v in r.items()}
print(f"se-gr / wc-l: {t['se-gr'] / t['wc-l']:.1f}x (goal at most 10x)")
print(f"norra / se-gr: {t['norra'] / t['se-gr']:.2f}x (goal at most 1.5x)")
print(f"handed-over / (norra-ds-pr + search-own): {t['handed-over'] / (t['norra-ds-pr'] + t['search-own']):.2f}x"
      " (goal at most 1.2x)")
PY
  echo "norra -v split (FILE;GROUNDED;HEURISTIC;OUTPUT;answer): $("$bin/norra" -v -p DC-CO -a "$q" -f "$file")"
}

measure after "$build"
[ -z "$before" ] || measure before "$before"
