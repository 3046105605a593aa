// The engine's building under a budget: regions grown from the query answer
// only what a partial region proves (brute force on small frameworks with
// tiny first regions and step limits), building is paid from the step budget
// and stopped by the deadline on large frameworks, and a step budget gives
// the same answer every time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/grounded.h"
#include "exact/exact.h"
#include "random_frameworks.h"
#include "semantics_reference.h"

namespace {

using namespace vash;
namespace ref = semantics_reference;
using exact_test::random_framework;
using exact_test::RandomFramework;

struct Problem {
  ExactSemantics engine;
  ref::Semantics reference;
  bool credulous;
  const char* code;
};

// Every question on the query's ancestors (the ones grown in rounds), and a
// stable one whose credulous refutation grows them too.
const Problem kProblems[] = {
    {ExactSemantics::complete, ref::Semantics::complete, true, "DC-CO"},
    {ExactSemantics::preferred, ref::Semantics::preferred, false, "DS-PR"},
    {ExactSemantics::ideal, ref::Semantics::ideal, true, "DC-ID"},
    {ExactSemantics::stable, ref::Semantics::stable, true, "DC-ST"},
    {ExactSemantics::semi_stable, ref::Semantics::semi_stable, true, "DC-SST"},
};

std::string describe(const RandomFramework& f, const Problem& p, int32_t q, int64_t first, int64_t limit) {
  std::ostringstream s;
  s << p.code << " q=" << q << " first=" << first << " limit=" << limit << " n=" << f.n << " attacks:";
  for (auto [a, b] : f.edges) s << ' ' << a << '>' << b;
  return s.str();
}

// The witness of an "admissible set" text is admissible (YES and NO answers
// from open regions name one).
bool witness_holds(const ref::Masks& m, const ExactAnswer& a) {
  if (a.explain.rfind("admissible set {W}", 0) != 0) return true;
  uint32_t w = 0;
  for (int32_t x : a.witness) w |= 1u << x;
  return ref::admissible(m, w);
}

TEST(RegionGrowth, EveryVerdictFromGrownRegionsMatchesEnumeration) {
  int32_t failures = 0;
  for (uint32_t seed = 20001; seed <= 22000 && failures < 10; ++seed) {
    const RandomFramework f = random_framework(seed, 12);
    const ref::Masks masks = ref::masks_of(f.n, f.edges);
    const GroundedLabels grounded = grounded_labelling(f.af);
    std::map<ref::Semantics, std::vector<uint32_t>> extensions;
    for (const Problem& p : kProblems) extensions[p.reference] = ref::extensions(masks, p.reference);
    for (int64_t first : {1, 3, 8})
      for (int64_t limit : {-1, 0, 2, 10, 60})
        for (const Problem& p : kProblems)
          for (int32_t q = 0; q < f.n; ++q) {
            ExactBudget budget;
            budget.step_limit = limit;
            budget.first_region = first;
            const ExactAnswer a = decide_exact(f.af, grounded, q, p.engine, p.credulous, budget);
            const auto& e = extensions[p.reference];
            const bool expected = p.credulous ? ref::credulous(e, q) : ref::skeptical(e, q);
            std::string fault;
            if (limit >= 0 && a.steps > limit) fault = "steps over the limit";
            else if (limit < 0 && a.verdict == Verdict::unknown) fault = "unknown without a step limit";
            else if (a.verdict != Verdict::unknown && (a.verdict == Verdict::yes) != expected) fault = "wrong verdict";
            else if (!witness_holds(masks, a)) fault = "witness not admissible";
            if (!fault.empty()) {
              ADD_FAILURE() << fault << ": " << describe(f, p, q, first, limit) << " explain=" << a.explain;
              ++failures;
            }
          }
  }
}

// q <-> b, and b attacked by one argument of an odd cycle of `cycle`
// arguments (all undecided). With `q_defended` false, q is attacked by the
// cycle too and b is attacked only by q, so {b} is admissible and attacks q.
Af defended_next_to_a_big_cycle(int32_t cycle, bool q_defended) {
  std::vector<Attack> attacks;
  const int32_t q = 0, b = 1, first = 2;
  attacks.push_back({q, b});
  attacks.push_back({b, q});
  for (int32_t i = 0; i < cycle; ++i) attacks.push_back({first + i, first + (i + 1) % cycle});
  attacks.push_back({first, q_defended ? b : q});
  return build_af(first + cycle, attacks);
}

// The answers a partial region settles, on frameworks whose whole region the
// budget could not pay for: the cycle alone is worth far more than the free
// building and 300 steps.
TEST(RegionGrowth, QueryNeighbourhoodSettlesWhatTheWholeRegionCannotAfford) {
  const int32_t cycle = 2'000'001;
  struct Case {
    bool q_defended;
    ExactSemantics semantics;
    bool credulous;
    Verdict expected;
    const char* text;
  };
  const Case cases[] = {
      {true, ExactSemantics::complete, true, Verdict::yes, "admissible set {W} contains {Q}"},
      {false, ExactSemantics::preferred, false, Verdict::no, "admissible set {W} attacks {Q}"},
      {false, ExactSemantics::ideal, true, Verdict::no, "admissible set {W} attacks {Q}"},
  };
  for (const Case& c : cases) {
    const Af af = defended_next_to_a_big_cycle(cycle, c.q_defended);
    const GroundedLabels g = grounded_labelling(af);
    ExactBudget budget;
    budget.step_limit = 300;
    const ExactAnswer a = decide_exact(af, g, 0, c.semantics, c.credulous, budget);
    EXPECT_EQ(a.verdict, c.expected) << c.text;
    EXPECT_EQ(a.explain, c.text);
    EXPECT_EQ(a.witness, std::vector<int32_t>{c.q_defended ? 0 : 1});
    // The whole region is what a NO on the same framework needs, and more
    // than the budget pays for.
    const ExactAnswer whole = decide_exact(af, g, 2, c.semantics, c.credulous, budget);
    EXPECT_EQ(whole.verdict, Verdict::unknown) << c.text;
  }
}

// A random framework of `n` arguments and `m` attacks (repeats and
// self-attacks possible), nearly all of it grounded-undecided.
Af random_large(int32_t n, int64_t m, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int32_t> arg(0, n - 1);
  std::vector<Attack> attacks(static_cast<size_t>(m));
  for (Attack& x : attacks) x = {arg(rng), arg(rng)};
  return build_af(n, attacks);
}

// Building is paid from the budget: the clauses of 5 * 10^6 attacks are worth
// far more than 100 steps, so the questions on the whole undecided part stop
// inside building having spent exactly their limit, the preferred one grows
// no region it cannot pay for, and all answer unknown; a deadline reached
// mid-encoding stops them the same way.
TEST(RegionGrowth, LargeFrameworkStopsInsideBuilding) {
  const Af af = random_large(1'000'000, 5'000'000, 7);
  const GroundedLabels g = grounded_labelling(af);
  int32_t q = 0;
  while (g.in.test(q) || g.out.test(q)) ++q;
  const std::pair<ExactSemantics, bool> questions[] = {{ExactSemantics::stable, false},
                                                       {ExactSemantics::semi_stable, false},
                                                       {ExactSemantics::stage, true},
                                                       {ExactSemantics::preferred, false}};
  for (auto [semantics, credulous] : questions) {
    ExactBudget steps;
    steps.step_limit = 100;
    const ExactAnswer a = decide_exact(af, g, q, semantics, credulous, steps);
    EXPECT_EQ(a.verdict, Verdict::unknown) << static_cast<int>(semantics);
    if (semantics == ExactSemantics::preferred) EXPECT_LE(a.steps, 100);
    else EXPECT_EQ(a.steps, 100) << static_cast<int>(semantics);

    ExactBudget clock;
    clock.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    EXPECT_EQ(decide_exact(af, g, q, semantics, credulous, clock).verdict, Verdict::unknown)
        << static_cast<int>(semantics);
  }
}

// The same step budget gives the same verdict, steps and witness every time,
// whether or not a deadline that never fires is also given.
TEST(RegionGrowth, StepBudgetAnswersAreDeterministic) {
  const Af af = random_large(3000, 9000, 11);
  const GroundedLabels g = grounded_labelling(af);
  const std::pair<ExactSemantics, bool> questions[] = {
      {ExactSemantics::complete, true}, {ExactSemantics::preferred, false}, {ExactSemantics::ideal, true},
      {ExactSemantics::stable, true}, {ExactSemantics::semi_stable, false}};
  int32_t settled = 0;
  for (auto [semantics, credulous] : questions)
    for (int32_t q = 0; q < 3000; q += 97)
      for (int64_t limit : {0, 30, 500})
        for (int64_t first : {int64_t{16}, int64_t{1} << 18}) {
          ExactBudget budget;
          budget.step_limit = limit;
          budget.first_region = first;
          const ExactAnswer a = decide_exact(af, g, q, semantics, credulous, budget);
          budget.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
          const ExactAnswer b = decide_exact(af, g, q, semantics, credulous, budget);
          EXPECT_EQ(a.verdict, b.verdict) << q << ' ' << limit;
          EXPECT_EQ(a.steps, b.steps) << q << ' ' << limit;
          EXPECT_EQ(a.witness, b.witness) << q << ' ' << limit;
          settled += a.verdict != Verdict::unknown;
        }
  EXPECT_GT(settled, 0);  // the table is not all unknown
}

}  // namespace
