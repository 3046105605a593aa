#include "grounded.h"

namespace vash {

GroundedLabels grounded_labelling(const AdjacencyLists& attacks, const std::vector<int32_t>& num_attackers) {
  const int32_t n = static_cast<int32_t>(num_attackers.size());
  GroundedLabels g{BitVec(n), BitVec(n), num_attackers};
  std::vector<int32_t> queue;  // arguments found IN, in order; [head, end) still to be processed
  queue.reserve(static_cast<size_t>(n));
  for (int32_t a = 0; a < n; ++a)
    if (g.open_attackers[static_cast<size_t>(a)] == 0) queue.push_back(a);
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t x = queue[head];
    g.in.set(x);
    for (int32_t t : attacks[x]) {
      if (g.out.test(t)) continue;
      g.out.set(t);
      // t no longer defends anything: each target of t loses one open attacker.
      for (int32_t u : attacks[t]) {
        // A counter reaches 0 once; an OUT u (attacked by an IN argument) stays OUT.
        if (--g.open_attackers[static_cast<size_t>(u)] == 0 && !g.out.test(u)) queue.push_back(u);
      }
    }
  }
  return g;
}

}  // namespace vash
