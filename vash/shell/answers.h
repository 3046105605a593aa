// The answers the shell gives itself from the framework's counts and the
// grounded labelling; what they leave open goes to the solver's callback.
#pragma once

#include <cstdint>

#include "solver.h"

namespace vash {

// Answers `problem` for the 0-based `query` (-1 for problems without one) on
// `af`, or hands it to solver.solve_function with the grounded labelling.
// Writes one answer line (or leaves the output to the callback); returns 0.
int answer_from_shell(const Solver& solver, Problem problem, Options& options, Af& af, int32_t query);

}  // namespace vash
