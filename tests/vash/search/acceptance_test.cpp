// The acceptance search and the depth-bounded check on small frameworks whose
// outcome, iteration count and final labelling are known by hand. Each search
// starts from the grounded labelling, as the dispatch gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "af_builder.h"
#include "search/acceptance.h"
#include "search/argument_compare.h"
#include "search/labeling.h"

namespace {

using namespace vash;
using search_test::Edges;
using search_test::make_af;

Labeling grounded_of(const Af& af) {
  Labeling l(af);
  l.propagate();
  return l;
}

std::vector<int32_t> in_set(const Labeling& l) {
  std::vector<int32_t> in;
  for (int32_t a = 0; a < l.in_bits.size(); ++a)
    if (l.is_in(a)) in.push_back(a);
  return in;
}

// Labels, level and conflict count. open_attackers is left out: retracting a
// level that met a conflict can leave a counter above the number of attackers
// not OUT (the labelling's reset does not know which OUT labels were counted).
bool same_labels(const Labeling& a, const Labeling& b) {
  return a.level == b.level && a.in_bits == b.in_bits && a.out_bits == b.out_bits && a.conflicts == b.conflicts;
}

// Frameworks of the cases below; query 0 unless stated.
const Edges kMutual = {{0, 1}, {1, 0}};
const Edges kOddCycle = {{1, 0}, {2, 1}, {0, 2}};  // 1 attacks 0, 2 attacks 1, 0 attacks 2
const Edges kSelf = {{0, 0}};
// 0 attacked only by 1; attackers[1] = 2, 3; 2<->4 and 3<->5.
const Edges kTwoDefenders = {{1, 0}, {2, 1}, {3, 1}, {2, 4}, {4, 2}, {3, 5}, {5, 3}};
// As above, but defender 3 is on an odd cycle 3 -> 6 -> 5 -> 3 and 2 <-> 4.
const Edges kFirstDefenderFails = {{1, 0}, {2, 1}, {3, 1}, {2, 4}, {4, 2}, {5, 3}, {6, 5}, {3, 6}};
// Both defenders on odd cycles: 2 -> 7 -> 4 -> 2 and 3 -> 6 -> 5 -> 3.
const Edges kBothDefendersFail = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 4}, {2, 7}, {5, 3}, {6, 5}, {3, 6}};
const Edges kHopeless = {{1, 1}, {1, 0}};  // 1 attacks itself and 0
// 0<->1, and 2 attacks 0 but is OUT in the grounded labelling (3 attacks 2).
const Edges kOutAttacker = {{0, 1}, {1, 0}, {2, 0}, {3, 2}};

struct SearchCase {
  std::string name;
  int32_t n;
  Edges edges;
  int32_t step_limit;
  int deadline;  // 0: none, 1: an hour ahead, -1: already passed
  int expected;
  int32_t iterations;
  std::vector<int32_t> in_after;  // IN set after a result of 1
};

TEST(IsAcceptable, DocumentedCases) {
  const std::vector<SearchCase> cases = {
      {"mutual attack", 2, kMutual, -1, 0, 1, 1, {0}},
      {"odd cycle", 3, kOddCycle, -1, 0, 0, 1, {}},
      {"odd cycle, exhausted at the step limit", 3, kOddCycle, 1, 0, -1, 1, {}},
      {"self-attacking query", 1, kSelf, -1, 0, 0, 1, {}},
      {"last pushed defender tried first", 6, kTwoDefenders, -1, 0, 1, 2, {0, 3}},
      {"failed defender, then the next", 7, kFirstDefenderFails, -1, 0, 1, 3, {0, 2}},
      {"every defender fails", 8, kBothDefendersFail, -1, 0, 0, 4, {}},
      {"hopeless self-attacker", 2, kHopeless, -1, 0, 0, 1, {}},
      {"OUT attacker never queued", 4, kOutAttacker, -1, 0, 1, 1, {0, 3}},
      {"step limit 0", 2, kMutual, 0, 0, -1, 0, {}},
      {"step limit stops the search", 6, kTwoDefenders, 1, 0, -1, 1, {}},
      // Both budgets bound the search: a far deadline does not lift the step limit.
      {"step limit holds beside a deadline", 6, kTwoDefenders, 1, 1, -1, 1, {}},
      {"a deadline alone lets the search finish", 6, kTwoDefenders, -1, 1, 1, 2, {0, 3}},
      {"passed deadline checked before every iteration", 2, kMutual, -1, -1, -1, 0, {}},
      {"passed deadline beside a step limit", 3, kOddCycle, 10, -1, -1, 0, {}},
      // A budget stop is undecided even when the limit is below -1.
      {"negative step limit", 3, kOddCycle, -5, 0, -1, 0, {}},
  };
  for (const SearchCase& c : cases) {
    Af af = make_af(c.n, c.edges);
    Labeling l = grounded_of(af);
    const Labeling before = l;
    const ArgumentCompare cmp(af, l, ORDER_DESC_IN, 0);
    SearchStats stats;
    const SearchClock::time_point stop_at = c.deadline == 0   ? kNoStop
                                            : c.deadline > 0 ? SearchClock::now() + std::chrono::hours(1)
                                                             : SearchClock::now() - std::chrono::seconds(1);
    const int r = is_acceptable(af, l, 0, cmp, cmp, c.step_limit, &stats, stop_at);
    EXPECT_EQ(r, c.expected) << c.name;
    EXPECT_EQ(stats.iterations, c.iterations) << c.name;
    if (r == 1) {
      EXPECT_EQ(in_set(l), c.in_after) << c.name;
      EXPECT_EQ(l.conflicts, 0) << c.name;
    } else if (c.step_limit != 1) {  // refuted, or stopped before any decision: nothing left open
      EXPECT_TRUE(same_labels(l, before)) << c.name;
    }
  }
}

TEST(IsAcceptable, BudgetStopLeavesOpenDecisions) {
  Af af = make_af(6, kTwoDefenders);
  Labeling l = grounded_of(af);
  const ArgumentCompare cmp(af, l, ORDER_DESC_IN, 0);
  EXPECT_EQ(is_acceptable(af, l, 0, cmp, cmp, 1), -1);
  EXPECT_EQ(in_set(l), std::vector<int32_t>{0});
  EXPECT_EQ(l.level, 1);
}

TEST(IsAcceptable, DefenderOrderFollowsTheSortingComparator) {
  // The defenders of 1 are 2 (succeeds) and 3 (fails on an odd cycle). The
  // defender sorted last is tried first: 3 first costs one more iteration.
  // With the extra attack 2 -> 6, 2 attacks three arguments and 3 two.
  Edges edges = kFirstDefenderFails;
  edges.push_back({2, 6});
  struct OrderCase {
    int32_t mode;
    int32_t iterations;
    std::vector<int32_t> sorted;  // attackers[1] after the search
  };
  const std::vector<OrderCase> cases = {
      {ORDER_INDEX, 3, {2, 3}},
      {9, 3, {2, 3}},  // unknown modes order by index
      {ORDER_DESC_OUT, 3, {2, 3}},
      {ORDER_ASC_OUT, 2, {3, 2}},
  };
  for (const OrderCase& c : cases) {
    Af af = make_af(7, edges);
    Labeling l = grounded_of(af);
    const int32_t stored[] = {3, 2};  // stored order the sort has to change or keep
    std::copy(std::begin(stored), std::end(stored), af.attackers[1].begin());
    SearchStats stats;
    EXPECT_EQ(is_acceptable(af, l, 0, ArgumentCompare(af, l, c.mode, 0), ArgumentCompare(af, l, 0, 0), -1, &stats),
              1)
        << c.mode;
    EXPECT_EQ(stats.iterations, c.iterations) << c.mode;
    EXPECT_EQ(search_test::as_vector(af.attackers[1]), c.sorted) << c.mode;
  }
}

TEST(IsAcceptable, QueryAlreadyLabelled) {
  // 2 is unattacked (IN) and attacks 1 (OUT); 0 <-> 3 stays undecided.
  Af af = make_af(4, {{2, 1}, {1, 0}, {0, 3}, {3, 0}});
  Labeling l = grounded_of(af);
  const Labeling before = l;
  const ArgumentCompare cmp(af, l, ORDER_DESC_IN, 0);
  SearchStats stats;
  EXPECT_EQ(is_acceptable(af, l, 2, cmp, cmp, -1, &stats), 1);
  EXPECT_EQ(stats.iterations, 0);
  EXPECT_EQ(is_acceptable(af, l, 1, cmp, cmp, -1, &stats), 0);
  EXPECT_EQ(stats.iterations, 0);
  EXPECT_TRUE(same_labels(l, before));
}

struct AltCase {
  std::string name;
  int32_t n;
  Edges edges;
  int32_t query;
  std::vector<int> by_depth;  // expected result for depth 0, 1, 2, ...; the last one also for negative depths
};

TEST(IsAcceptableAlt, DocumentedCases) {
  // 0 attacked by 1, 1 by 2, 2 <-> 3: needs one defence choice.
  const Edges one_choice = {{1, 0}, {2, 1}, {2, 3}, {3, 2}};
  // A chain of three defence choices ending in a mutual attack:
  // 0 <- 1 <- 2 <- 3 <- 4 <- 5 <- 6 <-> 7.
  const Edges three_choices = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {6, 7}, {7, 6}};
  // 4 is unattacked and attacks 0, so 0 is OUT; 1 is IN.
  const Edges with_out = {{4, 0}, {0, 2}, {2, 0}};
  const std::vector<AltCase> cases = {
      {"OUT query", 5, with_out, 0, {0, 0}},
      {"IN query", 5, with_out, 1, {1, 1}},
      {"attackers all OUT after propagation", 2, kMutual, 0, {1, 1}},
      {"self-attacking", 1, kSelf, 0, {0, 0, 0}},
      {"odd cycle", 3, kOddCycle, 0, {0, 0, 0}},
      {"one choice", 4, one_choice, 0, {-1, 1, 1}},
      {"three choices", 8, three_choices, 0, {-1, -1, -1, 1, 1}},
      {"every defender fails", 8, kBothDefendersFail, 0, {-1, 0, 0}},
  };
  for (const AltCase& c : cases) {
    const Af af = make_af(c.n, c.edges);
    const Labeling l = grounded_of(af);
    const Labeling before = l;
    for (size_t d = 0; d < c.by_depth.size(); ++d)
      EXPECT_EQ(is_acceptable_alt(af, l, c.query, int32_t(d)), c.by_depth[d]) << c.name << " depth " << d;
    // Every negative depth is unlimited, the most negative one included.
    for (int32_t unlimited : {-1, -2, INT32_MIN})
      EXPECT_EQ(is_acceptable_alt(af, l, c.query, unlimited), c.by_depth.back()) << c.name << " depth " << unlimited;
    EXPECT_TRUE(same_labels(l, before)) << c.name;
  }
}

}  // namespace
