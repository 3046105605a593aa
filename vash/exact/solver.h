// The clause solver the phases of the exact engine talk to, and the back ends
// behind it. The phases only add variables and clauses, solve under
// assumptions and read models, so any incremental SAT solver fits:
//   native   the engine's own CDCL (sat.h): counts decisions, so a step
//            budget holds exactly and gives the same answers on any machine;
//   cadical  CaDiCaL: faster on hard unsatisfiable calls, slower to start,
//            counts no steps (only the deadline bounds it);
//   automatic  native under a step budget; without one, native for the
//            first few thousand decisions of the query's solver and CaDiCaL
//            from there on (cheap queries stay cheap, hard ones get the
//            stronger solver). Deterministic: the switch point is a count.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "sat.h"

namespace vash {

enum class SatBackend : int8_t { automatic, native, cadical };

class ExactSolver {
 public:
  virtual ~ExactSolver() = default;
  // Adds a fresh variable and returns its index (dense from 0).
  int32_t new_var() { return do_new_var(); }
  // Number of variables added so far.
  int32_t num_vars() const { return do_num_vars(); }
  // Adds a clause (any literal order, repeats allowed). False once the clause
  // set is known unsatisfiable without assumptions.
  bool add_clause(std::span<const Lit> lits) { return do_add_clause(lits); }
  bool add_clause(std::initializer_list<Lit> lits) { return do_add_clause(std::span<const Lit>(lits.begin(), lits.size())); }
  // Searches for a model of the clauses that makes every assumption true.
  // unknown: a bound of `budget` stopped the search (budget.exhausted is set).
  SatResult solve(std::span<const Lit> assumptions, SatBudget& budget) { return do_solve(assumptions, budget); }
  // Value of `var` in the last model: that of the last call that returned
  // sat, still readable after later unsat calls and clause additions.
  bool model_value(int32_t var) const { return do_model_value(var); }
  // Raises `var` in the decision order (a hint; a back end may ignore it).
  void bump(int32_t var, double amount) { do_bump(var, amount); }

 private:
  virtual int32_t do_new_var() = 0;
  virtual int32_t do_num_vars() const = 0;
  virtual bool do_add_clause(std::span<const Lit> lits) = 0;
  virtual SatResult do_solve(std::span<const Lit> assumptions, SatBudget& budget) = 0;
  virtual bool do_model_value(int32_t var) const = 0;
  virtual void do_bump(int32_t var, double amount) = 0;
};

// The engine's own solver behind the interface.
class NativeSolver final : public ExactSolver {
 public:
  // The solver itself, for callers that read its counters or call it directly.
  SatSolver& core() { return sat_; }

 private:
  int32_t do_new_var() override { return sat_.new_var(); }
  int32_t do_num_vars() const override { return sat_.num_vars(); }
  bool do_add_clause(std::span<const Lit> lits) override { return sat_.add_clause(lits); }
  SatResult do_solve(std::span<const Lit> assumptions, SatBudget& budget) override { return sat_.solve(assumptions, budget); }
  bool do_model_value(int32_t var) const override { return sat_.model_value(var); }
  void do_bump(int32_t var, double amount) override { sat_.bump(var, amount); }

  SatSolver sat_;  // the solver itself
};

// CaDiCaL behind the interface (cadical_solver.cpp).
std::unique_ptr<ExactSolver> make_cadical_solver();

// The automatic back end: the native solver for its first `native_decisions`
// decisions over all calls, then CaDiCaL, rebuilt from every clause added.
std::unique_ptr<ExactSolver> make_switching_solver(int64_t native_decisions);

// A solver for one phase of a query: `backend` as asked, except that a step
// budget (budget.step_limit >= 0) always gets the native solver, the only one
// that counts steps.
std::unique_ptr<ExactSolver> make_solver(SatBackend backend, const SatBudget& budget);

}  // namespace vash
