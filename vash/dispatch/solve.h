// The search dispatch: answers the decision queries that the shell leaves open.
#pragma once

#include <cstdint>

#include "shell/solver.h"

namespace vash {

// Reads the search settings from `options`, runs the budgeted search or the
// depth-bounded check, and hands the query to `norra` when the search cannot
// decide. Writes the answer (or lets the child write it). Ends the process
// itself for the approximate-only notice (status 0), a failed integer option
// conversion (status 1) and a child process that cannot be created (status 1).
// `query` is 0-based and not IN or OUT in `grounded` except for DS-ST and DC-ST.
// The credulous routes extend `grounded` itself; the skeptical ones use copies.
// Always returns 0.
int solve(Problem problem, Options& options, Af& af, Labeling& grounded, int32_t query);

}  // namespace vash
