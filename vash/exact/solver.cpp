// Back-end choice, and the automatic back end: the native solver first, then
// CaDiCaL for what is left of a hard query.
#include "solver.h"

#include <vector>

namespace vash {

namespace {

// Native decisions a solver may spend, over all its calls, before the rest
// of its work moves to CaDiCaL. Easy queries (most of them) finish far below
// it, where the native solver's cheap start wins; past it the query is hard,
// and CaDiCaL's stronger search pays for rebuilding the clauses.
constexpr int64_t kNativeDecisions = 20000;

// Records every clause while the native solver runs, so that the switch can
// hand the whole clause set to CaDiCaL; from the switch on, forwards to it.
class SwitchingSolver final : public ExactSolver {
 public:
  explicit SwitchingSolver(int64_t native_decisions) : native_decisions_(native_decisions) {}

 private:
  int32_t do_new_var() override { return cadical_ ? cadical_->new_var() : native_->new_var(); }
  int32_t do_num_vars() const override { return cadical_ ? cadical_->num_vars() : native_->num_vars(); }
  bool do_add_clause(std::span<const Lit> lits) override {
    if (cadical_) return cadical_->add_clause(lits);
    sizes_.push_back(static_cast<uint32_t>(lits.size()));
    lits_.insert(lits_.end(), lits.begin(), lits.end());
    return native_->add_clause(lits);
  }
  SatResult do_solve(std::span<const Lit> assumptions, SatBudget& budget) override {
    if (!cadical_) {
      SatBudget inner = budget;
      inner.steps = native_steps_;
      inner.step_limit = native_decisions_;
      const SatResult r = native_->solve(assumptions, inner);
      budget.steps += inner.steps - native_steps_;
      native_steps_ = inner.steps;
      if (r == SatResult::sat) native_model_ = true;
      if (r != SatResult::unknown) return r;
      if (budget.exhausted || budget.past_deadline() || !switch_over(budget))
        return budget.exhausted = true, SatResult::unknown;
    }
    const SatResult r = cadical_->solve(assumptions, budget);
    if (r == SatResult::sat) carried_.clear();
    return r;
  }
  bool do_model_value(int32_t var) const override {
    if (!cadical_) return native_->model_value(var);
    if (!carried_.empty()) return carried_[static_cast<size_t>(var)] != 0;
    return cadical_->model_value(var);
  }
  void do_bump(int32_t var, double amount) override {
    if (!cadical_) native_->bump(var, amount);
  }

  // Builds CaDiCaL from the recorded clauses and drops the record; the
  // native solver's last model stays readable until CaDiCaL finds one. The
  // replay of a large encoding takes seconds on a loaded machine, so it reads
  // the deadline every kReplayClock literals: false when the deadline passed
  // first, with the native solver and the record kept as they were.
  bool switch_over(const SatBudget& budget) {
    std::unique_ptr<ExactSolver> cadical = make_cadical_solver();
    while (cadical->num_vars() < native_->num_vars()) cadical->new_var();
    size_t at = 0, next_clock = kReplayClock;
    for (uint32_t size : sizes_) {
      cadical->add_clause(std::span<const Lit>(lits_.data() + at, size));
      at += size;
      if (at >= next_clock) {
        if (budget.past_deadline()) return false;
        next_clock = at + kReplayClock;
      }
    }
    if (native_model_) {
      carried_.resize(static_cast<size_t>(native_->num_vars()));
      for (int32_t v = 0; v < native_->num_vars(); ++v) carried_[static_cast<size_t>(v)] = native_->model_value(v);
    }
    cadical_ = std::move(cadical);
    std::vector<uint32_t>().swap(sizes_);
    std::vector<Lit>().swap(lits_);
    native_.reset();
    return true;
  }

  // Literals replayed between two readings of the clock (well under 1 ms).
  static constexpr size_t kReplayClock = size_t{1} << 16;

  std::unique_ptr<NativeSolver> native_ = std::make_unique<NativeSolver>();  // the solver until the switch; then null
  std::unique_ptr<ExactSolver> cadical_;  // the solver after it; null before
  std::vector<uint32_t> sizes_;           // clause sizes, in the order added (before the switch)
  std::vector<Lit> lits_;                 // their literals, back to back
  int64_t native_decisions_;              // native decisions allowed before the switch
  int64_t native_steps_ = 0;              // native decisions spent, all calls
  bool native_model_ = false;             // some native call returned sat
  std::vector<uint8_t> carried_;          // after the switch: the native model, until CaDiCaL has one
};

}  // namespace

std::unique_ptr<ExactSolver> make_solver(SatBackend backend, const SatBudget& budget) {
  if (budget.step_limit >= 0 || backend == SatBackend::native) return std::make_unique<NativeSolver>();
  if (backend == SatBackend::cadical) return make_cadical_solver();
  return make_switching_solver(kNativeDecisions);
}

std::unique_ptr<ExactSolver> make_switching_solver(int64_t native_decisions) {
  return std::make_unique<SwitchingSolver>(native_decisions);
}

}  // namespace vash
