// Credulous admissibility for many queries of one framework: one incremental
// solver over every grounded-undecided argument, built at the first query and
// asked once per query with the query IN as an assumption, so clauses learnt
// for one query serve the next. Answers credulous complete and preferred
// acceptance exactly (the same question).
#pragma once

#include <cstdint>

#include "core/af.h"
#include "core/grounded.h"
#include "encoding.h"
#include "exact.h"
#include "sat.h"

namespace vash {

class AdmissibleOracle {
 public:
  // Decides whether some admissible set contains `query` (grounded-undecided)
  // within `budget` (one query's); unknown when it ran out. The YES witness
  // is the admissible set found, the grounded IN arguments included.
  ExactAnswer ask(const Af& af, const GroundedLabels& grounded, int32_t query, const ExactBudget& budget);

 private:
  bool built_ = false;  // the clauses are in solver_
  bool broken_ = false; // building ran out of time or memory: every ask is unknown
  Region region_;       // every grounded-undecided argument
  NativeSolver solver_;  // admissible labellings of region_, with what it learnt so far
};

}  // namespace vash
