// Builds small frameworks in memory for the labelling and search tests, the
// way the i23 reader does: arguments 0..n-1, attacks appended in the given
// order, repeats kept.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/af.h"

namespace search_test {

using Edges = std::vector<std::pair<int32_t, int32_t>>;  // (attacker, attacked), 0-based

inline vash::Af make_af(int32_t n, const Edges& edges) {
  vash::Af af;
  for (int32_t i = 0; i < n; ++i) af.add_argument();
  for (auto [a, b] : edges) {
    af.attacks[a].push_back(b);
    af.attackers[b].push_back(a);
    if (af.num_attackers[b]++ == 0) ++af.num_attacked;
    if (a == b) af.self_attacking.set(a);
  }
  return af;
}

}  // namespace search_test
