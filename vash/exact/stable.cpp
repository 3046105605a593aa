// Stable acceptance over the grounded-undecided part: grounded IN arguments
// attack no undecided argument, so a stable extension is the grounded IN set
// plus a stable labelling of the undecided part. Its part among the query's
// undecided ancestors is a stable labelling of them in turn (an OUT ancestor's
// IN attacker is an ancestor too), so the ancestors alone refute a query.
#include <algorithm>
#include <chrono>

#include "phases.h"

namespace vash {

namespace {

constexpr const char* kContains = "stable extension {W} contains {Q}";
constexpr const char* kLeavesOut = "stable extension {W} leaves out {Q}";

// A call that may settle nothing (the ancestors are not the whole undecided
// part, so a model found proves nothing): it gets half of the steps and of the
// time left, so the whole part keeps the other half.
SatResult solve_on_half(SatBudget& b, ExactSolver& solver, Lit want) {
  const int64_t steps = b.step_limit >= 0 ? std::max<int64_t>(0, (b.step_limit - b.steps) / 2) : -1;
  auto deadline = std::chrono::steady_clock::time_point::max();
  if (b.deadline != deadline) {
    const auto now = std::chrono::steady_clock::now();
    if (now < b.deadline) deadline = now + (b.deadline - now) / 2;
  }
  return solve_capped(solver, {&want, 1}, b, steps, deadline);
}

}  // namespace

bool stable_on_ancestors(const ExactQuery& x, ExactAnswer& out) {
  out = ExactAnswer{};
  if (x.grounded.in.test(x.query) || x.grounded.out.test(x.query)) return false;
  RegionGrowth growth(x);
  enter(x, x.credulous ? ExactPhase::admissible : ExactPhase::stable);
  while (growth.next()) {
    const Region& region = growth.region();
    const int32_t lq = growth.query();
    if (!region.closed()) {
      // An open region can only show that an admissible set holds the query
      // (its stable labellings need not extend), and only a credulous
      // question goes on with that; a NO needs the closed region below.
      if (!x.credulous) continue;
      ExactSolver& solver = x.memory.fresh(0);
      if (!encode_labelling(region, kAdmissibleRules, solver, x.meter)) return true;
      if (!prefer_near(region, lq, solver, x.meter)) return true;
      const Lit want = in_lit(lq);
      const SatResult r = growth.solve(solver, {&want, 1});
      if (r == SatResult::sat) {
        x.progress.admissible = true;
        return false;
      }
      if (r == SatResult::unknown && growth.exhausted()) return true;
      continue;
    }
    const int32_t undecided = x.af.num_arguments - x.grounded.in.count() - x.grounded.out.count();
    const bool whole = region.size() == undecided;
    // A skeptical question's model on the ancestors settles nothing, and the
    // steps of the whole part's search are the ones that find the NO it
    // needs, so only ancestors of at most half the part are worth a call.
    if (!x.credulous && !whole && region.size() > undecided / 2) return false;
    ExactSolver& solver = x.memory.fresh(0, x.backend, x.budget);
    if (!encode_labelling(region, kStableRules, solver, x.meter)) return true;
    if (!prefer_near(region, lq, solver, x.meter)) return true;
    const Lit want = x.credulous ? in_lit(lq) : negate(in_lit(lq));
    const SatResult r = whole ? growth.solve(solver, {&want, 1}) : solve_on_half(x.budget, solver, want);
    if (r == SatResult::unknown) return whole || x.budget.exhausted;
    if (r == SatResult::unsat) {
      out = x.credulous ? answer(Verdict::no, "no stable extension contains {Q}")
                        : answer(Verdict::yes, "no stable extension leaves out {Q}");
      return true;
    }
    // The model's IN set with the grounded IN one is admissible.
    if (x.credulous) x.progress.admissible = true;
    // Ancestors short of the whole undecided part: the model may not extend.
    if (!whole) return false;
    out = answer(verdict_of(x.credulous), x.credulous ? kContains : kLeavesOut,
                 model_in_set(region, solver, &x.grounded));
    return true;
  }
  // The budget cannot pay for a larger region. A credulous question stops
  // here, as the admissible phase does; a skeptical one has asked nothing yet
  // and may still afford the whole undecided part in one round.
  return x.credulous || x.budget.exhausted;
}

ExactAnswer decide_stable(const ExactQuery& x, bool need_existence, bool& none_exists) {
  none_exists = false;
  const bool q_in = x.grounded.in.test(x.query), q_out = x.grounded.out.test(x.query);
  if (!need_existence && q_in && !x.credulous)
    return answer(Verdict::yes, "grounded extension {W} contains {Q}", grounded_in_set(x.grounded));
  if (!need_existence && q_out && x.credulous)
    return answer(Verdict::no, "grounded extension {W} attacks {Q}", grounded_in_set(x.grounded));

  enter(x, ExactPhase::stable);
  Region region;
  if (!undecided_region(x.af, x.grounded, x.meter, region)) return {};
  ExactSolver& solver = x.memory.fresh(0, x.backend, x.budget);
  if (!encode_labelling(region, kStableRules, solver, x.meter)) return {};
  if (!q_in && !q_out && !prefer_near(region, region.local[static_cast<size_t>(x.query)], solver, x.meter)) return {};
  // Existence first: frameworks without a stable extension are common, and
  // one proof then settles every query; otherwise the model found may already
  // be on the query's wanted side.
  SatResult r = solver.solve({}, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::unsat) {
    none_exists = true;
    x.progress.stable = StableFact::none;
    return answer(verdict_of(!x.credulous), "no stable extension");
  }
  x.progress.stable = StableFact::found;  // on the side not asked: a model on the asked side answers below
  const char* contains = kContains;
  const char* leaves_out = kLeavesOut;
  if (q_in) return answer(Verdict::yes, contains, model_in_set(region, solver, &x.grounded));
  if (q_out) return answer(Verdict::no, leaves_out, model_in_set(region, solver, &x.grounded));
  const Lit q = in_lit(region.local[static_cast<size_t>(x.query)]);
  if (solver.model_value(var_of(q)) == x.credulous)
    return answer(verdict_of(x.credulous), x.credulous ? contains : leaves_out, model_in_set(region, solver, &x.grounded));
  const Lit want = x.credulous ? q : negate(q);
  r = solver.solve({&want, 1}, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::sat)
    return answer(verdict_of(x.credulous), x.credulous ? contains : leaves_out, model_in_set(region, solver, &x.grounded));
  return x.credulous ? answer(Verdict::no, "stable extensions exist and none contains {Q}")
                     : answer(Verdict::yes, "stable extensions exist and all contain {Q}");
}

}  // namespace vash
