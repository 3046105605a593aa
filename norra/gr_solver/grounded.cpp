#include "gr_solver/grounded.h"

#include <algorithm>

std::vector<uint64_t> grounded_in_set(const Graph& graph) {
  const uint64_t n = graph.num_arguments;
  std::vector<uint64_t> in_list;
  in_list.reserve(n);
  for (uint64_t a = 0; a < n; ++a) {
    if (graph.attackers[a].empty()) in_list.push_back(a);
  }
  std::vector<uint64_t> frontier = in_list;  // IN arguments found in the previous wave
  std::vector<uint64_t> next;                // IN arguments found in the current wave
  next.reserve(n / 10);
  std::vector<uint8_t> out_flag(n, 0);       // 1 once attacked by an IN argument
  std::vector<const std::vector<uint32_t>*> newly_out;  // attacks lists of this wave's new OUT arguments
  newly_out.reserve(n);

  for (;;) {
    bool changed = false;
    if (!frontier.empty()) {
      for (uint64_t a : frontier) {
        for (uint32_t t : graph.attacks[a]) {
          if (out_flag[t] != 1) {
            out_flag[t] = 1;
            newly_out.push_back(&graph.attacks[t]);
          }
        }
      }
      // Only targets of arguments that just became OUT can have lost their
      // last non-OUT attacker in this wave.
      for (const std::vector<uint32_t>* list : newly_out) {
        for (uint32_t c : *list) {
          if (out_flag[c] != 0) continue;
          const std::vector<uint32_t>& att = graph.attackers[c];
          bool all_out = std::all_of(att.begin(), att.end(), [&](uint32_t b) { return out_flag[b] != 0; });
          if (all_out) {
            next.push_back(c);
            in_list.push_back(c);
            changed = true;
          }
        }
      }
    }
    newly_out.clear();
    frontier.swap(next);
    next.clear();
    if (!changed) break;
  }
  return in_list;
}

std::vector<uint8_t> in_flags(const std::vector<uint64_t>& in_list, uint64_t n) {
  std::vector<uint8_t> flag(n, 0);
  for (uint64_t a : in_list) flag[a] = 1;
  return flag;
}

bool self_attack_shortcut(const Graph& graph, TaskKind kind, Semantics semantics, uint64_t q) {
  if (kind != TaskKind::Credulous || semantics == Semantics::Stable) return false;
  const std::vector<uint32_t>& targets = graph.attacks[q];
  return std::find(targets.begin(), targets.end(), q) != targets.end();
}

GroundedVerdict grounded_rule(const Graph& graph, const std::vector<uint8_t>& in_flag, uint64_t q) {
  if (in_flag[q]) return GroundedVerdict::Accepted;
  for (uint32_t b : graph.attackers[q]) {
    if (in_flag[b]) return GroundedVerdict::Rejected;
  }
  return GroundedVerdict::Undecided;
}
