// Runs decide_exact without a step budget on queries of one framework and
// prints one TSV line per query: problem, 1-based argument, verdict (YES, NO or
// TIMEOUT), steps, seconds. Queries come as PROBLEM:ARG words, or as
// PROBLEM:undecided[:K] for the first K grounded-undecided arguments (all when
// K is left out). A time limit per query (seconds) keeps runaways bounded;
// TIME_LIMIT:STEPS also sets a step limit per query. --backend= picks the SAT
// back end (automatic by default; a step limit always runs the native one).
//
//   exact_bench [--backend=automatic|native|cadical] FILE TIME_LIMIT[:STEPS] QUERY...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/af_file.h"
#include "core/grounded.h"
#include "exact/exact.h"

namespace {

using namespace vash;

struct ProblemCode {
  const char* code;
  ExactSemantics semantics;
  bool credulous;
};

const ProblemCode kProblems[] = {
    {"DC-CO", ExactSemantics::complete, true},     {"DS-CO", ExactSemantics::complete, false},
    {"DC-PR", ExactSemantics::preferred, true},    {"DS-PR", ExactSemantics::preferred, false},
    {"DC-ST", ExactSemantics::stable, true},       {"DS-ST", ExactSemantics::stable, false},
    {"DC-SST", ExactSemantics::semi_stable, true}, {"DS-SST", ExactSemantics::semi_stable, false},
    {"DC-STG", ExactSemantics::stage, true},       {"DS-STG", ExactSemantics::stage, false},
    {"DC-ID", ExactSemantics::ideal, true},        {"DS-ID", ExactSemantics::ideal, false},
};

const ProblemCode* find_problem(const std::string& code) {
  for (const ProblemCode& p : kProblems)
    if (code == p.code) return &p;
  return nullptr;
}

int usage(const char* why) {
  std::fprintf(stderr, "exact_bench: %s\nusage: exact_bench [--backend=automatic|native|cadical] FILE TIME_LIMIT[:STEPS] PROBLEM:ARG|PROBLEM:undecided[:K]...\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SatBackend backend = SatBackend::automatic;
  if (argc > 1 && std::string(argv[1]).rfind("--backend=", 0) == 0) {
    const std::string name = argv[1] + 10;
    if (name == "native") backend = SatBackend::native;
    else if (name == "cadical") backend = SatBackend::cadical;
    else if (name != "automatic") return usage(("unknown back end '" + name + "'").c_str());
    ++argv, --argc;
  }
  if (argc < 4) return usage("missing arguments");
  Af af;
  const FileFault fault = read_af_file(argv[1], AfFormat::i23, af);
  if (fault.kind == FileFault::parse) return std::fprintf(stderr, "%s\n", fault.message.c_str()), 1;
  if (fault.kind == FileFault::system) return std::fprintf(stderr, "%s: %s\n", argv[1], fault.step), 1;
  char* end = nullptr;
  const double limit = std::strtod(argv[2], &end);
  long long steps = -1;
  if (*end == ':') steps = std::strtoll(end + 1, &end, 10);
  if (*end != '\0' || limit <= 0 || steps < -1) return usage("TIME_LIMIT must be a positive number of seconds, STEPS a count");
  const GroundedLabels grounded = grounded_labelling(af);

  for (int i = 3; i < argc; ++i) {
    const std::string word = argv[i];
    const size_t colon = word.find(':');
    const ProblemCode* p = colon == std::string::npos ? nullptr : find_problem(word.substr(0, colon));
    if (!p) return usage(("bad query word '" + word + "'").c_str());
    std::vector<int32_t> queries;
    const std::string rest = word.substr(colon + 1);
    if (rest.rfind("undecided", 0) == 0) {
      const long k = rest.size() > 10 ? std::strtol(rest.c_str() + 10, nullptr, 10) : -1;
      for (int32_t a = 0; a < af.num_arguments && (k < 0 || static_cast<long>(queries.size()) < k); ++a)
        if (!grounded.in.test(a) && !grounded.out.test(a)) queries.push_back(a);
    } else {
      const long a = std::strtol(rest.c_str(), &end, 10);
      if (*end != '\0' || a < 1 || a > af.num_arguments) return usage(("argument out of range in '" + word + "'").c_str());
      queries.push_back(static_cast<int32_t>(a - 1));
    }
    for (int32_t q : queries) {
      release_engine_memory();  // the previous query's solvers, outside this query's time
      ExactBudget budget;
      budget.step_limit = steps;
      budget.backend = backend;
      const auto start = std::chrono::steady_clock::now();
      budget.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(limit));
      const ExactAnswer a = decide_exact(af, grounded, q, p->semantics, p->credulous, budget);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const char* verdict = a.verdict == Verdict::yes ? "YES" : a.verdict == Verdict::no ? "NO" : "TIMEOUT";
      std::printf("%s\t%d\t%s\t%lld\t%.4f\n", p->code, q + 1, verdict, static_cast<long long>(a.steps), secs);
      std::fflush(stdout);
    }
  }
  return 0;
}
