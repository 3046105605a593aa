// Checks for runs of the front solver's command line on arbitrary argument
// vectors. The expected outcome is modelled from the documented procedure
// (pairs scan, informational words, validation order and messages) and, on the
// fixture frameworks, from brute-force answers for the problems that the front
// solver decides exactly. Every run must end with status 0 or 1 and write
// whole lines only; a run that hands over (child refused) ends with status 1
// and prints nothing.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/check.h"
#include "harness/cli_check.h"
#include "harness/fixtures.h"
#include "harness/semantics.h"

namespace fuzz {

const char* const kCliProgram = "vash-orvix";

namespace {

const std::string banner_first_line = std::string("vash-orvix ") + VASH_VERSION + "\n";

const std::vector<std::string> codes = {
    "DS-GR", "DC-GR", "SE-GR", "EE-GR", "DS-CO", "DC-CO", "SE-CO", "EE-CO", "DS-PR", "DC-PR",
    "SE-PR", "EE-PR", "DS-ST", "DC-ST", "SE-ST", "EE-ST", "DS-SST", "DC-SST", "SE-SST", "EE-SST",
    "DS-STG", "DC-STG", "SE-STG", "EE-STG", "DS-ID", "DC-ID", "SE-ID"};
const std::vector<std::string> supported = {
    "DC-CO", "DC-PR", "DC-ST", "DC-SST", "DC-STG", "DC-ID", "DS-CO", "DS-PR", "DS-ST", "DS-SST", "DS-STG", "DS-ID",
    "SE-PR", "SE-ST", "SE-SST", "SE-STG", "SE-ID", "DS-GR", "DC-GR", "SE-GR", "EE-GR", "SE-CO"};

// What the scan of the documented procedure makes of the words.
struct Scan {
  std::optional<std::string> early_out;  // informational output that ends the scan with status 0
  std::optional<std::string> missing;    // option word in the last position
  bool help = false;                     // "-h" or "--help" ended the scan: the usage, status 0
  bool has_problem = false, has_any = false;
  std::string problem, file, format = "i23", query;
  std::optional<std::string> queries;  // "-queries FILE": many queries, answered as lines "ARG ANSWER"
  std::map<std::string, std::string> options;
};

Scan scan(const std::vector<std::string>& w) {
  Scan s;
  for (size_t i = 0; i < w.size(); i += 2) {
    if (w[i] == "--formats") {
      s.early_out = "[tgf,apx,i23]\n";
      return s;
    }
    if (w[i] == "--problems") {
      std::string line = "[";
      for (size_t k = 0; k < supported.size(); ++k) {
        if (k > 0) line += ',';
        line += supported[k];
      }
      line += ",DS-GR,DC-GR,SE-GR,EE-GR,SE-CO,DS-CO]\n";
      s.early_out = line;
      return s;
    }
    if (w[i] == "-h" || w[i] == "--help") {
      s.help = true;
      return s;
    }
    if (w[i] == "-V" || w[i] == "--version") {
      s.early_out = banner_first_line;
      return s;
    }
    if (i + 1 >= w.size()) {
      s.missing = w[i];
      return s;
    }
    const std::string& v = w[i + 1];
    if (w[i] == "-p") {
      s.problem = v;
      s.has_problem = s.has_any = true;
    } else if (w[i] == "-f") {
      s.file = v;
      s.options["-f"] = v;
      s.has_any = true;
    } else if (w[i] == "-a") {
      s.query = v;
      s.has_any = true;
    } else if (w[i] == "-fo" || w[i] == "--fo") {
      s.format = v;
      s.has_any = true;
    } else if (w[i] == "-queries") {
      s.queries = v;
      s.options[w[i]] = v;
      s.has_any = true;
    } else {
      s.options[w[i]] = v;
    }
  }
  return s;
}

// A word as a message quotes it: at most 48 bytes, else 40 and the length.
std::string short_word(const std::string& w) {
  if (w.size() <= 48) return w;
  size_t keep = 40;
  while (keep > 0 && (static_cast<unsigned char>(w[keep]) & 0xC0) == 0x80) --keep;
  return w.substr(0, keep) + "...(" + std::to_string(w.size()) + " bytes)";
}

bool is_supported(const std::string& code) {
  for (const std::string& c : supported)
    if (c == code) return true;
  return false;
}

bool is_decision(const std::string& code) { return code.rfind("DS-", 0) == 0 || code.rfind("DC-", 0) == 0; }

// 1-based decimal query (leading zeros allowed) within 1..n, as a 0-based index.
std::optional<int> query_index(const std::string& text, int n) {
  if (text.empty()) return std::nullopt;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > n) return std::nullopt;
  }
  if (v < 1) return std::nullopt;
  return static_cast<int>(v - 1);
}

std::string extension_text(uint32_t set, int n) {
  std::string s = "[";
  bool first = true;
  for (int a = 0; a < n; ++a)
    if (set >> a & 1) {
      if (!first) s += ',';
      s += std::to_string(a + 1);
      first = false;
    }
  return s + "]";
}

// "-sound" and "-explain" as the program reads them: absent is 0; a value
// without digits or beyond 32 bits fails the run. Returns false on failure.
bool answer_flag(const Scan& s, const char* key, long long& value) {
  value = 0;
  const auto it = s.options.find(key);
  if (it == s.options.end()) return true;
  const char* text = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return end != text && errno != ERANGE && value >= INT32_MIN && value <= INT32_MAX;
}

// -sound non-zero, or nullopt when -sound or -explain fails to convert.
std::optional<bool> sound_mode(const Scan& s) {
  long long sound = 0, explain = 0;
  if (!answer_flag(s, "-sound", sound) || !answer_flag(s, "-explain", explain)) return std::nullopt;
  return sound != 0;
}

// The step limit the search options give: absent or -1 is -1; "-limit" v is
// trunc(v * sqrt(N)) in search mode 0 (saturated to 32 bits) and v otherwise.
// Both values follow the C library's string-to-long reading.
long long step_limit(const Scan& s, int n) {
  const auto limit = s.options.find("-limit");
  if (limit == s.options.end()) return -1;
  const long long v = std::strtoll(limit->second.c_str(), nullptr, 10);
  if (v == -1) return -1;  // the default, given: no budget in every mode
  const auto mode = s.options.find("-mode");
  const long long m = mode == s.options.end() ? 0 : std::strtoll(mode->second.c_str(), nullptr, 10);
  if (m != 0 && !sound_mode(s).value_or(false)) return v;
  const double scaled = std::trunc(static_cast<double>(v) * std::sqrt(static_cast<double>(n)));
  return static_cast<long long>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

void expect(const CliRun& run, int status, const std::string& out) {
  FUZZ_CHECK(run.status == status && run.out == out, "expected status %d and output '%s', got %d and '%s'", status,
             out.c_str(), run.status, run.out.c_str());
}

// The answer of a validated request on a fixture framework.
void check_answer(const CliRun& run, const Scan& s, const Fixture& fx, int q) {
  // The shell reads these two before any answer, so a bad value fails every problem.
  const std::optional<bool> sound = sound_mode(s);
  if (!sound) return expect(run, 1, "");
  const TinyFramework tf(fx.num_arguments, fx.attacks);
  const uint32_t grounded = tf.grounded();
  const std::string& p = s.problem;
  if (p == "SE-GR" || p == "SE-CO") return expect(run, 0, extension_text(grounded, fx.num_arguments) + "\n");
  if (p == "EE-GR") {
    std::string both = "[";
    both += extension_text(grounded, fx.num_arguments);
    both += "]\n";
    return expect(run, 0, both);
  }
  if (p.compare(0, 3, "SE-") == 0) {
    // An extension of the engine, "NO" for SE-ST without a stable one, or
    // (with a budget that ran out) nothing and status 1.
    FUZZ_CHECK((run.status == 0 && (run.out.compare(0, 1, "[") == 0 || (p == "SE-ST" && run.out == "NO\n"))) ||
                   (run.status == 1 && run.out.empty()),
               "%s: status %d, output '%s'", p.c_str(), run.status, run.out.c_str());
    return;
  }
  const bool in_grounded = grounded >> q & 1;
  if (p == "DS-GR" || p == "DC-GR") return expect(run, 0, in_grounded ? "YES\n" : "NO\n");

  // -time-limit too: a value with no number fails, and one too short for norra ends without starting it.
  const bool conversion_options = s.options.count("-mode") || s.options.count("-limit") || s.options.count("-idfs") ||
                                  s.options.count("-time-limit");
  const bool maybe_handed_over = !run.spawns_known || run.spawns > 0;
  FUZZ_CHECK(run.status == 0 || (run.status == 1 && run.out.empty() && (conversion_options || maybe_handed_over)),
             "status %d, output '%s' for a decision query", run.status, run.out.c_str());
  FUZZ_CHECK(!run.spawns_known || run.spawns == 0 || run.status == 1,
             "a refused hand-over ended with status %d and output '%s'", run.status, run.out.c_str());
  // A numeric option that does not convert, or a hand-over without an answer.
  if (run.status != 0) return;
  FUZZ_CHECK(run.out == "YES\n" || run.out == "NO\n", "unexpected output '%s'", run.out.c_str());
  if (run.out != "YES\n" && run.out != "NO\n") return;
  const bool yes = run.out == "YES\n";
  // The depth-bounded check (any other search mode) may say NO for want of
  // depth, but its YES for a credulous CO/PR query is always a proof. With
  // -sound the exact engine answers whatever the mode.
  // Without any budget the engine answers every problem but DC-CO and DC-PR.
  const bool plain = step_limit(s, fx.num_arguments) == -1 && !s.options.count("-time-limit");
  const bool engine = *sound || (plain && p != "DC-CO" && p != "DC-PR");
  const auto mode = s.options.find("-mode");
  if (!engine && mode != s.options.end() && mode->second != "0") {
    if (yes && (p == "DC-CO" || p == "DC-PR"))
      FUZZ_CHECK(tf.credulous_admissible(q), "%s for argument %d answered YES in search mode '%s'", p.c_str(), q + 1,
                 mode->second.c_str());
    return;
  }
  // The default search mode decides CO/PR acceptance exactly when it answers.
  if (p == "DC-CO" || p == "DC-PR")
    FUZZ_CHECK(yes == tf.credulous_admissible(q), "%s for argument %d answered %s", p.c_str(), q + 1,
               run.out.c_str());
  if (p == "DS-PR")
    FUZZ_CHECK(yes == tf.skeptical_preferred(q), "DS-PR for argument %d answered %s", q + 1, run.out.c_str());
  // Skeptical acceptance under CO is membership of the grounded extension; the
  // shell answers it when the grounded labelling decides, the search otherwise.
  if (p == "DS-CO")
    FUZZ_CHECK(yes == in_grounded, "DS-CO for argument %d answered %s", q + 1, run.out.c_str());
}

}  // namespace

void check_cli_run(const CliRun& run) {
  FUZZ_CHECK(run.status == 0 || run.status == 1, "exit status %d", run.status);
  FUZZ_CHECK(run.out.empty() || run.out.back() == '\n', "output does not end with a line feed: '%s'",
             run.out.c_str());
  const std::string banner_start = banner_first_line;
  if (run.words.empty()) {
    FUZZ_CHECK(run.status == 0 && run.out.compare(0, banner_start.size(), banner_start) == 0, "no banner");
    return;
  }
  const Scan s = scan(run.words);
  if (s.early_out) return expect(run, 0, *s.early_out);
  if (s.help) {
    const std::string usage_start = banner_start + "usage: ";
    FUZZ_CHECK(run.status == 0 && run.out.compare(0, usage_start.size(), usage_start) == 0, "no usage: '%s'",
               run.out.c_str());
    return;
  }
  if (s.missing) return expect(run, 1, "Missing value for option '" + short_word(*s.missing) + "'\n");
  if (!s.has_any) {
    FUZZ_CHECK(run.status == 0 && run.out.compare(0, banner_start.size(), banner_start) == 0, "no banner: '%s'",
               run.out.c_str());
    return;
  }
  if (!s.has_problem) return expect(run, 1, "Problem specification is missing (parameter '-p')\n");
  if (s.file.empty()) return expect(run, 1, "File specification is missing (parameter '-f')\n");
  if (!is_supported(s.problem)) return expect(run, 1, "Problem not supported by this solver\n");
  if (s.format != "apx" && s.format != "tgf" && s.format != "i23")
    return expect(run, 1, "File format not supported by this solver\n");
  const Fixture* fx = fixture_for_path(s.file);
  if (!fx) {
    // A path the fuzzer typed: whatever it names, the run ends normally.
    FUZZ_CHECK(run.status == 0 || run.status == 1, "status %d", run.status);
    return;
  }
  if (fx->word == "@none") return expect(run, 1, "File could not be opened.\n");
  // An inline framework outside the canonical form may still be accepted.
  if (fx->word == "@in" && !fx->framework) return;
  // A fixture without a predicted framework fails to read as i23; under -fo
  // apx or tgf it may be a well-formed file of that format (@apx is one).
  if (!fx->framework && s.format != "i23") {
    FUZZ_CHECK(run.status == 0 || run.status == 1, "status %d", run.status);
    return;
  }
  if (!fx->framework) return expect(run, 1, "");  // reader failure: message on standard error only
  // Many queries (one line per query, its own faults by line) and the
  // certificate form (a "w" line after some answers) have their own output
  // forms, checked end to end by the tests: here only that the run ends
  // normally.
  if (s.queries || s.options.count("-cert") != 0) {
    FUZZ_CHECK(run.status == 0 || run.status == 1, "status %d with -queries or -cert", run.status);
    return;
  }
  const bool decision = is_decision(s.problem);
  if (decision && s.query.empty())
    return expect(run, 1, "The problem requires the specification of a query argument (using '-a')\n");
  int q = -1;
  if (decision) {
    const std::optional<int> index = query_index(s.query, fx->num_arguments);
    if (!index)
      return expect(run, 1,
                    "Query argument '" + short_word(s.query) + "' is not an argument of the framework (1.." +
                        std::to_string(fx->num_arguments) + ")\n");
    q = *index;
  }
  check_answer(run, s, *fx, q);
}

}  // namespace fuzz
