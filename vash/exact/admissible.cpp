// Credulous acceptance under admissibility (complete and preferred): one
// solver call over the query's ancestors.
#include "phases.h"

namespace vash {

ExactAnswer decide_credulous_admissible(const ExactQuery& x) {
  const Region region = ancestor_region(x.af, x.grounded, x.query);
  SatSolver solver;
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

}  // namespace vash
