// Checks for runs of the approximate solver's command line on arbitrary
// argument vectors. Whatever the words, a run ends with a status and nothing
// but its answer on standard output: a failed run (status other than 0) writes
// nothing there, an answering run writes exactly one line, "YES" or "NO",
// preceded with -v by the timing fields in one of the three documented shapes.
#include <optional>
#include <string>
#include <vector>

#include "harness/check.h"
#include "harness/cli_check.h"
#include "harness/fixtures.h"
#include "harness/semantics.h"
#include "nn/handover_rules.h"
#include "problem/handover_facts.h"
#include "problem/problem.h"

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

// A request in the plain form -p/-a/-f/--fo (or -fo)/--handover-facts with
// values and an optional -v, each at most once, values not starting with '-'.
// Only such requests are modelled; the option parser's other spellings are
// left to the checks above.
struct PlainRequest {
  std::string task, query, file, format, facts;
  bool verbose = false;
  bool handover = false;  // --handover-facts given (its value in facts)
};

std::optional<PlainRequest> plain_request(const std::vector<std::string>& words) {
  PlainRequest r;
  bool has_task = false, has_query = false, has_file = false, has_format = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-v") {
      if (r.verbose) return std::nullopt;
      r.verbose = true;
      continue;
    }
    if (i + 1 >= words.size() || words[i + 1].empty() || words[i + 1][0] == '-') return std::nullopt;
    const std::string& v = words[++i];
    auto take = [&](bool& seen, std::string& field) {
      if (seen) return false;
      seen = true;
      field = v;
      return true;
    };
    bool ok = false;
    if (w == "-p") ok = take(has_task, r.task);
    else if (w == "-a") ok = take(has_query, r.query);
    else if (w == "-f") ok = take(has_file, r.file);
    else if (w == "--fo" || w == "-fo") ok = take(has_format, r.format);
    else if (w == "--handover-facts") ok = take(r.handover, r.facts);
    if (!ok) return std::nullopt;
  }
  if (!has_task || !has_query || !has_file) return std::nullopt;
  return r;
}

// The documented verdict for a plain request on a framework the harness knows:
// "shortcut", "grounded" (with the answer) or "network"; nullopt when the
// request fails validation or the query is out of range (a fatal stop).
struct Expected {
  std::string path;    // "shortcut", "grounded" or "network"
  std::string answer;  // "YES"/"NO" for the first two
  bool supported;      // the problem has a network
};

std::optional<Expected> expected_for(const PlainRequest& r, const Fixture& fx) {
  const size_t dash = r.task.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::string kind = r.task.substr(0, dash);
  const std::string sem = r.task.substr(dash + 1);  // nothing may follow the semantics
  if (kind != "DC" && kind != "DS") return std::nullopt;
  if (sem != "CO" && sem != "ST" && sem != "SST" && sem != "ID" && sem != "PR") return std::nullopt;
  // 1-based query: digits only, as vash-orvix reads -a.
  const std::string& digits = r.query;
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long v = std::stol(digits);
  if (v < 1 || v > fx.num_arguments) return std::nullopt;
  const int q = static_cast<int>(v - 1);
  Expected e;
  const std::string code = kind + "-" + sem;
  e.supported = code == "DC-CO" || code == "DC-ST" || code == "DC-SST" || code == "DC-ID" || code == "DS-PR" ||
                code == "DS-ST" || code == "DS-SST";
  bool self = false;
  for (auto [a, b] : fx.attacks) self = self || (a == q && b == q);
  if (kind == "DC" && sem != "ST" && self) return Expected{"shortcut", "NO", e.supported};
  const uint32_t grounded = TinyFramework(fx.num_arguments, fx.attacks).grounded();
  if (grounded >> q & 1) return Expected{"grounded", "YES", e.supported};
  for (auto [a, b] : fx.attacks)
    if (b == q && (grounded >> a & 1)) return Expected{"grounded", "NO", e.supported};
  return Expected{"network", "", e.supported};
}

void check_plain(const CliRun& run, const PlainRequest& r, const Fixture& fx) {
  const std::optional<Expected> e = expected_for(r, fx);
  // Facts that do not parse fail the run (the generic checks hold it to an
  // empty standard output); facts that do never outrank the shortcut or the
  // grounded verdict, and may answer a network query with a constant.
  if (r.handover && run.status != 0) return;
  if (!e) {
    FUZZ_CHECK(run.status != 0 && run.out.empty(), "an invalid plain request ended with %d and '%s'", run.status,
               run.out.c_str());
    return;
  }
  if (e->path == "network" && !e->supported) {
    FUZZ_CHECK(run.status != 0 && run.out.empty(), "no network for %s, yet %d and '%s'", r.task.c_str(), run.status,
               run.out.c_str());
    return;
  }
  FUZZ_CHECK(run.status == 0, "status %d for a valid request", run.status);
  const std::string line = run.out.substr(0, run.out.size() - (run.out.empty() ? 0 : 1));
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t semi = line.find(';', start);
    if (semi == std::string::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, semi - start));
    start = semi + 1;
  }
  const std::string answer = fields.back();
  // A query the network would answer goes, with facts, by the rule that
  // matches them: a constant rule answers without the features (the
  // grounded shape, "None" in the heuristic's field); a network or model
  // rule runs the features and the network as a plain call does (a model
  // then decides from their results), so it has every timing field.
  std::string constant;
  if (r.handover && e->path == "network") {
    HandoverFacts facts;
    TaskKind kind{};
    Semantics semantics{};
    FUZZ_CHECK(!parse_handover_facts(r.facts, facts) && parse_problem(r.task, kind, semantics) == ProblemCheck::Ok,
               "facts '%s' answered with status 0", r.facts.c_str());
    const RuleAnswer rule = handover_rule(kind, semantics, facts, fx.num_arguments).answer;
    if (rule == RuleAnswer::yes) constant = "YES";
    if (rule == RuleAnswer::no) constant = "NO";
  }
  if (e->path != "network") FUZZ_CHECK(answer == e->answer, "%s verdict %s, answered '%s'", e->path.c_str(),
                                       e->answer.c_str(), run.out.c_str());
  if (!constant.empty()) FUZZ_CHECK(answer == constant, "rule answer %s, answered '%s'", constant.c_str(),
                                    run.out.c_str());
  if (!r.verbose) return;
  const size_t want = e->path == "network" && constant.empty() ? 5 : 4;
  FUZZ_CHECK(fields.size() == want, "%s path with %zu fields: '%s'", e->path.c_str(), fields.size(),
             run.out.c_str());
  if (!constant.empty()) FUZZ_CHECK(fields[1] != "None" && fields[2] == "None", "constant rule line '%s'", line.c_str());
  if (e->path == "shortcut") FUZZ_CHECK(fields[1] == "None" && fields[2] == "None", "shortcut line '%s'", line.c_str());
  if (e->path == "grounded") FUZZ_CHECK(fields[1] != "None" && fields[2] == "None", "grounded line '%s'", line.c_str());
}

}  // namespace

void check_known_request(const CliRun& run);

void check_cli_run(const CliRun& run) {
  check_known_request(run);
  FUZZ_CHECK(run.spawns_known ? run.spawns == 0 : true, "norra tried to start a child process");
  if (run.status != 0) {
    FUZZ_CHECK(run.out.empty(), "status %d but standard output holds '%s'", run.status, run.out.c_str());
    return;
  }
  FUZZ_CHECK(!run.words.empty(), "no arguments, yet status 0");
  // Help ("Norra ...") and version ("norra VERSION") text come from the
  // option parser, which also finds them in bundled or oddly spelled flags.
  if (run.out.rfind("Norra ", 0) == 0 || run.out == std::string("norra ") + VASH_VERSION + "\n") return;
  FUZZ_CHECK(!may_ask_for_help(run.words) || !run.out.empty(), "help or version request printed nothing");
  if (may_ask_for_help(run.words)) return;
  if (run.out == problems_line) return;
  // Short flags can be bundled ("-vp" ...), so -v is only known to be absent
  // when no word starts with a single '-' followed by a 'v' anywhere; the long
  // flag may also carry its value ("--verbose=1").
  bool maybe_verbose = false;
  for (const auto& w : run.words)
    if (w == "--verbose" || w.rfind("--verbose=", 0) == 0 ||
        (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('v') != std::string::npos))
      maybe_verbose = true;
  FUZZ_CHECK(is_answer_line(run.out, false) || (maybe_verbose && is_answer_line(run.out, true)),
             "status 0 with output '%s'", run.out.c_str());
}

// Called first: the plain requests on known frameworks are judged exactly.
void check_known_request(const CliRun& run) {
  const std::optional<PlainRequest> r = plain_request(run.words);
  if (!r || r->format == "apx") return;
  const Fixture* fx = fixture_for_path(r->file);
  if (!fx || !fx->framework) return;
  check_plain(run, *r, *fx);
}

}  // namespace fuzz
