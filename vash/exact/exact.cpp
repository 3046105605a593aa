// Entry of the exact engine: the answers the grounded labelling settles, and
// the phase that decides the rest.
#include "exact.h"

#include <algorithm>
#include <new>

#include "phases.h"

namespace vash {

namespace {

// The solvers of the current or last query. Deliberately never deleted: the
// last query's go with the process instead of costing their teardown after
// its answer (a static object's destructor would run at exit).
EngineMemory& engine_memory() {
  static EngineMemory* const memory = new EngineMemory;
  return *memory;
}

// Weight of the first region grown on a framework too large to build at once.
constexpr int64_t kFirstRegion = 4096;

// Complete-based semantics (complete, preferred, semi-stable, ideal): every
// extension contains the grounded extension and excludes what it attacks.
bool grounded_settles(const ExactQuery& x, ExactAnswer& out) {
  if (x.grounded.in.test(x.query)) {
    out = answer(Verdict::yes, "grounded extension {W} contains {Q}", grounded_in_set(x.grounded));
    return true;
  }
  if (x.grounded.out.test(x.query)) {
    out = answer(Verdict::no, "grounded extension {W} attacks {Q}", grounded_in_set(x.grounded));
    return true;
  }
  return false;
}

// Stable and semi-stable extensions are admissible, so a credulous query in
// no admissible set is NO; the query's ancestors usually prove that far more
// cheaply than the whole undecided part. True when `out` holds the answer
// (NO, or unknown when the budget ran out).
bool admissible_refutes(const ExactQuery& x, ExactAnswer& out) {
  if (!x.credulous || x.grounded.in.test(x.query) || x.grounded.out.test(x.query)) return false;
  out = decide_credulous_admissible(x);
  if (out.verdict == Verdict::yes) x.progress.admissible = true;
  return out.verdict != Verdict::yes;
}

ExactAnswer dispatch(const ExactQuery& x, ExactSemantics semantics) {
  ExactAnswer out;
  bool none_exists = false;
  switch (semantics) {
    case ExactSemantics::complete:
      if (grounded_settles(x, out)) return out;
      if (x.credulous) return decide_credulous_admissible(x);
      // The grounded extension is the least complete extension.
      return answer(Verdict::no, "grounded extension {W} leaves out {Q}", grounded_in_set(x.grounded));
    case ExactSemantics::preferred:
      if (grounded_settles(x, out)) return out;
      return x.credulous ? decide_credulous_admissible(x) : decide_skeptical_preferred(x);
    case ExactSemantics::ideal:
      if (grounded_settles(x, out)) return out;
      return decide_ideal(x);
    case ExactSemantics::stable:
      if (stable_on_ancestors(x, out)) return out;
      return decide_stable(x, false, none_exists);
    case ExactSemantics::semi_stable:
      if (grounded_settles(x, out)) return out;
      if (admissible_refutes(x, out)) return out;
      out = decide_stable(x, true, none_exists);
      return none_exists ? decide_range_maximal(x, false) : out;
    case ExactSemantics::stage:
      out = decide_stable(x, true, none_exists);
      return none_exists ? decide_range_maximal(x, true) : out;
  }
  return out;
}

}  // namespace

RegionGrowth::RegionGrowth(const ExactQuery& x) : x_(x), walk_(x.af, x.grounded, x.query) {}

bool RegionGrowth::next() {
  if (target_ >= 0 && (region_.closed() || walk_.finished())) return false;
  const int64_t kept = walk_.kept_weight();
  int64_t target = target_ < 0 ? x_.first_region : std::max(4 * target_, 2 * kept);
  // A round walks, collects, encodes and orders: at most four visits per
  // unit of weight, so what is left pays for a round of a fifth of its worth
  // with some to spare for solving.
  const int64_t left = x_.meter.visits_left();
  last_round_ = left >= 0 && left / 5 < target;
  if (last_round_) target = left / 5;
  // A round that grows the region by less than a quarter is not worth its
  // rebuilding.
  if (target_ >= 0 && target < kept + kept / 4) return false;
  const int64_t steps_before = x_.budget.steps;
  target_ = target;
  if (!walk_.extend(target, x_.meter) || !walk_.fill(region_, x_.meter)) return false;
  round_steps_ = x_.budget.steps - steps_before;
  return true;
}

SatResult RegionGrowth::solve(ExactSolver& solver, std::span<const Lit> assumptions) {
  SatBudget& b = x_.budget;
  if (region_.closed() || last_round_) return solver.solve(assumptions, b);
  int64_t share = std::max<int64_t>(64, round_steps_);
  if (b.step_limit >= 0) share = std::min(share, (b.step_limit - b.steps) / 2);
  return solve_capped(solver, assumptions, b, std::max<int64_t>(0, share), std::chrono::steady_clock::time_point::max());
}

SatResult solve_capped(ExactSolver& solver, std::span<const Lit> assumptions, SatBudget& b, int64_t steps,
                       std::chrono::steady_clock::time_point deadline) {
  const int64_t limit = b.step_limit;
  const auto until = b.deadline;
  if (steps >= 0) b.step_limit = b.steps + steps;
  b.deadline = std::min(until, deadline);
  const SatResult r = solver.solve(assumptions, b);
  b.step_limit = limit;
  b.deadline = until;
  // Only the cap ran out: the query's budget is still there.
  if (r == SatResult::unknown && (limit < 0 || b.steps < limit) && !b.past_deadline()) b.exhausted = false;
  return r;
}

ExactAnswer decide_exact(const Af& af, const GroundedLabels& grounded, int32_t query, ExactSemantics semantics,
                         bool credulous, const ExactBudget& budget) {
  if (query < 0 || query >= af.num_arguments) return {};
  EngineMemory* const memory = &engine_memory();
  memory->clear();  // the previous query's, whose answer is out by now
  SatBudget spend;
  spend.step_limit = budget.step_limit;
  spend.deadline = budget.deadline;
  BuildMeter meter(spend);
  int64_t first_region = budget.first_region;
  if (first_region < 0) {
    const int64_t weight = af.num_arguments + static_cast<int64_t>(af.attackers.total());
    first_region = weight <= kFreeVisits / 5 ? weight : kFirstRegion;
  }
  ExactProgress progress;
  const ExactQuery x{af, grounded, query, credulous, spend, meter, *memory, first_region, budget.backend, progress};
  ExactAnswer out;
  try {
    out = dispatch(x, semantics);
  } catch (const std::bad_alloc&) {
    // Clauses for a framework too large for this machine: memory is one more
    // budget; what the engine held goes now, so the hand-over has it.
    memory->clear();
    out = ExactAnswer{};
  }
  if (out.verdict == Verdict::unknown) {
    out = ExactAnswer{};
    out.progress = progress;
    // Building is charged inside every phase; when a charge found the budget
    // spent, it was the region or its clauses that could not be paid for.
    if (meter.stopped()) out.progress.phase = ExactPhase::region;
  }
  out.steps = spend.steps;
  return out;
}

void release_engine_memory() { engine_memory().clear(); }

}  // namespace vash
