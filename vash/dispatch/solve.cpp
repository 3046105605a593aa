// Routes of the dispatch. The credulous problems (DC-CO, DC-PR, DC-ST, DC-SST,
// DC-STG) ask for one admissible set containing the query. Every other
// problem that gets here is answered "NO" when the query is refuted or one of
// its attackers is accepted, and otherwise by the approximate solver (budgeted
// search) or "YES" (depth-bounded check, unless the clock stopped it: then
// the approximate solver answers too). A hand-over that yields no answer
// ends the run with status 1: no run without an answer reports success.
// With -time-limit, every search stops at the run's deadline less what norra
// is estimated to need, and norra gets the rest (see run_clock.h); when even
// that estimate does not fit in what is left after reading, the query goes to
// norra at once. With -limit as well, both bounds hold: each search stops at
// the first it reaches.
// With -sound the exact engine answers instead (sound_route.h), and with
// -explain every route says on standard error whether its answer is exact for
// the semantics asked: the admissibility searches prove DC-CO and DC-PR, and
// refute DS-PR and the ideal problems, but nothing more.
// Both comparators read the grounded labelling, also when the search extends a
// copy of it.
#include "solve.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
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

// What bounded the run's searches, for the hand-over facts.
FactBudget fact_budget(const SearchSettings& s) {
  if (s.limit_given && s.time_limit_given) return FactBudget::both;
  if (s.limit_given) return FactBudget::steps;
  return s.time_limit_given ? FactBudget::time : FactBudget::none;
}

RouteFacts route_facts(FactRoute route, const SearchSettings& s, int64_t steps = 0,
                       FactOutcome query = FactOutcome::skipped, FactOutcome attackers = FactOutcome::skipped) {
  return RouteFacts{route, fact_budget(s), steps, query, attackers, {}};
}

int64_t attack_count(const Af& af) { return static_cast<int64_t>(af.attacks.total()); }

// The time frame of one query: the run's deadline, and whether norra's
// estimated time no longer fits before it (then the searches are skipped and
// a hand-over that runs out of time says the budget was too short).
struct TimeFrame {
  RunClock::time_point deadline = RunClock::time_point::max();  // the run's deadline; max(): none
  RunClock::time_point stop_at = RunClock::time_point::max();   // the searches' deadline
  bool too_short = false;                                       // norra's estimate did not fit at the start
  double norra_seconds = 0;                                     // the estimate, for the message
};

TimeFrame time_frame(const SearchSettings& s, const Af& af) {
  TimeFrame t;
  t.deadline = run_deadline(s.time_limit_given, s.time_limit);
  t.stop_at = search_deadline(t.deadline, af.num_arguments, attack_count(af));
  t.too_short = norra_needs_all(t.deadline, af.num_arguments, attack_count(af));
  t.norra_seconds = std::chrono::duration<double>(norra_estimate(af.num_arguments, attack_count(af))).count();
  return t;
}

// The -explain note of a stage hand-over: norra has a semi-stable network but
// no stage one, and stage and semi-stable extensions are the stable ones
// whenever a stable extension exists. "" for every other problem.
std::string handover_note(Problem problem) {
  if (problem != DC_STG && problem != DS_STG) return "";
  return ", asked as " + problem_to_string(handover_problem(problem)) +
         " (stage and semi-stable extensions coincide with the stable ones whenever one exists)";
}

// Ends the run for a budget too small for norra on this framework.
[[noreturn]] void too_short_exit(const TimeFrame& t) {
  std::fflush(stdout);
  std::fprintf(stderr, "vash-orvix: the time limit is too short for this framework (norra needs about %.2f s)\n",
               t.norra_seconds);
  end_run(1);
}

// Passes the child's answer on, or ends the run: a hand-over that yields no
// answer is a failure of the run, never an empty success. With `explain`,
// says so after the child's answer, naming the steps the search spent before
// it gave up. norra is told what the route established (`facts`). A budget too short for norra says so instead of blaming norra,
// and with no time left norra is not started at all.
void hand_over_or_exit(Problem problem, const Af& af, int32_t query, const Options& options, ChildOutput output,
                       const TimeFrame& t, const RouteFacts& facts, bool explain = false) {
  if (options.count("-queries") != 0) {
    // Many queries: one norra in its batch form answers all that get here,
    // one line per query (no empty line after a skeptical answer), each told
    // the facts a single hand-over would pass.
    std::string answer, reason;
    if (ask_batch_norra(problem, name_of(af, query), file_path(options), file_format(options), facts_text(facts),
                        t.deadline, answer, reason)) {
      put_answer(answer);
      if (explain)
        put_explain(Provenance::approximate, "norra after " + std::to_string(facts.steps) + " steps" + handover_note(problem));
      return;
    }
    std::fflush(stdout);
    if (t.too_short && passed(t.deadline)) too_short_exit(t);
    std::fprintf(stderr, "vash-orvix: no answer from %s: %s\n", kApproximateSolver, reason.c_str());
    end_run(1);
  }
  if (passed(t.deadline)) {
    if (t.too_short) too_short_exit(t);
    std::fprintf(stderr, "vash-orvix: no answer from %s: the time limit was spent before it could start\n",
                 kApproximateSolver);
    end_run(1);
  }
  const HandOverResult r = hand_over(kApproximateSolver, problem, name_of(af, query), file_path(options), output,
                                     file_format(options), t.deadline, af.source, facts_text(facts));
  if (r.status == HandOverStatus::answered) {
    if (explain)
      put_explain(Provenance::approximate, "norra after " + std::to_string(facts.steps) + " steps" + handover_note(problem));
    return;
  }
  // Ended at the deadline (a child that fails on its own leaves time over).
  if (r.status == HandOverStatus::no_answer && t.too_short && passed(t.deadline)) too_short_exit(t);
  if (r.status == HandOverStatus::not_created) {
    std::fprintf(stderr, "vash-orvix: cannot start %s: %s\n", kApproximateSolver, r.reason.c_str());
  } else if (r.status == HandOverStatus::file_changed) {
    // norra reads the file again; an answer about other bytes is no answer.
    std::fprintf(stderr, "vash-orvix: %s: changed while being read\n", file_path(options).c_str());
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
// negative limit is passed on whole: -1 (none, the clock alone bounds the
// search) must not become 0, and halving -2 or -3 would give -1.
int32_t query_step_limit(int32_t limit) { return limit < 0 ? limit : limit / 2; }

// Step limit of each of `count` attacker searches: an equal share of the half
// the query's search did not get, so all searches together make at most L
// iterations. -1 stays -1 (bounded by the clock alone) and a limit below -1
// is passed on. Time: with "-time-limit S" in the settings (the route without
// -sound), the query's search gets S / 2 and each attacker (S - elapsed) / k,
// all in whole seconds, as this route always had (so -time-limit 1 leaves the
// skeptical searches nearly nothing, which keeps norra answering where an
// attacker's admissible set is no proof); otherwise the query's search gets
// half of what is left until the searches' deadline and each attacker an equal
// share of what is left when it starts. No search runs past that deadline.
int32_t attacker_step_limit(int32_t limit, int64_t count) {
  if (limit < 0 || count <= 0) return limit;
  return static_cast<int32_t>((limit - limit / 2) / count);
}

void add_iterations(SearchStats* total, int64_t iterations) {
  if (total != nullptr) total->iterations += iterations;
}

// `seconds` truncated to whole seconds, as a clock duration (none below 0;
// saturated far beyond any run).
SearchClock::duration whole_seconds(double seconds) {
  const double whole = std::trunc(seconds);
  if (!(whole > 0)) return SearchClock::duration::zero();
  return std::chrono::duration_cast<SearchClock::duration>(std::chrono::duration<double>(std::min(whole, 1e9)));
}

SearchClock::time_point earliest(SearchClock::time_point a, SearchClock::time_point b) { return std::min(a, b); }

// The arguments the query's search labelled IN, i.e. its admissible set less
// the grounded extension (whose attackers are all OUT). The trail holds each
// argument once, under the label it was first given, so an entry is decoded
// whatever its sign and the label read now. Cost: the trail's length.
void searched_set(const std::vector<int32_t>& trail, const Labeling& work, std::vector<int32_t>& set) {
  set.clear();
  for (int32_t entry : trail) {
    const int32_t a = entry >= 0 ? entry : ~entry;
    if (work.is_in(a)) set.push_back(a);
  }
}

// Whether some argument attacking `set` (the query's admissible set, less
// the grounded extension) is in an admissible set: found at the first that
// is, stopped when the budget ends a search first, refuted when every one is
// shown in none. Refuted proves the whole set, and so the query, inside every
// preferred extension: a preferred extension without all of it would have to
// attack it, so one of its attackers would be in an admissible set. The
// query's own attackers (`refuted_attackers`, already refuted) and OUT
// arguments of `grounded` (attacked by the grounded extension, so in no
// admissible set) are not searched again. Each search starts from `grounded`
// with the steps still left of `steps_left` (negative: none, the clock alone
// bounds it) and stops at `stop_at`. Cost: the candidates' sort, then what the
// searches touch.
FactOutcome defence_outcome(Af& af, const Labeling& grounded, const std::vector<int32_t>& set,
                            std::vector<int32_t> refuted_attackers, AcceptanceSearch& search, Labeling& work,
                            int64_t steps_left, SearchClock::time_point stop_at, SearchStats* stats) {
  std::vector<int32_t> against;
  for (int32_t a : set)
    for (int32_t e : af.attackers[a])
      if (!grounded.is_out(e)) against.push_back(e);
  std::sort(against.begin(), against.end());
  against.erase(std::unique(against.begin(), against.end()), against.end());
  std::sort(refuted_attackers.begin(), refuted_attackers.end());
  for (int32_t e : against) {
    if (std::binary_search(refuted_attackers.begin(), refuted_attackers.end(), e)) continue;
    if (steps_left == 0) return FactOutcome::stopped;
    work.restore(grounded);
    const int32_t steps = steps_left < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(steps_left, INT32_MAX));
    const int r = search.run(e, steps, stop_at);
    add_iterations(stats, search.iterations());
    if (steps_left > 0) steps_left = std::max<int64_t>(0, steps_left - search.iterations());
    if (r == 1) return FactOutcome::found;
    if (r == -1) return FactOutcome::stopped;
  }
  return FactOutcome::refuted;
}

}  // namespace

bool skeptical_refutes(Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s,
                       const ArgumentCompare& sort_compare, const ArgumentCompare& queue_compare,
                       SearchStats* stats, SearchClock::time_point stop_at, RouteFacts* facts, bool defence) {
  // One working copy and one search object serve every search: the copy's
  // labels go on a trail, and restore() brings it back to the grounded
  // labelling at the cost of what the last search labelled, so a small budget
  // costs little however large the framework.
  Labeling work(grounded);
  std::vector<int32_t> trail;
  work.track_touched(&trail);
  AcceptanceSearch search(af, work, sort_compare, queue_compare);
  const SearchClock::time_point t0 = SearchClock::now();
  const int r = search.run(query, query_step_limit(s.step_limit),
                           s.time_limit_given ? earliest(stop_at, t0 + whole_seconds(s.time_limit / 2)) : halfway(stop_at));
  add_iterations(stats, search.iterations());
  int64_t used = search.iterations();
  if (facts != nullptr) facts->query = search_outcome(r);
  if (r == 0) return true;
  // The defence check needs the query's set; the attackers' searches restore
  // the labelling, so it is read now.
  const bool check = defence && facts != nullptr && r == 1;
  std::vector<int32_t> set;
  if (check) searched_set(trail, work, set);
  const int64_t count = af.num_attackers[query];
  const int32_t steps = attacker_step_limit(s.step_limit, count);
  // The whole-second share of each attacker: (S - elapsed) / k, as the query's
  // was S / 2, in whole seconds (elapsed in whole seconds too).
  const double elapsed = std::trunc(std::chrono::duration<double>(SearchClock::now() - t0).count());
  const auto attacker_seconds = whole_seconds(count > 0 ? (s.time_limit - elapsed) / static_cast<double>(count) : 0);
  // The query's search may have re-sorted this list; the attackers' searches
  // may re-sort it again, so walk the order it has now.
  const std::vector<int32_t> attackers(af.attackers[query].begin(), af.attackers[query].end());
  FactOutcome attackers_outcome = FactOutcome::refuted;
  for (size_t i = 0; i < attackers.size(); ++i) {
    const int32_t b = attackers[i];
    work.restore(grounded);
    // An equal share of the time still left: what a quick search leaves goes
    // to the attackers after it.
    SearchClock::time_point share = stop_at;
    const SearchClock::time_point now = SearchClock::now();
    if (s.time_limit_given) {
      share = earliest(stop_at, now + attacker_seconds);
    } else if (stop_at != kNoStop) {
      share = stop_at <= now ? stop_at : now + (stop_at - now) / static_cast<int64_t>(attackers.size() - i);
    }
    const int rb = search.run(b, steps, share);
    add_iterations(stats, search.iterations());
    used += search.iterations();
    if (rb == -1) attackers_outcome = FactOutcome::stopped;
    if (rb == 1) attackers_outcome = FactOutcome::found;
    if (rb == 1) break;
  }
  if (facts != nullptr) facts->attackers = attackers_outcome;
  // Only the steps the searches above left: their outcomes stay what they
  // were without the check, and all searches together stay within L.
  if (check && attackers_outcome == FactOutcome::refuted) {
    const int64_t left = s.step_limit < 0 ? -1 : std::max<int64_t>(0, int64_t{s.step_limit} - used);
    facts->defence = defence_outcome(af, grounded, set, attackers, search, work, left, stop_at, stats);
  }
  return attackers_outcome == FactOutcome::found;
}

bool defence_proves(Problem p) { return p == DC_ID || p == DS_ID || p == DS_PR || p == DS_SST || p == DS_ST; }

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
                   const Options& options, Problem problem, const TimeFrame& t) {
  const SearchClock::time_point stop_at = t.stop_at;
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
      hand_over_or_exit(problem, af, query, options, ChildOutput::captured, t,
                        route_facts(FactRoute::depth, s, 0, FactOutcome::found, FactOutcome::stopped), s.explain);
      return;
    }
    answer(s, true, false, "depth-bounded check accepted no attacker of " + name_of(af, query));
    return;
  }
  hand_over_or_exit(problem, af, query, options, ChildOutput::captured, t,
                    route_facts(FactRoute::depth, s, 0, FactOutcome::stopped), s.explain);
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
  const int r = many->search.run(query, step_limit, halfway(stop_at));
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
// together stay within the budget; with a time limit as well, the search
// gets at most half the time left, so it never starves the engine. For the
// skeptical problems it proves both ways: NO by a refutation, YES when the
// defence check (skeptical_refutes) finds no admissible set attacking the
// query's set. Returns true when it answered.
bool sound_search_first(Problem problem, Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s,
                        SearchClock::time_point stop_at, int64_t* used, RouteFacts* facts, bool reuse) {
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
    const int r = is_acceptable(af, work, query, sort_compare, queue_compare, half.step_limit, &stats,
                                halfway(stop_at));
    *used = stats.iterations;
    facts->query = search_outcome(r);
    if (r == -1) return false;
    answer_admissible(s, af, work, query, r == 1, true);
    return true;
  }
  // The step budget and the deadline bound this phase; the whole-second shares
  // of the route without -sound do not apply.
  half.time_limit_given = false;
  const bool refuted = skeptical_refutes(af, grounded, query, half, sort_compare, queue_compare, &stats,
                                         halfway(stop_at), facts, defence_proves(problem));
  *used = stats.iterations;
  if (facts->defence == FactOutcome::refuted) {
    answer(s, true, true,
           "an admissible set contains " + name_of(af, query) + " and no admissible set attacks it");
    return true;
  }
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
  // The shared solver asks one question: is the query in an admissible set.
  if (a.verdict == Verdict::unknown) out.progress.phase = ExactPhase::admissible;
  out.handover = DC_CO;
  out.output = ChildOutput::direct;
  return out;
}

// The exact route (-sound 1): the engine's verdict, or norra when the budget
// ran out first. The searches stop early enough to leave norra its time; with
// too little time for even that, norra gets the query at once.
void solve_sound(Problem problem, const Options& options, Af& af, const Labeling& grounded, int32_t query,
                 const SearchSettings& s, bool reuse) {
  const TimeFrame t = time_frame(s, af);
  int64_t used = 0;
  RouteFacts facts = route_facts(FactRoute::exact, s);
  if (t.too_short) {  // no search, no engine: norra needs all the time there is
    const SoundAnswer a = undecided_sound(problem);
    hand_over_or_exit(a.handover, af, query, options, a.output, t, facts, s.explain);
    return;
  }
  if (sound_search_first(problem, af, grounded, query, s, t.stop_at, &used, &facts, reuse)) return;
  ExactBudget budget = sound_budget(s, t.stop_at);
  if (budget.step_limit > 0) budget.step_limit = std::max<int64_t>(0, budget.step_limit - used);
  // The engine builds its clauses before it reads the clock: with the
  // searches' time already spent, it is not started at all.
  const SoundAnswer a = passed(t.stop_at)                                                        ? undecided_sound(problem)
                        : reuse && (problem == DC_CO || problem == DC_PR) && oracle_pays(af, grounded) ? decide_many(af, grounded, query, budget)
                                                                                                 : decide_sound(problem, af, grounded, query, budget);
  if (a.verdict == Verdict::unknown) {
    facts.steps = used + a.steps;
    facts.engine = a.progress;
    hand_over_or_exit(a.handover, af, query, options, a.output, t, facts, s.explain);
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

  // Every search of this run stops early enough to leave norra its time; with
  // too little time for that, none runs (the searches' deadline is then the
  // start of the run, so each stops before its first step).
  const TimeFrame t = time_frame(s, af);
  const SearchClock::time_point stop_at = t.stop_at;
  const ArgumentCompare sort_compare(af, grounded, s.sort_mode, 0);
  const ArgumentCompare queue_compare(af, grounded, s.queue_mode, s.level_mode);
  const bool credulous = is_credulous(problem);
  if (s.search_mode == 0 && credulous) {
    SearchStats stats;
    const int r = is_acceptable(af, grounded, query, sort_compare, queue_compare, s.step_limit, &stats, stop_at);
    if (r == -1) {
      hand_over_or_exit(problem, af, query, options, ChildOutput::direct, t,
                        route_facts(FactRoute::credulous, s, stats.iterations, FactOutcome::stopped), s.explain);
    } else {
      // The search leaves its decisions applied: the IN set is the admissible set found.
      answer_admissible(s, af, grounded, query, r == 1,
                        r == 1 ? admissibility_credulous_exact(problem) : problem != DC_STG);
    }
  } else if (s.search_mode == 0) {
    // Only the approximate solver answers "YES" on this route.
    SearchStats stats;
    RouteFacts facts = route_facts(FactRoute::skeptical, s);
    if (skeptical_refutes(af, grounded, query, s, sort_compare, queue_compare, &stats, stop_at, &facts,
                          defence_proves(problem))) {
      answer(s, false, attacker_refutation_exact(problem), refutation_text(af, query));
    } else {
      facts.steps = stats.iterations;
      hand_over_or_exit(problem, af, query, options, ChildOutput::captured, t, facts, s.explain);
    }
  } else if (credulous) {
    const AltOutcome o = alt_outcome(af, grounded, query, s, stop_at);
    if (o == AltOutcome::stopped) {
      hand_over_or_exit(problem, af, query, options, ChildOutput::direct, t,
                        route_facts(FactRoute::depth, s, 0, FactOutcome::stopped), s.explain);
    } else {
      const bool yes = o == AltOutcome::accepted;
      answer(s, yes, yes && admissibility_credulous_exact(problem),
             yes ? "depth-bounded check found an admissible set containing " + name_of(af, query)
                 : "depth-bounded check found no admissible set containing " + name_of(af, query));
    }
  } else {
    skeptical_alt(af, grounded, query, s, options, problem, t);
  }
  return 0;
}

}  // namespace vash
