// How long after its deadline one solver call returns, on the labelling
// encodings of large random frameworks (N arguments, A attacks drawn
// uniformly). The clauses are built first, outside the clock; then the call
// gets a deadline D ms ahead and the time from the deadline to the call's
// return is its overshoot. Prints one TSV line per call; the last columns are
// the solver's work and steps at the stop.
//
//   sat_deadline_bench N A DEADLINE_MS [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "exact/encoding.h"
#include "exact/sat.h"

namespace {

using namespace vash;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sat_deadline_bench N A DEADLINE_MS [REPEATS]\n");
    return 2;
  }
  const int32_t n = std::atoi(argv[1]);
  const int64_t attacks = std::atoll(argv[2]);
  const double deadline_ms = std::atof(argv[3]);
  const int repeats = argc > 4 ? std::atoi(argv[4]) : 3;
  if (n < 1 || attacks < 0 || deadline_ms < 0 || repeats < 1) {
    std::fprintf(stderr, "sat_deadline_bench: N >= 1, A >= 0, DEADLINE_MS >= 0, REPEATS >= 1\n");
    return 2;
  }
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int32_t> pick(0, n - 1);
  std::vector<Attack> list;
  list.reserve(static_cast<size_t>(attacks));
  for (int64_t k = 0; k < attacks; ++k) list.push_back({pick(rng), pick(rng)});
  const Af af = build_af(n, list);
  Region region;
  {
    SatBudget unbounded;
    BuildMeter meter(unbounded);
    whole_region(af, meter, region);
  }
  std::printf("arguments\tattacks\trules\tdeadline_ms\tbuild_ms\tresult\tovershoot_ms\twork\tsteps\n");
  const struct {
    const char* name;
    uint32_t rules;
  } families[] = {{"stable", kStableRules}, {"complete+range", kCompleteRules | kRange}};
  for (const auto& family : families) {
    for (int r = 0; r < repeats; ++r) {
      NativeSolver native;
      SatSolver& solver = native.core();
      SatBudget unbounded;
      BuildMeter meter(unbounded);
      const Clock::time_point start = Clock::now();
      encode_labelling(region, family.rules, native, meter);
      const double build_ms = ms_between(start, Clock::now());
      SatBudget budget;
      budget.deadline = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(deadline_ms * 1000));
      const SatResult result = solver.solve({}, budget);
      const double overshoot = ms_between(budget.deadline, Clock::now());
      std::printf("%d\t%lld\t%s\t%.1f\t%.0f\t%s\t%.3f\t%llu\t%lld\n", n, static_cast<long long>(attacks), family.name,
                  deadline_ms, build_ms,
                  result == SatResult::unknown ? "stopped" : result == SatResult::sat ? "sat" : "unsat", overshoot,
                  static_cast<unsigned long long>(solver.stats().work), static_cast<long long>(budget.steps));
      std::fflush(stdout);
    }
  }
  return 0;
}
