// The phases of the exact engine, one file each, and what they share. Each
// phase answers one family of questions for a query that decide_exact has
// already checked; texts follow ExactAnswer's conventions ({W}, {Q}).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "encoding.h"
#include "exact.h"
#include "sat.h"
#include "solver.h"

namespace vash {

// One query as the phases see it.
struct ExactQuery {
  const Af& af;                    // the framework
  const GroundedLabels& grounded;  // its grounded labelling
  int32_t query;                   // the query argument, 0-based, in range
  bool credulous;                  // credulous (true) or skeptical question
  SatBudget& budget;               // shared by every solver call of the query
  BuildMeter& meter;               // charges region and clause building to `budget`
  EngineMemory& memory;            // where the query's solvers live (outlive the answer)
  int64_t first_region;            // weight of the first ancestor region grown (RegionGrowth)
  SatBackend backend;              // the back end asked for (solver.h)
  ExactProgress& progress;         // the phase now running and what it established (for an unknown verdict)
};

// Notes that `phase` is running now; a budget that runs out from here on
// stopped it.
inline void enter(const ExactQuery& x, ExactPhase phase) { x.progress.phase = phase; }

// The query's ancestor region, grown as the budget allows: rounds start at a
// weight (kept arguments plus their attackers) of x.first_region and grow at
// least fourfold, each paid for by the meter and none larger than a fifth
// of the visits the budget can still pay for, until the region is closed or
// cannot grow by a quarter. A phase asks each open region only what a partial
// region answers soundly (an admissible set that exists), and the closed one
// the whole question. Rebuilding each round costs at most a third more than
// the last round alone.
class RegionGrowth {
 public:
  explicit RegionGrowth(const ExactQuery& x);
  // Makes region() the next, larger region. False when there is none: the
  // last one was closed, or the budget cannot pay for a larger one.
  bool next();
  const Region& region() const { return region_; }
  // Local id of the query in region() (the query is grounded-undecided).
  int32_t query() const { return region_.local[static_cast<size_t>(x_.query)]; }
  // One solver call on region(). On an open region that a larger one can
  // follow, the call may spend no more steps than building the round cost (at
  // least 64) nor half the steps left, so growth keeps budget for the larger
  // rounds; running out of that share is unknown with the query's budget left
  // usable. The last affordable round and the closed region get all of it.
  SatResult solve(ExactSolver& solver, std::span<const Lit> assumptions);
  // True when the query's own budget ran out (the phase then answers unknown).
  bool exhausted() const { return x_.budget.exhausted; }

 private:
  const ExactQuery& x_;  // the query, its budget and meter
  AncestorWalk walk_;     // the query's ancestors walked so far
  Region region_;         // the current round's region
  int64_t target_ = -1;      // weight the current round was grown to; -1 before the first
  int64_t round_steps_ = 0;  // steps building the current round cost
  bool last_round_ = false;  // the budget cut this round: its calls get all of the budget
};

// One call under caps tighter than the query's budget: at most `steps` more
// steps (none when negative) and no later than `deadline`; the query's own
// bounds hold again after it. Running out of only a cap is unknown with the
// query's budget still usable (budget.exhausted cleared).
SatResult solve_capped(ExactSolver& solver, std::span<const Lit> assumptions, SatBudget& budget, int64_t steps,
                       std::chrono::steady_clock::time_point deadline);

inline ExactAnswer answer(Verdict verdict, std::string explain, std::vector<int32_t> witness = {}) {
  ExactAnswer a;
  a.verdict = verdict;
  a.explain = std::move(explain);
  a.witness = std::move(witness);
  return a;
}
inline Verdict verdict_of(bool yes) { return yes ? Verdict::yes : Verdict::no; }

// Asks `solver` (admissible labellings of `region`) for an admissible set that
// holds an attacker of the local query `lq`. sat: the model is that set, which
// refutes skeptical preferred and ideal acceptance; unsat: the attackers are
// then excluded from every later call of `solver` by unit clauses. One probe
// variable keeps the question retractable. Cost: one solver call.
SatResult find_attacker_in_admissible(const Region& region, int32_t lq, ExactSolver& solver, SatBudget& budget);

// For a skeptical question on the query's ancestors (preferred, ideal): grows
// `growth` until its region is closed, answering NO on the way when an
// admissible set of an open region holds an attacker of the query. True when
// `out` holds the answer (NO, or unknown when the budget stopped growth);
// false when growth.region() is closed and the whole question is to be asked
// there.
bool refute_on_open_regions(const ExactQuery& x, RegionGrowth& growth, ExactAnswer& out);

// Marks in `accepted` (per local id of `solver`'s region, n of them) every
// argument of some admissible labelling, asking `solver` (admissible
// labellings, n arguments) call after call for one holding an argument not
// yet marked. unsat when all are found; unknown when the budget ran out.
// Cost: one solver call per new model.
SatResult mark_credulously_accepted(int32_t n, ExactSolver& solver, SatBudget& budget, std::vector<uint8_t>& accepted);

// The ideal extension's members in `region` (grounded-undecided part) given
// the credulously accepted ones: those attacked by no accepted argument, cut
// to their largest admissible subset. Cost: O(region arguments + attacks).
void ideal_members(const Region& region, const std::vector<uint8_t>& accepted, std::vector<uint8_t>& keep);

// Credulous complete or preferred: some admissible set contains the query.
ExactAnswer decide_credulous_admissible(const ExactQuery& x);

// Stable acceptance of a grounded-undecided query on its ancestors: open
// regions first (a credulous question goes on once an admissible set holds the
// query), then stable labellings of the closed region with the query on the
// asked side. None proves the answer (NO credulous, YES skeptical); one proves
// it when the region is the whole undecided part; on a smaller region the
// call gets half of the budget left. True when `out` holds the
// answer (or unknown: the budget ran out); false when decide_stable must ask
// the whole undecided part, which a skeptical question also does when the
// budget could not pay for the closed region in rounds. Cost: about one solver
// call on the ancestors.
bool stable_on_ancestors(const ExactQuery& x, ExactAnswer& out);

// Stable acceptance. With `need_existence`, answers for a grounded-decided
// query are also backed by finding whether a stable extension exists. Sets
// `none_exists` when the framework was found to have no stable extension.
ExactAnswer decide_stable(const ExactQuery& x, bool need_existence, bool& none_exists);

// Skeptical preferred, for a grounded-undecided query.
ExactAnswer decide_skeptical_preferred(const ExactQuery& x);

// Ideal acceptance (credulous and skeptical coincide), for a grounded-undecided query.
ExactAnswer decide_ideal(const ExactQuery& x);

// Semi-stable (`stage` false) or stage acceptance for a framework known to
// have no stable extension: counterexample loops over range-maximal complete
// labellings of the undecided part, or range-maximal conflict-free sets of the
// whole framework.
ExactAnswer decide_range_maximal(const ExactQuery& x, bool stage);

}  // namespace vash
