// Skeptical preferred acceptance over the query's ancestors (open regions of
// them first, for a NO from an attacker's admissible set). The query is
// left out of some preferred extension exactly when some admissible set E has
// no admissible superset containing the query. Cheap cases first: no
// admissible set contains the query, or one contains an attacker of it. Then
// a counterexample loop: a candidate E (query not IN) from one solver, a check
// "admissible superset of E with the query IN" in a second; a superset F
// found means every candidate inside F fails too, so the first solver learns
// "some argument outside F is IN". No candidate left -> YES.
#include "phases.h"

namespace vash {

ExactAnswer decide_skeptical_preferred(const ExactQuery& x) {
  RegionGrowth growth(x);
  ExactAnswer refuted;
  if (refute_on_open_regions(x, growth, refuted)) return refuted;
  const Region& region = growth.region();
  const int32_t lq = growth.query();
  ExactSolver& candidates = x.memory.fresh(0);
  ExactSolver& check = x.memory.fresh(1);
  if (!encode_labelling(region, kAdmissibleRules, candidates, x.meter)) return {};
  if (!encode_labelling(region, kAdmissibleRules, check, x.meter)) return {};
  if (!prefer_near(region, lq, check, x.meter) || !prefer_near(region, lq, candidates, x.meter)) return {};

  const Lit q = in_lit(lq);
  enter(x, ExactPhase::admissible);
  SatResult r = check.solve({&q, 1}, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::unsat) return answer(Verdict::no, "no admissible set contains {Q}");
  x.progress.admissible = true;

  std::vector<Lit> lits;
  // Learns from the check solver's model F: the next candidate leaves F.
  auto learn_outside_model = [&]() {
    lits.clear();
    for (int32_t a = 0; a < region.size(); ++a)
      if (!check.model_value(var_of(in_lit(a)))) lits.push_back(in_lit(a));
    candidates.add_clause(lits);
  };
  learn_outside_model();

  // An admissible set holding an attacker of the query; without one, the
  // attackers are dropped from every later call of both solvers.
  enter(x, ExactPhase::attacker);
  r = find_attacker_in_admissible(region, lq, candidates, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::sat)
    return answer(Verdict::no, "admissible set {W} attacks {Q}", model_in_set(region, candidates, &x.grounded));
  for (int32_t b : region.attackers[lq]) check.add_clause({negate(in_lit(b))});

  const Lit not_q = negate(q);
  std::vector<Lit> assume;
  enter(x, ExactPhase::counterexample);
  for (;;) {
    r = candidates.solve({&not_q, 1}, x.budget);
    if (r == SatResult::unknown) return {};
    if (r == SatResult::unsat) return answer(Verdict::yes, "every preferred extension contains {Q}");
    assume.assign(1, q);
    for (int32_t a = 0; a < region.size(); ++a)
      if (candidates.model_value(var_of(in_lit(a)))) assume.push_back(in_lit(a));
    r = check.solve(assume, x.budget);
    if (r == SatResult::unknown) return {};
    if (r == SatResult::unsat)
      return answer(Verdict::no, "no admissible superset of {W} contains {Q}", model_in_set(region, candidates, &x.grounded));
    learn_outside_model();
  }
}

}  // namespace vash
