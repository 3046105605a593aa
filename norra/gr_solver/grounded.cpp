/*
 * Maps precomputed grounded labels and self-attack flags to one query's verdict by bit tests
 * alone, so one labelling serves many queries.
 */
#include "gr_solver/grounded.h"

bool self_attack_shortcut(const vash::Af& af, TaskKind kind, Semantics semantics, int32_t q) {
  return kind == TaskKind::Credulous && semantics != Semantics::Stable && af.self_attacking.test(q);
}

GroundedVerdict grounded_rule(const vash::GroundedLabels& labels, int32_t q) {
  if (labels.in.test(q)) return GroundedVerdict::Accepted;
  if (labels.out.test(q)) return GroundedVerdict::Rejected;
  return GroundedVerdict::Undecided;
}

GroundedVerdict grounded_verdict(const vash::Af& af, const vash::GroundedLabels& labels, TaskKind kind,
                                 Semantics semantics, int32_t q) {
  // A self-attacker is never IN, so the shortcut can only turn Undecided into Rejected, as for
  // DC-PR but not DS-PR.
  if (self_attack_shortcut(af, kind, semantics, q)) return GroundedVerdict::Rejected;
  return grounded_rule(labels, q);
}
