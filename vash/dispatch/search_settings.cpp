// Option conversions of the search dispatch. The integer options follow the
// standard string-to-int rules (leading white space, optional sign, at least
// one digit, trailing text ignored, 32-bit range) and report a failure instead
// of throwing; "-time-limit" is a decimal number of seconds, and a value with
// no number in it is a failure too.
#include "search_settings.h"

#include <climits>
#include <cmath>

#include "shell/int_option.h"

namespace vash {

namespace {

int32_t order_mode(const std::string& v) {
  if (v == "asc_in") return 1;
  if (v == "desc_in") return 2;
  if (v == "asc_out") return 3;
  if (v == "desc_out") return 4;
  return 0;
}

int32_t level_order(const std::string& v) {
  if (v == "asc") return 1;
  if (v == "desc") return 2;
  return 0;
}

// v * sqrt(n) truncated toward zero, saturated to the 32-bit range so that a
// large limit stays a large budget instead of wrapping to a negative one.
int32_t scale_limit(int32_t v, int32_t n) {
  const double scaled = std::trunc(static_cast<double>(v) * std::sqrt(static_cast<double>(n)));
  if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace

std::string read_search_settings(const Options& options, int32_t num_arguments, SearchSettings& s) {
  s = SearchSettings{};
  if (auto it = options.find("-sd"); it != options.end()) s.sort_mode = order_mode(it->second);
  if (auto it = options.find("-sm"); it != options.end()) s.queue_mode = order_mode(it->second);
  if (auto it = options.find("-sdl"); it != options.end()) s.level_mode = level_order(it->second);
  if (std::string err = read_int_option(options, "-mode", s.search_mode); !err.empty()) return err;
  int32_t limit = -1;
  if (std::string err = read_int_option(options, "-limit", limit, &s.limit_given); !err.empty()) return err;
  // -1 is the documented default: given, it is no step budget, exactly as when
  // absent (scaled, it would become a budget below -1, which stops at once).
  if (limit == -1) s.limit_given = false;
  if (std::string err = read_seconds_option(options, "-time-limit", s.time_limit, &s.time_limit_given); !err.empty())
    return err;
  int32_t idfs = 0;
  if (std::string err = read_int_option(options, "-idfs", idfs); !err.empty()) return err;
  s.iterative_deepening = idfs != 0;
  AnswerFlags flags;
  if (std::string err = read_answer_flags(options, flags); !err.empty()) return err;
  s.sound = flags.sound;
  s.explain = flags.explain;
  // -sound scales -limit as search mode 0 does, whatever -mode says: -mode
  // only chooses between the searches without -sound. The engine's step (one
  // decision) is not the search's (one iteration), but both budgets grow with
  // sqrt(N) alike.
  if (s.limit_given) s.step_limit = s.search_mode == 0 || s.sound ? scale_limit(limit, num_arguments) : limit;
  return "";
}

const std::vector<OptionHelp>& search_option_help() {
  static const std::vector<OptionHelp> table = {
      {"-limit", "L", "-1 (none)", "step budget: L*sqrt(N) steps in search mode 0, else the depth bound"},
      {"-time-limit", "S", "none", "seconds (e.g. 0.5) for the whole run, norra included"},
      {"-mode", "M", "0", "0: budgeted search, hands over to norra; other: depth-bounded check"},
      {"-idfs", "I", "0", "non-zero: iterative deepening of the depth-bounded check"},
      {"-sd", "WORD", "desc_in", "order of a choice point's defenders: asc_in, desc_in, asc_out, desc_out"},
      {"-sm", "WORD", "desc_in", "order of the queue of attackers: the words of -sd"},
      {"-sdl", "WORD", "off", "level order of the queue: asc or desc"},
      {"-sound", "B", "0", "1: every answer given without norra is exact"},
      {"-explain", "B", "0", "1: one line on standard error saying where the answer came from"},
  };
  return table;
}

}  // namespace vash
