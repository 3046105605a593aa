#!/usr/bin/env bash
# Builds everything and runs every test: a warnings-as-errors build, the exact
# engine's tests in an assertion build, the same suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh --deps

echo "== build (-Wall -Wextra -Werror) and test"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DVASH_WERROR=ON -DVASH_BUILD_BENCH=ON >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

echo "== assertion build (solver invariants around every call, libstdc++ bounds) and the engine's tests"
cmake -S . -B build-assert -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASH_ASSERTS=ON -DVASH_WERROR=ON >/dev/null
cmake --build build-assert -j"$jobs" --target exact_unit_test exact_growth_test exact_sat_differential_test exact_out_of_memory_test
ctest --test-dir build-assert --output-on-failure -j"$jobs" -R '^exact\.'

echo "== sanitizer build (ASan+UBSan) and test"
# The warnings gate is the build above: with sanitizer instrumentation g++ 12
# reports false maybe-uninitialized warnings inside libstdc++'s <regex>.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASH_SANITIZE=ON -DVASH_WERROR=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# "slow": the process-level brute-force runs (tens of thousands of program
# runs, 10 minutes and more under the sanitizers on 2 cores) and the large
# time-budget run; the first build runs them in full, and the engine's own
# brute force runs here in-process.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "slow|python"

if [ -x fuzz/run.sh ]; then
  echo "== fuzz targets (${FUZZ_SECONDS:-30} s each)"
  fuzz/run.sh "${FUZZ_SECONDS:-30}"
fi
