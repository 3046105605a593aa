// Routes of the dispatch. The credulous problems (DC-CO, DC-PR, DC-ST, DC-SST,
// DC-STG) ask for one admissible set containing the query. Every other
// problem that gets here is answered "NO" when the query is refuted or one of
// its attackers is accepted, and otherwise by the approximate solver (budgeted
// search) or "YES" (depth-bounded check).
// Both comparators read the grounded labelling, also when the search extends a
// copy of it.
#include "solve.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "handover.h"
#include "shell/output.h"
#include "search/acceptance.h"
#include "search/argument_compare.h"
#include "search/labeling.h"
#include "search_settings.h"

namespace vash {

namespace {

constexpr const char* kApproximateSolver = "norra";

bool is_credulous(Problem p) {
  return p == DC_CO || p == DC_PR || p == DC_ST || p == DC_SST || p == DC_STG;
}

std::string file_path(const Options& options) {
  const auto it = options.find("-f");
  return it == options.end() ? std::string() : it->second;
}

void hand_over_or_exit(Problem problem, int32_t query, const Options& options, ChildOutput output) {
  if (!hand_over(kApproximateSolver, problem, query, file_path(options), output)) {
    std::fputs("popen() failed!\n", stderr);
    std::exit(1);
  }
}

// One depth-bounded check, or iterative deepening over depths 0..D (D = the
// step limit, or N without one) stopping at the first decided depth.
bool alt_accepts(const Af& af, const Labeling& labels, int32_t x, const SearchSettings& s) {
  if (!s.iterative_deepening) return is_acceptable_alt(af, labels, x, s.step_limit) > 0;
  const int64_t max_depth = s.step_limit != -1 ? s.step_limit : af.num_arguments;
  for (int64_t d = 0; d <= max_depth; ++d) {
    const int r = is_acceptable_alt(af, labels, x, static_cast<int32_t>(d));
    if (r == 0) return false;
    if (r == 1) return true;
  }
  return false;
}

// Skeptical route of the budgeted search: half the budgets for the query, then
// the rest of the time shared equally among its attackers, each on a fresh
// copy of the grounded labelling. Only the approximate solver answers "YES".
void skeptical_search(Problem problem, const Options& options, Af& af, const Labeling& grounded,
                      int32_t query, const SearchSettings& s, const ArgumentCompare& sort_compare,
                      const ArgumentCompare& queue_compare) {
  Labeling work(grounded);
  const int64_t t0 = std::time(nullptr);
  const int r = is_acceptable(af, work, query, sort_compare, queue_compare, s.step_limit / 2,
                              s.time_limit_given, s.time_limit / 2);
  if (r == 0) {
    put_line("NO");
    return;
  }
  const int64_t t1 = std::time(nullptr);
  const int64_t count = af.num_attackers[query];
  int64_t share = count > 0 ? (static_cast<int64_t>(s.time_limit) - (t1 - t0)) / count : s.time_limit;
  share = std::clamp<int64_t>(share, INT32_MIN, INT32_MAX);
  // The query's search may have re-sorted this list; the attackers' searches
  // may re-sort it again, so walk the order it has now.
  const std::vector<int32_t> attackers(af.attackers[query].begin(), af.attackers[query].end());
  for (int32_t b : attackers) {
    work = grounded;
    if (is_acceptable(af, work, b, sort_compare, queue_compare, -1, s.time_limit_given,
                      static_cast<int32_t>(share)) == 1) {
      put_line("NO");
      return;
    }
  }
  hand_over_or_exit(problem, query, options, ChildOutput::captured);
}

void skeptical_alt(const Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s) {
  if (!alt_accepts(af, grounded, query, s)) {
    put_line("NO");
    return;
  }
  for (int32_t b : af.attackers[query]) {
    if (alt_accepts(af, grounded, b, s)) {
      put_line("NO");
      return;
    }
  }
  put_line("YES");
}

}  // namespace

int solve(Problem problem, Options& options, Af& af, Labeling& grounded, int32_t query) {
  SearchSettings s;
  if (std::string error = read_search_settings(options, af.num_arguments, s); !error.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "vash-orvix: %s\n", error.c_str());
    std::exit(1);
  }
  if (s.step_limit == -1 && !s.time_limit_given && problem != DC_CO && problem != DC_PR) {
    put_line("The problem " + problem_to_string(problem) +
             " is only supported by the approximate version of this solver (flag '-limit' must be set "
             "to value other than -1)");
    std::exit(0);
  }
  if (problem == DS_ST || problem == DC_ST) {
    if (grounded.is_in(query)) {
      put_line("YES");
      return 0;
    }
    if (grounded.is_out(query)) {
      put_line("NO");
      return 0;
    }
  }

  const ArgumentCompare sort_compare(af, grounded, s.sort_mode, 0);
  const ArgumentCompare queue_compare(af, grounded, s.queue_mode, s.level_mode);
  const bool credulous = is_credulous(problem);
  if (s.search_mode == 0 && credulous) {
    const int r = is_acceptable(af, grounded, query, sort_compare, queue_compare, s.step_limit,
                                s.time_limit_given, s.time_limit);
    if (r == -1) {
      hand_over_or_exit(problem, query, options, ChildOutput::direct);
    } else {
      put_line(r == 1 ? "YES" : "NO");
    }
  } else if (s.search_mode == 0) {
    skeptical_search(problem, options, af, grounded, query, s, sort_compare, queue_compare);
  } else if (credulous) {
    put_line(alt_accepts(af, grounded, query, s) ? "YES" : "NO");
  } else {
    skeptical_alt(af, grounded, query, s);
  }
  return 0;
}

}  // namespace vash
