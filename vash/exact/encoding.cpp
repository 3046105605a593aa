#include "encoding.h"

#include <algorithm>
#include <numeric>

namespace vash {

namespace {

// Fills region.attackers from the framework: attackers of each kept argument
// that are kept too (the framework's lists hold each attacker once).
void collect_attackers(const Af& af, Region& region) {
  const int32_t n = region.size();
  AdjacencyLists& lists = region.attackers;
  lists.offsets.assign(static_cast<size_t>(n) + 1, 0);
  lists.items.clear();
  for (int32_t a = 0; a < n; ++a) {
    for (int32_t b : af.attackers[region.global[static_cast<size_t>(a)]]) {
      const int32_t lb = region.local[static_cast<size_t>(b)];
      if (lb < 0) continue;
      lists.items.push_back(lb);
    }
    lists.offsets[static_cast<size_t>(a) + 1] = lists.items.size();
  }
}

void number_kept(Region& region) {
  std::sort(region.global.begin(), region.global.end());
  for (size_t i = 0; i < region.global.size(); ++i) region.local[static_cast<size_t>(region.global[i])] = static_cast<int32_t>(i);
}

bool undecided(const GroundedLabels& g, int32_t a) { return !g.in.test(a) && !g.out.test(a); }

}  // namespace

Region ancestor_region(const Af& af, const GroundedLabels& grounded, int32_t query) {
  Region region;
  region.local.assign(static_cast<size_t>(af.num_arguments), -1);
  if (undecided(grounded, query)) {
    // Breadth-first over attackers; local doubles as the visited mark (0) until numbering.
    region.global.push_back(query);
    region.local[static_cast<size_t>(query)] = 0;
    for (size_t head = 0; head < region.global.size(); ++head)
      for (int32_t b : af.attackers[region.global[head]]) {
        if (region.local[static_cast<size_t>(b)] >= 0 || !undecided(grounded, b)) continue;
        region.local[static_cast<size_t>(b)] = 0;
        region.global.push_back(b);
      }
  }
  number_kept(region);
  collect_attackers(af, region);
  return region;
}

Region undecided_region(const Af& af, const GroundedLabels& grounded) {
  Region region;
  region.local.assign(static_cast<size_t>(af.num_arguments), -1);
  for (int32_t a = 0; a < af.num_arguments; ++a)
    if (undecided(grounded, a)) region.global.push_back(a);
  number_kept(region);
  collect_attackers(af, region);
  return region;
}

Region whole_region(const Af& af) {
  Region region;
  region.local.resize(static_cast<size_t>(af.num_arguments));
  region.global.resize(static_cast<size_t>(af.num_arguments));
  std::iota(region.global.begin(), region.global.end(), 0);
  region.local = region.global;  // every argument kept, in its own place
  region.attackers = af.attackers;
  return region;
}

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

bool encode_labelling(const Region& region, uint32_t rules, ExactSolver& solver, SatBudget& budget) {
  const int32_t n = region.size();
  const int32_t vars = (rules & kRange) ? 3 * n : 2 * n;
  while (solver.num_vars() < vars) solver.new_var();
  std::vector<Lit> clause;
  for (int32_t a = 0; a < n; ++a) {
    if ((a & 4095) == 4095 && budget.past_deadline()) return false;
    const auto attackers = region.attackers[a];
    if (rules & kNotBoth) solver.add_clause({negate(in_lit(a)), negate(out_lit(a))});
    if (rules & kOutAttacked) {
      clause.assign(1, negate(out_lit(a)));
      for (int32_t b : attackers) clause.push_back(in_lit(b));
      solver.add_clause(clause);
    }
    if (rules & kInWhenFree) {
      clause.assign(1, in_lit(a));
      for (int32_t b : attackers) clause.push_back(negate(out_lit(b)));
      solver.add_clause(clause);
    }
    for (int32_t b : attackers) {
      if (rules & kInDefended) solver.add_clause({negate(in_lit(a)), out_lit(b)});
      if (rules & kOutWhenHit) solver.add_clause({negate(in_lit(b)), out_lit(a)});
    }
    if (rules & kDecided) solver.add_clause({in_lit(a), out_lit(a)});
    if (rules & kRange) {
      const Lit r = range_lit(region, a);
      solver.add_clause({negate(r), in_lit(a), out_lit(a)});
      solver.add_clause({negate(in_lit(a)), r});
      solver.add_clause({negate(out_lit(a)), r});
    }
  }
  return true;
}

void prefer_near(const Region& region, int32_t query, ExactSolver& solver) {
  const int32_t n = region.size();
  if (n == 0) return;
  std::vector<int32_t> order(1, query);
  std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
  seen[static_cast<size_t>(query)] = 1;
  for (size_t head = 0; head < order.size(); ++head)
    for (int32_t b : region.attackers[order[head]])
      if (!seen[static_cast<size_t>(b)]) {
        seen[static_cast<size_t>(b)] = 1;
        order.push_back(b);
      }
  // Below one bump of a conflict (1.0), so learning overrides the hint.
  const double step = 0.5 / static_cast<double>(n);
  for (size_t rank = 0; rank < order.size(); ++rank) {
    const double amount = step * static_cast<double>(order.size() - rank);
    solver.bump(var_of(in_lit(order[rank])), amount);
    solver.bump(var_of(out_lit(order[rank])), amount);
  }
}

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

}  // namespace vash
