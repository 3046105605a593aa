#include "run_clock.h"

#include <algorithm>

namespace vash {

namespace {

// Zero until the run is marked.
RunClock::time_point& start_mark() {
  static RunClock::time_point start{};
  return start;
}

}  // namespace

void mark_run_start() { start_mark() = RunClock::now(); }

RunClock::time_point run_start() {
  if (start_mark() == RunClock::time_point{}) mark_run_start();
  return start_mark();
}

RunClock::time_point run_deadline(bool given, int32_t seconds) {
  if (!given) return RunClock::time_point::max();
  return run_start() + std::chrono::seconds(std::max<int32_t>(seconds, 0));
}

RunClock::duration norra_estimate(int64_t num_attacks) {
  return std::chrono::milliseconds(100) + std::chrono::nanoseconds(150) * std::max<int64_t>(num_attacks, 0);
}

RunClock::time_point search_deadline(RunClock::time_point deadline, int64_t num_attacks) {
  if (deadline == RunClock::time_point::max()) return deadline;
  return std::max(run_start(), deadline - norra_estimate(num_attacks));
}

}  // namespace vash
