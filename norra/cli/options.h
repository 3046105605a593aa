// The command line of `norra`: option table, validation into a RunConfig and
// every early exit with its message and status.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/run_config.h"

// What the validated command line hands to the run driver.
struct Invocation {
  RunConfig config;          // problem, query and verbosity
  std::string input_af;      // the -f text, used unchanged as a path
  std::string input_format;  // the --fo text, empty when not given
};

// The problem list printed by --problems (the problems that have a classifier).
inline constexpr const char* kProblemList = "[DC-CO,DC-ST,DC-SST,DC-ID,DS-PR,DS-ST,DS-SST]";

// Writes the problem list and a line break to standard output.
void print_problems();

// Parses and validates argv. Returns the invocation to run, or sets
// `exit_status` and returns nullopt when the run ends here (help, version,
// problem list, or an option error already reported on standard error).
// Failed internal checks are fatal stops and do not return.
std::optional<Invocation> parse_command_line(int argc, const char* const* argv, int& exit_status);

// Outcome of reading a problem code such as "DS-PR".
enum class ProblemCheck : uint8_t {
  Ok,            // both pieces known; kind and semantics are set
  NoDash,        // empty, or no "-" at all
  BadTask,       // first piece not "DC" or "DS" (case-sensitive)
  BadSemantics,  // second piece not "CO", "ST", "SST", "ID" or "PR"
};

// Splits `text` at "-" and reads its first two pieces; pieces after the
// second are ignored. On anything but Ok, kind and semantics may be changed.
ProblemCheck parse_problem(std::string_view text, TaskKind& kind, Semantics& semantics);

// Reads an unsigned 64-bit decimal number (optional "+", digits only).
std::optional<uint64_t> parse_query_number(const std::string& text);
