// The run-wide clock of vash-orvix. `-time-limit S` bounds the whole run: one
// deadline, S seconds after the start of the run (main marks it before the
// command line is read), that the search, the exact route and the hand-over
// all read. The search stops early enough to leave `norra` the time it is
// estimated to need; the child gets what is left and is ended at the deadline
// (SIGTERM, then SIGKILL after kKillGrace), so the run ends within S plus
// kRunGrace. A monotonic clock: a change of the wall clock moves nothing.
#pragma once

#include <chrono>
#include <cstdint>

namespace vash {

using RunClock = std::chrono::steady_clock;

// Time a child is given to end after SIGTERM before it gets SIGKILL.
inline constexpr std::chrono::milliseconds kKillGrace{200};
// What the run may take past the deadline: the kill grace plus reaping and
// printing. Documented in the README.
inline constexpr std::chrono::milliseconds kRunGrace{500};

// Fixes the start of the run at now (main calls it first; a program run
// in-process calls it once per run).
void mark_run_start();
// The start of the run: the last mark, or the first call of this function.
RunClock::time_point run_start();
// run_start() + `seconds` (a negative budget is the start itself) when
// `given`; without a time limit, time_point::max() (no deadline).
RunClock::time_point run_deadline(bool given, int32_t seconds);
// Estimated time of a `norra` run on a framework of this size: 100 ms for
// start-up and answer plus 150 ns per attack (measured: about 0.05 s per 10^6
// attacks to read, 0.1 s per 10^6 for the features; the start-up takes a few
// ms, the rest is headroom for a loaded machine).
RunClock::duration norra_estimate(int64_t num_attacks);
// The deadline of the search before a hand-over: `deadline` less
// norra_estimate(), no earlier than the start of the run; max() stays max().
RunClock::time_point search_deadline(RunClock::time_point deadline, int64_t num_attacks);
// True once `deadline` has passed (never for max()). Costs one clock read.
inline bool passed(RunClock::time_point deadline) {
  return deadline != RunClock::time_point::max() && RunClock::now() >= deadline;
}

}  // namespace vash
