// Checks for runs of the approximate solver's command line on arbitrary
// argument vectors. Whatever the words, a run ends with a status and nothing
// but its answer on standard output: a failed run (status other than 0) writes
// nothing there, an answering run writes exactly one line, "YES" or "NO",
// preceded with -v by the timing fields in one of the three documented shapes.
#include <string>
#include <vector>

#include "harness/check.h"
#include "harness/cli_check.h"

namespace fuzz {

const char* const kCliProgram = "norra";

namespace {

const std::string problems_line = "[DC-CO,DC-ST,DC-SST,DC-ID,DS-PR,DS-ST,DS-SST]\n";

// A timing field: plain decimal digits with at most one point, no exponent,
// no trailing ".0" and no sign.
bool is_seconds(const std::string& f) {
  if (f.empty()) return false;
  size_t points = 0;
  for (char c : f) {
    if (c == '.') ++points;
    else if (c < '0' || c > '9') return false;
  }
  if (points > 1 || f.front() == '.' || f.back() == '.') return false;
  return !(points == 1 && f.back() == '0');
}

// "YES\n"/"NO\n", or with verbose the fields then the answer:
// T;None;None;  T;T;None;  T;T;T;T;  (T a number of seconds).
bool is_answer_line(const std::string& out, bool verbose) {
  if (out.size() < 3 || out.back() != '\n') return false;
  const std::string line = out.substr(0, out.size() - 1);
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == ';') {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  const std::string answer = line.substr(start);
  if (answer != "YES" && answer != "NO") return false;
  if (!verbose) return fields.empty();
  if (fields.size() == 4) {
    for (const auto& f : fields)
      if (!is_seconds(f)) return false;
    return true;
  }
  if (fields.size() != 3 || !is_seconds(fields[0]) || fields[2] != "None") return false;
  return fields[1] == "None" ? answer == "NO" : is_seconds(fields[1]);
}

// A word that may ask for help or the version: the long forms, or a short
// flag group ("-vh" bundles -v and -h) holding 'h' or 'V'.
bool may_ask_for_help(const std::vector<std::string>& words) {
  for (const auto& w : words) {
    if (w.rfind("--help", 0) == 0 || w.rfind("--version", 0) == 0) return true;
    if (w.size() > 1 && w[0] == '-' && w[1] != '-' &&
        (w.find('h') != std::string::npos || w.find('V') != std::string::npos))
      return true;
  }
  return false;
}

}  // namespace

void check_cli_run(const CliRun& run) {
  FUZZ_CHECK(run.spawns_known ? run.spawns == 0 : true, "norra tried to start a child process");
  if (run.status != 0) {
    FUZZ_CHECK(run.out.empty(), "status %d but standard output holds '%s'", run.status, run.out.c_str());
    return;
  }
  FUZZ_CHECK(!run.words.empty(), "no arguments, yet status 0");
  // Help and version text come from the option parser; only their presence is checked.
  // Help and version text (both begin with the program name) come from the
  // option parser, which also finds them in bundled or oddly spelled flags.
  if (run.out.rfind("Norra ", 0) == 0) return;
  FUZZ_CHECK(!may_ask_for_help(run.words) || !run.out.empty(), "help or version request printed nothing");
  if (may_ask_for_help(run.words)) return;
  if (run.out == problems_line) return;
  // Short flags can be bundled ("-vp" ...), so -v is only known to be absent
  // when no word starts with a single '-' followed by a 'v' anywhere.
  bool maybe_verbose = false;
  for (const auto& w : run.words)
    if (w == "--verbose" || (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('v') != std::string::npos))
      maybe_verbose = true;
  FUZZ_CHECK(is_answer_line(run.out, false) || (maybe_verbose && is_answer_line(run.out, true)),
             "status 0 with output '%s'", run.out.c_str());
}

}  // namespace fuzz
