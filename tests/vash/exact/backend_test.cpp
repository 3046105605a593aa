// The SAT back ends behind the engine's solver interface, used as the phases
// use them: clauses added between calls, assumptions per call, activation
// variables retired by unit clauses. Small formulas are checked against
// enumeration; formulas of a few hundred variables near the threshold are
// checked model by model and verdict by verdict against the native solver,
// with the switching back end moved to CaDiCaL at every point of a call
// sequence (before the first call, mid-call, between calls).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exact/solver.h"

namespace {

using namespace vash;
using Clause = std::vector<Lit>;

bool satisfied(const Clause& c, const std::vector<uint8_t>& model) {
  for (Lit l : c)
    if (model[static_cast<size_t>(var_of(l))] != (l & 1)) return true;
  return false;
}

std::vector<uint8_t> model_of(const ExactSolver& s, int32_t vars) {
  std::vector<uint8_t> m(static_cast<size_t>(vars));
  for (int32_t v = 0; v < vars; ++v) m[static_cast<size_t>(v)] = s.model_value(v);
  return m;
}

// Returns an empty text when the model satisfies every clause and assumption.
std::string model_fault(const std::vector<Clause>& clauses, const std::vector<Lit>& assumptions,
                        const std::vector<uint8_t>& model) {
  for (size_t i = 0; i < clauses.size(); ++i)
    if (!satisfied(clauses[i], model)) return "clause " + std::to_string(i) + " false in the model";
  for (Lit a : assumptions)
    if (!satisfied({a}, model)) return "assumption " + std::to_string(a) + " false in the model";
  return {};
}

bool enumerate_sat(const std::vector<Clause>& clauses, int32_t vars, const std::vector<Lit>& assumptions) {
  std::vector<uint8_t> m(static_cast<size_t>(vars));
  for (uint32_t bits = 0; bits < (1u << vars); ++bits) {
    for (int32_t v = 0; v < vars; ++v) m[static_cast<size_t>(v)] = (bits >> v) & 1;
    if (model_fault(clauses, assumptions, m).empty()) return true;
  }
  return false;
}

// A back end as the tests build it: by name, or the switching one moved to
// CaDiCaL after `switch_at` native decisions.
struct Maker {
  const char* name;
  int64_t switch_at;  // -1: make_solver(backend) as the engine does
  SatBackend backend;
  std::unique_ptr<ExactSolver> make() const {
    return switch_at < 0 ? make_solver(backend, SatBudget{}) : make_switching_solver(switch_at);
  }
};

const Maker kMakers[] = {
    {"native", -1, SatBackend::native},   {"cadical", -1, SatBackend::cadical}, {"automatic", -1, SatBackend::automatic},
    {"switch@0", 0, SatBackend::automatic}, {"switch@1", 1, SatBackend::automatic}, {"switch@7", 7, SatBackend::automatic},
    {"switch@60", 60, SatBackend::automatic}, {"switch@400", 400, SatBackend::automatic},
    {"switch@3000", 3000, SatBackend::automatic},
};

// One random incremental session: batches of clauses of 1-4 literals over
// `vars` variables, after each batch a call under 0-3 assumptions, and an
// activation-guarded clause retired after its call, as the range loop does.
struct Session {
  int32_t vars;
  std::vector<std::vector<Clause>> batches;
  std::vector<std::vector<Lit>> assumptions;
};

Session random_session(std::mt19937& rng, int32_t vars, int32_t per_batch, int32_t batches, int32_t min_len) {
  Session s{vars, {}, {}};
  for (int32_t b = 0; b < batches; ++b) {
    std::vector<Clause> batch;
    for (int32_t k = 0; k < per_batch; ++k) {
      Clause c;
      const int32_t len = min_len + static_cast<int32_t>(rng() % (5 - min_len));
      for (int32_t i = 0; i < len; ++i) c.push_back(static_cast<Lit>(rng() % (2 * static_cast<uint32_t>(vars))));
      batch.push_back(c);
    }
    s.batches.push_back(batch);
    std::vector<Lit> as;
    for (uint32_t i = rng() % 4; i > 0; --i) as.push_back(static_cast<Lit>(rng() % (2 * static_cast<uint32_t>(vars))));
    s.assumptions.push_back(as);
  }
  return s;
}

// Runs `s` on a solver of `maker`; the verdict of each call, or a fault text
// naming the first model that fails a clause or assumption.
std::vector<SatResult> play(const Session& s, const Maker& maker, std::string& fault) {
  const std::unique_ptr<ExactSolver> solver = maker.make();
  for (int32_t v = 0; v < s.vars; ++v) solver->new_var();
  std::vector<Clause> all;
  std::vector<SatResult> verdicts;
  std::vector<uint8_t> last_model;  // of the last sat call, which later unsat calls keep readable
  SatBudget budget;
  for (size_t b = 0; b < s.batches.size(); ++b) {
    for (const Clause& c : s.batches[b]) {
      solver->add_clause(c);
      all.push_back(c);
    }
    // A retractable side question: activation -> (a or b), asked, retired.
    const int32_t act = solver->new_var();
    const int32_t v = static_cast<int32_t>(b % static_cast<size_t>(s.vars));
    const Clause guarded = {neg_lit(act), pos_lit(v), neg_lit((v + 1) % s.vars)};
    solver->add_clause(guarded);
    std::vector<Lit> side = s.assumptions[b];
    side.push_back(pos_lit(act));
    const SatResult r_side = solver->solve(side, budget);
    if (r_side == SatResult::sat) {
      last_model = model_of(*solver, s.vars);
      std::vector<Clause> with = all;
      with.push_back(guarded);
      const std::string f = model_fault(with, side, model_of(*solver, solver->num_vars()));
      if (!f.empty() && fault.empty()) fault = "side call " + std::to_string(b) + ": " + f;
    }
    solver->add_clause({neg_lit(act)});
    verdicts.push_back(r_side);
    const SatResult r = solver->solve(s.assumptions[b], budget);
    if (r == SatResult::sat) {
      last_model = model_of(*solver, s.vars);
      const std::string f = model_fault(all, s.assumptions[b], last_model);
      if (!f.empty() && fault.empty()) fault = "call " + std::to_string(b) + ": " + f;
    } else if (!last_model.empty() && model_of(*solver, s.vars) != last_model && fault.empty()) {
      fault = "call " + std::to_string(b) + ": the last model changed on an unsat call";
    }
    verdicts.push_back(r);
  }
  return verdicts;
}

TEST(SatBackends, SmallSessionsAgreeWithEnumeration) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const int32_t vars = 3 + static_cast<int32_t>(rng() % 10);
    const Session s = random_session(rng, vars, vars, 6, 1);
    for (const Maker& m : kMakers) {
      std::string fault;
      const std::vector<SatResult> got = play(s, m, fault);
      ASSERT_TRUE(fault.empty()) << m.name << " round " << round << ": " << fault;
      // Check the main calls (odd entries) against enumeration.
      std::vector<Clause> all;
      for (size_t b = 0; b < s.batches.size(); ++b) {
        all.insert(all.end(), s.batches[b].begin(), s.batches[b].end());
        const SatResult want = enumerate_sat(all, vars, s.assumptions[b]) ? SatResult::sat : SatResult::unsat;
        ASSERT_EQ(got[2 * b + 1], want) << m.name << " round " << round << " call " << b;
      }
    }
  }
}

// 3-SAT near the threshold on 150-250 variables: thousands of conflicts per
// session, so the switch lands inside hard calls too.
TEST(SatBackends, HardSessionsAgreeWithTheNativeSolver) {
  std::mt19937 rng(23);
  for (int round = 0; round < 24; ++round) {
    const int32_t vars = 150 + static_cast<int32_t>(rng() % 101);
    const Session s = random_session(rng, vars, vars * 4 / 5, 6, 3);
    std::string fault;
    const std::vector<SatResult> reference = play(s, kMakers[0], fault);
    ASSERT_TRUE(fault.empty()) << "native round " << round << ": " << fault;
    for (const Maker& m : kMakers) {
      const std::vector<SatResult> got = play(s, m, fault);
      ASSERT_TRUE(fault.empty()) << m.name << " round " << round << ": " << fault;
      EXPECT_EQ(got, reference) << m.name << " round " << round;
    }
  }
}

// Adds `pigeons` in `holes` (unsatisfiable when there are more pigeons) on
// fresh variables.
void add_pigeonhole(ExactSolver& solver, int32_t pigeons, int32_t holes) {
  const int32_t base = solver.num_vars();
  auto var = [&](int32_t p, int32_t h) { return base + p * holes + h; };
  for (int32_t v = 0; v < pigeons * holes; ++v) solver.new_var();
  for (int32_t p = 0; p < pigeons; ++p) {
    Clause c;
    for (int32_t h = 0; h < holes; ++h) c.push_back(pos_lit(var(p, h)));
    solver.add_clause(c);
  }
  for (int32_t h = 0; h < holes; ++h)
    for (int32_t p = 0; p < pigeons; ++p)
      for (int32_t o = p + 1; o < pigeons; ++o) solver.add_clause({neg_lit(var(p, h)), neg_lit(var(o, h))});
}

// The range loop reads the last model after an unsat call; the switching
// back end may move to CaDiCaL inside that call, before CaDiCaL has a model.
TEST(SatBackends, LastModelSurvivesAnUnsatCallAndTheSwitch) {
  for (const Maker& m : kMakers) {
    const std::unique_ptr<ExactSolver> solver = m.make();
    for (int32_t v = 0; v < 4; ++v) solver->new_var();
    solver->add_clause({pos_lit(0), pos_lit(1)});
    solver->add_clause({neg_lit(0), pos_lit(2)});
    SatBudget budget;
    ASSERT_EQ(solver->solve({}, budget), SatResult::sat) << m.name;
    const std::vector<uint8_t> first = model_of(*solver, 4);
    add_pigeonhole(*solver, 7, 6);  // thousands of decisions to refute
    ASSERT_EQ(solver->solve({}, budget), SatResult::unsat) << m.name;
    EXPECT_EQ(model_of(*solver, 4), first) << m.name;
  }
}

// Pigeons in too few holes: no back end refutes 12 in 11 quickly, so a
// deadline a little ahead stops the call from inside the search.
TEST(SatBackends, DeadlineStopsEveryBackEndMidSearch) {
  const int32_t holes = 11, pigeons = 12;
  for (const Maker& m : kMakers) {
    const std::unique_ptr<ExactSolver> solver = m.make();
    auto var = [&](int32_t p, int32_t h) { return p * holes + h; };
    for (int32_t v = 0; v < pigeons * holes; ++v) solver->new_var();
    for (int32_t p = 0; p < pigeons; ++p) {
      Clause c;
      for (int32_t h = 0; h < holes; ++h) c.push_back(pos_lit(var(p, h)));
      solver->add_clause(c);
    }
    for (int32_t h = 0; h < holes; ++h)
      for (int32_t p = 0; p < pigeons; ++p)
        for (int32_t o = p + 1; o < pigeons; ++o) solver->add_clause({neg_lit(var(p, h)), neg_lit(var(o, h))});
    SatBudget budget;
    budget.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    EXPECT_EQ(solver->solve({}, budget), SatResult::unknown) << m.name;
    EXPECT_TRUE(budget.exhausted) << m.name;
    // An exhausted budget stops later calls at once.
    EXPECT_EQ(solver->solve({}, budget), SatResult::unknown) << m.name;
  }
}

TEST(SatBackends, StepBudgetAlwaysGetsTheNativeSolver) {
  // Under a step budget of 0 decisions the native solver gives up on a
  // formula that needs a decision; CaDiCaL would have answered it.
  for (SatBackend b : {SatBackend::automatic, SatBackend::native, SatBackend::cadical}) {
    SatBudget budget;
    budget.step_limit = 0;
    const std::unique_ptr<ExactSolver> solver = make_solver(b, budget);
    solver->new_var();
    solver->new_var();
    solver->add_clause({pos_lit(0), pos_lit(1)});
    EXPECT_EQ(solver->solve({}, budget), SatResult::unknown);
    EXPECT_EQ(budget.steps, 0);
  }
}

// Standard output carries the answer line and nothing before it: a clause
// falsified by units the solver already holds must not make the back end
// write its own message there.
TEST(SatBackends, NoBackEndWritesToStandardOutput) {
  for (const Maker& m : kMakers) {
    const std::unique_ptr<ExactSolver> solver = m.make();
    solver->new_var();
    solver->new_var();
    testing::internal::CaptureStdout();
    solver->add_clause({pos_lit(0)});
    SatBudget budget;
    const SatResult first = solver->solve({}, budget);
    solver->add_clause({neg_lit(0)});  // false under the unit above
    const SatResult second = solver->solve({}, budget);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, SatResult::sat) << m.name;
    EXPECT_EQ(second, SatResult::unsat) << m.name;
    EXPECT_EQ(out, "") << m.name;
  }
}

}  // namespace
