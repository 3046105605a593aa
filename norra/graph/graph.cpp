#include "graph/graph.h"

namespace {

// Growth rule of the per-argument lists: no storage until the first attack,
// then room for 10, then doubling. Most arguments of sparse frameworks have a
// handful of attacks, so this caps the slack at 10 entries per list instead of
// the allocator's power-of-two steps starting at 1 (fewer reallocations).
inline void push_grow(std::vector<uint32_t>& list, uint32_t value) {
  if (list.size() == list.capacity()) list.reserve(list.capacity() == 0 ? 10 : 2 * list.capacity());
  list.push_back(value);
}

}  // namespace

Graph::Graph(uint64_t n) : attacks(n), attackers(n), num_arguments(n) {}

void Graph::add_attack(uint64_t a, uint64_t b) {
  push_grow(attacks[a - 1], static_cast<uint32_t>(b - 1));
  push_grow(attackers[b - 1], static_cast<uint32_t>(a - 1));
}
