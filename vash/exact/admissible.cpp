// Credulous acceptance under admissibility (complete and preferred): one
// solver call over the query's ancestors; and the search for an admissible set
// holding an attacker, which the skeptical phases share.
#include "phases.h"

namespace vash {

ExactAnswer decide_credulous_admissible(const ExactQuery& x) {
  const Region region = ancestor_region(x.af, x.grounded, x.query);
  NativeSolver solver;
  if (!encode_labelling(region, kAdmissibleRules, solver, x.budget)) return {};
  prefer_near(region, region.local[static_cast<size_t>(x.query)], solver);
  const Lit want = in_lit(region.local[static_cast<size_t>(x.query)]);
  switch (solver.solve({&want, 1}, x.budget)) {
    case SatResult::sat:
      return answer(Verdict::yes, "admissible set {W} contains {Q}", model_in_set(region, solver, &x.grounded));
    case SatResult::unsat:
      return answer(Verdict::no, "no admissible set contains {Q}");
    case SatResult::unknown:
      break;
  }
  return {};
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
