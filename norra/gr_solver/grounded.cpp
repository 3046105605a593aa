#include "gr_solver/grounded.h"

#include <algorithm>

#include "core/grounded.h"

std::vector<uint64_t> grounded_in_set(const Graph& graph) {
  const vash::GroundedLabels labels = vash::grounded_labelling(graph.attacks, graph.num_attackers);
  std::vector<uint64_t> in_list;
  for (int32_t a = 0; a < labels.in.size(); ++a)
    if (labels.in.test(a)) in_list.push_back(static_cast<uint64_t>(a));
  return in_list;
}

std::vector<uint8_t> in_flags(const std::vector<uint64_t>& in_list, uint64_t n) {
  std::vector<uint8_t> flag(n, 0);
  for (uint64_t a : in_list) flag[a] = 1;
  return flag;
}

bool self_attack_shortcut(const Graph& graph, TaskKind kind, Semantics semantics, uint64_t q) {
  if (kind != TaskKind::Credulous || semantics == Semantics::Stable) return false;
  const auto targets = graph.attacks[static_cast<int32_t>(q)];
  return std::find(targets.begin(), targets.end(), static_cast<int32_t>(q)) != targets.end();
}

GroundedVerdict grounded_rule(const Graph& graph, const std::vector<uint8_t>& in_flag, uint64_t q) {
  if (in_flag[q]) return GroundedVerdict::Accepted;
  for (int32_t b : graph.attackers[static_cast<int32_t>(q)]) {
    if (in_flag[b]) return GroundedVerdict::Rejected;
  }
  return GroundedVerdict::Undecided;
}
