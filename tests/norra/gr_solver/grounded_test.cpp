// The grounded labelling and verdict against a brute-force fixpoint on many
// random small frameworks (with self-attacks and repeated attacks).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gr_solver/grounded.h"

namespace {

// Naive grounded labelling: repeat until stable, IN when every attacker is
// OUT, OUT when some attacker is IN. Returns 1 IN, -1 OUT, 0 undecided.
std::vector<int> reference_labels(const vash::Af& g) {
  std::vector<int> label(g.num_arguments, 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t a = 0; a < g.num_arguments; ++a) {
      if (label[a] != 0) continue;
      bool all_out = true, some_in = false;
      for (int32_t b : g.attackers[a]) {
        all_out = all_out && label[b] == -1;
        some_in = some_in || label[b] == 1;
      }
      if (all_out || some_in) label[a] = all_out ? 1 : -1, changed = true;
    }
  }
  return label;
}

vash::Af random_graph(std::mt19937& rng, int32_t n, int attacks) {
  std::vector<vash::Attack> list;
  for (int k = 0; k < attacks; ++k) {
    const auto from = static_cast<int32_t>(rng() % n);
    list.push_back({from, static_cast<int32_t>(rng() % n)});
  }
  return vash::build_af(n, list);
}

TEST(NorraGrounded, MatchesBruteForceOnRandomFrameworks) {
  std::mt19937 rng(2024);
  for (int iter = 0; iter < 5000; ++iter) {
    int32_t n = 1 + rng() % 9;
    vash::Af g = random_graph(rng, n, static_cast<int>(rng() % (2 * n + 3)));
    std::vector<int> ref = reference_labels(g);
    const vash::GroundedLabels labels = vash::grounded_labelling(g);
    for (int32_t q = 0; q < n; ++q) {
      GroundedVerdict expected = ref[q] == 1    ? GroundedVerdict::Accepted
                                 : ref[q] == -1 ? GroundedVerdict::Rejected
                                                : GroundedVerdict::Undecided;
      ASSERT_EQ(grounded_rule(labels, q), expected) << "iter " << iter << " q " << q;
    }
  }
}

TEST(NorraGrounded, SelfAttackShortcutOnlyForNonStableCredulous) {
  const vash::Af g = vash::build_af(2, {{1, 1}, {1, 0}});
  const Semantics all[] = {Semantics::Complete, Semantics::Stable, Semantics::SemiStable, Semantics::Ideal,
                           Semantics::Preferred};
  for (Semantics s : all) {
    EXPECT_EQ(self_attack_shortcut(g, TaskKind::Credulous, s, 1), s != Semantics::Stable);
    EXPECT_FALSE(self_attack_shortcut(g, TaskKind::Skeptical, s, 1));
    EXPECT_FALSE(self_attack_shortcut(g, TaskKind::Credulous, s, 0));  // attacked by a self-attacker only
  }
  // 2 is never IN, so 1 is not OUT: undecided.
  EXPECT_EQ(grounded_rule(vash::grounded_labelling(g), 0), GroundedVerdict::Undecided);
  EXPECT_EQ(grounded_verdict(g, vash::grounded_labelling(g), TaskKind::Credulous, Semantics::Complete, 1),
            GroundedVerdict::Rejected);
}

}  // namespace
