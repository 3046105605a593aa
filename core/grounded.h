// The grounded labelling of a framework: the least fixpoint of "IN when every
// attacker is OUT, OUT when some attacker is IN". Both programs take it from
// here; the front solver turns it into its incremental labelling.
#pragma once

#include <cstdint>
#include <vector>

#include "af.h"
#include "bitvec.h"

namespace vash {

struct GroundedLabels {
  BitVec in;                            // bit a: a is IN
  BitVec out;                           // bit a: a is OUT (attacked by an IN argument)
  std::vector<int32_t> open_attackers;  // per b: attackers of b (each once) that are not OUT
};

// Computes the grounded labelling in O(N + attacks): a queue of arguments that
// became IN, and per argument a counter of attackers not yet OUT; an argument
// joins the queue when its counter reaches 0. Every argument turns OUT at most
// once and each OUT argument's attacks list is walked once; nothing is
// rescanned. Needs only the attacks lists and the attacker counts.
GroundedLabels grounded_labelling(const AdjacencyLists& attacks, const std::vector<int32_t>& num_attackers);
inline GroundedLabels grounded_labelling(const Af& af) { return grounded_labelling(af.attacks, af.num_attackers); }

}  // namespace vash
