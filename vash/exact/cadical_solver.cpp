// CaDiCaL behind the engine's solver interface. Variables map to CaDiCaL's
// 1-based ones (var v is v + 1); the model is copied out when a call returns
// sat, so reading it stays valid while the caller adds clauses. Only the
// deadline bounds a call: CaDiCaL counts no steps the engine could charge.
#include <cadical.hpp>

#include <vector>

#include "solver.h"

namespace vash {

namespace {

// Polled by CaDiCaL during search; reads the clock every 32nd poll (a poll
// comes every few conflicts or decisions, a clock read costs ~25 ns).
class DeadlineStop final : public CaDiCaL::Terminator {
 public:
  explicit DeadlineStop(const SatBudget& budget) : budget_(budget) {}
  bool terminate() override {
    if (stopped_) return true;
    if ((++polls_ & 31) == 0 && budget_.past_deadline()) stopped_ = true;
    return stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  const SatBudget& budget_;  // whose deadline is polled
  uint32_t polls_ = 0;       // polls so far
  bool stopped_ = false;     // the deadline was seen passed
};

class CadicalSolver final : public ExactSolver {
 public:
  // Quiet: CaDiCaL writes some messages ("c found falsified original clause",
  // when an added clause is false under its root units) on standard output,
  // where they would come before the answer line.
  CadicalSolver() { cadical_.set("quiet", 1); }

 private:
  static int ext(Lit l) { return (l & 1) ? -(var_of(l) + 1) : var_of(l) + 1; }

  int32_t do_new_var() override { return vars_++; }
  int32_t do_num_vars() const override { return vars_; }
  bool do_add_clause(std::span<const Lit> lits) override {
    if (lits.empty()) ok_ = false;
    for (Lit l : lits) cadical_.add(ext(l));
    cadical_.add(0);
    return ok_;
  }
  SatResult do_solve(std::span<const Lit> assumptions, SatBudget& budget) override {
    if (budget.exhausted || budget.past_deadline()) return budget.exhausted = true, SatResult::unknown;
    if (!ok_) return SatResult::unsat;
    cadical_.reserve(vars_);  // variables in no clause still get a value
    for (Lit l : assumptions) cadical_.assume(ext(l));
    DeadlineStop stop(budget);
    cadical_.connect_terminator(&stop);
    const int r = cadical_.solve();
    cadical_.disconnect_terminator();
    if (r == 10) {
      model_.resize(static_cast<size_t>(vars_));
      for (int32_t v = 0; v < vars_; ++v) model_[static_cast<size_t>(v)] = cadical_.val(v + 1) > 0;
      return SatResult::sat;
    }
    if (r == 20) {
      if (assumptions.empty()) ok_ = false;
      return SatResult::unsat;
    }
    budget.exhausted = true;
    return SatResult::unknown;
  }
  bool do_model_value(int32_t var) const override { return model_[static_cast<size_t>(var)] != 0; }
  void do_bump(int32_t, double) override {}

  CaDiCaL::Solver cadical_;      // the solver
  int32_t vars_ = 0;             // variables handed out
  bool ok_ = true;               // false once unsatisfiable without assumptions
  std::vector<uint8_t> model_;   // per var: 1 true in the last model
};

}  // namespace

std::unique_ptr<ExactSolver> make_cadical_solver() { return std::make_unique<CadicalSolver>(); }

}  // namespace vash
