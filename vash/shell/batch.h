// Many queries in one run ("-queries FILE", FILE "-" for standard input):
// the framework is read and its grounded labelling computed once, then every
// query is answered in input order, each line "ARG ANSWER" flushed as it is
// written so a pipe can stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/af.h"
#include "solver.h"

namespace vash {

// One line of the queries file.
struct QueryLine {
  std::string text;  // the argument as the line writes it (one CR before the line feed dropped)
  int32_t index;     // 0-based argument
};

// Reads every line of `path` ("-": standard input), each an argument as -a
// takes it. Returns "" with `queries` filled, or the message of the first bad
// line, "FILE:LINE: ...", before any answer is written. A last line without
// its line feed counts; an empty line is a bad line.
std::string read_queries(const std::string& path, const Af& af, std::vector<QueryLine>& queries);

// Answers `problem` (a decision problem) for every query, each with the
// budget it would get alone. Returns the run's exit status.
int answer_queries(const Solver& solver, Problem problem, Options& options, Af& af,
                   const std::vector<QueryLine>& queries);

}  // namespace vash
