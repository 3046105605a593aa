// The grounded labelling of `norra`'s attack graph and the verdict it gives
// for one query: IN arguments belong to every complete extension, arguments
// attacked by an IN argument belong to none.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/graph.h"
#include "problem.h"

enum class GroundedVerdict : uint8_t {
  Accepted,   // the query is IN: answer YES
  Rejected,   // an attacker of the query is IN (or the self-attack shortcut): answer NO
  Undecided,  // neither: the features and the classifier decide
};

// The IN arguments of the grounded labelling, ascending, each once. Computed
// by the shared core in O(n + attacks): each OUT argument's `attacks` list is
// walked once and an argument turns IN when its counter of attackers not yet
// OUT reaches 0, so no `attackers` list is ever scanned.
std::vector<uint64_t> grounded_in_set(const Graph& graph);

// One byte per argument, 1 for the arguments of `in_list`. Membership tests
// against it are O(1) where a scan of `in_list` would be O(|in_list|).
std::vector<uint8_t> in_flags(const std::vector<uint64_t>& in_list, uint64_t n);

// The self-attack shortcut: credulous problems other than stable reject a
// query that attacks itself (it lies in no admissible set) without the grounded step.
bool self_attack_shortcut(const Graph& graph, TaskKind kind, Semantics semantics, uint64_t q);

// The grounded rule for q (below n): IN -> Accepted, attacked by an IN
// argument -> Rejected, else Undecided. `in_flag` comes from in_flags.
GroundedVerdict grounded_rule(const Graph& graph, const std::vector<uint8_t>& in_flag, uint64_t q);
