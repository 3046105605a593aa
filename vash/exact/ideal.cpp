// Ideal acceptance over the query's ancestors (open regions of them first, for
// a NO from an attacker's admissible set). The ideal extension is the
// largest admissible subset of P = {credulously accepted arguments attacked by
// no credulously accepted argument}, so the query is in it iff some admissible
// set holding the query lies inside P. decide_ideal asks that question
// directly and learns the credulous status only of the arguments it meets:
// the attackers of each candidate set. mark_credulously_accepted and
// ideal_members build the whole extension instead, for the extension tasks.
#include <algorithm>

#include "phases.h"

namespace vash {

namespace {

// Removes from `keep` (local ids) every member that the set does not defend,
// until the rest defends itself. Attackers outside the region are grounded
// OUT and need no defence.
void largest_admissible_subset(const Region& region, std::vector<uint8_t>& keep) {
  const AdjacencyLists attacks = region_attacks(region);
  const int32_t n = region.size();
  std::vector<int32_t> hit_by_keep(static_cast<size_t>(n), 0);  // members of keep attacking each argument
  for (int32_t a = 0; a < n; ++a)
    if (keep[static_cast<size_t>(a)])
      for (int32_t t : attacks[a]) ++hit_by_keep[static_cast<size_t>(t)];
  std::vector<int32_t> work;
  for (int32_t a = 0; a < n; ++a) {
    if (!keep[static_cast<size_t>(a)]) continue;
    for (int32_t b : region.attackers[a])
      if (hit_by_keep[static_cast<size_t>(b)] == 0) {
        work.push_back(a);
        break;
      }
  }
  while (!work.empty()) {
    const int32_t a = work.back();
    work.pop_back();
    if (!keep[static_cast<size_t>(a)]) continue;
    keep[static_cast<size_t>(a)] = 0;
    for (int32_t t : attacks[a])
      if (--hit_by_keep[static_cast<size_t>(t)] == 0)
        for (int32_t y : attacks[t])
          if (keep[static_cast<size_t>(y)]) work.push_back(y);
  }
}

}  // namespace

SatResult mark_credulously_accepted(int32_t n, ExactSolver& solver, SatBudget& budget, std::vector<uint8_t>& accepted) {
  std::vector<Lit> lits;
  for (;;) {
    const int32_t act = solver.new_var();
    lits.assign(1, neg_lit(act));
    for (int32_t a = 0; a < n; ++a)
      if (!accepted[static_cast<size_t>(a)]) lits.push_back(in_lit(a));
    if (lits.size() == 1) return SatResult::unsat;
    solver.add_clause(lits);
    const Lit assume = pos_lit(act);
    const SatResult r = solver.solve({&assume, 1}, budget);
    solver.add_clause({neg_lit(act)});
    if (r != SatResult::sat) return r;
    for (int32_t a = 0; a < n; ++a)
      if (solver.model_value(var_of(in_lit(a)))) accepted[static_cast<size_t>(a)] = 1;
  }
}

void ideal_members(const Region& region, const std::vector<uint8_t>& accepted, std::vector<uint8_t>& keep) {
  const int32_t n = region.size();
  keep.assign(static_cast<size_t>(n), 0);
  for (int32_t a = 0; a < n; ++a) {
    if (!accepted[static_cast<size_t>(a)]) continue;
    const auto attackers = region.attackers[a];
    keep[static_cast<size_t>(a)] = std::none_of(attackers.begin(), attackers.end(),
                                                [&](int32_t b) { return accepted[static_cast<size_t>(b)] != 0; });
  }
  largest_admissible_subset(region, keep);
}

namespace {

// What the query-directed ideal test knows about the region's arguments, and
// the clauses it keeps in the one solver of the query. The solver holds the
// admissible labellings; `act_` switches on the main question's extra clauses
// (not IN, for every argument with an accepted attacker), which the credulous
// questions must not see, so they are asked without assuming `act`.
class IdealTest {
 public:
  IdealTest(const Region& region, ExactSolver& solver)
      : region_(region), solver_(solver), attacks_(region_attacks(region)), act_(solver.new_var()),
        accepted_(static_cast<size_t>(region.size()), 0), rejected_(static_cast<size_t>(region.size()), 0),
        barred_(static_cast<size_t>(region.size()), 0), seen_(static_cast<size_t>(region.size()), 0) {}

  // Marks the IN set of the solver's last model accepted (it is admissible)
  // and bars from the main question every argument such a member attacks.
  void accept_model() {
    for (int32_t a = 0; a < region_.size(); ++a)
      if (solver_.model_value(var_of(in_lit(a)))) accept(a);
  }
  // Marks `b` in no admissible set: no model of any later call holds it.
  void reject(int32_t b) {
    if (rejected_[static_cast<size_t>(b)]) return;
    rejected_[static_cast<size_t>(b)] = 1;
    solver_.add_clause({negate(in_lit(b))});
  }
  // The main question: an admissible set holding `q` in which no member has
  // an attacker known accepted. Known accepted arguments are credulously
  // accepted, so this relaxes "inside P" and unsat proves that no admissible
  // set holding `q` lies in P.
  SatResult ask_main(int32_t q, SatBudget& budget) {
    const Lit assume[2] = {pos_lit(act_), in_lit(q)};
    return solver_.solve(assume, budget);
  }
  // True when the solver's last model holds `q` and no barred argument.
  bool model_is_candidate(int32_t q) const {
    if (!solver_.model_value(var_of(in_lit(q)))) return false;
    for (int32_t a = 0; a < region_.size(); ++a)
      if (barred_[static_cast<size_t>(a)] && solver_.model_value(var_of(in_lit(a)))) return false;
    return true;
  }
  // The attackers of the last model's IN set whose credulous status is open
  // (none is accepted: the main question barred their targets), in `open`;
  // the IN set is kept as the candidate.
  void open_attackers(std::vector<int32_t>& open) {
    open.clear();
    candidate_.clear();
    for (int32_t a = 0; a < region_.size(); ++a) {
      if (!solver_.model_value(var_of(in_lit(a)))) continue;
      candidate_.push_back(a);
      for (int32_t b : region_.attackers[a])
        if (!rejected_[static_cast<size_t>(b)] && !seen_[static_cast<size_t>(b)]) {
          seen_[static_cast<size_t>(b)] = 1;
          open.push_back(b);
        }
    }
    for (int32_t b : open) seen_[static_cast<size_t>(b)] = 0;
  }
  // The candidate of the last open_attackers call with the grounded IN set,
  // as arguments of the framework, ascending. Cost: O(N), once per query.
  std::vector<int32_t> candidate_set(const GroundedLabels& grounded) const {
    std::vector<int32_t> set = grounded_in_set(grounded);
    for (int32_t a : candidate_) set.push_back(region_.global[static_cast<size_t>(a)]);
    std::sort(set.begin(), set.end());
    return set;
  }
  // One credulous question for all of `open`: an admissible set holding one
  // of them. sat: its IN set is accepted (at least one of `open` with it);
  // unsat: all of `open` are rejected. The probe is retired either way.
  SatResult ask_credulous(const std::vector<int32_t>& open, SatBudget& budget) {
    const int32_t probe = solver_.new_var();
    lits_.assign(1, neg_lit(probe));
    for (int32_t b : open) lits_.push_back(in_lit(b));
    solver_.add_clause(lits_);
    const Lit assume = pos_lit(probe);
    const SatResult r = solver_.solve({&assume, 1}, budget);
    solver_.add_clause({neg_lit(probe)});
    if (r == SatResult::sat) accept_model();
    if (r == SatResult::unsat)
      for (int32_t b : open) reject(b);
    return r;
  }

 private:
  // Marks `a` accepted and bars its targets from the main question.
  void accept(int32_t a) {
    if (accepted_[static_cast<size_t>(a)]) return;
    accepted_[static_cast<size_t>(a)] = 1;
    for (int32_t t : attacks_[a])
      if (!barred_[static_cast<size_t>(t)]) {
        barred_[static_cast<size_t>(t)] = 1;
        solver_.add_clause({neg_lit(act_), negate(in_lit(t))});
      }
  }

  const Region& region_;           // the closed ancestor region asked about
  ExactSolver& solver_;            // its admissible labellings, plus the clauses this test adds
  const AdjacencyLists attacks_;   // per local id: the local ids it attacks
  const int32_t act_;              // activation variable of the main question's clauses
  std::vector<uint8_t> accepted_;  // per local id: IN in some model found (credulously accepted)
  std::vector<uint8_t> rejected_;  // per local id: proved in no admissible set
  std::vector<uint8_t> barred_;    // per local id: has an accepted attacker (not IN in the main question)
  std::vector<uint8_t> seen_;      // per local id: scratch of open_attackers, all 0 between calls
  std::vector<int32_t> candidate_; // local ids IN in the model open_attackers last scanned
  std::vector<Lit> lits_;          // scratch clause of ask_credulous
};

}  // namespace

ExactAnswer decide_ideal(const ExactQuery& x) {
  RegionGrowth growth(x);
  ExactAnswer refuted;
  if (refute_on_open_regions(x, growth, refuted)) return refuted;
  const Region& region = growth.region();
  const int32_t lq = growth.query();
  ExactSolver& solver = x.memory.fresh(0);
  if (!encode_labelling(region, kAdmissibleRules, solver, x.meter)) return {};
  if (!prefer_near(region, lq, solver, x.meter)) return {};

  const Lit q = in_lit(lq);
  enter(x, ExactPhase::admissible);
  SatResult r = solver.solve({&q, 1}, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::unsat) return answer(Verdict::no, "no admissible set contains {Q}");
  x.progress.admissible = true;
  // An accepted attacker settles NO at once; without one, the attackers stay
  // out of every later call.
  enter(x, ExactPhase::attacker);
  r = find_attacker_in_admissible(region, lq, solver, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::sat)
    return answer(Verdict::no, "admissible set {W} attacks {Q}", model_in_set(region, solver, &x.grounded));
  enter(x, ExactPhase::ideal);
  // The attack lists and the test's bookkeeping: a pass over the attacks.
  if (!x.meter.charge(2 * static_cast<int64_t>(region.attackers.total()))) return {};
  IdealTest test(region, solver);
  // The admissible phase's model is still the solver's last one: the failed
  // attacker call found none.
  test.accept_model();
  for (int32_t b : region.attackers[lq]) test.reject(b);
  // The solver's last model is a candidate: an admissible set holding the
  // query with no member attacked by an accepted argument. The admissible
  // phase's model is one (it is all that is accepted yet, and conflict-free).
  // Each round either answers or accepts an argument not accepted before (the
  // credulous question's model holds one of the open attackers), so the loop
  // ends within one round per argument.
  std::vector<int32_t> open;
  for (;;) {
    test.open_attackers(open);
    if (!open.empty()) {
      r = test.ask_credulous(open, x.budget);
      if (r == SatResult::unknown) return {};
      if (r == SatResult::sat) {
        // The credulous model is itself the next candidate when it holds the
        // query and no barred member, which saves a call.
        if (test.model_is_candidate(lq)) continue;
        r = test.ask_main(lq, x.budget);
        if (r == SatResult::unknown) return {};
        if (r == SatResult::unsat) return answer(Verdict::no, "ideal extension leaves out {Q}");
        test.accept_model();
        continue;
      }
    }
    // Every attacker of the set is in no admissible set: the set lies in P,
    // so it and the grounded IN set are inside the ideal extension.
    return answer(Verdict::yes, "the ideal extension includes {W}, which contains {Q}",
                  test.candidate_set(x.grounded));
  }
}

}  // namespace vash
