// The exact engine against enumeration of every subset, on random frameworks
// of up to 12 arguments, for all six semantics, credulous and skeptical:
// unbudgeted every verdict equals the reference and every witness is what its
// text says; under small step limits no verdict is wrong and the steps stay
// within the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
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

const std::vector<Problem>& problems() {
  static const std::vector<Problem> all = {
      {ExactSemantics::complete, ref::Semantics::complete, true, "DC-CO"},
      {ExactSemantics::complete, ref::Semantics::complete, false, "DS-CO"},
      {ExactSemantics::preferred, ref::Semantics::preferred, true, "DC-PR"},
      {ExactSemantics::preferred, ref::Semantics::preferred, false, "DS-PR"},
      {ExactSemantics::stable, ref::Semantics::stable, true, "DC-ST"},
      {ExactSemantics::stable, ref::Semantics::stable, false, "DS-ST"},
      {ExactSemantics::semi_stable, ref::Semantics::semi_stable, true, "DC-SST"},
      {ExactSemantics::semi_stable, ref::Semantics::semi_stable, false, "DS-SST"},
      {ExactSemantics::stage, ref::Semantics::stage, true, "DC-STG"},
      {ExactSemantics::stage, ref::Semantics::stage, false, "DS-STG"},
      {ExactSemantics::ideal, ref::Semantics::ideal, true, "DC-ID"},
      {ExactSemantics::ideal, ref::Semantics::ideal, false, "DS-ID"},
  };
  return all;
}

// Everything the checks need about one framework, computed once.
struct Truth {
  ref::Masks masks;
  std::map<ref::Semantics, std::vector<uint32_t>> extensions;
  GroundedLabels grounded;

  explicit Truth(const RandomFramework& f) : masks(ref::masks_of(f.n, f.edges)), grounded(grounded_labelling(f.af)) {
    for (ref::Semantics s : {ref::Semantics::complete, ref::Semantics::preferred, ref::Semantics::stable,
                             ref::Semantics::semi_stable, ref::Semantics::stage, ref::Semantics::ideal,
                             ref::Semantics::grounded})
      extensions[s] = ref::extensions(masks, s);
  }
  bool expected(const Problem& p, int32_t q) const {
    const auto& e = extensions.at(p.reference);
    return p.credulous ? ref::credulous(e, q) : ref::skeptical(e, q);
  }
  bool is_extension(ref::Semantics s, uint32_t set) const {
    const auto& e = extensions.at(s);
    return std::find(e.begin(), e.end(), set) != e.end();
  }
};

// Checks that the witness of `a` is what its text claims; returns a message
// on failure, empty when the claim holds.
std::string witness_fault(const Truth& t, const ExactAnswer& a, int32_t q) {
  uint32_t w = 0;
  for (size_t i = 0; i < a.witness.size(); ++i) {
    if (i > 0 && a.witness[i - 1] >= a.witness[i]) return "witness not ascending";
    w |= 1u << a.witness[i];
  }
  const bool has_q = w >> q & 1;
  const bool attacks_q = (ref::attacked_by(t.masks, w) >> q & 1) != 0;
  const uint32_t grounded = t.extensions.at(ref::Semantics::grounded)[0];
  auto ok = [](bool cond) { return cond ? std::string() : std::string("claim false"); };
  const std::string& e = a.explain;
  if (e == "admissible set {W} contains {Q}") return ok(ref::admissible(t.masks, w) && has_q);
  if (e == "admissible set {W} attacks {Q}") return ok(ref::admissible(t.masks, w) && attacks_q);
  if (e == "grounded extension {W} contains {Q}") return ok(w == grounded && has_q);
  if (e == "grounded extension {W} attacks {Q}") return ok(w == grounded && attacks_q);
  if (e == "grounded extension {W} leaves out {Q}") return ok(w == grounded && !has_q);
  if (e == "stable extension {W} contains {Q}") return ok(ref::stable(t.masks, w) && has_q);
  if (e == "stable extension {W} leaves out {Q}") return ok(ref::stable(t.masks, w) && !has_q);
  if (e == "semi-stable extension {W} contains {Q}") return ok(t.is_extension(ref::Semantics::semi_stable, w) && has_q);
  if (e == "semi-stable extension {W} leaves out {Q}") return ok(t.is_extension(ref::Semantics::semi_stable, w) && !has_q);
  if (e == "stage extension {W} contains {Q}") return ok(t.is_extension(ref::Semantics::stage, w) && has_q);
  if (e == "stage extension {W} leaves out {Q}") return ok(t.is_extension(ref::Semantics::stage, w) && !has_q);
  if (e == "the ideal extension includes {W}, which contains {Q}") {
    const uint32_t ideal = t.extensions.at(ref::Semantics::ideal)[0];
    return ok(ref::admissible(t.masks, w) && (w & ~ideal) == 0 && has_q);
  }
  if (e == "no admissible superset of {W} contains {Q}") {
    if (!ref::admissible(t.masks, w) || has_q) return "claim false";
    for (uint32_t s = 0; s < (1u << t.masks.n); ++s)
      if ((s & w) == w && (s >> q & 1) && ref::admissible(t.masks, s)) return "claim false";
    return {};
  }
  // Texts that name no set.
  static const char* const bare[] = {"no admissible set contains {Q}",
                                     "no stable extension",
                                     "no stable extension contains {Q}",
                                     "no stable extension leaves out {Q}",
                                     "stable extensions exist and none contains {Q}",
                                     "stable extensions exist and all contain {Q}",
                                     "every preferred extension contains {Q}",
                                     "ideal extension leaves out {Q}",
                                     "no semi-stable extension contains {Q}",
                                     "every semi-stable extension contains {Q}",
                                     "no stage extension contains {Q}",
                                     "every stage extension contains {Q}"};
  for (const char* b : bare)
    if (e == b) return a.witness.empty() ? std::string() : "witness on a bare text";
  return "unknown explain text";
}

std::string describe(const RandomFramework& f, const Problem& p, int32_t q) {
  std::ostringstream s;
  s << p.code << " q=" << q << " n=" << f.n << " attacks:";
  for (auto [a, b] : f.edges) s << ' ' << a << '>' << b;
  return s.str();
}

// Without a step budget the automatic back end runs the native solver on
// frameworks this small, so the two back ends named cover every route.
class ExactBruteForceBackend : public testing::TestWithParam<SatBackend> {};

TEST_P(ExactBruteForceBackend, EveryVerdictAndWitnessMatchesEnumeration) {
  int32_t failures = 0;
  ExactBudget unbudgeted;
  unbudgeted.backend = GetParam();
  for (uint32_t seed = 1; seed <= 3000 && failures < 10; ++seed) {
    const RandomFramework f = random_framework(seed, 12);
    const Truth t(f);
    for (const Problem& p : problems())
      for (int32_t q = 0; q < f.n; ++q) {
        const ExactAnswer a = decide_exact(f.af, t.grounded, q, p.engine, p.credulous, unbudgeted);
        const bool expected = t.expected(p, q);
        std::string fault;
        if (a.verdict == Verdict::unknown) fault = "unknown without a budget";
        else if ((a.verdict == Verdict::yes) != expected) fault = "wrong verdict";
        else fault = witness_fault(t, a, q);
        if (!fault.empty()) {
          ADD_FAILURE() << fault << ": " << describe(f, p, q) << " explain=" << a.explain;
          ++failures;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ExactBruteForceBackend, testing::Values(SatBackend::native, SatBackend::cadical),
                         [](const testing::TestParamInfo<SatBackend>& info) {
                           return info.param == SatBackend::native ? "native" : "cadical";
                         });

TEST(ExactBruteForce, SmallStepLimitsNeverGiveWrongVerdicts) {
  int32_t failures = 0;
  for (uint32_t seed = 5001; seed <= 5600 && failures < 10; ++seed) {
    const RandomFramework f = random_framework(seed, 12);
    const Truth t(f);
    for (int64_t limit : {0, 1, 3, 10, 40})
      for (const Problem& p : problems())
        for (int32_t q = 0; q < f.n; ++q) {
          ExactBudget budget;
          budget.step_limit = limit;
          const ExactAnswer a = decide_exact(f.af, t.grounded, q, p.engine, p.credulous, budget);
          // A step budget runs the native solver whatever back end is asked,
          // so the same limit gives the same answer, witness and steps.
          budget.backend = SatBackend::cadical;
          const ExactAnswer b = decide_exact(f.af, t.grounded, q, p.engine, p.credulous, budget);
          std::string fault;
          if (a.steps > limit) fault = "steps over the limit";
          else if (a.verdict != b.verdict || a.witness != b.witness || a.steps != b.steps)
            fault = "a step budget answered differently when another back end was asked";
          else if (a.verdict != Verdict::unknown && (a.verdict == Verdict::yes) != t.expected(p, q))
            fault = "wrong verdict";
          else if (a.verdict == Verdict::unknown && (!a.explain.empty() || !a.witness.empty()))
            fault = "text on an unknown verdict";
          if (!fault.empty()) {
            ADD_FAILURE() << fault << " at limit " << limit << ": " << describe(f, p, q);
            ++failures;
          }
        }
  }
}

// What an unknown verdict leaves for the hand-over holds on the framework:
// "no stable extension" only when there is none; a stable extension found
// only when one exists on the side the question does not ask (leaving the
// query out for a credulous question, holding it for a skeptical one, since a
// model on the asked side would have answered); an admissible set holding the
// query only when there is one. The phase is one the question has (the range
// loop only after stable extensions were ruled out), the same with either back
// end asked, and every phase and stable fact a small budget can stop is
// reached somewhere in the sample, so none of the checks is vacuous.
TEST(ExactBruteForce, UnknownVerdictsStateOnlyWhatHolds) {
  int32_t failures = 0;
  std::map<std::string, int32_t> seen;
  for (uint32_t seed = 5001; seed <= 5600 && failures < 10; ++seed) {
    const RandomFramework f = random_framework(seed, 12);
    const Truth t(f);
    const auto& stable = t.extensions.at(ref::Semantics::stable);
    const auto& complete = t.extensions.at(ref::Semantics::complete);
    for (int64_t limit : {0, 1, 3, 10, 40})
      for (const Problem& p : problems())
        for (int32_t q = 0; q < f.n; ++q) {
          ExactBudget budget;
          budget.step_limit = limit;
          const ExactAnswer a = decide_exact(f.af, t.grounded, q, p.engine, p.credulous, budget);
          if (a.verdict != Verdict::unknown) continue;
          budget.backend = SatBackend::cadical;
          const ExactAnswer b = decide_exact(f.af, t.grounded, q, p.engine, p.credulous, budget);
          const ExactProgress& g = a.progress;
          const bool other_side = std::any_of(stable.begin(), stable.end(), [&](uint32_t e) {
            return (e >> q & 1) != static_cast<uint32_t>(p.credulous);
          });
          std::string fault;
          if (g.phase != b.progress.phase || g.stable != b.progress.stable || g.admissible != b.progress.admissible)
            fault = "progress differs when another back end is asked";
          else if (g.phase == ExactPhase::none)
            fault = "no phase on an unknown verdict";
          else if (g.stable == StableFact::none && !stable.empty())
            fault = "no stable extension claimed, one exists";
          else if (g.stable == StableFact::found && !other_side)
            fault = "stable extension on the side not asked claimed, none exists";
          else if (g.admissible && !ref::credulous(complete, q))
            fault = "admissible set holding the query claimed, none exists";
          else if (g.phase == ExactPhase::range && g.stable != StableFact::none)
            fault = "range loop without stable extensions ruled out";
          if (!fault.empty()) {
            ADD_FAILURE() << fault << " at limit " << limit << ": " << describe(f, p, q);
            ++failures;
          }
          ++seen["phase " + std::to_string(static_cast<int>(g.phase))];
          ++seen["stable " + std::to_string(static_cast<int>(g.stable))];
          seen["admissible"] += g.admissible;
        }
  }
  // Phases 2-7: admissible, attacker, stable, range, ideal, counterexample
  // (building is free at this size, so "region" needs a larger framework).
  for (const char* key : {"phase 2", "phase 3", "phase 4", "phase 5", "phase 6", "phase 7", "stable 0", "stable 1",
                          "stable 2", "admissible"})
    EXPECT_GT(seen[key], 0) << key << " never reached";
}

// The share of grounded-undecided queries that small step budgets settle, per
// problem, must not fall below what the engine reached when this was written
// (about 3 points below it): an engine that gives up early, or spends steps on
// what propagation decides, fails here while every verdict it gives is right.
// 165 steps is the budget the dispatch passes on.
TEST(ExactBruteForce, SmallBudgetsSettleTheirShare) {
  const int64_t limits[] = {0, 3, 10, 165};
  struct Row {
    const char* code;
    double min_percent[4];  // per entry of `limits`
  };
  const Row rows[] = {
      {"DC-CO", {69, 90, 97, 99}},  {"DC-PR", {69, 90, 97, 99}},  {"DS-PR", {63, 73, 92, 99}},
      {"DC-ST", {56, 75, 96, 99}},  {"DS-ST", {0, 77, 96, 99}},   {"DC-SST", {56, 74, 95, 99}},
      {"DS-SST", {0, 58, 89, 99}},  {"DC-ID", {63, 73, 92, 99}},  {"DS-ID", {63, 73, 92, 99}},
  };
  for (const Row& row : rows) {
    const auto p = std::find_if(problems().begin(), problems().end(),
                                [&](const Problem& x) { return std::string(x.code) == row.code; });
    ASSERT_NE(p, problems().end()) << row.code;
    for (size_t li = 0; li < std::size(limits); ++li) {
      int64_t asked = 0, settled = 0;
      for (uint32_t seed = 9001; seed <= 11000; ++seed) {
        const RandomFramework f = random_framework(seed, 11);
        const GroundedLabels g = grounded_labelling(f.af);
        for (int32_t q = 0; q < f.n; ++q) {
          if (g.in.test(q) || g.out.test(q)) continue;
          ExactBudget budget;
          budget.step_limit = limits[li];
          ++asked;
          settled += decide_exact(f.af, g, q, p->engine, p->credulous, budget).verdict != Verdict::unknown;
        }
      }
      const double percent = 100.0 * static_cast<double>(settled) / static_cast<double>(std::max<int64_t>(1, asked));
      std::printf("settled at %lld steps, %s: %lld of %lld (%.2f%%)\n", static_cast<long long>(limits[li]), row.code,
                  static_cast<long long>(settled), static_cast<long long>(asked), percent);
      EXPECT_GE(percent, row.min_percent[li]) << row.code << " at " << limits[li] << " steps";
    }
  }
}

// A framework where the attacker check rarely settles ideal acceptance of
// argument 0: its attackers (1-2) attack themselves, 2-4 defenders attack
// them and sit in mutual attack with an opponent each, and a few random
// attacks join the rest; 0 is then in the ideal extension only when some
// defender's opponents are all in no admissible set.
RandomFramework defended_framework(uint32_t seed) {
  std::mt19937 rng(seed);
  RandomFramework f;
  const int32_t attackers = 1 + static_cast<int32_t>(rng() % 2), defenders = 2 + static_cast<int32_t>(rng() % 3);
  f.n = 1 + attackers + 2 * defenders;
  for (int32_t b = 1; b <= attackers; ++b) f.edges.push_back({b, 0}), f.edges.push_back({b, b});
  for (int32_t d = 0; d < defenders; ++d) {
    const int32_t def = 1 + attackers + 2 * d, opp = def + 1;
    for (int32_t b = 1; b <= attackers; ++b)
      if (rng() % 3 != 0) f.edges.push_back({def, b});
    f.edges.push_back({def, opp}), f.edges.push_back({opp, def});
  }
  std::bernoulli_distribution extra(0.08);
  for (int32_t a = 1; a < f.n; ++a)
    for (int32_t b = 1; b < f.n; ++b)
      if (a != b && extra(rng)) f.edges.push_back({a, b});
  std::vector<vash::Attack> attacks;
  for (auto [a, b] : f.edges) attacks.push_back({a, b});
  f.af = vash::build_af(f.n, attacks);
  return f;
}

// Ideal acceptance decided past the attacker check, where the test meets the
// credulous status of a candidate set's attackers one question at a time:
// unbudgeted and under every step limit from 0 to 40 a settled verdict equals
// enumeration, its witness is what its text says and the steps stay within
// the limit. Both answers of that
// phase must be common in the sample, so neither branch goes untested.
TEST(ExactBruteForce, IdealPastTheAttackerCheckMatchesEnumeration) {
  const Problem& p = *std::find_if(problems().begin(), problems().end(),
                                   [](const Problem& x) { return std::string(x.code) == "DC-ID"; });
  int32_t failures = 0;
  std::map<std::string, int32_t> texts;
  for (uint32_t seed = 20001; seed <= 23000 && failures < 10; ++seed) {
    // Odd seeds: the general sample; even ones: the defended shape.
    const RandomFramework f = seed % 2 ? random_framework(seed, 12) : defended_framework(seed);
    const Truth t(f);
    for (int32_t q = 0; q < f.n; ++q) {
      if (t.grounded.in.test(q) || t.grounded.out.test(q)) continue;
      for (int64_t limit = -1; limit <= 40; ++limit) {
        ExactBudget budget;
        budget.step_limit = limit;
        const ExactAnswer a = decide_exact(f.af, t.grounded, q, p.engine, p.credulous, budget);
        std::string fault;
        if (a.verdict == Verdict::unknown) fault = limit < 0 ? "unknown without a budget" : "";
        else if ((a.verdict == Verdict::yes) != t.expected(p, q)) fault = "wrong verdict";
        else fault = witness_fault(t, a, q);
        if (limit >= 0 && a.steps > limit) fault = "steps over the limit";
        if (!fault.empty()) {
          ADD_FAILURE() << fault << " at limit " << limit << ": " << describe(f, p, q) << " explain=" << a.explain;
          ++failures;
        }
        if (limit < 0) ++texts[a.explain];
      }
    }
  }
  for (const char* e : {"ideal extension leaves out {Q}", "the ideal extension includes {W}, which contains {Q}"}) {
    std::printf("%s: %d\n", e, texts[e]);
    EXPECT_GE(texts[e], 300) << e;
  }
}

}  // namespace
