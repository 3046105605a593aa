// The phases of the exact engine, one file each, and what they share. Each
// phase answers one family of questions for a query that decide_exact has
// already checked; texts follow ExactAnswer's conventions ({W}, {Q}).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "encoding.h"
#include "exact.h"
#include "sat.h"
#include "solver.h"

namespace vash {

// One query as the phases see it.
struct ExactQuery {
  const Af& af;                    // the framework
  const GroundedLabels& grounded;  // its grounded labelling
  int32_t query;                   // the query argument, 0-based, in range
  bool credulous;                  // credulous (true) or skeptical question
  SatBudget& budget;               // shared by every solver call of the query
  SatBackend backend;              // the back end asked for (solver.h)
};

inline ExactAnswer answer(Verdict verdict, std::string explain, std::vector<int32_t> witness = {}) {
  ExactAnswer a;
  a.verdict = verdict;
  a.explain = std::move(explain);
  a.witness = std::move(witness);
  return a;
}
inline Verdict verdict_of(bool yes) { return yes ? Verdict::yes : Verdict::no; }

// Asks `solver` (admissible labellings of `region`) for an admissible set that
// holds an attacker of the local query `lq`. sat: the model is that set, which
// refutes skeptical preferred and ideal acceptance; unsat: the attackers are
// then excluded from every later call of `solver` by unit clauses. One probe
// variable keeps the question retractable. Cost: one solver call.
SatResult find_attacker_in_admissible(const Region& region, int32_t lq, ExactSolver& solver, SatBudget& budget);

// Credulous complete or preferred: some admissible set contains the query.
ExactAnswer decide_credulous_admissible(const ExactQuery& x);

// Stable acceptance. With `need_existence`, answers for a grounded-decided
// query are also backed by finding whether a stable extension exists. Sets
// `none_exists` when the framework was found to have no stable extension.
ExactAnswer decide_stable(const ExactQuery& x, bool need_existence, bool& none_exists);

// Skeptical preferred, for a grounded-undecided query.
ExactAnswer decide_skeptical_preferred(const ExactQuery& x);

// Ideal acceptance (credulous and skeptical coincide), for a grounded-undecided query.
ExactAnswer decide_ideal(const ExactQuery& x);

// Semi-stable (`stage` false) or stage acceptance for a framework known to
// have no stable extension: counterexample loops over range-maximal complete
// labellings of the undecided part, or range-maximal conflict-free sets of the
// whole framework.
ExactAnswer decide_range_maximal(const ExactQuery& x, bool stage);

}  // namespace vash
