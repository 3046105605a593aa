// Placeholder until the exact engine lands: every query is left to the budgeted
// search and the hand-over.
#include "exact.h"

namespace vash {

ExactAnswer decide_exact(const Af&, const GroundedLabels&, int32_t, ExactSemantics, bool, const ExactBudget&) {
  return {};
}

}  // namespace vash
