// The attack graph of `norra`: both directions as adjacency lists in file
// order, repeats kept. Built once per run, read-only afterwards.
#pragma once

#include <cstdint>
#include <vector>

struct Graph {
  std::vector<std::vector<uint32_t>> attacks;    // attacks[a]: arguments a attacks (0-based), file order
  std::vector<std::vector<uint32_t>> attackers;  // attackers[b]: arguments attacking b (0-based), file order
  uint64_t num_arguments = 0;                    // n

  Graph() = default;
  explicit Graph(uint64_t n);
  // Records the attack a -> b, given as 1-based numbers already checked to lie in 1..n.
  void add_attack(uint64_t a, uint64_t b);
};
