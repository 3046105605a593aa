// The grounded verdict of `norra` for one query: IN arguments belong to every
// complete extension, arguments attacked by an IN argument (OUT) belong to
// none. The labelling itself is the shared core's (core/grounded.h); this
// module only reads its bits and the framework's self-attack flags.
#pragma once

#include <cstdint>

#include "core/af.h"
#include "core/grounded.h"
#include "problem/problem.h"

enum class GroundedVerdict : uint8_t {
  Accepted,   // the query is IN: answer YES
  Rejected,   // an attacker of the query is IN (or the self-attack shortcut): answer NO
  Undecided,  // neither: the features and the classifier decide
};

// The self-attack shortcut: credulous problems other than stable reject a
// query that attacks itself (it lies in no admissible set) without the
// grounded step. O(1): one bit of af.self_attacking.
bool self_attack_shortcut(const vash::Af& af, TaskKind kind, Semantics semantics, int32_t q);

// The grounded rule for q (below N): IN -> Accepted, OUT (attacked by an IN
// argument) -> Rejected, else Undecided. O(1): two bits of `labels`.
GroundedVerdict grounded_rule(const vash::GroundedLabels& labels, int32_t q);

// Both in order, as the run and norra-features apply them: the shortcut,
// then the grounded rule.
GroundedVerdict grounded_verdict(const vash::Af& af, const vash::GroundedLabels& labels, TaskKind kind,
                                 Semantics semantics, int32_t q);
