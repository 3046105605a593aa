// The shell object of the front solver: banner, supported problems and the
// callback that answers a validated request, plus the command-line procedure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/af.h"
#include "problem.h"

namespace vash {

class Labeling;

using Options = std::map<std::string, std::string>;
// problem, options, framework, grounded labelling, 0-based query (-1 for none) -> ignored result
using SolveFunction = std::function<int(Problem, Options&, Af&, Labeling&, int32_t)>;

class Solver {
 public:
  std::string description;               // banner: two lines joined by '\n', no final line feed
  std::vector<Problem> supported_problems;  // the given list followed by the six shell-answered problems
  SolveFunction solve_function;          // answers what the shell leaves open

  Solver(std::string description, std::vector<Problem> problems, SolveFunction solve);

  // The command-line procedure; returns the process exit status.
  int run(int argc, char** argv);
};

}  // namespace vash
