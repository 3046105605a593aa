// Stable acceptance over the grounded-undecided part: grounded IN arguments
// attack no undecided argument, so a stable extension is the grounded IN set
// plus a stable labelling of the undecided part.
#include "phases.h"

namespace vash {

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
  const char* contains = "stable extension {W} contains {Q}";
  const char* leaves_out = "stable extension {W} leaves out {Q}";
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
