// Builds small frameworks in memory for the labelling and search tests, the
// way the readers do: arguments 0..n-1, lists in the given attack order,
// repeats kept.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/af.h"

namespace search_test {

using Edges = std::vector<std::pair<int32_t, int32_t>>;  // (attacker, attacked), 0-based

inline vash::Af make_af(int32_t n, const Edges& edges) {
  std::vector<vash::Attack> attacks;
  for (auto [a, b] : edges) attacks.push_back({a, b});
  return vash::build_af(n, attacks);
}

// One list of the framework as a vector, for comparisons.
inline std::vector<int32_t> as_vector(std::span<const int32_t> list) { return {list.begin(), list.end()}; }

}  // namespace search_test
