/*
 * Selects part of the attack graph, renumbers it densely, writes its labelling rules as clauses
 * and turns a solver's model back into argument numbers. A region comes from a resumable walk
 * backwards along attacks, from all undecided arguments or from the whole framework. Clauses must
 * be encoded before prefer_near bumps their variables, and a model is read only after a sat
 * answer. Building is charged to a SatBudget through BuildMeter, and a false return leaves the
 * region or clause set incomplete.
 */
#include "encoding.h"

#include <algorithm>
#include <numeric>

namespace vash {

// Visits add up to whole steps and the remainder carries over to the next call. The limit is
// tested only when another step falls due: with a limit of 2, two full steps pass and the call
// that completes a third fails. Once the budget is exhausted, every later call fails at once.
bool BuildMeter::charge(int64_t visits) {
  if (budget_.exhausted) return false;
  since_step_ += visits;
  while (since_step_ >= kVisitsPerStep) {
    if (budget_.step_limit >= 0 && budget_.steps >= budget_.step_limit) {
      budget_.exhausted = true;
      stopped_ = true;
      return false;
    }
    since_step_ -= kVisitsPerStep;
    ++budget_.steps;
  }
  since_clock_ += visits;
  // The clock is read only after this many visits have gathered, so a small build can finish
  // without looking at the deadline.
  if (since_clock_ >= kVisitsPerClock) {
    since_clock_ = 0;
    if (budget_.past_deadline()) {
      budget_.exhausted = true;
      stopped_ = true;
      return false;
    }
  }
  return true;
}

int64_t BuildMeter::visits_left() const {
  if (budget_.step_limit < 0) return -1;
  const int64_t steps = std::max<int64_t>(0, budget_.step_limit - budget_.steps);
  return steps * kVisitsPerStep - since_step_;
}

namespace {

bool undecided(const GroundedLabels& g, int32_t a) { return !g.in.test(a) && !g.out.test(a); }

// Numbers region.global (sorted first) densely through region.local, which
// holds N entries; entries of arguments not kept are left as they are.
void number_kept(Region& region) {
  // With global 7, 2, 5 the order becomes 2, 5, 7 and local[2], local[5], local[7] become 0, 1, 2.
  std::sort(region.global.begin(), region.global.end());
  for (size_t i = 0; i < region.global.size(); ++i)
    region.local[static_cast<size_t>(region.global[i])] = static_cast<int32_t>(i);
}

// Fills region.attackers from the framework: attackers of each kept argument
// that are kept too (the framework's lists hold each attacker once), and marks
// an argument open when an undecided attacker of it is not kept. Charged one
// visit per attack walked.
bool collect_attackers(const Af& af, const GroundedLabels* grounded, Region& region, BuildMeter& meter) {
  const int32_t n = region.size();
  AdjacencyLists& lists = region.attackers;
  lists.offsets.assign(static_cast<size_t>(n) + 1, 0);
  lists.items.clear();
  region.open.assign(static_cast<size_t>(n), 0);
  region.open_count = 0;
  for (int32_t a = 0; a < n; ++a) {
    const auto attackers = af.attackers[region.global[static_cast<size_t>(a)]];
    if (!meter.charge(static_cast<int64_t>(attackers.size()) + 1)) return false;
    bool open = false;
    for (int32_t b : attackers) {
      const int32_t lb = region.local[static_cast<size_t>(b)];
      if (lb >= 0) {
        lists.items.push_back(lb);
      } else if (grounded && undecided(*grounded, b)) {
        open = true;
      }
    }
    if (open) region.open[static_cast<size_t>(a)] = 1, ++region.open_count;
    lists.offsets[static_cast<size_t>(a) + 1] = lists.items.size();
  }
  return true;
}

}  // namespace

AncestorWalk::AncestorWalk(const Af& af, const GroundedLabels& grounded, int32_t query)
    : af_(af), grounded_(grounded), kept_(static_cast<size_t>(af.num_arguments), 0) {
  // A decided query leaves the walk empty, so extend succeeds at once and fill yields a region of
  // size 0.
  if (!undecided(grounded, query)) return;
  order_.push_back(query);
  kept_[static_cast<size_t>(query)] = 1;
  kept_weight_ = 1 + static_cast<int64_t>(af.attackers[query].size());
}

// An argument weighs 1 plus its number of attackers, kept or not. If the query has three undecided
// attackers with two attackers each, the weight starts at 4, and a target of 10 is met after two
// of them (4, 7, 10). pos_ then stays at 2, and a call with a larger target resumes with the
// third.
bool AncestorWalk::extend(int64_t weight, BuildMeter& meter) {
  while (head_ < order_.size() && kept_weight_ < weight) {
    const auto list = af_.attackers[order_[head_]];
    const size_t start = pos_;
    // Walks the list until the target is met; the rest waits for the next call.
    for (; pos_ < list.size() && kept_weight_ < weight; ++pos_) {
      const int32_t b = list[pos_];
      if (kept_[static_cast<size_t>(b)] || !undecided(grounded_, b)) continue;
      kept_[static_cast<size_t>(b)] = 1;
      order_.push_back(b);
      kept_weight_ += 1 + static_cast<int64_t>(af_.attackers[b].size());
    }
    if (!meter.charge(static_cast<int64_t>(pos_ - start) + 1)) return false;
    if (pos_ == list.size()) ++head_, pos_ = 0;
  }
  return true;
}

bool AncestorWalk::fill(Region& region, BuildMeter& meter) const {
  if (region.local.size() != static_cast<size_t>(af_.num_arguments))
    region.local.assign(static_cast<size_t>(af_.num_arguments), -1);
  // The walk only grows, so every argument numbered before is numbered again.
  region.global = order_;
  // Only the copy in region.global is sorted; order_ must keep its discovery order because head_
  // indexes it.
  number_kept(region);
  return collect_attackers(af_, &grounded_, region, meter);
}

bool undecided_region(const Af& af, const GroundedLabels& grounded, BuildMeter& meter, Region& out) {
  out = Region{};
  out.local.assign(static_cast<size_t>(af.num_arguments), -1);
  for (int32_t a = 0; a < af.num_arguments; ++a)
    if (undecided(grounded, a)) out.global.push_back(a);
  number_kept(out);
  // Attackers left out are grounded OUT, so no argument is open.
  return collect_attackers(af, nullptr, out, meter);
}

// The open list stays empty, which encode_labelling takes to mean that no argument is open.
bool whole_region(const Af& af, BuildMeter& meter, Region& out) {
  out = Region{};
  if (!meter.charge(static_cast<int64_t>(af.attackers.total()) + af.num_arguments)) return false;
  out.local.resize(static_cast<size_t>(af.num_arguments));
  std::iota(out.local.begin(), out.local.end(), 0);
  out.global = out.local;  // every argument kept, in its own place
  out.attackers = af.attackers;
  return true;
}

// Reverses the attacker lists by counting sort, giving the targets of each argument in ascending
// order. If 0 is attacked by 1 and 2, and 1 by 2, the offsets become 0, 0, 1, 3 and the items 0,
// 0, 1: argument 1 attacks 0, and argument 2 attacks 0 and 1.
AdjacencyLists region_attacks(const Region& region) {
  const size_t n = static_cast<size_t>(region.size());
  AdjacencyLists out;
  out.offsets.assign(n + 1, 0);
  for (int32_t b : region.attackers.items) ++out.offsets[static_cast<size_t>(b) + 1];
  for (size_t i = 0; i < n; ++i) out.offsets[i + 1] += out.offsets[i];
  out.items.resize(region.attackers.items.size());
  std::vector<size_t> fill(out.offsets.begin(), out.offsets.end() - 1);
  for (int32_t a = 0; a < region.size(); ++a)
    for (int32_t b : region.attackers[a]) out.items[fill[static_cast<size_t>(b)]++] = a;
  return out;
}

bool encode_labelling(const Region& region, uint32_t rules, ExactSolver& solver, BuildMeter& meter) {
  const int32_t n = region.size();
  const int32_t vars = (rules & kRange) ? 3 * n : 2 * n;
  while (solver.num_vars() < vars) solver.new_var();
  std::vector<Lit> clause;
  for (int32_t a = 0; a < n; ++a) {
    const auto attackers = region.attackers[a];
    if (!meter.charge(static_cast<int64_t>(attackers.size()) + 1)) return false;
    const bool open = !region.open.empty() && region.open[static_cast<size_t>(a)];
    if (rules & kNotBoth) solver.add_clause({negate(in_lit(a)), negate(out_lit(a))});
    if (rules & kOutAttacked) {
      // Attackers not kept are never IN, so only kept ones can make a OUT.
      clause.assign(1, negate(out_lit(a)));
      for (int32_t b : attackers) clause.push_back(in_lit(b));
      solver.add_clause(clause);
    }
    // Without attackers this clause is just in_lit(a), which forces a IN; in the same case the
    // clause above forbids OUT.
    if (rules & kInWhenFree) {
      clause.assign(1, in_lit(a));
      for (int32_t b : attackers) clause.push_back(negate(out_lit(b)));
      solver.add_clause(clause);
    }
    // An undecided attacker outside the region cannot be shown OUT here, so a may not be IN. This
    // keeps an admissible set of the region admissible in the whole framework.
    if (open) solver.add_clause({negate(in_lit(a))});
    for (int32_t b : attackers) {
      // For a self-attacker b equals a, so IN would imply OUT, and together with kNotBoth it can
      // never be IN.
      if ((rules & kInDefended) && !open) solver.add_clause({negate(in_lit(a)), out_lit(b)});
      if (rules & kOutWhenHit) solver.add_clause({negate(in_lit(b)), out_lit(a)});
    }
    if (rules & kDecided) solver.add_clause({in_lit(a), out_lit(a)});
    if (rules & kRange) {
      // The three clauses make r true exactly when a is IN or OUT.
      const Lit r = range_lit(region, a);
      solver.add_clause({negate(r), in_lit(a), out_lit(a)});
      solver.add_clause({negate(in_lit(a)), r});
      solver.add_clause({negate(out_lit(a)), r});
    }
  }
  return true;
}

// Ranks arguments by breadth-first distance from the query, a local index, along attacks taken
// backwards. Running out of budget returns before any bump is made.
bool prefer_near(const Region& region, int32_t query, ExactSolver& solver, BuildMeter& meter) {
  const int32_t n = region.size();
  if (n == 0) return true;
  std::vector<int32_t> order(1, query);
  std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
  seen[static_cast<size_t>(query)] = 1;
  for (size_t head = 0; head < order.size(); ++head) {
    const auto attackers = region.attackers[order[head]];
    if (!meter.charge(static_cast<int64_t>(attackers.size()) + 1)) return false;
    for (int32_t b : attackers)
      if (!seen[static_cast<size_t>(b)]) {
        seen[static_cast<size_t>(b)] = 1;
        order.push_back(b);
      }
  }
  // Below one bump of a conflict (1.0), so learning overrides the hint.
  const double step = 0.5 / static_cast<double>(n);
  for (size_t rank = 0; rank < order.size(); ++rank) {
    // With n = 4 and three arguments reached, the bumps are 0.375, 0.25 and 0.125, nearest first;
    // an unreached argument gets none.
    const double amount = step * static_cast<double>(order.size() - rank);
    solver.bump(var_of(in_lit(order[rank])), amount);
    solver.bump(var_of(out_lit(order[rank])), amount);
  }
  return true;
}

// When given, `fixed` adds the grounded IN arguments, which a region of undecided arguments does
// not hold, so none appears twice.
std::vector<int32_t> model_in_set(const Region& region, const ExactSolver& solver, const GroundedLabels* fixed) {
  std::vector<int32_t> set;
  if (fixed) set = grounded_in_set(*fixed);
  for (int32_t a = 0; a < region.size(); ++a)
    if (solver.model_value(var_of(in_lit(a)))) set.push_back(region.global[static_cast<size_t>(a)]);
  std::sort(set.begin(), set.end());
  return set;
}

std::vector<int32_t> grounded_in_set(const GroundedLabels& grounded) {
  std::vector<int32_t> set;
  for (int32_t a = 0; a < grounded.in.size(); ++a)
    if (grounded.in.test(a)) set.push_back(a);
  return set;
}

ExactSolver& EngineMemory::fresh(size_t slot) {
  return fresh(slot, SatBackend::native, SatBudget{});
}

// The returned reference lasts until the same slot is asked for again; other slots keep their
// solvers.
ExactSolver& EngineMemory::fresh(size_t slot, SatBackend backend, const SatBudget& budget) {
  if (solvers_.size() <= slot) solvers_.resize(slot + 1);
  solvers_[slot].reset();  // the old one goes first, so two never coexist
  solvers_[slot] = make_solver(backend, budget);
  return *solvers_[slot];
}

}  // namespace vash
