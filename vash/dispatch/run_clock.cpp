#include "run_clock.h"

#include <algorithm>
#include <cmath>

namespace vash {

namespace {

// Zero until the run is marked.
RunClock::time_point& start_mark() {
  static RunClock::time_point start{};
  return start;
}

// The fit of bench/budgets (README there): norra's own time alone is at most
// kFixedSeconds plus kPerArgumentSeconds per argument and kPerAttackSeconds
// per attack on every framework measured (random ones of 10^3 to 10^6
// arguments, 1 to 1000 attacks per argument; 1.9 s on 10^6 / 10^7, where this
// says 3.6 s), and with 12 runs at once on a machine already loaded by other
// work a run took up to 4.0 times this (4 at once: up to 1.9 times);
// kLoadFactor covers that.
constexpr double kFixedSeconds = 0.02;
constexpr double kPerArgumentSeconds = 0.05e-6;
constexpr double kPerAttackSeconds = 0.35e-6;
constexpr double kLoadFactor = 4.0;

}  // namespace

void mark_run_start() { start_mark() = RunClock::now(); }

RunClock::time_point run_start() {
  if (start_mark() == RunClock::time_point{}) mark_run_start();
  return start_mark();
}

RunClock::time_point run_deadline(bool given, double seconds) {
  if (!given || seconds >= kNoDeadlineSeconds) return RunClock::time_point::max();
  if (!(seconds > 0)) return run_start();  // negative, zero or NaN
  return run_start() + std::chrono::duration_cast<RunClock::duration>(std::chrono::duration<double>(seconds));
}

RunClock::duration norra_estimate(int64_t num_arguments, int64_t num_attacks) {
  const double own = kFixedSeconds + kPerArgumentSeconds * static_cast<double>(std::max<int64_t>(num_arguments, 0)) +
                     kPerAttackSeconds * static_cast<double>(std::max<int64_t>(num_attacks, 0));
  return std::chrono::duration_cast<RunClock::duration>(std::chrono::duration<double>(kLoadFactor * own));
}

RunClock::time_point search_deadline(RunClock::time_point deadline, int64_t num_arguments, int64_t num_attacks) {
  if (deadline == RunClock::time_point::max()) return deadline;
  const RunClock::duration need = norra_estimate(num_arguments, num_attacks);
  if (deadline - run_start() <= need) return run_start();
  return deadline - need;
}

bool norra_needs_all(RunClock::time_point deadline, int64_t num_arguments, int64_t num_attacks) {
  if (deadline == RunClock::time_point::max()) return false;
  return deadline - RunClock::now() <= norra_estimate(num_arguments, num_attacks);
}

RunClock::time_point halfway(RunClock::time_point deadline) {
  if (deadline == RunClock::time_point::max()) return deadline;
  const RunClock::time_point now = RunClock::now();
  if (deadline <= now) return deadline;
  return now + (deadline - now) / 2;
}

}  // namespace vash
