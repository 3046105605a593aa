#!/usr/bin/env bash
# Remakes everything in bench/results/: the evaluation on the shared benchmark
# and on a fresh generated validation set. Generated frameworks and their
# reference answers stay in WORK (not committed); only tables, summaries,
# compressed per-run CSVs and plots land in bench/results/.
#
#   bench/evaluate/make_results.sh [WORK] [JOBS] [TIMEOUT]
#
# The validation reference (oracle runs) is the slow step and does not depend
# on the programs, so it is kept in WORK and reused when present.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=${1:-/tmp/eval-work}
jobs=${2:-4}
# Every run ends within its time budget plus the whole-second clock slack, and
# a run under -limit alone within a fraction of a second; 10 s leaves room for
# a loaded machine and still cuts a run that would hang.
timeout=${3:-10}
py=/usr/bin/python3
bin=build-eval/bin
out=bench/results

cmake -S . -B build-eval >/dev/null
cmake --build build-eval -j"$jobs" --target vash-orvix norra

if [ ! -s "$work/val/answers.tsv" ]; then
  $py bench/evaluate/make_validation.py --out "$work/val" --sizes 30,60,100,200,800,2000 --per-size 1
  $py bench/evaluate/evaluate.py --make-reference "$work/val" --out "$work/val/answers.tsv" \
      --queries undecided:6+sample:2 --oracle-timeout 60 -j "$jobs"
fi

$py bench/evaluate/evaluate.py --instances /work/shared/bench/instances \
    --answers /work/shared/bench/answers.tsv --out-dir "$out/shared-bench" --bin-dir "$bin" \
    -j "$jobs" --timeout "$timeout" --runs-csv runs.csv.gz --title "Shared benchmark"
$py bench/evaluate/evaluate.py --instances "$work/val" --answers "$work/val/answers.tsv" \
    --out-dir "$out/validation" --bin-dir "$bin" -j "$jobs" --timeout "$timeout" --runs-csv runs.csv.gz \
    --manifest "$work/val/manifest.tsv" --title "Validation set (generated, seeds from 100000)"
cp "$work/val/manifest.tsv" "$out/validation/manifest.tsv"
gzip -9nc "$work/val/answers.tsv" > "$out/validation/answers.tsv.gz"
