// Random small frameworks for the exact-engine tests, in several shapes:
// sparse and dense, with and without self-attacks and repeated attacks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/af.h"
#include "semantics_reference.h"

namespace exact_test {

struct RandomFramework {
  int32_t n = 0;
  semantics_reference::Edges edges;
  vash::Af af;
};

// Framework number `seed` of a fixed sequence: n in [1, max_n], attack
// density from 0.05 to 0.5, self-attacks in about half the frameworks.
inline RandomFramework random_framework(uint32_t seed, int32_t max_n) {
  std::mt19937 rng(seed);
  RandomFramework f;
  f.n = std::uniform_int_distribution<int32_t>(1, max_n)(rng);
  const double densities[] = {0.05, 0.1, 0.15, 0.2, 0.3, 0.5};
  const double p = densities[rng() % 6];
  const bool self_attacks = rng() % 2 == 0;
  std::bernoulli_distribution edge(p), self(0.15), repeat(0.05);
  for (int32_t a = 0; a < f.n; ++a)
    for (int32_t b = 0; b < f.n; ++b) {
      if (a == b ? !(self_attacks && self(rng)) : !edge(rng)) continue;
      f.edges.push_back({a, b});
      if (repeat(rng)) f.edges.push_back({a, b});
    }
  std::shuffle(f.edges.begin(), f.edges.end(), rng);
  std::vector<vash::Attack> attacks;
  for (auto [a, b] : f.edges) attacks.push_back({a, b});
  f.af = vash::build_af(f.n, attacks);
  return f;
}

}  // namespace exact_test
