// Credulous acceptance under admissibility, decided by search on an incremental
// labelling: can `query` be IN in an extension of the given labelling whose IN
// set is conflict-free and defends itself?
#pragma once

#include <cstdint>

#include "search/argument_compare.h"
#include "search/labeling.h"
#include "core/af.h"

namespace vash {

// Counters of one search call, for tests and benchmarks.
struct SearchStats {
  int64_t iterations = 0;  // iterations completed (an accepting iteration counts)
};

// Budgeted iterative depth-first search. Returns 1 (accepted: the IN set of
// `labeling` is admissible and contains `query`, decisions left applied),
// 0 (refuted: every decision retracted) or -1 (undecided: stopped by the step or
// time budget; the labelling holds the decisions open at that moment).
// `step_limit` -1 means no step budget; from iteration `step_limit` on the
// search stops, or, with `time_limit_given`, stops once `time_limit` seconds of
// wall clock have passed. Reorders the framework's attackers lists in place.
// Expects `labeling` closed under propagation (must_in empty).
int is_acceptable(Af& af, Labeling& labeling, int32_t query, ArgumentCompare sort_compare,
                  ArgumentCompare queue_compare, int32_t step_limit, bool time_limit_given,
                  int32_t time_limit, SearchStats* stats = nullptr);

// Depth-bounded check of the same question; never modifies `labeling`.
// Returns 1 (accepted), 0 (refuted within the explored choices) or -1 (the
// depth bound cut the search off). A negative `depth` is unlimited; `depth`
// counts nested defence choices.
int is_acceptable_alt(const Af& af, const Labeling& labeling, int32_t query, int32_t depth);

}  // namespace vash
