// Credulous acceptance under admissibility (complete and preferred): solver
// calls over the query's ancestors, grown from the query outwards; and the
// search for an admissible set holding an attacker, which the skeptical
// phases share.
#include "phases.h"

namespace vash {

ExactAnswer decide_credulous_admissible(const ExactQuery& x) {
  RegionGrowth growth(x);
  enter(x, ExactPhase::admissible);
  // An admissible set of an open region is one of the framework, so a model
  // answers YES on any region; only the closed region proves NO.
  while (growth.next()) {
    const Region& region = growth.region();
    ExactSolver& solver = x.memory.fresh(0);
    if (!encode_labelling(region, kAdmissibleRules, solver, x.meter)) return {};
    if (!prefer_near(region, growth.query(), solver, x.meter)) return {};
    const Lit want = in_lit(growth.query());
    switch (growth.solve(solver, {&want, 1})) {
      case SatResult::sat:
        return answer(Verdict::yes, "admissible set {W} contains {Q}", model_in_set(region, solver, &x.grounded));
      case SatResult::unsat:
        if (region.closed()) return answer(Verdict::no, "no admissible set contains {Q}");
        break;
      case SatResult::unknown:
        if (growth.exhausted()) return {};
        break;
    }
  }
  return {};
}

bool refute_on_open_regions(const ExactQuery& x, RegionGrowth& growth, ExactAnswer& out) {
  out = ExactAnswer{};
  enter(x, ExactPhase::attacker);
  std::vector<Lit> attacker_in;
  while (growth.next()) {
    const Region& region = growth.region();
    if (region.closed()) return false;
    attacker_in.clear();
    for (int32_t b : region.attackers[growth.query()]) attacker_in.push_back(in_lit(b));
    if (attacker_in.empty()) continue;  // no attacker kept yet: nothing to ask
    ExactSolver& solver = x.memory.fresh(0);
    if (!encode_labelling(region, kAdmissibleRules, solver, x.meter)) return true;
    if (!prefer_near(region, growth.query(), solver, x.meter)) return true;
    solver.add_clause(attacker_in);  // this solver asks nothing else
    const SatResult r = growth.solve(solver, {});
    if (r == SatResult::sat) {
      out = answer(Verdict::no, "admissible set {W} attacks {Q}", model_in_set(region, solver, &x.grounded));
      return true;
    }
    if (r == SatResult::unknown && growth.exhausted()) return true;
  }
  return true;
}

SatResult find_attacker_in_admissible(const Region& region, int32_t lq, ExactSolver& solver, SatBudget& budget) {
  std::vector<Lit> lits;
  const int32_t probe = solver.new_var();
  lits.assign(1, neg_lit(probe));
  for (int32_t b : region.attackers[lq]) lits.push_back(in_lit(b));
  solver.add_clause(lits);
  const Lit assume_probe = pos_lit(probe);
  const SatResult r = solver.solve({&assume_probe, 1}, budget);
  if (r != SatResult::unsat) return r;
  solver.add_clause({neg_lit(probe)});
  for (int32_t b : region.attackers[lq]) solver.add_clause({negate(in_lit(b))});
  return r;
}

}  // namespace vash
