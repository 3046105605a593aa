/*
 * Both constructors end by moving a framework's arrays into the graph and resetting the source to
 * a default-constructed framework.
 */
#include "graph/graph.h"

#include <utility>

Graph::Graph(vash::Af&& af)
    : attacks(std::move(af.attacks)),
      attackers(std::move(af.attackers)),
      num_arguments(static_cast<uint64_t>(af.num_arguments)),
      num_attackers(std::move(af.num_attackers)) {
  af = vash::Af();
}

Graph::Graph(uint64_t n, const std::vector<vash::Attack>& list)
    : Graph(vash::build_af(static_cast<int32_t>(n), list)) {}
