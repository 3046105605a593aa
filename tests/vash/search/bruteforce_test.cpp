// Both acceptance searches against enumeration of every subset on random
// frameworks of up to 12 arguments. Starting from the grounded labelling, the
// searches decide whether the query lies in an admissible set containing the
// grounded extension; since every admissible set extends to a complete one,
// which contains the grounded extension, that is plain credulous acceptance
// under admissibility. Frameworks include self-attacks and repeated attacks.
// The skeptical route of the dispatch is checked the same way against the
// preferred extensions (the maximal admissible sets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "af_builder.h"
#include "dispatch/search_settings.h"
#include "dispatch/solve.h"
#include "search/acceptance.h"
#include "search/acceptance_search.h"
#include "search/argument_compare.h"
#include "search/labeling.h"

namespace {

using namespace vash;
using search_test::Edges;
using search_test::make_af;

struct Masks {
  std::vector<uint32_t> attackers_of;  // bit c of [a]: c attacks a
  std::vector<uint32_t> targets_of;    // bit b of [a]: a attacks b
};

Masks masks_of(int32_t n, const Edges& edges) {
  Masks m{std::vector<uint32_t>(n, 0), std::vector<uint32_t>(n, 0)};
  for (auto [a, b] : edges) {
    m.attackers_of[b] |= 1u << a;
    m.targets_of[a] |= 1u << b;
  }
  return m;
}

bool admissible(const Masks& m, int32_t n, uint32_t set) {
  uint32_t attacked = 0;
  for (int32_t a = 0; a < n; ++a)
    if (set >> a & 1) attacked |= m.targets_of[a];
  if (attacked & set) return false;
  for (int32_t a = 0; a < n; ++a)
    if ((set >> a & 1) && (m.attackers_of[a] & ~attacked)) return false;
  return true;
}

// Union of all admissible sets: the credulously accepted arguments.
uint32_t credulously_accepted(const Masks& m, int32_t n) {
  uint32_t accepted = 0;
  for (uint32_t set = 1; set < (1u << n); ++set)
    if ((set & ~accepted) && admissible(m, n, set)) accepted |= set;
  return accepted;
}

// The preferred extensions: admissible sets with no admissible proper superset.
// up[S] tells whether some admissible set contains S (superset transform).
std::vector<uint32_t> preferred_extensions(const Masks& m, int32_t n) {
  const uint32_t full = 1u << n;
  std::vector<uint8_t> adm(full), up(full);
  for (uint32_t set = 0; set < full; ++set) adm[set] = up[set] = admissible(m, n, set);
  for (int32_t b = 0; b < n; ++b)
    for (uint32_t set = 0; set < full; ++set)
      if (!(set >> b & 1)) up[set] |= up[set | 1u << b];
  std::vector<uint32_t> preferred;
  for (uint32_t set = 0; set < full; ++set) {
    if (!adm[set]) continue;
    bool maximal = true;
    for (int32_t b = 0; b < n && maximal; ++b)
      if (!(set >> b & 1) && up[set | 1u << b]) maximal = false;
    if (maximal) preferred.push_back(set);
  }
  return preferred;
}

uint32_t in_mask(const Labeling& l) {
  uint32_t mask = 0;
  for (int32_t a = 0; a < l.in_bits.size(); ++a)
    if (l.is_in(a)) mask |= 1u << a;
  return mask;
}

Edges random_edges(std::mt19937& rng, int32_t n, double density) {
  std::bernoulli_distribution attack(density), self(0.15), repeat(0.1);
  Edges edges;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b)
      if (a == b ? self(rng) : attack(rng)) edges.push_back({a, b});
  const size_t distinct = edges.size();
  for (size_t i = 0; i < distinct; ++i)
    if (repeat(rng)) edges.push_back(edges[i]);
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

TEST(SearchVersusEnumeration, RandomFrameworks) {
  std::mt19937 rng(20241222);
  const double densities[] = {0.08, 0.15, 0.25, 0.4};
  int checked = 0;
  for (int round = 0; round < 4000; ++round) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % 12);
    const Edges edges = random_edges(rng, n, densities[round % 4]);
    Af af = make_af(n, edges);
    const Masks m = masks_of(n, edges);
    const uint32_t accepted = credulously_accepted(m, n);
    Labeling grounded(af);
    grounded.propagate();
    for (int32_t q = 0; q < n; ++q) {
      if (grounded.is_in(q)) continue;
      const bool expected = accepted >> q & 1;
      Labeling work = grounded;
      // Comparators on the working labelling (credulous route) or on the
      // grounded one (skeptical route), in every mode.
      const Labeling& keys = rng() % 2 ? work : grounded;
      const ArgumentCompare sort_compare(af, keys, int32_t(rng() % 5), 0);
      const ArgumentCompare queue_compare(af, keys, int32_t(rng() % 5), int32_t(rng() % 3));
      const int r = is_acceptable(af, work, q, sort_compare, queue_compare, -1);
      ASSERT_EQ(r, expected ? 1 : 0) << "round " << round << " n " << n << " query " << q;
      if (r == 1) {
        const uint32_t in = in_mask(work);
        EXPECT_TRUE(in >> q & 1);
        EXPECT_TRUE(admissible(m, n, in)) << "round " << round;
        EXPECT_EQ(work.conflicts, 0);
      } else {
        EXPECT_EQ(work.in_bits, grounded.in_bits);
        EXPECT_EQ(work.out_bits, grounded.out_bits);
        // open_attackers is not compared: retracting a level that met a
        // conflict can leave counters too high (see the labelling's reset).
        EXPECT_EQ(work.conflicts, 0);
        EXPECT_EQ(work.level, 0);
      }
      EXPECT_EQ(is_acceptable_alt(af, grounded, q, -1), expected ? 1 : 0) << "round " << round << " query " << q;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10000);  // the generator really produces open queries
}

}  // namespace

namespace {

// The ideal extension: the union of the admissible sets inside every
// preferred extension (that union is itself admissible).
uint32_t ideal_extension(const Masks& m, int32_t n, uint32_t skeptical) {
  uint32_t ideal = 0;
  for (uint32_t set = skeptical;; set = (set - 1) & skeptical) {
    if (admissible(m, n, set)) ideal |= set;
    if (set == 0) break;
  }
  return ideal;
}

// The budgeted skeptical route on its own: every "NO" it gives (a refutation
// by the search, not a hand-over) must be right for DS-PR, and with a step
// budget L and no clock all its searches together make at most L iterations,
// the defence check's included. With an ample budget it refutes exactly when
// the query is not credulously accepted or one of its attackers is. (A limit
// of -1 without a clock never gets here: the dispatch prints the
// approximate-only notice instead.)
TEST(SkepticalVersusEnumeration, RefutationsAndDefencesAreExactAndTheStepBudgetBoundsAllSearches) {
  std::mt19937 rng(20261222);
  const double densities[] = {0.08, 0.15, 0.25, 0.4};
  const int32_t limits[] = {0, 1, 2, 3, 5, 8, 13, 30, 100, 1000000};
  int refuted_within_budget = 0, handed_over = 0, proven = 0, unproven = 0, ideal_queries = 0;
  for (int round = 0; round < 3000; ++round) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % 12);
    const Edges edges = random_edges(rng, n, densities[round % 4]);
    Af af = make_af(n, edges);
    const Masks m = masks_of(n, edges);
    const uint32_t accepted = credulously_accepted(m, n);
    uint32_t skeptical = (1u << n) - 1;
    for (uint32_t ext : preferred_extensions(m, n)) skeptical &= ext;
    const uint32_t ideal = ideal_extension(m, n, skeptical);
    Labeling grounded(af);
    grounded.propagate();
    for (int32_t q = 0; q < n; ++q) {
      // What the shell leaves to the dispatch: undecided and attacked.
      if (grounded.is_in(q) || grounded.is_out(q) || af.num_attackers[q] == 0) continue;
      SearchSettings s;
      s.step_limit = limits[rng() % (sizeof limits / sizeof limits[0])];
      s.time_limit_given = false;
      const ArgumentCompare sort_compare(af, grounded, int32_t(rng() % 5), 0);
      const ArgumentCompare queue_compare(af, grounded, int32_t(rng() % 5), int32_t(rng() % 3));
      SearchStats total;
      RouteFacts facts;
      const bool refutes =
          skeptical_refutes(af, grounded, q, s, sort_compare, queue_compare, &total, kNoStop, &facts, true);
      const std::string where = "round " + std::to_string(round) + " n " + std::to_string(n) + " query " +
                                std::to_string(q) + " limit " + std::to_string(s.step_limit);
      if (refutes) {
        EXPECT_FALSE(skeptical >> q & 1) << where;
      }
      EXPECT_LE(total.iterations, s.step_limit) << where;
      (refutes ? refuted_within_budget : handed_over) += 1;
      if (s.step_limit == 1000000) {
        bool some_attacker_accepted = false;
        for (int32_t b : af.attackers[q]) some_attacker_accepted |= (accepted >> b & 1) != 0;
        EXPECT_EQ(refutes, !(accepted >> q & 1) || some_attacker_accepted) << where;
      }
      // The defence is checked only after the query's set was found and every
      // attacker refuted; refuted must mean the query is in the ideal extension
      // (so in every preferred, semi-stable and stable one). Found proves
      // nothing: another admissible set may hold the query.
      const bool checked = facts.query == FactOutcome::found && facts.attackers == FactOutcome::refuted;
      EXPECT_EQ(facts.defence != FactOutcome::skipped, checked) << where;
      if (!checked) continue;
      if (facts.defence == FactOutcome::refuted) {
        EXPECT_TRUE(ideal >> q & 1) << where;
        ++proven;
      } else {
        ++unproven;
      }
      if (s.step_limit == 1000000) {
        ideal_queries += (ideal >> q & 1) != 0;
        EXPECT_NE(facts.defence, FactOutcome::stopped) << where;
      }
    }
  }
  // Both outcomes occur under a budget, so the bound is met by searches that
  // ran, the defence check's included; it decides both ways.
  EXPECT_GT(refuted_within_budget, 1000);
  EXPECT_GT(handed_over, 1000);
  EXPECT_GT(proven, 300);
  EXPECT_GT(unproven, 30);
  EXPECT_GT(ideal_queries, 50);
}

}  // namespace

namespace {

// The depth-bounded check as plain recursion with a copy of the labelling per
// call: the reference that the one-labelling trail must match at every depth.
int alt_by_copies(const Af& af, const Labeling& labeling, int32_t query, int32_t depth) {
  if (labeling.is_out(query)) return 0;
  Labeling l = labeling;
  if (!l.is_in(query)) l.assume_in(query);
  l.propagate();
  if (l.conflicts > 0) return 0;
  int32_t e = -1;
  for (int32_t i = 0; i < af.num_arguments && e < 0; ++i) {
    if (!l.is_in(i)) continue;
    for (int32_t a : af.attackers[i])
      if (!l.is_out(a)) {
        e = a;
        break;
      }
  }
  if (e < 0) return 1;
  if (depth == 0) return -1;
  bool undecided = false;
  for (int32_t d : af.attackers[e]) {
    const int r = alt_by_copies(af, l, d, depth < 0 ? depth : depth - 1);
    if (r == 1) return 1;
    undecided |= r == -1;
  }
  return undecided ? -1 : 0;
}

// The skeptical route as it was built first: a fresh copy of the grounded
// labelling and a fresh search for the query and for every attacker. The
// trail and the reused search must give the same answer after the same
// number of iterations.
bool skeptical_by_copies(Af& af, const Labeling& grounded, int32_t q, int32_t limit, const ArgumentCompare& sort,
                         const ArgumentCompare& queue, int64_t& iterations) {
  SearchStats one;
  Labeling work = grounded;
  const int r = is_acceptable(af, work, q, sort, queue, limit < -1 ? limit : limit / 2, &one);
  iterations += one.iterations;
  if (r == 0) return true;
  const int64_t count = af.num_attackers[q];
  const int32_t steps = limit < 0 ? limit : static_cast<int32_t>((limit - limit / 2) / count);
  const std::vector<int32_t> attackers(af.attackers[q].begin(), af.attackers[q].end());
  for (int32_t b : attackers) {
    work = grounded;
    const int rb = is_acceptable(af, work, b, sort, queue, steps, &one);
    iterations += one.iterations;
    if (rb == 1) return true;
  }
  return false;
}

TEST(SearchVersusCopies, TrailsMatchFreshCopies) {
  std::mt19937 rng(20261223);
  const double densities[] = {0.1, 0.2, 0.3, 0.45};
  const int32_t limits[] = {0, 1, 3, 8, 30, 1000000};
  for (int round = 0; round < 3000; ++round) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % 12);
    const Edges edges = random_edges(rng, n, densities[round % 4]);
    Af af = make_af(n, edges);
    Af twin = make_af(n, edges);  // the reference's own copy: both re-sort their lists
    Labeling grounded(af);
    grounded.propagate();
    Labeling grounded_twin(twin);
    grounded_twin.propagate();
    for (int32_t q = 0; q < n; ++q) {
      const std::string where = "round " + std::to_string(round) + " query " + std::to_string(q);
      for (int32_t depth : {0, 1, 2, 3, -1})
        ASSERT_EQ(is_acceptable_alt(af, grounded, q, depth), alt_by_copies(af, grounded, q, depth))
            << where << " depth " << depth;
      if (grounded.is_in(q) || grounded.is_out(q) || af.num_attackers[q] == 0) continue;
      SearchSettings s;
      s.step_limit = limits[rng() % (sizeof limits / sizeof limits[0])];
      s.time_limit_given = false;
      const int32_t sort_mode = int32_t(rng() % 5), queue_mode = int32_t(rng() % 5), level = int32_t(rng() % 3);
      SearchStats total;
      const bool refutes = skeptical_refutes(af, grounded, q, s, ArgumentCompare(af, grounded, sort_mode, 0),
                                             ArgumentCompare(af, grounded, queue_mode, level), &total);
      int64_t iterations = 0;
      const bool expected =
          skeptical_by_copies(twin, grounded_twin, q, s.step_limit, ArgumentCompare(twin, grounded_twin, sort_mode, 0),
                              ArgumentCompare(twin, grounded_twin, queue_mode, level), iterations);
      ASSERT_EQ(refutes, expected) << where;
      ASSERT_EQ(total.iterations, iterations) << where;
      ASSERT_EQ(af.attackers.items, twin.attackers.items) << where;
    }
  }
}

// A deadline that has passed stops both searches at once: undecided, never a
// refutation; the depth-bounded check says it was the clock.
TEST(SearchDeadline, APassedDeadlineStopsAtOnce) {
  // 0 <- 1 <- 2 <-> 3: one choice; 4 is unattacked, so 5 is OUT.
  Af af = make_af(6, {{1, 0}, {2, 1}, {2, 3}, {3, 2}, {4, 5}});
  Labeling grounded(af);
  grounded.propagate();
  const SearchClock::time_point past = SearchClock::now() - std::chrono::seconds(1);
  const ArgumentCompare cmp(af, grounded, ORDER_DESC_IN, 0);
  Labeling work = grounded;
  SearchStats stats;
  EXPECT_EQ(is_acceptable(af, work, 0, cmp, cmp, -1, &stats, past), -1);
  EXPECT_EQ(stats.iterations, 0);
  EXPECT_EQ(is_acceptable(af, work, 0, cmp, cmp, -1, &stats, SearchClock::now() + std::chrono::hours(1)), 1);
  EXPECT_EQ(is_acceptable_alt(af, grounded, 0, -1, past), kAltStopped);
  EXPECT_EQ(is_acceptable_alt(af, grounded, 0, -1, SearchClock::now() + std::chrono::hours(1)), 1);
  EXPECT_EQ(is_acceptable_alt(af, grounded, 5, -1, past), 0);  // an OUT query needs no clock
}

}  // namespace
