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

// An option word that the callback reads, for the usage text and for telling
// known words from unknown ones.
struct OptionHelp {
  const char* word;      // the word as typed, e.g. "-limit"
  const char* value;     // name of its value in the usage, e.g. "L"
  const char* fallback;  // what an absent option means, e.g. "-1 (none)"
  const char* meaning;   // one line of what it does
};

class Solver {
 public:
  std::string description;               // banner: two lines joined by '\n', no final line feed
  std::vector<Problem> supported_problems;  // the given list followed by the six shell-answered problems
  SolveFunction solve_function;          // answers what the shell leaves open
  std::vector<OptionHelp> callback_options;  // words the callback reads; any other unknown word is warned about
  // True when the options give no budget on a framework of this many
  // arguments: the shell then takes only the shortcuts exact for the problem.
  std::function<bool(const Options&, int32_t)> unbudgeted;
  // Called before each query of a -queries run: every query's budget counts from there.
  std::function<void()> start_query;

  Solver(std::string description, std::vector<Problem> problems, SolveFunction solve);

  // The command-line procedure; returns the process exit status.
  int run(int argc, char** argv);
  // The text of -h / --help: usage, then every option with its default (no final line feed).
  std::string usage() const;
};

}  // namespace vash
