#!/bin/bash
# Reader throughput: times `vash-orvix -p SE-GR -f FILE` (map, parse, grounded
# labelling, answer) against `wc -l FILE` on one generated framework of
# 1,000,000 arguments and 10,000,000 attacks, and prints MB/s for both and
# their ratio.
#
# usage: bench/reader/run.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR  build folder holding bin/vash-orvix (default: build)
#   WORK_DIR   where the generator and the framework go (default: /tmp/vash-reader-bench);
#              the framework is generated once and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/vash-reader-bench}
bin=$(cd "$build" && pwd)/bin/vash-orvix
[ -x "$bin" ] || { echo "run.sh: $bin not found; build the vash-orvix target first" >&2; exit 1; }
mkdir -p "$work"
file=$work/af-1M-10M.i23
if [ ! -s "$file" ]; then
  g++ -O2 -std=c++20 -o "$work/gen_af" "$here/gen_af.cpp"
  "$work/gen_af" 1000000 10000000 42 > "$file.tmp"
  mv "$file.tmp" "$file"
fi
hyperfine --warmup 1 --runs 5 --export-json "$work/reader.json" \
  -n vash-orvix "$bin -p SE-GR -f $file" \
  -n wc-l "wc -l $file"
/usr/bin/python3 - "$work/reader.json" "$file" <<'PY'
import json, os, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
mb = os.path.getsize(sys.argv[2]) / 1e6
rate = {name: mb / r["mean"] for name, r in results.items()}
print(f"file: {mb:.1f} MB")
for name, r in results.items():
    print(f"{name:>10}: {r['mean']:.3f} s ± {r['stddev']:.3f} s  ->  {rate[name]:.0f} MB/s")
print(f"ratio wc-l / vash-orvix: {rate['wc-l'] / rate['vash-orvix']:.1f}x")
PY
