// The answers the shell gives itself from the framework's counts and the
// grounded labelling; what they leave open goes to the solver's callback.
#pragma once

#include <cstdint>

#include "solver.h"

namespace vash {

// Answers `problem` for the 0-based `query` (-1 for problems without one) on
// `af`, or hands it to solver.solve_function with the grounded labelling.
// Writes one answer line (or leaves the output to the callback), and with
// "-explain 1" one line on standard error saying where it came from. Returns 0,
// or 1 after a message on standard error when "-sound", "-explain" or "-cert"
// does not convert to an integer. `grounded`, when given, is the grounded
// labelling of `af` (a run of many queries computes it once); the callback may
// change it (the credulous search of -sound 0 extends it).
// With "-cert 1" the grounded problems answer in the certificate form and
// every other one goes to the callback.
int answer_from_shell(const Solver& solver, Problem problem, Options& options, Af& af, int32_t query,
                      Labeling* grounded = nullptr);

}  // namespace vash
