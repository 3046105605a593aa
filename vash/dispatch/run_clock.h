// The run-wide clock of vash-orvix. `-time-limit S` bounds the whole run: one
// deadline, S seconds (a decimal number) after the start of the run (main
// marks it before the command line is read), that every phase reads: the
// search, the exact route and the hand-over. Before a hand-over the searches
// stop early enough to leave `norra` the time it is estimated to need
// (norra_estimate, a measured upper bound); when even that does not fit, the
// query goes to norra at once. The child gets what is left and is ended at the
// deadline (SIGTERM, then SIGKILL after kKillGrace), so the run ends within S
// plus kRunGrace. A monotonic clock: a change of the wall clock moves nothing.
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
// Time limits from this many seconds on are no deadline at all (a deadline
// that far ahead would overflow the clock, and no run lasts that long).
inline constexpr double kNoDeadlineSeconds = 1e9;

// Fixes the start of the run at now (main calls it first; a program run
// in-process calls it once per run).
void mark_run_start();
// The start of the run: the last mark, or the first call of this function.
RunClock::time_point run_start();
// run_start() + `seconds` (a negative budget or NaN is the start itself) when
// `given`; without a time limit, or from kNoDeadlineSeconds on, time_point::max().
RunClock::time_point run_deadline(bool given, double seconds);
// Upper bound of a `norra` run's wall time on a framework of this size, with
// 4 to 12 runs sharing the machine: start-up, reading, grounded step, features
// and network, measured on random frameworks of 10^3 to 10^6 arguments
// (bench/budgets/README.md has the figures and the fit).
RunClock::duration norra_estimate(int64_t num_arguments, int64_t num_attacks);
// The deadline of the search before a hand-over: `deadline` less
// norra_estimate(), no earlier than the start of the run; max() stays max().
RunClock::time_point search_deadline(RunClock::time_point deadline, int64_t num_arguments, int64_t num_attacks);
// True when norra_estimate() no longer fits before `deadline` from now: the
// query must go to norra at once. Never for max().
bool norra_needs_all(RunClock::time_point deadline, int64_t num_arguments, int64_t num_attacks);
// The point halfway between now and `deadline` (max() stays max()): the share
// of a first phase that must leave the rest to the next one.
RunClock::time_point halfway(RunClock::time_point deadline);
// True once `deadline` has passed (never for max()). Costs one clock read.
inline bool passed(RunClock::time_point deadline) {
  return deadline != RunClock::time_point::max() && RunClock::now() >= deadline;
}

}  // namespace vash
