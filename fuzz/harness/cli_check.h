// One command-line run as the checks see it, whichever way it was executed
// (in-process under libFuzzer, or the built program in replay tests).
#pragma once

#include <string>
#include <vector>

namespace fuzz {

struct CliRun {
  std::vector<std::string> words;  // argv[1..], placeholders already replaced by fixture paths
  int status = 0;                  // exit status
  std::string out;                 // standard output
  bool spawns_known = false;       // `spawns` is exact (in-process) rather than unknown (replay)
  long spawns = 0;                 // child starts attempted (and refused) during the run
};

// The program the checks are written for, as argv[0] and as the built name.
extern const char* const kCliProgram;

// Judges one run; aborts with a message on a violated property.
void check_cli_run(const CliRun& run);

// Longest argument vector taken from one fuzz input.
inline constexpr size_t kMaxWords = 24;

}  // namespace fuzz
