// Ideal acceptance over the query's ancestors (open regions of them first, for
// a NO from an attacker's admissible set). The ideal extension is the
// largest admissible subset of P = {credulously accepted arguments attacked by
// no credulously accepted argument}. The credulously accepted ancestors come
// from repeated calls of one solver, each asking for an admissible set with an
// argument not yet seen accepted; the largest admissible subset of P is then a
// fixpoint that removes members with an attacker nothing left in the set
// attacks, in O(ancestors + attacks) with one counter per argument.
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

ExactAnswer decide_ideal(const ExactQuery& x) {
  RegionGrowth growth(x);
  ExactAnswer refuted;
  if (refute_on_open_regions(x, growth, refuted)) return refuted;
  const Region& region = growth.region();
  const int32_t n = region.size();
  const int32_t lq = growth.query();
  ExactSolver& solver = x.memory.fresh(0);
  if (!encode_labelling(region, kAdmissibleRules, solver, x.meter)) return {};
  if (!prefer_near(region, lq, solver, x.meter)) return {};

  std::vector<uint8_t> accepted(static_cast<size_t>(n), 0);
  // Marks the model's IN set accepted.
  auto take_model = [&]() {
    for (int32_t a = 0; a < n; ++a)
      if (solver.model_value(var_of(in_lit(a)))) accepted[static_cast<size_t>(a)] = 1;
  };
  const Lit q = in_lit(lq);
  enter(x, ExactPhase::admissible);
  SatResult r = solver.solve({&q, 1}, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::unsat) return answer(Verdict::no, "no admissible set contains {Q}");
  x.progress.admissible = true;
  take_model();
  // An accepted attacker settles NO at once; without one, the attackers stay
  // out of every later call.
  enter(x, ExactPhase::attacker);
  r = find_attacker_in_admissible(region, lq, solver, x.budget);
  if (r == SatResult::unknown) return {};
  if (r == SatResult::sat)
    return answer(Verdict::no, "admissible set {W} attacks {Q}", model_in_set(region, solver, &x.grounded));
  enter(x, ExactPhase::ideal);
  if (mark_credulously_accepted(n, solver, x.budget, accepted) == SatResult::unknown) return {};
  if (!x.meter.charge(2 * static_cast<int64_t>(region.attackers.total()))) return {};
  std::vector<uint8_t> keep;
  ideal_members(region, accepted, keep);
  if (!keep[static_cast<size_t>(lq)]) return answer(Verdict::no, "ideal extension leaves out {Q}");
  std::vector<int32_t> set = grounded_in_set(x.grounded);
  for (int32_t a = 0; a < n; ++a)
    if (keep[static_cast<size_t>(a)]) set.push_back(region.global[static_cast<size_t>(a)]);
  std::sort(set.begin(), set.end());
  return answer(Verdict::yes, "the ideal extension includes {W}, which contains {Q}", std::move(set));
}

}  // namespace vash
