// Extensions and certified decisions against enumeration of every subset, on
// random frameworks of up to 12 arguments: every extension found is one of the
// semantics, SE-ST finds none exactly when there is none, every certified
// verdict is the reference's and its witness is an extension of the semantics
// on the right side of the query; under small step limits nothing is wrong.
// A few fixed frameworks pin the shapes the random ones reach rarely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/grounded.h"
#include "exact/extensions.h"
#include "random_frameworks.h"
#include "semantics_reference.h"

namespace {

using namespace vash;
namespace ref = semantics_reference;
using exact_test::random_framework;
using exact_test::RandomFramework;

struct Sem {
  ExactSemantics engine;
  ref::Semantics reference;
  const char* name;
};

const Sem kSemantics[] = {
    {ExactSemantics::complete, ref::Semantics::complete, "CO"},
    {ExactSemantics::preferred, ref::Semantics::preferred, "PR"},
    {ExactSemantics::stable, ref::Semantics::stable, "ST"},
    {ExactSemantics::semi_stable, ref::Semantics::semi_stable, "SST"},
    {ExactSemantics::stage, ref::Semantics::stage, "STG"},
    {ExactSemantics::ideal, ref::Semantics::ideal, "ID"},
};

uint32_t mask_of(const std::vector<int32_t>& set) {
  uint32_t m = 0;
  for (int32_t a : set) m |= 1u << a;
  return m;
}

bool ascending_distinct(const std::vector<int32_t>& set) {
  return std::adjacent_find(set.begin(), set.end(), [](int32_t a, int32_t b) { return a >= b; }) == set.end();
}

std::string describe(const RandomFramework& f) {
  std::ostringstream text;
  text << "n=" << f.n << ":";
  for (auto [a, b] : f.edges) text << ' ' << a + 1 << '>' << b + 1;
  return text.str();
}

// Checks every semantics and query of `f`; `budget` bounds each call.
void check_framework(const RandomFramework& f, const ExactBudget& budget, bool must_decide) {
  const GroundedLabels g = grounded_labelling(f.af);
  const ref::Masks m = ref::masks_of(f.n, f.edges);
  for (const Sem& s : kSemantics) {
    const std::vector<uint32_t> ext = ref::extensions(m, s.reference);
    const ExtensionResult e = find_extension(f.af, g, s.engine, budget);
    if (must_decide) {
      ASSERT_NE(e.status, ExtensionStatus::unknown) << "SE-" << s.name << " " << describe(f);
    }
    if (e.status == ExtensionStatus::none) {
      EXPECT_TRUE(ext.empty()) << "SE-" << s.name << " found none " << describe(f);
    } else if (e.status == ExtensionStatus::found) {
      EXPECT_TRUE(ascending_distinct(e.set)) << describe(f);
      EXPECT_TRUE(std::binary_search(ext.begin(), ext.end(), mask_of(e.set)))
          << "SE-" << s.name << " set " << mask_of(e.set) << " is no extension " << describe(f);
    }
    for (int32_t q = 0; q < f.n; ++q)
      for (const bool credulous : {true, false}) {
        const bool truth = credulous ? ref::credulous(ext, q) : ref::skeptical(ext, q);
        const CertifiedAnswer a = decide_certified(f.af, g, q, s.engine, credulous, budget);
        std::ostringstream where_text;
        where_text << (credulous ? "DC-" : "DS-") << s.name << " q=" << q + 1 << ' ' << describe(f);
        const std::string where = where_text.str();
        if (must_decide) {
          ASSERT_NE(a.verdict, Verdict::unknown) << where;
        }
        if (a.verdict == Verdict::unknown) continue;
        ASSERT_EQ(a.verdict == Verdict::yes, truth) << where;
        ASSERT_EQ(a.has_witness, truth == credulous) << where;
        if (!a.has_witness) continue;
        const uint32_t w = mask_of(a.witness);
        EXPECT_TRUE(ascending_distinct(a.witness)) << where;
        EXPECT_TRUE(std::binary_search(ext.begin(), ext.end(), w)) << where << ": witness " << w << " is no extension";
        EXPECT_EQ(((w >> q) & 1u) != 0, credulous) << where << ": witness " << w;
      }
  }
}

TEST(Extensions, EverySemanticsAgainstBruteForce) {
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    const RandomFramework f = random_framework(seed, ref::kMaxArguments);
    check_framework(f, ExactBudget{}, true);
    if (HasFatalFailure()) return;
  }
}

TEST(Extensions, SmallBudgetsAreNeverWrong) {
  for (uint32_t seed = 5000; seed < 5600; ++seed) {
    const RandomFramework f = random_framework(seed, ref::kMaxArguments);
    for (const int64_t limit : {0, 1, 3}) {
      ExactBudget budget;
      budget.step_limit = limit;
      check_framework(f, budget, false);
      if (HasFatalFailure()) return;
    }
  }
}

// Shapes worth pinning: an odd cycle (no stable extension; the stage and
// semi-stable extensions differ from the grounded one), a self-attacker beside
// a two-cycle, the empty framework of one argument.
TEST(Extensions, FixedShapes) {
  struct Case {
    int32_t n;
    ref::Edges edges;
  };
  const Case cases[] = {
      {3, {{0, 1}, {1, 2}, {2, 0}}},
      {4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}},
      {3, {{0, 0}, {1, 2}, {2, 1}, {0, 1}}},
      {1, {}},
      {2, {{0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    RandomFramework f;
    f.n = c.n;
    f.edges = c.edges;
    std::vector<Attack> attacks;
    for (auto [a, b] : c.edges) attacks.push_back({a, b});
    f.af = build_af(c.n, attacks);
    check_framework(f, ExactBudget{}, true);
  }
}

TEST(Extensions, CompleteClosureOfAnAdmissibleSet) {
  // 1 <-> 2, 2 -> 3, 3 -> 4: {1} defends 3 (from 2); 3 then attacks 4, and 4 adds nothing.
  std::vector<Attack> attacks = {{0, 1}, {1, 0}, {1, 2}, {2, 3}};
  const Af af = build_af(4, attacks);
  EXPECT_EQ(complete_closure(af, {0}), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(complete_closure(af, {1}), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(complete_closure(af, {}), (std::vector<int32_t>{}));
}

}  // namespace
