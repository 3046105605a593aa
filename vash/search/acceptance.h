// Credulous acceptance under admissibility, decided by search on an incremental
// labelling: can `query` be IN in an extension of the given labelling whose IN
// set is conflict-free and defends itself?
#pragma once

#include <chrono>
#include <cstdint>

#include "search/argument_compare.h"
#include "search/labeling.h"
#include "core/af.h"

namespace vash {

// The clock of the searches' deadlines (monotonic). A deadline is a point of
// this clock; kNoStop means none, and then the clock is never read for it.
using SearchClock = std::chrono::steady_clock;
inline constexpr SearchClock::time_point kNoStop = SearchClock::time_point::max();

// Result of is_acceptable_alt when `stop_at` came first: undecided for want
// of time, unlike -1 (undecided at that depth), so the caller can hand over.
inline constexpr int kAltStopped = -2;

// Counters of one search call, for tests and benchmarks.
struct SearchStats {
  int64_t iterations = 0;  // iterations completed (an accepting iteration counts)
};

// Budgeted iterative depth-first search. Returns 1 (accepted: the IN set of
// `labeling` is admissible and contains `query`, decisions left applied),
// 0 (refuted: every decision retracted) or -1 (undecided: stopped by a budget;
// the labelling holds the decisions open at that moment). Two budgets, each a
// bound of its own, whichever is reached first: `step_limit` iterations (-1:
// none; any value below -1 stops before the first iteration), and `stop_at`,
// a point of the monotonic clock (kNoStop: none), read before every
// iteration. A search that runs out of candidates exactly at the step limit is
// undecided too. Reorders the framework's attackers lists in place. Expects
// `labeling` closed under propagation (must_in empty).
int is_acceptable(Af& af, Labeling& labeling, int32_t query, ArgumentCompare sort_compare,
                  ArgumentCompare queue_compare, int32_t step_limit, SearchStats* stats = nullptr,
                  SearchClock::time_point stop_at = kNoStop);

// Depth-bounded check of the same question; never modifies `labeling`.
// Returns 1 (accepted), 0 (refuted within the explored choices), -1 (the
// depth bound cut the search off) or kAltStopped (`stop_at` passed; read once
// per nested call). A negative `depth` is unlimited; `depth` counts nested
// defence choices. Memory: one copy of `labeling` plus O(N + depth).
int is_acceptable_alt(const Af& af, const Labeling& labeling, int32_t query, int32_t depth,
                      SearchClock::time_point stop_at = kNoStop);

}  // namespace vash
