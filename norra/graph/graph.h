// The attack graph of `norra`: both directions in the compact layout of the
// shared framework core (one flat array per direction, cut into one slice per
// argument), file order, repeats kept. Built once per run, read-only afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "core/af.h"

struct Graph {
  vash::AdjacencyLists attacks;    // attacks[a]: arguments a attacks (0-based), file order
  vash::AdjacencyLists attackers;  // attackers[b]: arguments attacking b (0-based), file order
  uint64_t num_arguments = 0;      // n
  std::vector<int32_t> num_attackers;  // num_attackers[b]: length of attackers[b]

  Graph() = default;
  // Takes the lists of a framework the core has read.
  explicit Graph(vash::Af&& af);
  // The graph of n arguments with the given attacks (0-based, in 0..n-1), in that order.
  Graph(uint64_t n, const std::vector<vash::Attack>& attacks);
};
