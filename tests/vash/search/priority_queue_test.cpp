// The argument ordering and the lazy priority queue: the orders of each mode,
// the level order over queue reasons, lazy removal, and the heap's move order
// checked against an independent transcription of the documented insertion and
// top-removal steps (which fix the order in which equal entries surface).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "af_builder.h"
#include "search/argument_compare.h"
#include "search/labeling.h"
#include "search/priority_queue.h"

namespace {

using namespace vash;
using search_test::make_af;

// 0 attacks 1, 2, 3; 1 attacks 2; 3 attacks 0 and 2. open_attackers (nothing OUT):
// 0:1, 1:1, 2:3, 3:1. attacks sizes: 0:3, 1:1, 2:0, 3:2.
Af ordering_af() { return make_af(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {3, 0}, {3, 2}}); }

TEST(ArgumentCompare, PrimaryModes) {
  const Af af = ordering_af();
  const Labeling l(af);
  struct Case {
    int32_t mode, a, b;
    bool before;
  };
  const std::vector<Case> cases = {
      {ORDER_DESC_OUT, 0, 3, true},  {ORDER_DESC_OUT, 3, 0, false}, {ORDER_DESC_OUT, 1, 1, false},
      {ORDER_ASC_OUT, 3, 0, true},   {ORDER_ASC_OUT, 2, 1, true},   {ORDER_ASC_OUT, 1, 2, false},
      {ORDER_ASC_IN, 0, 2, true},    {ORDER_ASC_IN, 2, 0, false},
      {ORDER_ASC_IN, 0, 1, false},   {ORDER_ASC_IN, 1, 0, false},  // equal counts tie both ways
      {ORDER_DESC_IN, 2, 0, true},   {ORDER_DESC_IN, 0, 2, false},
      {ORDER_INDEX, 1, 2, true},     {ORDER_INDEX, 2, 1, false},    {ORDER_INDEX, 2, 2, false},
      {7, 1, 2, true},               {7, 2, 1, false},  // unknown modes order by index
  };
  for (const Case& c : cases) {
    const ArgumentCompare cmp(af, l, c.mode, 0);
    EXPECT_EQ(cmp(c.a, c.b), c.before) << "mode " << c.mode << " a " << c.a << " b " << c.b;
  }
}

TEST(ArgumentCompare, KeysAreReadAtComparisonTime) {
  const Af af = ordering_af();
  Labeling l(af);
  const ArgumentCompare cmp(af, l, ORDER_ASC_IN, 0);
  EXPECT_FALSE(cmp(2, 0));
  l.open_attackers[2] = 0;
  EXPECT_TRUE(cmp(2, 0));
}

TEST(FastPriorityQueue, LevelOrderOfReasons) {
  const Af af = make_af(6, {});
  Labeling l(af);
  l.stamp[4] = 5;
  l.stamp[5] = 3;
  for (int32_t level_mode : {1, 2}) {
    FastPriorityQueue q(af.num_arguments, ArgumentCompare(af, l, ORDER_INDEX, level_mode));
    q.push(0, 4);  // on account of a level-5 argument
    q.push(1, 5);  // on account of a level-3 argument
    EXPECT_EQ(q.compare(0, 1), level_mode == 2) << level_mode;
    // Ascending: the newest level leaves first; descending: the oldest.
    EXPECT_EQ(q.pop(), level_mode == 1 ? 0 : 1) << level_mode;
  }
  // Equal levels fall through to the primary order (index: the larger leaves first).
  FastPriorityQueue q(af.num_arguments, ArgumentCompare(af, l, ORDER_INDEX, 1));
  q.push(2, 4);
  q.push(3, 4);
  EXPECT_EQ(q.pop(), 3);
  // A reason outside the labelling's range counts as level 0.
  FastPriorityQueue r(af.num_arguments, ArgumentCompare(af, l, ORDER_INDEX, 1));
  r.push(0, 4);
  r.push(1, -7);
  r.push(2, 6);
  EXPECT_EQ(r.pop(), 0);
  EXPECT_EQ(r.pop(), 2);  // 2 and 1 are both level 0 now: index order decides
  EXPECT_EQ(r.pop(), 1);
}

TEST(FastPriorityQueue, TopIsFewestOpenAttackersInModeTwo) {
  const Af af = ordering_af();
  const Labeling l(af);  // open_attackers 1, 1, 3, 1
  FastPriorityQueue q(af.num_arguments, ArgumentCompare(af, l, ORDER_DESC_IN, 0));
  q.push(2, 0);
  q.push(3, 0);
  EXPECT_EQ(q.pop(), 3);
  FastPriorityQueue asc(af.num_arguments, ArgumentCompare(af, l, ORDER_ASC_IN, 0));
  asc.push(3, 0);
  asc.push(2, 0);
  EXPECT_EQ(asc.pop(), 2);
}

TEST(FastPriorityQueue, LazyRemovalAndRepush) {
  const Af af = make_af(3, {});
  const Labeling l(af);
  FastPriorityQueue q(af.num_arguments, ArgumentCompare(af, l, ORDER_INDEX, 0));
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.pop(), -1);
  q.push(1, 0);
  q.remove(1);
  q.push(1, 2);
  EXPECT_EQ(q.heap.size(), 2u);
  EXPECT_EQ(q.reason[1], 2);
  EXPECT_FALSE(q.empty());
  EXPECT_EQ(q.pop(), 1);
  EXPECT_FALSE(q.is_queued(1));
  EXPECT_EQ(q.heap.size(), 1u);  // the other entry is stale now
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(q.heap.empty());

  q.push(0, 0);
  q.push(2, 0);
  q.remove(0);
  q.remove(2);
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(q.heap.empty());
}

// The documented heap steps, transcribed independently of the library.
struct ReferenceHeap {
  std::vector<int32_t> h;
  ArgumentCompare cmp;
  void sift_up(size_t k, int32_t v) {
    while (k > 0 && cmp(h[(k - 1) / 2], v)) {
      h[k] = h[(k - 1) / 2];
      k = (k - 1) / 2;
    }
    h[k] = v;
  }
  void insert(int32_t a) {
    h.push_back(a);
    sift_up(h.size() - 1, a);
  }
  void remove_top() {
    const int32_t v = h.back();
    h.pop_back();
    const size_t m = h.size();  // remaining elements
    if (m == 0) return;
    size_t hole = 0;
    while (2 * hole + 2 < m) {
      size_t child = 2 * hole + 2;
      if (cmp(h[child], h[child - 1])) --child;
      h[hole] = h[child];
      hole = child;
    }
    if (m % 2 == 0 && 2 * hole + 1 == m - 1) {
      h[hole] = h[m - 1];
      hole = m - 1;
    }
    sift_up(hole, v);
  }
};

TEST(FastPriorityQueue, MoveOrderMatchesDocumentedSteps) {
  // Keys with many ties, so the move order decides which equal entry surfaces.
  std::mt19937 rng(7);
  for (int32_t mode : {ORDER_ASC_IN, ORDER_DESC_OUT, ORDER_INDEX}) {
    for (int round = 0; round < 200; ++round) {
      const int32_t n = 12;
      search_test::Edges edges;
      for (int e = 0; e < 20; ++e) edges.push_back({int32_t(rng() % n), int32_t(rng() % n)});
      const Af af = make_af(n, edges);
      const Labeling l(af);
      FastPriorityQueue q(n, ArgumentCompare(af, l, mode, 0));
      ReferenceHeap ref{{}, ArgumentCompare(af, l, mode, 0)};
      for (int op = 0; op < 60; ++op) {
        if (rng() % 3 != 0 || q.heap.empty()) {
          const int32_t a = int32_t(rng() % n);
          q.push(a, 0);
          ref.insert(a);
        } else {
          q.remove(q.heap.front());  // the next pop drops the now-stale top
          q.pop();
          ref.remove_top();
          // pop() may drop further stale tops; mirror each removal.
          while (ref.h.size() > q.heap.size()) ref.remove_top();
        }
        ASSERT_EQ(q.heap, ref.h) << "mode " << mode << " round " << round << " op " << op;
      }
    }
  }
}

}  // namespace
