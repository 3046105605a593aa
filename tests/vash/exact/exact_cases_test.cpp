// Hand-checked queries with their exact verdict, explain text and witness:
// the texts the dispatch prints after "c exact: ", one case per route.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/grounded.h"
#include "exact/exact.h"

namespace {

using namespace vash;

struct Case {
  const char* name;
  int32_t n;
  std::vector<Attack> attacks;  // 0-based
  int32_t query;
  ExactSemantics semantics;
  bool credulous;
  Verdict verdict;
  std::string explain;
  std::vector<int32_t> witness;
};

TEST(ExactCases, VerdictTextAndWitness) {
  using S = ExactSemantics;
  const Verdict Y = Verdict::yes, N = Verdict::no;
  // 1 attacks itself and 0: no stable extension.
  const std::vector<Attack> self_kills = {{1, 0}, {1, 1}};
  const std::vector<Attack> mutual = {{0, 1}, {1, 0}};
  // 0<->1, both attack 2, 2 attacks 3: 3 is in both preferred extensions.
  const std::vector<Attack> floating = {{0, 1}, {1, 0}, {0, 2}, {1, 2}, {2, 3}};
  const std::vector<Attack> odd3 = {{0, 1}, {1, 2}, {2, 0}};
  // 0<->1, 1 attacks itself: {0} is preferred, stable and ideal.
  const std::vector<Attack> half_self = {{0, 1}, {1, 0}, {1, 1}};
  // 3 unattacked attacks 0 of the odd cycle 0>1>2>0: grounded {3, 1}.
  const std::vector<Attack> tail = {{0, 1}, {1, 2}, {2, 0}, {3, 0}};
  // 1<->3, 3 attacks the self-attacker 2, which attacks the self-attacker 0;
  // 4 stands alone. No stable extension ({3,4} leaves 0 unattacked); the one
  // semi-stable extension is {3,4}, whose range beats that of {1,4}.
  const std::vector<Attack> range_loses = {{3, 1}, {0, 0}, {2, 2}, {3, 2}, {1, 3}, {2, 0}};
  const std::vector<Case> cases = {
      // The query's ancestors settle both before the stable existence question.
      {"self-attacking query, no stable", 2, self_kills, 1, S::stable, false, Y, "no stable extension leaves out {Q}", {}},
      {"self-attacking query, credulous", 2, self_kills, 1, S::stable, true, N, "no stable extension contains {Q}", {}},
      // 2 is not an ancestor of 1: {0, 1} has a stable labelling holding 1
      // that no stable extension extends, so the whole part answers.
      {"ancestors stable, the whole not", 3, {{0, 1}, {1, 0}, {2, 2}}, 1, S::stable, true, N, "no stable extension", {}},
      {"ancestors are the whole", 2, mutual, 1, S::stable, false, N, "stable extension {W} leaves out {Q}", {0}},
      {"no stable, credulous", 5, range_loses, 1, S::stable, true, N, "no stable extension", {}},
      {"admissible, in no semi-stable", 5, range_loses, 1, S::semi_stable, true, N, "no semi-stable extension contains {Q}", {}},
      {"semi-stable leaves out", 5, range_loses, 1, S::semi_stable, false, N, "semi-stable extension {W} leaves out {Q}", {3, 4}},
      {"stable contains", 2, mutual, 0, S::stable, true, Y, "stable extension {W} contains {Q}", {0}},
      {"stable leaves out", 2, mutual, 0, S::stable, false, N, "stable extension {W} leaves out {Q}", {1}},
      {"admissible contains", 2, mutual, 1, S::complete, true, Y, "admissible set {W} contains {Q}", {1}},
      {"odd cycle, no admissible set", 3, odd3, 0, S::preferred, true, N, "no admissible set contains {Q}", {}},
      {"admissible set attacks", 2, mutual, 0, S::preferred, false, N, "admissible set {W} attacks {Q}", {1}},
      {"floating argument, skeptical", 4, floating, 3, S::preferred, false, Y, "every preferred extension contains {Q}", {}},
      {"floating argument, not ideal", 4, floating, 3, S::ideal, true, N, "ideal extension leaves out {Q}", {}},
      {"ideal", 2, half_self, 0, S::ideal, false, Y, "the ideal extension includes {W}, which contains {Q}", {0}},
      {"grounded settles", 4, tail, 1, S::semi_stable, false, Y, "grounded extension {W} contains {Q}", {1, 3}},
      {"grounded attacks", 4, tail, 0, S::ideal, true, N, "grounded extension {W} attacks {Q}", {1, 3}},
      {"skeptical complete is grounded", 2, mutual, 0, S::complete, false, N, "grounded extension {W} leaves out {Q}", {}},
      {"odd cycle, semi-stable", 3, odd3, 0, S::semi_stable, true, N, "no admissible set contains {Q}", {}},
      {"odd cycle, stage", 3, odd3, 2, S::stage, true, Y, "stage extension {W} contains {Q}", {2}},
      // The self-attacker can never be IN, so the one stage extension is {0}.
      {"stage without stable", 2, self_kills, 0, S::stage, false, Y, "every stage extension contains {Q}", {}},
  };
  for (const Case& c : cases) {
    const Af af = build_af(c.n, c.attacks);
    const ExactAnswer a = decide_exact(af, grounded_labelling(af), c.query, c.semantics, c.credulous, {});
    EXPECT_EQ(a.verdict, c.verdict) << c.name;
    EXPECT_EQ(a.explain, c.explain) << c.name;
    EXPECT_EQ(a.witness, c.witness) << c.name;
  }
}

TEST(ExactCases, QueryOutOfRangeIsUnknown) {
  const Af af = build_af(2, {{0, 1}});
  const GroundedLabels g = grounded_labelling(af);
  for (int32_t q : {-1, 2}) {
    const ExactAnswer a = decide_exact(af, g, q, ExactSemantics::stable, true, {});
    EXPECT_EQ(a.verdict, Verdict::unknown);
    EXPECT_TRUE(a.explain.empty());
  }
}

TEST(ExactCases, PastDeadlineGivesUnknown) {
  // An even cycle of 40: nothing grounded, so the engine must search.
  std::vector<Attack> cycle;
  for (int32_t a = 0; a < 40; ++a) cycle.push_back({a, (a + 1) % 40});
  const Af af = build_af(40, cycle);
  ExactBudget budget;
  budget.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const ExactAnswer a = decide_exact(af, grounded_labelling(af), 0, ExactSemantics::stable, true, budget);
  EXPECT_EQ(a.verdict, Verdict::unknown);
}

}  // namespace
