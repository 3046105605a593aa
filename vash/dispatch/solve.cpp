// Routes of the dispatch. The credulous problems (DC-CO, DC-PR, DC-ST, DC-SST,
// DC-STG) ask for one admissible set containing the query. Every other
// problem that gets here is answered "NO" when the query is refuted or one of
// its attackers is accepted, and otherwise by the approximate solver (budgeted
// search) or "YES" (depth-bounded check, unless the clock stopped it: then
// the approximate solver answers too). A hand-over that yields no answer
// ends the run with status 1: no run without an answer reports success.
// With -time-limit, every search stops at the run's deadline less what norra
// is estimated to need, and norra gets the rest (see run_clock.h).
// With -sound the exact engine answers instead (sound_route.h), and with
// -explain every route says on standard error whether its answer is exact for
// the semantics asked: the admissibility searches prove DC-CO and DC-PR, and
// refute DS-PR and the ideal problems, but nothing more.
// Both comparators read the grounded labelling, also when the search extends a
// copy of it.
#include "solve.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "batch_handover.h"
#include "exact/admissible_oracle.h"
#include "extension_route.h"
#include "handover.h"
#include "run_clock.h"
#include "shell/certificate.h"
#include "shell/explain.h"
#include "shell/output.h"
#include "search/acceptance.h"
#include "search/acceptance_search.h"
#include "search/argument_compare.h"
#include "search/labeling.h"
#include "search_settings.h"
#include "sound_route.h"

namespace vash {

namespace {

constexpr const char* kApproximateSolver = "norra";
// Largest undecided part for which a -queries run keeps one incremental
// admissibility solver (see oracle_pays).
constexpr int64_t kOracleUndecidedMax = 20000;

std::string file_path(const Options& options) {
  const auto it = options.find("-f");
  return it == options.end() ? std::string() : it->second;
}

std::string file_format(const Options& options) {
  const auto it = options.find("-fo");
  return it == options.end() ? std::string() : it->second;
}

std::string name_of(const Af& af, int32_t a) {
  std::string name;
  af.append_name(name, a);
  return name;
}

// Passes the child's answer on, or ends the run: a hand-over that yields no
// answer is a failure of the run, never an empty success. With `explain`,
// says so after the child's answer, naming the steps the search spent before
// it gave up.
void hand_over_or_exit(Problem problem, const Af& af, int32_t query, const Options& options, ChildOutput output,
                       RunClock::time_point deadline, bool explain = false, int64_t steps = 0) {
  if (options.count("-queries") != 0) {
    // Many queries: one norra in its batch form answers all that get here,
    // one line per query (no empty line after a skeptical answer).
    std::string answer, reason;
    if (ask_batch_norra(problem, name_of(af, query), file_path(options), file_format(options), deadline, answer,
                        reason)) {
      put_answer(answer);
      if (explain) put_explain(Provenance::approximate, "norra after " + std::to_string(steps) + " steps");
      return;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "vash-orvix: no answer from %s: %s\n", kApproximateSolver, reason.c_str());
    end_run(1);
  }
  const HandOverResult r = hand_over(kApproximateSolver, problem, name_of(af, query), file_path(options), output,
                                     file_format(options), deadline);
  if (r.status == HandOverStatus::answered) {
    if (explain) put_explain(Provenance::approximate, "norra after " + std::to_string(steps) + " steps");
    return;
  }
  if (r.status == HandOverStatus::not_created) {
    std::fputs("popen() failed!\n", stderr);
  } else {
    std::fprintf(stderr, "vash-orvix: no answer from %s: %s\n", kApproximateSolver, r.reason.c_str());
  }
  end_run(1);
}

enum class AltOutcome { accepted, rejected, stopped };

// One depth-bounded check, or iterative deepening over depths 0..D (D = the
// step limit, or N without one) stopping at the first decided depth. A clock
// stop is neither accepted nor rejected: the caller hands the query over.
AltOutcome alt_outcome(const Af& af, const Labeling& labels, int32_t x, const SearchSettings& s,
                       SearchClock::time_point stop_at) {
  if (!s.iterative_deepening) {
    const int r = is_acceptable_alt(af, labels, x, s.step_limit, stop_at);
    if (r == kAltStopped) return AltOutcome::stopped;
    return r > 0 ? AltOutcome::accepted : AltOutcome::rejected;
  }
  const int64_t max_depth = s.step_limit != -1 ? s.step_limit : af.num_arguments;
  for (int64_t d = 0; d <= max_depth; ++d) {
    const int r = is_acceptable_alt(af, labels, x, static_cast<int32_t>(d), stop_at);
    if (r == kAltStopped) return AltOutcome::stopped;
    if (r == 0) return AltOutcome::rejected;
    if (r == 1) return AltOutcome::accepted;
  }
  return AltOutcome::rejected;
}

// Step limit of the query's own search on the skeptical route: half of L. A
// limit below -1 (stop at once) is passed on whole, because halving -2 or -3
// would give -1, which means no limit at all.
int32_t query_step_limit(int32_t limit) { return limit < -1 ? limit : limit / 2; }

// Step limit of each of `count` attacker searches: an equal share of the half
// the query's search did not get, so all searches together make at most L
// iterations. -1 stays -1 (bounded by the clock alone) and a limit below -1
// is passed on.
int32_t attacker_step_limit(int32_t limit, int64_t count) {
  if (limit < 0 || count <= 0) return limit;
  return static_cast<int32_t>((limit - limit / 2) / count);
}

void add_iterations(SearchStats* total, int64_t iterations) {
  if (total != nullptr) total->iterations += iterations;
}

}  // namespace

bool skeptical_refutes(Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s,
                       const ArgumentCompare& sort_compare, const ArgumentCompare& queue_compare,
                       SearchStats* stats, SearchClock::time_point stop_at) {
  // One working copy and one search object serve every search: the copy's
  // labels go on a trail, and restore() brings it back to the grounded
  // labelling at the cost of what the last search labelled, so a small budget
  // costs little however large the framework.
  Labeling work(grounded);
  std::vector<int32_t> trail;
  work.track_touched(&trail);
  AcceptanceSearch search(af, work, sort_compare, queue_compare);
  const int64_t t0 = std::time(nullptr);
  const int r = search.run(query, query_step_limit(s.step_limit), s.time_limit_given, s.time_limit / 2, stop_at);
  add_iterations(stats, search.iterations());
  if (r == 0) return true;
  const int64_t t1 = std::time(nullptr);
  const int64_t count = af.num_attackers[query];
  int64_t share = count > 0 ? (static_cast<int64_t>(s.time_limit) - (t1 - t0)) / count : s.time_limit;
  share = std::clamp<int64_t>(share, INT32_MIN, INT32_MAX);
  const int32_t steps = attacker_step_limit(s.step_limit, count);
  // The query's search may have re-sorted this list; the attackers' searches
  // may re-sort it again, so walk the order it has now.
  const std::vector<int32_t> attackers(af.attackers[query].begin(), af.attackers[query].end());
  for (int32_t b : attackers) {
    work.restore(grounded);
    const int rb = search.run(b, steps, s.time_limit_given, static_cast<int32_t>(share), stop_at);
    add_iterations(stats, search.iterations());
    if (rb == 1) return true;
  }
  return false;
}

namespace {

// Prints the answer and, with -explain, where it came from.
void answer(const SearchSettings& s, bool yes, bool exact, const std::string& why) {
  put_answer(yes ? "YES" : "NO");
  if (s.explain) put_explain(exact, why);
}

// The credulous search's answer: YES with the admissible set it left applied
// in `labels`, or NO; `exact` says whether that answer is a proof here.
void answer_admissible(const SearchSettings& s, const Af& af, const Labeling& labels, int32_t query, bool yes,
                       bool exact) {
  std::string set;
  if (yes && s.explain) labels.print(set);  // O(N): only for the line that names it
  answer(s, yes, exact,
         yes ? "admissible set " + set + " contains " + name_of(af, query)
             : "no admissible set contains " + name_of(af, query));
}

// Why the skeptical search said NO: it does not tell which of its searches did.
std::string refutation_text(const Af& af, int32_t query) {
  return "no admissible set contains " + name_of(af, query) + ", or one contains an attacker of it";
}

// An admissible set holding an attacker refutes the query for preferred and
// ideal semantics only: semi-stable, stable and stage extensions need not
// contain that set.
bool attacker_refutation_exact(Problem p) { return p == DS_PR || p == DC_ID || p == DS_ID; }

// The skeptical route of the depth-bounded check: "NO" when the query is not
// accepted or an attacker is, else "YES"; a clock stop anywhere hands over.
void skeptical_alt(const Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s,
                   const Options& options, Problem problem, RunClock::time_point deadline,
                   SearchClock::time_point stop_at) {
  const AltOutcome o = alt_outcome(af, grounded, query, s, stop_at);
  if (o == AltOutcome::rejected) {
    answer(s, false, false, "depth-bounded check found no admissible set containing " + name_of(af, query));
    return;
  }
  if (o == AltOutcome::accepted) {
    for (int32_t b : af.attackers[query]) {
      const AltOutcome ob = alt_outcome(af, grounded, b, s, stop_at);
      if (ob == AltOutcome::rejected) continue;
      if (ob == AltOutcome::accepted) {
        answer(s, false, attacker_refutation_exact(problem),
               "attacker " + name_of(af, b) + " is in an admissible set");
        return;
      }
      hand_over_or_exit(problem, af, query, options, ChildOutput::captured, deadline, s.explain);
      return;
    }
    answer(s, true, false, "depth-bounded check accepted no attacker of " + name_of(af, query));
    return;
  }
  hand_over_or_exit(problem, af, query, options, ChildOutput::captured, deadline, s.explain);
}

// Problems whose admissibility searches are proofs: a credulous YES or NO for
// complete and preferred semantics, and a refutation of skeptical preferred
// and ideal acceptance (see attacker_refutation_exact).
bool admissibility_credulous_exact(Problem p) { return p == DC_CO || p == DC_PR; }

// The credulous search of a -queries run: one working labelling, one search
// object and one trail for every query, the labelling brought back to the
// grounded one after each query at the cost of what that query labelled, so
// a query costs what its search touches and nothing of size N. The IN
// arguments the search added (on the trail) are kept for later queries.
bool many_search_first(Problem problem, Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s,
                       int32_t step_limit, SearchClock::time_point stop_at, int64_t* used) {
  struct Many {
    Labeling work;
    std::vector<int32_t> trail;
    ArgumentCompare sort_compare, queue_compare;
    AcceptanceSearch search;
    Many(Af& af, const Labeling& grounded, const SearchSettings& s)
        : work(grounded),
          sort_compare(af, grounded, s.sort_mode, 0),
          queue_compare(af, grounded, s.queue_mode, s.level_mode),
          search(af, work, sort_compare, queue_compare) {
      work.track_touched(&trail);
    }
  };
  static std::unique_ptr<Many> many;
  if (!many) many = std::make_unique<Many>(af, grounded, s);
  const int r = many->search.run(query, step_limit, s.time_limit_given, s.time_limit, stop_at);
  *used = many->search.iterations();
  if (r != -1) {
    answer_admissible(s, af, many->work, query, r == 1, true);
    if (r == 1) {
      std::vector<int32_t> set;
      for (int32_t entry : many->trail)
        if (entry >= 0 && many->work.is_in(entry)) set.push_back(entry);
      std::sort(set.begin(), set.end());
      remember_witness(problem, af, set, true, false);
    }
  }
  many->work.restore(grounded);
  return r != -1;
}

// With a step budget, the exact route first gives half of it to today's
// admissibility search where that search proves what it finds: it finds
// admissible sets fast on large frameworks, where the engine's decisions cost
// more. The engine gets what the search left, so all searches of the query
// together stay within the budget. Returns true when it answered.
bool sound_search_first(Problem problem, Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s,
                        SearchClock::time_point stop_at, int64_t* used, bool reuse) {
  const bool credulous = admissibility_credulous_exact(problem);
  if (!s.limit_given || s.step_limit < 0 || (!credulous && !attacker_refutation_exact(problem))) return false;
  SearchSettings half = s;
  half.step_limit = s.step_limit / 2;
  const ArgumentCompare sort_compare(af, grounded, s.sort_mode, 0);
  const ArgumentCompare queue_compare(af, grounded, s.queue_mode, s.level_mode);
  SearchStats stats;
  if (credulous && reuse) return many_search_first(problem, af, grounded, query, s, half.step_limit, stop_at, used);
  if (credulous) {
    Labeling work(grounded);
    const int r = is_acceptable(af, work, query, sort_compare, queue_compare, half.step_limit, s.time_limit_given,
                                s.time_limit, &stats, stop_at);
    *used = stats.iterations;
    if (r == -1) return false;
    answer_admissible(s, af, work, query, r == 1, true);
    return true;
  }
  const bool refuted = skeptical_refutes(af, grounded, query, half, sort_compare, queue_compare, &stats, stop_at);
  *used = stats.iterations;
  if (!refuted) return false;
  answer(s, false, true, refutation_text(af, query));
  return true;
}

// Whether the one incremental solver of a -queries run beats a fresh solver
// per query. Measured on random frameworks of N arguments and 3N attacks,
// DC-CO -limit 10 -sound 1: every argument of N = 10^4 (about 5000
// undecided) took 14 s with it and 52 s without; 200 spread queries of
// N = 10^5 (about 50 000 undecided) 53 s with it and about 28 s without (its
// propagation over the whole undecided part outgrows the query's ancestors).
// Decided once per run, by the undecided count.
bool oracle_pays(const Af& af, const Labeling& grounded) {
  static const bool pays = [&] {
    int64_t undecided = 0;
    for (int32_t a = 0; a < af.num_arguments; ++a) undecided += !grounded.is_in(a) && !grounded.is_out(a);
    return undecided <= kOracleUndecidedMax;
  }();
  return pays;
}

// Credulous complete and preferred acceptance in a -queries run: one
// incremental solver for every query (admissible_oracle.h).
SoundAnswer decide_many(const Af& af, const Labeling& grounded, int32_t query, const ExactBudget& budget) {
  static AdmissibleOracle oracle;
  const GroundedLabels labels{grounded.in_bits, grounded.out_bits, grounded.open_attackers};
  const ExactAnswer a = oracle.ask(af, labels, query, budget);
  SoundAnswer out;
  out.verdict = a.verdict;
  out.steps = a.steps;
  out.witness = a.witness;
  if (a.verdict != Verdict::unknown) out.explain = fill_explain(af, a.explain, a.witness, query);
  out.handover = DC_CO;
  out.output = ChildOutput::direct;
  return out;
}

// The exact route (-sound 1): the engine's verdict, or norra when the budget
// ran out first. The searches stop early enough to leave norra its time.
void solve_sound(Problem problem, const Options& options, Af& af, const Labeling& grounded, int32_t query,
                 const SearchSettings& s, bool reuse) {
  const RunClock::time_point deadline = run_deadline(s.time_limit_given, s.time_limit);
  const SearchClock::time_point stop_at = search_deadline(deadline, static_cast<int64_t>(af.attacks.total()));
  int64_t used = 0;
  if (sound_search_first(problem, af, grounded, query, s, stop_at, &used, reuse)) return;
  ExactBudget budget = sound_budget(s, stop_at);
  if (budget.step_limit > 0) budget.step_limit = std::max<int64_t>(0, budget.step_limit - used);
  const SoundAnswer a = reuse && (problem == DC_CO || problem == DC_PR) && oracle_pays(af, grounded)
                            ? decide_many(af, grounded, query, budget)
                            : decide_sound(problem, af, grounded, query, budget);
  if (a.verdict == Verdict::unknown) {
    hand_over_or_exit(a.handover, af, query, options, a.output, deadline, s.explain, used + a.steps);
  } else {
    answer(s, a.verdict == Verdict::yes, true, a.explain);
    // Stable and stage witnesses of a skeptical NO are extensions; the others
    // (admissible sets, the grounded extension) refute only the query.
    if (reuse) remember_witness(problem, af, a.witness, a.verdict == Verdict::yes, problem == DS_ST || problem == DS_STG);
  }
}

}  // namespace

int solve(Problem problem, Options& options, Af& af, Labeling& grounded, int32_t query) {
  SearchSettings s;
  bool cert = false;
  std::string error = read_search_settings(options, af.num_arguments, s);
  if (error.empty()) error = read_cert_flag(options, cert);
  if (error.empty() && (cert || !is_decision(problem))) error = read_exact_settings(options, af.num_arguments, s);
  if (!error.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "vash-orvix: %s\n", error.c_str());
    end_run(1);
  }
  if (!is_decision(problem)) {
    solve_extension(problem, af, grounded, s, cert);
    return 0;
  }
  const bool many = options.count("-queries") != 0;
  if (cert) {
    solve_certified(problem, af, grounded, query, s, many);
    return 0;
  }
  // Without any budget the engine decides every problem but the two whose
  // admissibility search is already exact; it never runs out, so nothing is
  // handed over.
  const bool plain = s.step_limit == -1 && !s.time_limit_given;
  if (s.sound || (plain && problem != DC_CO && problem != DC_PR)) {
    if (many && answer_known(problem, af, query, s, false)) return 0;
    solve_sound(problem, options, af, grounded, query, s, many);
    return 0;
  }
  if (problem == DS_ST || problem == DC_ST) {
    if (grounded.is_in(query)) {
      answer(s, true, shortcut_exact(problem, Shortcut::grounded_in), "grounded labelling");
      return 0;
    }
    if (grounded.is_out(query)) {
      answer(s, false, shortcut_exact(problem, Shortcut::grounded_out), "grounded labelling");
      return 0;
    }
  }

  // Every search of this run stops early enough to leave norra its time.
  const RunClock::time_point deadline = run_deadline(s.time_limit_given, s.time_limit);
  const SearchClock::time_point stop_at = search_deadline(deadline, static_cast<int64_t>(af.attacks.total()));
  const ArgumentCompare sort_compare(af, grounded, s.sort_mode, 0);
  const ArgumentCompare queue_compare(af, grounded, s.queue_mode, s.level_mode);
  const bool credulous = is_credulous(problem);
  if (s.search_mode == 0 && credulous) {
    SearchStats stats;
    const int r = is_acceptable(af, grounded, query, sort_compare, queue_compare, s.step_limit,
                                s.time_limit_given, s.time_limit, &stats, stop_at);
    if (r == -1) {
      hand_over_or_exit(problem, af, query, options, ChildOutput::direct, deadline, s.explain, stats.iterations);
    } else {
      // The search leaves its decisions applied: the IN set is the admissible set found.
      answer_admissible(s, af, grounded, query, r == 1,
                        r == 1 ? admissibility_credulous_exact(problem) : problem != DC_STG);
    }
  } else if (s.search_mode == 0) {
    // Only the approximate solver answers "YES" on this route.
    SearchStats stats;
    if (skeptical_refutes(af, grounded, query, s, sort_compare, queue_compare, &stats, stop_at)) {
      answer(s, false, attacker_refutation_exact(problem), refutation_text(af, query));
    } else {
      hand_over_or_exit(problem, af, query, options, ChildOutput::captured, deadline, s.explain, stats.iterations);
    }
  } else if (credulous) {
    const AltOutcome o = alt_outcome(af, grounded, query, s, stop_at);
    if (o == AltOutcome::stopped) {
      hand_over_or_exit(problem, af, query, options, ChildOutput::direct, deadline, s.explain);
    } else {
      const bool yes = o == AltOutcome::accepted;
      answer(s, yes, yes && admissibility_credulous_exact(problem),
             yes ? "depth-bounded check found an admissible set containing " + name_of(af, query)
                 : "depth-bounded check found no admissible set containing " + name_of(af, query));
    }
  } else {
    skeptical_alt(af, grounded, query, s, options, problem, deadline, stop_at);
  }
  return 0;
}

}  // namespace vash
