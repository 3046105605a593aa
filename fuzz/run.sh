#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each of them for
# SECONDS seconds on a copy of its seed corpus, plus its regression inputs.
#   fuzz/run.sh SECONDS            all targets
#   fuzz/run.sh SECONDS name...    only these targets (names as in fuzz/corpus/)
# Environment: FUZZ_JOBS (targets run at once, default: half the cores, at most
# one per target), FUZZ_BUILD_JOBS (compile jobs, default 4), FUZZ_BUILD_DIR
# (default build-fuzz), FUZZ_WORK_DIR (default fuzz/work).
# Prints, per target, executions and the final coverage (cov:, ft:), and for a
# crash, leak, time-out or out-of-memory the reproducer path and a report log.
# Exits non-zero when any target finds a fault or fails to build or run.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

seconds=${1:-}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: fuzz/run.sh SECONDS [target...]" >&2
  exit 2
fi
shift

cxx=${FUZZ_CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz/run.sh: $cxx not found (scripts/setup.sh --deps installs clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi

build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
work=${FUZZ_WORK_DIR:-$repo/fuzz/work}

if (($#)); then
  targets=("$@")
else
  targets=()
  for d in "$repo"/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

echo "== building fuzz targets in $build"
mkdir -p "$build"
cmake -S "$repo/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
if ! cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-4}" --target "${build_targets[@]}" >"$build/build.log" 2>&1; then
  grep -E "error|Error" "$build/build.log" | head -40 >&2
  echo "fuzz/run.sh: build failed (full log: $build/build.log)" >&2
  exit 1
fi

# Dictionary of each target.
dict_for() {
  case "$1" in
    vash_i23 | norra_i23) echo "$repo/fuzz/dict/i23.dict" ;;
    *) echo "$repo/fuzz/dict/$1.dict" ;;
  esac
}

run_one() {
  local t=$1
  local dir=$work/$t
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -r "$repo/fuzz/corpus/$t/." "$dir/corpus/"
  local corpora=("$dir/corpus")
  [ -d "$repo/fuzz/regressions/$t" ] && corpora+=("$repo/fuzz/regressions/$t")
  local dict_args=()
  local dict
  dict=$(dict_for "$t")
  [ -f "$dict" ] && dict_args=(-dict="$dict")
  # New inputs go to the first corpus folder only, so the committed seeds and
  # regressions are never written to.
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "${dict_args[@]}" "${corpora[@]}" \
    </dev/null >"$dir/log" 2>&1 || true
}

jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 ))}
((jobs < 1)) && jobs=1
((jobs > ${#targets[@]})) && jobs=${#targets[@]}
echo "== running ${#targets[@]} targets for $seconds s each, $jobs at a time (work folder $work)"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
printf "%-14s %12s %8s %8s  %s\n" target executions cov ft result
for t in "${targets[@]}"; do
  dir=$work/$t
  log=$dir/log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  stats=$(grep -E '^#[0-9]+[[:space:]].*cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' <<<"$stats")
  ft=$(sed -n 's/.* ft: \([0-9]*\) .*/\1/p' <<<"$stats")
  [ -z "$execs" ] && execs=$(sed -n 's/^#\([0-9]*\) .*/\1/p' <<<"$stats")
  artifacts=()
  while IFS= read -r -d '' f; do artifacts+=("$f"); done < <(find "$dir/artifacts" -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -print0)
  result=ok
  if ((${#artifacts[@]})); then
    result="FAULT"
    status=1
  elif ! grep -q '^Done [0-9]* runs' "$log"; then
    result="FAILED to run (see $log)"
    status=1
  fi
  printf "%-14s %12s %8s %8s  %s\n" "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
  for a in "${artifacts[@]}"; do
    # The command-line targets silence the programs' standard error while
    # fuzzing; replay the reproducer once with it shown for the report.
    FUZZ_VERBOSE=1 "$build/bin/fuzz_$t" -timeout=10 -rss_limit_mb=2048 "$a" >"$a.report" 2>&1 || true
    echo "    reproducer: $a"
    echo "    report:     $a.report"
    grep -m3 -E 'ERROR|fuzz check failed|SUMMARY|^  ' "$a.report" | sed 's/^/      /' || true
  done
done
exit $status
