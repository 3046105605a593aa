// Skeptical preferred acceptance over the query's ancestors. The query is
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
  const Region region = ancestor_region(x.af, x.grounded, x.query);
  const int32_t lq = region.local[static_cast<size_t>(x.query)];
  NativeSolver candidates, check;
  if (!encode_labelling(region, kAdmissibleRules, candidates, x.budget)) return {};
  if (!encode_labelling(region, kAdmissibleRules, check, x.budget)) return {};
  prefer_near(region, lq, check);
  prefer_near(region, lq, candidates);

  const Lit q = in_lit(lq);
  SatResult r = check.solve({&q, 1}, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::unsat) return answer(Verdict::no, "no admissible set contains {Q}");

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
  r = find_attacker_in_admissible(region, lq, candidates, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::sat)
    return answer(Verdict::no, "admissible set {W} attacks {Q}", model_in_set(region, candidates, &x.grounded));
  for (int32_t b : region.attackers[lq]) check.add_clause({negate(in_lit(b))});

  const Lit not_q = negate(q);
  std::vector<Lit> assume;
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
