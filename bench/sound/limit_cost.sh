#!/bin/bash
# What "-sound 1" adds to a step budget on a large framework: wall time and
# peak resident memory of `vash-orvix -p P -a Q -limit L -sound 1` against the
# same command without -sound, for DS-PR and DC-CO, on one generated framework
# of 1,000,000 arguments and 10,000,000 attacks (bench/reader/gen_af.cpp, seed
# 42, the reader benchmark's file; page cache warm). Goal: both ratios at most
# 1.5x. Both commands hand most of these queries to norra, so norra runs in both;
# the "own" columns time the same two commands with a stand-in norra that
# answers at once: vash-orvix's own part, less noisy on a loaded machine.
#
# usage: bench/sound/limit_cost.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  build folder holding bin/vash-orvix and bin/norra (default: build)
#   WORK_DIR   where the generator and the framework go (default: /tmp/vash-reader-bench);
#              the framework is generated once and reused
# Environment: RUNS (timed runs per command, default 3), LIMIT (default 10),
# QUERIES (default "1 2 3").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/vash-reader-bench}
runs=${RUNS:-3}
limit=${LIMIT:-10}
queries=${QUERIES:-1 2 3}
bin=$(cd "$build" && pwd)/bin
for p in vash-orvix norra; do
  [ -x "$bin/$p" ] || { echo "limit_cost.sh: $bin/$p not found; build it first" >&2; exit 1; }
done
mkdir -p "$work"
file=$work/af-1M-10M.i23
if [ ! -s "$file" ]; then
  g++ -O2 -std=c++20 -o "$work/gen_af" "$here/../reader/gen_af.cpp"
  "$work/gen_af" 1000000 10000000 42 > "$file.tmp"
  mv "$file.tmp" "$file"
fi
stand_in=$work/stand-in-no
mkdir -p "$stand_in"
printf '#!/bin/sh\necho NO\n' > "$stand_in/norra"
chmod +x "$stand_in/norra"
export PATH="$bin:$PATH"
printf '%-6s %6s %10s %10s %6s %10s %10s %10s %10s %6s  %s\n' problem query "time" "sound" ratio "own" "sound" "peak MiB" "sound" ratio \
  "answers (plain / sound, sound's -explain)"
for p in DS-PR DC-CO; do
  for q in $queries; do
    plain="$bin/vash-orvix -p $p -a $q -limit $limit -f $file"
    sound="$plain -sound 1"
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/limit-cost.json" -n plain "$plain" -n sound "$sound" \
      -n own "env PATH=$stand_in:$PATH $plain" -n own-sound "env PATH=$stand_in:$PATH $sound" > /dev/null
    m_plain=$(/usr/bin/time -f %M $plain 2>&1 >/dev/null | tail -1)
    m_sound=$(/usr/bin/time -f %M $sound 2>&1 >/dev/null | tail -1)
    a_plain=$($plain | head -1)
    a_sound=$($sound -explain 1 2>&1 | grep -v '^$' | tr '\n' ' ')
    /usr/bin/python3 - "$work/limit-cost.json" "$p" "$q" "$m_plain" "$m_sound" "$a_plain" "$a_sound" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
p, q, mp, ms, ap, asnd = sys.argv[2:8]
mp, ms = int(mp) / 1024, int(ms) / 1024
print(f"{p:<6} {q:>6} {r['plain']:>9.2f}s {r['sound']:>9.2f}s {r['sound'] / r['plain']:>5.2f}x"
      f" {r['own']:>9.2f}s {r['own-sound']:>9.2f}s {mp:>10.0f} {ms:>10.0f} {ms / mp:>5.2f}x  {ap} / {asnd}")
PY
  done
done
