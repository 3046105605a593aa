// Whole extensions of every semantics, and decisions that name an extension of
// the semantics asked as their witness (certificates). Built on the engine's
// encodings and solver; the acceptance phases only ever need admissible
// witnesses, these turn them into extensions: the least complete superset, a
// preferred superset, a range-maximal labelling, the ideal extension.
#pragma once

#include <cstdint>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "exact.h"

namespace vash {

enum class ExtensionStatus : int8_t { found, none, unknown };

// One extension, or why there is none.
struct ExtensionResult {
  ExtensionStatus status = ExtensionStatus::unknown;  // none: only stable semantics can have no extension
  std::vector<int32_t> set;                          // 0-based, ascending (found only)
  int64_t steps = 0;                                 // solver steps spent
};

// Some extension of `semantics` (complete gives the grounded one, ideal the
// ideal one). unknown when the budget ran out or the clauses did not fit in
// memory. Cost: one solver per call; preferred, semi-stable and stage grow one
// model call by call, the ideal extension asks one call per newly accepted
// argument.
ExtensionResult find_extension(const Af& af, const GroundedLabels& grounded, ExactSemantics semantics,
                               const ExactBudget& budget);

// The least complete extension containing the admissible set `admissible`
// (0-based, any order): the defended arguments added until nothing changes.
// Cost: O(N + attacks).
std::vector<int32_t> complete_closure(const Af& af, const std::vector<int32_t>& admissible);

// A decision with its certificate: for a credulous YES an extension of the
// semantics holding the query, for a skeptical NO one without it; `witness`
// is empty and `has_witness` false for the other answers.
struct CertifiedAnswer {
  Verdict verdict = Verdict::unknown;  // unknown: the budget ran out
  bool has_witness = false;            // credulous YES or skeptical NO
  std::vector<int32_t> witness;        // 0-based, ascending
  int64_t steps = 0;                   // solver steps spent
};

// Decides credulous or skeptical acceptance of `query` under `semantics`
// exactly and names the extension that proves it where the main track asks
// for one. Never changes `af`.
CertifiedAnswer decide_certified(const Af& af, const GroundedLabels& grounded, int32_t query,
                                 ExactSemantics semantics, bool credulous, const ExactBudget& budget);

}  // namespace vash
