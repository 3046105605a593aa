/*
 * Asks one long-lived solver whether the query can be IN, with the first call's budget also paying
 * for building the clauses. A failed build is not retried, since broken_ sends every later call to
 * unknown. Later calls must pass the same framework and labelling, because a built region_ is
 * kept.
 */
#include "admissible_oracle.h"

#include <new>

namespace vash {

ExactAnswer AdmissibleOracle::ask(const Af& af, const GroundedLabels& grounded, int32_t query,
                                  const ExactBudget& budget) {
  SatBudget spend;
  spend.step_limit = budget.step_limit;
  spend.deadline = budget.deadline;
  ExactAnswer out;
  try {
    if (!built_ && !broken_) {
      BuildMeter meter(spend);
      built_ = undecided_region(af, grounded, meter, region_) &&
               encode_labelling(region_, kAdmissibleRules, solver_, meter);
      broken_ = !built_;
    }
    // Arguments the grounded labelling already decides map to -1, so asking about one gives
    // unknown without a solver call.
    const int32_t local = query >= 0 && query < af.num_arguments ? region_.local[static_cast<size_t>(query)] : -1;
    if (!broken_ && local >= 0) {
      const Lit want = in_lit(local);
      switch (solver_.solve({&want, 1}, spend)) {
        case SatResult::sat:
          out = ExactAnswer{Verdict::yes, "admissible set {W} contains {Q}", model_in_set(region_, solver_, &grounded), 0, {}};
          break;
        case SatResult::unsat:
          out = ExactAnswer{Verdict::no, "no admissible set contains {Q}", {}, 0, {}};
          break;
        case SatResult::unknown:
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    broken_ = true;  // memory is one more budget
    out = ExactAnswer{};
  }
  out.steps = spend.steps;
  return out;
}

}  // namespace vash
