// The search dispatch: answers the decision queries that the shell leaves open.
#pragma once

#include <cstdint>

#include "solver.h"

namespace vash {

// Reads the search settings from `options`, runs the budgeted search, and hands
// the query to `norra` when the budget runs out. Always returns 0.
int solve(Problem problem, Options& options, Af& af, Labeling& grounded, int32_t query);

}  // namespace vash
