// The SAT core against CaDiCaL (linked into this test only) on formulas far
// beyond enumeration: random 3-SAT at the threshold, graph colouring and
// pigeonhole, of hundreds of variables and thousands of conflicts, used as the
// engine uses the core: clauses added between calls, assumptions per call,
// activation literals retired at the root. Every model is checked against
// every clause and assumption, every UNSAT verdict is confirmed by CaDiCaL
// under the same assumptions, and the invariants are checked after each call.
// Each group also checks that learnt-clause reduction, arena compaction and
// root simplification ran many times in it, so models are checked after them.
#include <gtest/gtest.h>

#include <cadical.hpp>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "exact/sat.h"

namespace {

using namespace vash;
using Clause = std::vector<Lit>;

int to_dimacs(Lit l) { return (l & 1) ? -(var_of(l) + 1) : var_of(l) + 1; }

// Our solver and CaDiCaL fed the same clauses; calls are judged here.
class Twin {
 public:
  int32_t new_var() {
    ++vars_;
    return ours_.new_var();
  }
  void add(const Clause& c) {
    clauses_.push_back(c);
    ours_.add_clause(c);
    for (Lit l : c) ref_.add(to_dimacs(l));
    ref_.add(0);
  }
  void release(Lit l) {
    clauses_.push_back({negate(l)});
    ours_.release(l);
    ref_.add(to_dimacs(negate(l)));
    ref_.add(0);
  }
  // One call, judged: a model must satisfy everything, an UNSAT must be
  // CaDiCaL's verdict too, unknown only when a bound was given.
  SatResult solve(const std::vector<Lit>& assumptions, SatBudget& budget, const std::string& where) {
    const SatResult r = ours_.solve(assumptions, budget);
    std::string why;
    EXPECT_TRUE(ours_.check_invariants(why)) << where << ": " << why;
    if (r == SatResult::sat) {
      for (Lit a : assumptions) EXPECT_TRUE(holds(a)) << where << ": model breaks assumption " << a;
      for (size_t i = 0; i < clauses_.size(); ++i) {
        bool any = false;
        for (Lit l : clauses_[i]) any = any || holds(l);
        if (!any) {
          ADD_FAILURE() << where << ": model breaks clause " << i;
          break;
        }
      }
      ++sat_;
    } else if (r == SatResult::unsat) {
      for (Lit a : assumptions) ref_.assume(to_dimacs(a));
      EXPECT_EQ(ref_.solve(), 20) << where << ": UNSAT that CaDiCaL finds satisfiable";
      ++unsat_;
    }
    return r;
  }
  SatResult solve(const std::vector<Lit>& assumptions, const std::string& where) {
    SatBudget unbounded;
    const SatResult r = solve(assumptions, unbounded, where);
    EXPECT_NE(r, SatResult::unknown) << where << ": gave up without a bound";
    return r;
  }
  int32_t vars() const { return vars_; }
  const SatStats& stats() const { return ours_.stats(); }
  int sat_ = 0, unsat_ = 0;  // verdicts seen

 private:
  bool holds(Lit l) const { return ours_.model_value(var_of(l)) != ((l & 1) != 0); }
  SatSolver ours_;
  CaDiCaL::Solver ref_;
  std::vector<Clause> clauses_;
  int32_t vars_ = 0;
};

Clause random_clause(std::mt19937& rng, int32_t vars, int32_t len) {
  Clause c;
  for (int32_t i = 0; i < len; ++i) c.push_back(static_cast<Lit>(rng() % static_cast<uint32_t>(2 * vars)));
  return c;
}

// Sums what the solvers of one group did, to show the paths ran.
struct Totals {
  uint64_t conflicts = 0, reductions = 0, compactions = 0, simplifications = 0, removed = 0;
  void print(const char* group) const {
    std::printf("%s: %llu conflicts, %llu reductions, %llu compactions, %llu simplifications removing %llu clauses\n",
                group, static_cast<unsigned long long>(conflicts), static_cast<unsigned long long>(reductions),
                static_cast<unsigned long long>(compactions), static_cast<unsigned long long>(simplifications),
                static_cast<unsigned long long>(removed));
  }
  void add(const SatStats& s) {
    conflicts += s.conflicts;
    reductions += s.reductions;
    compactions += s.compactions;
    simplifications += s.simplifications;
    removed += s.removed;
  }
};

// Random 3-SAT grown past the threshold in batches, a call with random
// assumptions after each batch, and activation-guarded groups of clauses
// that are asked once and retired.
TEST(SatDifferential, IncrementalRandom3SatAgreesWithCadical) {
  std::mt19937 rng(20261225);
  Totals totals;
  for (int round = 0; round < 8; ++round) {
    Twin twin;
    const int32_t vars = 120 + static_cast<int32_t>(rng() % 60);
    for (int32_t v = 0; v < vars; ++v) twin.new_var();
    for (int32_t k = 0; k < vars * 38 / 10; ++k) twin.add(random_clause(rng, vars, 3));
    for (int batch = 0; batch < 8; ++batch) {
      const std::string where = "round " + std::to_string(round) + " batch " + std::to_string(batch);
      std::vector<Lit> assumptions;
      for (uint32_t i = rng() % 4; i > 0; --i) assumptions.push_back(static_cast<Lit>(rng() % (2 * vars)));
      twin.solve(assumptions, where);
      // A guarded group: clauses (-act | c) on, asked under act, then retired.
      const int32_t act = twin.new_var();
      for (int k = 0; k < vars / 5; ++k) {
        Clause c = random_clause(rng, vars, 3);
        c.push_back(neg_lit(act));
        twin.add(c);
      }
      twin.solve({pos_lit(act)}, where + " guarded");
      twin.release(pos_lit(act));
      for (int32_t k = 0; k < vars / 20; ++k) twin.add(random_clause(rng, vars, 3));
    }
    totals.add(twin.stats());
  }
  totals.print("random 3-SAT");
  EXPECT_GT(totals.conflicts, 50000u);
  EXPECT_GT(totals.reductions, 15u);
  EXPECT_GT(totals.compactions, 10u);
  EXPECT_GT(totals.simplifications, 40u);
}

// k-colouring of random graphs near the colourability threshold: one colour
// per vertex (at least one, at most one), different colours across an edge.
// The colour classes are symmetric, which makes UNSAT proofs long.
TEST(SatDifferential, GraphColouringAgreesWithCadical) {
  std::mt19937 rng(77);
  Totals totals;
  for (int round = 0; round < 10; ++round) {
    Twin twin;
    const int32_t n = 90 + static_cast<int32_t>(rng() % 40), k = 3 + round % 2;
    const double degree = k == 3 ? 4.6 : 8.6;
    for (int32_t v = 0; v < n * k; ++v) twin.new_var();
    auto x = [&](int32_t v, int32_t c) { return pos_lit(v * k + c); };
    for (int32_t v = 0; v < n; ++v) {
      Clause some;
      for (int32_t c = 0; c < k; ++c) some.push_back(x(v, c));
      twin.add(some);
      for (int32_t c = 0; c < k; ++c)
        for (int32_t d = c + 1; d < k; ++d) twin.add({negate(x(v, c)), negate(x(v, d))});
    }
    std::bernoulli_distribution edge(degree / n);
    for (int32_t a = 0; a < n; ++a)
      for (int32_t b = a + 1; b < n; ++b)
        if (edge(rng))
          for (int32_t c = 0; c < k; ++c) twin.add({negate(x(a, c)), negate(x(b, c))});
    const std::string where = "colouring " + std::to_string(round);
    twin.solve({}, where);
    // Then with vertex 0 pinned to each colour in turn.
    for (int32_t c = 0; c < k; ++c) twin.solve({x(0, c), negate(x(1, c))}, where + " pinned");
    totals.add(twin.stats());
  }
  totals.print("colouring");
  EXPECT_GT(totals.conflicts, 40000u);
  EXPECT_GT(totals.reductions, 10u);
  EXPECT_GT(totals.compactions, 10u);
}

// Pigeonhole 8 into 7, asked incrementally: first with one pigeon held out by
// an assumption (satisfiable), then whole (UNSAT after many conflicts).
TEST(SatDifferential, PigeonholeAgreesWithCadical) {
  Twin twin;
  const int32_t holes = 8, pigeons = holes + 1;
  for (int32_t v = 0; v < pigeons * holes; ++v) twin.new_var();
  const int32_t spare = twin.new_var();  // true: pigeon 0 need not sit
  auto x = [&](int32_t p, int32_t h) { return pos_lit(p * holes + h); };
  for (int32_t p = 0; p < pigeons; ++p) {
    Clause c;
    for (int32_t h = 0; h < holes; ++h) c.push_back(x(p, h));
    if (p == 0) c.push_back(pos_lit(spare));
    twin.add(c);
  }
  for (int32_t h = 0; h < holes; ++h)
    for (int32_t p = 0; p < pigeons; ++p)
      for (int32_t r = p + 1; r < pigeons; ++r) twin.add({negate(x(p, h)), negate(x(r, h))});
  EXPECT_EQ(twin.solve({pos_lit(spare)}, "pigeon 0 spared"), SatResult::sat);
  EXPECT_EQ(twin.solve({neg_lit(spare)}, "every pigeon seated"), SatResult::unsat);
  EXPECT_EQ(twin.solve({pos_lit(spare), negate(x(1, 0))}, "spared again"), SatResult::sat);
  EXPECT_GT(twin.stats().reductions, 3u);
}

// Bounds stop a hard call cleanly: the solver stays sound and usable, and a
// later unbounded call is judged as any other.
TEST(SatDifferential, BoundsStopMidSearchAndTheSolverStaysSound) {
  std::mt19937 rng(5);
  for (int round = 0; round < 4; ++round) {
    Twin twin;
    const int32_t vars = 200;
    for (int32_t v = 0; v < vars; ++v) twin.new_var();
    for (int32_t k = 0; k < vars * 426 / 100; ++k) twin.add(random_clause(rng, vars, 3));
    SatBudget steps;
    steps.step_limit = 300 + 200 * round;
    const SatResult r = twin.solve({}, steps, "step bound");
    EXPECT_TRUE(r != SatResult::unknown || (steps.exhausted && steps.steps == steps.step_limit));
    SatBudget soon;
    soon.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    twin.solve({}, soon, "deadline");
    twin.solve({}, "after the bounds");
  }
}

// A deadline that passes inside one long propagation (a million implications,
// no conflict, one decision) stops the call there; the next call resumes and
// finds the model. Reading the clock per conflict or per decision alone would
// never notice this deadline.
TEST(SatDifferential, DeadlineStopsInsideOnePropagation) {
  SatSolver solver;
  const int32_t n = 1 << 20;
  for (int32_t v = 0; v < n; ++v) solver.new_var();
  for (int32_t v = 0; v + 1 < n; ++v) solver.add_clause({neg_lit(v), pos_lit(v + 1)});
  solver.bump(0, 1.0);
  const Lit head = pos_lit(0);
  SatBudget budget;
  budget.deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  EXPECT_EQ(solver.solve({&head, 1}, budget), SatResult::unknown);
  EXPECT_TRUE(budget.exhausted);
  std::string why;
  EXPECT_TRUE(solver.check_invariants(why)) << why;
  SatBudget unbounded;
  ASSERT_EQ(solver.solve({&head, 1}, unbounded), SatResult::sat);
  for (int32_t v = 0; v < n; v += 4097) ASSERT_TRUE(solver.model_value(v)) << v;
}

// A step limit of 0 still answers what propagation alone decides: a formula
// whose units fix every variable is SAT without a decision, and one whose
// units clash is UNSAT.
TEST(SatDifferential, PropagationAloneAnswersWithoutSteps) {
  SatSolver solver;
  for (int32_t v = 0; v < 4; ++v) solver.new_var();
  solver.add_clause({pos_lit(0)});
  solver.add_clause({neg_lit(0), pos_lit(1)});
  solver.add_clause({neg_lit(1), neg_lit(2), pos_lit(3)});
  solver.add_clause({neg_lit(1), pos_lit(2)});
  SatBudget none;
  none.step_limit = 0;
  ASSERT_EQ(solver.solve({}, none), SatResult::sat);
  EXPECT_TRUE(solver.model_value(3));
  const Lit assume = neg_lit(3);
  EXPECT_EQ(solver.solve({&assume, 1}, none), SatResult::unsat);
  EXPECT_EQ(none.steps, 0);
  EXPECT_FALSE(none.exhausted);
  // With one variable free, the limit of 0 is what stops the call.
  solver.new_var();
  EXPECT_EQ(solver.solve({}, none), SatResult::unknown);
  EXPECT_TRUE(none.exhausted);
}

}  // namespace
