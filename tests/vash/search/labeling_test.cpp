// Tests of the incremental labelling: its edge cases, the conflict bookkeeping
// that the search relies on, and a randomized comparison against plain
// recomputation (grounded fixpoint, counters from scratch, exact undo).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "af_builder.h"
#include "search/labeling.h"
#include "core/af.h"

namespace {

using vash::Af;
using vash::Labeling;
using search_test::make_af;

std::string printed(const Labeling& lab) {
  std::string out;
  lab.print(out);
  return out;
}

// Every field but stamp (and the framework pointer, which never changes).
void expect_same_state(const Labeling& x, const Labeling& y) {
  EXPECT_EQ(x.level, y.level);
  EXPECT_TRUE(x.in_bits == y.in_bits);
  EXPECT_TRUE(x.out_bits == y.out_bits);
  EXPECT_EQ(x.open_attackers, y.open_attackers);
  EXPECT_EQ(x.must_in, y.must_in);
  EXPECT_EQ(x.undo_stack, y.undo_stack);
  EXPECT_EQ(x.conflicts, y.conflicts);
}

TEST(Labeling, EmptyFramework) {
  Af af;
  Labeling lab(af);
  EXPECT_EQ(lab.in_bits.size(), 0);
  EXPECT_TRUE(lab.open_attackers.empty());
  EXPECT_TRUE(lab.must_in.empty());
  EXPECT_TRUE(lab.stamp.empty());
  lab.propagate();
  EXPECT_EQ(printed(lab), "[]");
}

TEST(Labeling, NoAttacksAllUnattackedBecomeIn) {
  Af af = make_af(3, {});
  Labeling lab(af);
  EXPECT_EQ(lab.must_in, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(printed(lab), "[]");  // construction sets no label
  lab.propagate();
  EXPECT_EQ(printed(lab), "[1,2,3]");
  EXPECT_EQ(lab.stamp, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(lab.level, 0);
  EXPECT_TRUE(lab.must_in.empty());
}

TEST(Labeling, PrintNamesInAscendingOrder) {
  Af af = make_af(3, {{1, 1}});
  Labeling lab(af);
  lab.propagate();  // 0 and 2 unattacked
  EXPECT_EQ(printed(lab), "[1,3]");
}

TEST(Labeling, SetOutOnOutChangesNothing) {
  // 0 <-> 1, 2 <-> 3, 2 -> 1: nothing is grounded.
  Af af = make_af(4, {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {2, 1}});
  Labeling lab(af);
  lab.propagate();
  lab.assume_in(0);  // level 1: 1 OUT
  EXPECT_EQ(lab.stamp[1], 1);
  const Labeling before = lab;
  lab.level = 2;
  lab.set_out(1);
  lab.level = 1;
  expect_same_state(lab, before);
  EXPECT_EQ(lab.stamp, before.stamp);
}

TEST(Labeling, SelfAttackMadeInIsAConflict) {
  Af af = make_af(2, {{0, 0}, {0, 1}});
  Labeling lab(af);
  lab.assume_in(0);
  EXPECT_EQ(lab.conflicts, 1);
  EXPECT_TRUE(lab.is_in(0) && lab.is_out(0));
  EXPECT_TRUE(lab.is_out(1));
  // The conflicting OUT of 0 did not lower its targets' counters ...
  EXPECT_EQ(lab.open_attackers, (std::vector<int32_t>{1, 1}));
  // ... but reset_in raises them anyway; the search's orderings read these
  // counters as they are, so this bookkeeping is kept as it is.
  lab.retract(0);
  EXPECT_EQ(lab.conflicts, 0);
  EXPECT_EQ(lab.level, 0);
  EXPECT_FALSE(lab.is_in(0) || lab.is_out(0) || lab.is_in(1) || lab.is_out(1));
  EXPECT_EQ(lab.open_attackers, (std::vector<int32_t>{2, 2}));
}

TEST(Labeling, ResetInOfUndecidedChangesNothing) {
  Af af = make_af(3, {{0, 1}, {1, 2}, {2, 0}});
  Labeling lab(af);
  lab.assume_in(0);
  for (bool drop : {false, true}) {
    const Labeling before = lab;
    lab.reset_in(2, drop);  // 2 is undecided
    lab.reset_in(1, drop);  // 1 is OUT only
    expect_same_state(lab, before);
    EXPECT_EQ(lab.stamp, before.stamp);
  }
}

TEST(Labeling, ResetInOfConflictingArgumentKeepsItOut) {
  Af af = make_af(2, {{1, 0}});
  Labeling lab(af);
  lab.assume_in(0);
  lab.assume_in(1);  // set_out(0) finds 0 IN: a conflict
  EXPECT_EQ(lab.conflicts, 1);
  lab.reset_in(0, false);
  EXPECT_EQ(lab.conflicts, 0);
  EXPECT_FALSE(lab.is_in(0));
  EXPECT_TRUE(lab.is_out(0));
  EXPECT_EQ(lab.level, 2);
}

TEST(Labeling, RetractClearsConflictOnEarlierLevel) {
  // 0 <-> 1, 2 <-> 3, 2 -> 0: nothing is grounded.
  Af af = make_af(4, {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {2, 0}});
  Labeling lab(af);
  lab.assume_in(0);  // level 1: 1 OUT
  const Labeling before = lab;
  lab.assume_in(2);  // level 2: 3 OUT, and 0 (IN at level 1) OUT as well
  EXPECT_EQ(lab.conflicts, 1);
  lab.retract(2);
  // 0 keeps its IN of level 1 and loses the conflicting OUT of level 2.
  EXPECT_TRUE(lab.is_in(0));
  EXPECT_FALSE(lab.is_out(0));
  EXPECT_TRUE(lab.is_out(1));
  EXPECT_FALSE(lab.is_in(2) || lab.is_out(2) || lab.is_in(3) || lab.is_out(3));
  EXPECT_EQ(lab.conflicts, 0);
  EXPECT_EQ(lab.level, 1);
  EXPECT_EQ(lab.open_attackers, before.open_attackers);
}

TEST(Labeling, InArgumentLosingAllAttackersIsNotPushed) {
  // 1 -> 0, 2 -> 1, 2 <-> 3: every argument attacked, nothing grounded.
  Af af = make_af(4, {{1, 0}, {2, 1}, {2, 3}, {3, 2}});
  Labeling lab(af);
  EXPECT_TRUE(lab.must_in.empty());
  lab.assume_in(0);
  lab.assume_in(2);  // 1 and 3 OUT: 0 and 2 lose their last attackers while IN
  EXPECT_EQ(lab.open_attackers[0], 0);
  EXPECT_EQ(lab.open_attackers[2], 0);
  EXPECT_TRUE(lab.must_in.empty());
}

TEST(Labeling, MoveAssignmentLeavesSourceEmpty) {
  Af af = make_af(3, {{0, 1}});
  Labeling src(af);
  src.propagate();
  Labeling dst(af);
  const Labeling copy = src;
  dst = std::move(src);
  expect_same_state(dst, copy);
  EXPECT_EQ(src.in_bits.size(), 0);
  EXPECT_TRUE(src.open_attackers.empty() && src.stamp.empty() && src.must_in.empty());
}

// ---- randomized comparison against recomputation ----

Af random_af(std::mt19937& rng) {
  const int32_t n = std::uniform_int_distribution<int32_t>(0, 9)(rng);
  std::vector<std::pair<int32_t, int32_t>> attacks;
  if (n > 0) {
    const int32_t m = std::uniform_int_distribution<int32_t>(0, 2 * n + 2)(rng);
    std::uniform_int_distribution<int32_t> arg(0, n - 1);
    for (int32_t k = 0; k < m; ++k) attacks.emplace_back(arg(rng), arg(rng));  // repeats and self-attacks included
  }
  return make_af(n, attacks);
}

// Grounded extension by the plain fixpoint: IN when every attacker is OUT,
// OUT when some attacker is IN.
std::pair<std::vector<bool>, std::vector<bool>> plain_grounded(const Af& af) {
  const int32_t n = af.num_arguments;
  std::vector<bool> in(n), out(n);
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t b = 0; b < n; ++b) {
      bool all_out = true, some_in = false;
      for (int32_t a : af.attackers[b]) {
        all_out = all_out && out[a];
        some_in = some_in || in[a];
      }
      if (!in[b] && all_out) in[b] = changed = true;
      if (!out[b] && some_in) out[b] = changed = true;
    }
  }
  return {in, out};
}

// After a conflict-free propagate: counters match a recount, and the labelling
// is closed under both rules.
void expect_consistent(const Af& af, const Labeling& lab) {
  ASSERT_EQ(lab.conflicts, 0);
  ASSERT_TRUE(lab.must_in.empty());
  for (int32_t b = 0; b < af.num_arguments; ++b) {
    int32_t open = 0;
    bool attacked_by_in = false;
    for (int32_t a : af.attackers[b]) {
      open += !lab.is_out(a);
      attacked_by_in = attacked_by_in || lab.is_in(a);
    }
    ASSERT_EQ(lab.open_attackers[b], open) << "argument " << b;
    ASSERT_EQ(lab.is_out(b), attacked_by_in) << "argument " << b;
    if (open == 0) {
      ASSERT_TRUE(lab.is_in(b)) << "argument " << b;
    }
    ASSERT_FALSE(lab.is_in(b) && lab.is_out(b));
  }
}

TEST(Labeling, RandomFrameworksGroundedAndExactUndo) {
  std::mt19937 rng(20240412);
  for (int round = 0; round < 5000; ++round) {
    const Af af = random_af(rng);
    SCOPED_TRACE("round " + std::to_string(round));
    Labeling lab(af);
    lab.propagate();
    const auto [in, out] = plain_grounded(af);
    for (int32_t a = 0; a < af.num_arguments; ++a) {
      ASSERT_EQ(lab.is_in(a), in[a]) << "argument " << a;
      ASSERT_EQ(lab.is_out(a), out[a]) << "argument " << a;
    }
    expect_consistent(af, lab);

    // Open conflict-free levels on random undecided arguments, then take them
    // back one by one; each retract must restore the state before its level.
    std::vector<std::pair<int32_t, Labeling>> levels;  // decision, state before it
    for (int step = 0; step < 6; ++step) {
      std::vector<int32_t> undecided;
      for (int32_t a = 0; a < af.num_arguments; ++a)
        if (!lab.is_in(a) && !lab.is_out(a)) undecided.push_back(a);
      if (undecided.empty()) break;
      const int32_t a = undecided[std::uniform_int_distribution<size_t>(0, undecided.size() - 1)(rng)];
      Labeling trial = lab;
      trial.assume_in(a);
      trial.propagate();
      if (trial.conflicts > 0) continue;  // conflicting steps are abandoned by their callers
      ASSERT_EQ(trial.level, lab.level + 1);
      expect_consistent(af, trial);
      levels.emplace_back(a, lab);
      lab = std::move(trial);
    }
    while (!levels.empty()) {
      lab.retract(levels.back().first);
      EXPECT_TRUE(lab.undo_stack.empty());
      expect_same_state(lab, levels.back().second);
      levels.pop_back();
    }
  }
}

// The trail's two ways back, on random levels that may meet conflicts (which
// retract cannot take back exactly): undo_to returns to any earlier moment,
// newest first, and restore returns to the base whatever happened since,
// retractions included. Both are compared on every field.
TEST(Labeling, TrailUndoAndRestoreAreExact) {
  std::mt19937 rng(20261224);
  int conflicts_seen = 0;
  for (int round = 0; round < 5000; ++round) {
    // Mostly small frameworks; some of a few hundred arguments, whose long
    // trails make restore copy the base instead.
    Af af = random_af(rng);
    if (round % 10 == 0) {
      const int32_t n = 100 + static_cast<int32_t>(rng() % 300);
      std::uniform_int_distribution<int32_t> any(0, n - 1);
      std::vector<std::pair<int32_t, int32_t>> attacks;
      for (int32_t k = 0; k < 2 * n; ++k) attacks.emplace_back(any(rng), any(rng));
      af = make_af(n, attacks);
    }
    if (af.num_arguments == 0) continue;
    SCOPED_TRACE("round " + std::to_string(round));
    Labeling base(af);
    base.propagate();
    Labeling lab = base;
    std::vector<int32_t> trail;
    lab.trail = &trail;
    std::uniform_int_distribution<int32_t> arg(0, af.num_arguments - 1);

    // undo_to: levels stacked with their snapshots, then unwound.
    std::vector<std::pair<size_t, Labeling>> marks;
    for (int step = 0; step < 5; ++step) {
      const int32_t a = arg(rng);
      if (lab.is_in(a) || lab.is_out(a)) continue;
      marks.emplace_back(trail.size(), lab);
      lab.assume_in(a);
      lab.propagate();
      conflicts_seen += lab.conflicts > 0;
    }
    while (!marks.empty()) {
      lab.undo_to(marks.back().first, marks.back().second.level);
      expect_same_state(lab, marks.back().second);
      marks.pop_back();
    }
    EXPECT_TRUE(trail.empty());

    // restore: decisions taken back by retract, conflicting ones included.
    // (undo_to leaves stamps as they were, so this starts from a fresh copy.)
    lab = base;
    if (round % 2 == 0) {
      lab.trail = &trail;
    } else {
      lab.track_touched(&trail);  // each argument once on the trail
    }
    std::vector<int32_t> open;
    for (int step = 0; step < (af.num_arguments > 50 ? 60 : 6); ++step) {
      const int32_t a = arg(rng);
      if (!lab.is_in(a) && !lab.is_out(a) && rng() % 3 != 0) {
        lab.assume_in(a);
        lab.propagate();
        open.push_back(a);
      } else if (!open.empty()) {
        lab.retract(open.back());
        open.pop_back();
      }
    }
    lab.restore(base);
    expect_same_state(lab, base);
    EXPECT_EQ(lab.stamp, base.stamp);
    EXPECT_TRUE(trail.empty());
  }
  EXPECT_GT(conflicts_seen, 500);  // the generator reaches the hard case
}

}  // namespace
