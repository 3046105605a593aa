// The in-memory argumentation framework of the front solver. Arguments are dense
// indices 0..N-1; the attack relation is stored both ways as adjacency lists in
// file order, repeats kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitvec.h"

namespace vash {

struct Af {
  std::vector<std::string> names;                // names[i]: printed name of argument i ("1".."N" from i23)
  int32_t num_arguments = 0;                     // N
  std::vector<std::vector<int32_t>> attacks;     // attacks[a]: arguments that a attacks, file order, repeats kept
  std::vector<std::vector<int32_t>> attackers;   // attackers[b]: arguments attacking b; the search reorders in place
  std::vector<int32_t> num_attackers;            // num_attackers[b] == attackers[b].size()
  int32_t num_attacked = 0;                      // number of b with num_attackers[b] > 0
  BitVec self_attacking;                         // bit a set when a attacks a

  Af() = default;
  Af(const Af&) = delete;
  Af& operator=(const Af&) = delete;
  Af(Af&& other) noexcept { *this = std::move(other); }
  // Transfers every member and leaves the source an empty framework.
  Af& operator=(Af&& other) noexcept;

  // Appends one argument named by its 1-based number, with empty lists.
  void add_argument();
};

}  // namespace vash
