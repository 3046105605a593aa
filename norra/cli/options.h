// The command line of `norra`: option table, validation into a RunConfig and
// every early end with its message and status. Nothing here exits: the status
// goes back to main, which returns it.
#pragma once

#include <optional>
#include <string>

#include "problem/handover_facts.h"
#include "problem/problem.h"

// What the validated command line hands to the run driver.
struct Invocation {
  RunConfig config;          // problem, query and verbosity
  std::string input_af;      // the -f text, used unchanged as a path
  std::string input_format;  // the --fo text, empty when not given
  std::optional<HandoverFacts> handover;  // --handover-facts, validated; absent on a plain call
  std::string queries;       // the --queries text: many queries, one per line (batch.h); empty for one -a query
};

// The problem list printed by --problems: the problems that have a
// classifier, in model-table order, e.g. "[DC-CO,DS-PR]".
std::string problem_list();

// Writes the problem list and a line break to standard output. Returns 0,
// or 1 after a message on standard error when the write failed.
int print_problems();

// Parses and validates argv. Returns the invocation to run, or sets
// `exit_status` and returns nullopt when the run ends here (help, version,
// problem list, an option error, or a failed check whose fatal-stop
// diagnostic is already on standard error).
std::optional<Invocation> parse_command_line(int argc, const char* const* argv, int& exit_status);

// Reads an unsigned 64-bit decimal number (digits only, leading zeros allowed).
std::optional<uint64_t> parse_query_number(const std::string& text);
