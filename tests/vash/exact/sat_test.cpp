// The SAT core against enumeration of all assignments on random formulas near
// the satisfiability threshold, used incrementally as the engine uses it:
// clauses added between calls, assumptions per call, one shared budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "exact/sat.h"

namespace {

using namespace vash;
using Clause = std::vector<Lit>;

bool satisfies(const std::vector<Clause>& clauses, uint32_t assignment) {
  for (const Clause& c : clauses) {
    bool any = false;
    for (Lit l : c) any = any || (((assignment >> var_of(l)) & 1) != (l & 1));
    if (!any) return false;
  }
  return true;
}

bool brute_sat(const std::vector<Clause>& clauses, int32_t vars, const std::vector<Lit>& assumptions) {
  std::vector<Clause> all = clauses;
  for (Lit a : assumptions) all.push_back({a});
  for (uint32_t m = 0; m < (1u << vars); ++m)
    if (satisfies(all, m)) return true;
  return false;
}

TEST(Sat, IncrementalCallsAgreeWithEnumeration) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const int32_t vars = 4 + static_cast<int32_t>(rng() % 11);
    SatSolver solver;
    for (int32_t v = 0; v < vars; ++v) solver.new_var();
    std::vector<Clause> clauses;
    SatBudget budget;
    // Grow the formula in batches past the threshold; call after each batch.
    for (int batch = 0; batch < 6; ++batch) {
      for (int k = 0; k < vars; ++k) {
        Clause c;
        const int32_t len = 1 + static_cast<int32_t>(rng() % 4);
        for (int32_t i = 0; i < len; ++i) c.push_back(static_cast<Lit>(rng() % (2 * vars)));
        clauses.push_back(c);
        solver.add_clause(c);
      }
      std::vector<Lit> assumptions;
      for (uint32_t i = rng() % 3; i > 0; --i) assumptions.push_back(static_cast<Lit>(rng() % (2 * vars)));
      const SatResult r = solver.solve(assumptions, budget);
      ASSERT_NE(r, SatResult::unknown);
      ASSERT_EQ(r == SatResult::sat, brute_sat(clauses, vars, assumptions)) << "round " << round;
      if (r == SatResult::sat) {
        uint32_t m = 0;
        for (int32_t v = 0; v < vars; ++v) m |= static_cast<uint32_t>(solver.model_value(v)) << v;
        std::vector<Clause> with = clauses;
        for (Lit a : assumptions) with.push_back({a});
        ASSERT_TRUE(satisfies(with, m)) << "model violates a clause, round " << round;
      }
    }
  }
}

// Pigeonhole 7 into 6: unsatisfiable and needs many conflicts, so both
// bounds are exercised.
void pigeonhole(SatSolver& solver, int32_t holes) {
  const int32_t pigeons = holes + 1;
  for (int32_t v = 0; v < pigeons * holes; ++v) solver.new_var();
  auto x = [&](int32_t p, int32_t h) { return pos_lit(p * holes + h); };
  for (int32_t p = 0; p < pigeons; ++p) {
    std::vector<Lit> c;
    for (int32_t h = 0; h < holes; ++h) c.push_back(x(p, h));
    solver.add_clause(c);
  }
  for (int32_t h = 0; h < holes; ++h)
    for (int32_t p = 0; p < pigeons; ++p)
      for (int32_t r = p + 1; r < pigeons; ++r) solver.add_clause({negate(x(p, h)), negate(x(r, h))});
}

TEST(Sat, BudgetStopsAndIsShared) {
  SatSolver solver;
  pigeonhole(solver, 7);
  SatBudget budget;
  budget.step_limit = 50;
  EXPECT_EQ(solver.solve({}, budget), SatResult::unknown);
  EXPECT_EQ(budget.steps, 50);
  EXPECT_TRUE(budget.exhausted);
  // A later call on the same budget stops at once, without a step.
  EXPECT_EQ(solver.solve({}, budget), SatResult::unknown);
  EXPECT_EQ(budget.steps, 50);

  SatBudget past;
  past.deadline = std::chrono::steady_clock::now();
  EXPECT_EQ(solver.solve({}, past), SatResult::unknown);

  SatBudget unbounded;
  EXPECT_EQ(solver.solve({}, unbounded), SatResult::unsat);
}

}  // namespace
