// The settings of the search dispatch, read from the command-line options map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/solver.h"

namespace vash {

struct SearchSettings {
  int32_t sort_mode = 2;          // "-sd": order of the defenders of a choice point
  int32_t queue_mode = 2;         // "-sm": order of the attackers queue
  int32_t level_mode = 0;         // "-sdl": level order of the queue (0 off, 1 asc, 2 desc)
  int32_t search_mode = 0;        // "-mode": 0 budgeted search, other values the depth-bounded check
  bool limit_given = false;       // "-limit" present with a value other than -1 (-1 is the default: none)
  int32_t step_limit = -1;        // "-limit", scaled by sqrt(N) in search mode 0 and with -sound; -1 none
  bool time_limit_given = false;  // "-time-limit" present
  double time_limit = 60;         // "-time-limit" in seconds, a decimal number
  bool iterative_deepening = false;  // "-idfs" non-zero
  bool sound = false;             // "-sound" non-zero: the exact engine decides, norra what it cannot settle
  bool explain = false;           // "-explain" non-zero: one line on standard error says where the answer came from
};

// Reads the settings in the order "-sd", "-sm", "-sdl", "-mode", "-limit",
// "-time-limit", "-idfs", "-sound", "-explain" for a framework of `num_arguments` arguments. Returns
// an empty text on success, otherwise the error for the first option that
// does not convert (an integer option names the conversion "stoi" and the
// option; "-time-limit" names itself and says a number of seconds is expected).
std::string read_search_settings(const Options& options, int32_t num_arguments, SearchSettings& settings);

// Every option word the dispatch reads, with its value name, default and
// meaning, for the shell's usage text and its unknown-word warning.
const std::vector<OptionHelp>& search_option_help();

}  // namespace vash
