// The brute-force reference on frameworks whose extensions are known by hand;
// everything else in the exact tests rests on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "semantics_reference.h"

namespace {

using semantics_reference::Edges;
using semantics_reference::Semantics;

struct Case {
  const char* name;
  int32_t n;
  Edges edges;
  Semantics semantics;
  std::vector<uint32_t> expected;
};

TEST(Reference, KnownExtensions) {
  const Edges mutual = {{0, 1}, {1, 0}};
  const Edges odd3 = {{0, 1}, {1, 2}, {2, 0}};
  // 1 attacks itself and 0: nothing is stable; 0 is in the one stage
  // extension although the grounded extension is empty.
  const Edges self_kills = {{1, 0}, {1, 1}};
  // Mutual attack 0<->1, both attack 2, 2 attacks 3: two preferred {0,3} and
  // {1,3}; 3 is in both, yet {3} alone is not admissible (nothing in it
  // counters 2), so the ideal extension is empty.
  const Edges floating = {{0, 1}, {1, 0}, {0, 2}, {1, 2}, {2, 3}};
  // 0<->1 and 1 attacks itself: the grounded extension is empty, yet {0}
  // defends itself and is the one preferred, stable and ideal extension.
  const Edges half_self = {{0, 1}, {1, 0}, {1, 1}};
  const std::vector<Case> cases = {
      {"mutual complete", 2, mutual, Semantics::complete, {0b00, 0b01, 0b10}},
      {"mutual preferred", 2, mutual, Semantics::preferred, {0b01, 0b10}},
      {"mutual stable", 2, mutual, Semantics::stable, {0b01, 0b10}},
      {"mutual ideal", 2, mutual, Semantics::ideal, {0b00}},
      {"odd cycle stable", 3, odd3, Semantics::stable, {}},
      {"odd cycle semi-stable", 3, odd3, Semantics::semi_stable, {0b000}},
      {"odd cycle stage", 3, odd3, Semantics::stage, {0b001, 0b010, 0b100}},
      {"self kills stable", 2, self_kills, Semantics::stable, {}},
      {"self kills stage", 2, self_kills, Semantics::stage, {0b01}},
      {"self kills grounded", 2, self_kills, Semantics::grounded, {0b00}},
      {"floating preferred", 4, floating, Semantics::preferred, {0b1001, 0b1010}},
      {"floating ideal", 4, floating, Semantics::ideal, {0b0000}},
      {"floating grounded", 4, floating, Semantics::grounded, {0b0000}},
      {"half self ideal", 2, half_self, Semantics::ideal, {0b01}},
      {"half self semi-stable", 2, half_self, Semantics::semi_stable, {0b01}},
      {"unattacked chain grounded", 3, {{0, 1}, {1, 2}}, Semantics::grounded, {0b101}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(semantics_reference::extensions(c.n, c.edges, c.semantics), c.expected) << c.name;
}

TEST(Reference, AcceptanceOverNoExtensionIsVacuous) {
  EXPECT_FALSE(semantics_reference::credulous({}, 0));
  EXPECT_TRUE(semantics_reference::skeptical({}, 0));
  EXPECT_TRUE(semantics_reference::skeptical({0b011, 0b110}, 1));
  EXPECT_FALSE(semantics_reference::skeptical({0b011, 0b110}, 0));
  EXPECT_TRUE(semantics_reference::credulous({0b011, 0b110}, 2));
}

}  // namespace
