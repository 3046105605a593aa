/*
 * Picks the rule that answers a handed-over query. The task and semantics become a problem code, a
 * proof check on the facts can settle YES at once, and otherwise the table is scanned top down,
 * comparing columns with the words for the facts, until one row matches in full. Returned
 * references point at constants with static storage, so they stay valid after the call.
 */
#include "nn/handover_rules.h"

#include <iterator>

namespace {

constexpr HandoverRule kRules[] = {
#include "nn/handover_rules.inc"
};

bool matches(std::string_view column, std::string_view value) { return column == "*" || column == value; }

// What a proof answers: YES, before any row of the table and at any size.
constexpr HandoverRule kProvenYes = {"*", "*", "*", "*", "*", "*", "*", "*", "*", RuleAnswer::yes, -1};

}  // namespace

// "huge" is inside "mid", inside "large", so the size column is a test on the count, not one word.
bool rule_size_matches(std::string_view column, int64_t arguments) {
  // With 5000 arguments "large", "mid" and "huge" all match, so whichever fitting row stands first
  // in the table wins; 12 is still "small" and 13 already "large".
  if (column == "small") return arguments <= kSmallFrameworkArguments;
  if (column == "large") return arguments > kSmallFrameworkArguments;
  if (column == "mid") return arguments >= kMidFrameworkArguments;
  if (column == "huge") return arguments >= kHugeFrameworkArguments;
  return column == "*";
}

std::string_view problem_code(TaskKind kind, Semantics semantics) {
  const bool dc = kind == TaskKind::Credulous;
  switch (semantics) {
    case Semantics::Complete: return dc ? "DC-CO" : "DS-CO";
    case Semantics::Stable: return dc ? "DC-ST" : "DS-ST";
    case Semantics::SemiStable: return dc ? "DC-SST" : "DS-SST";
    case Semantics::Ideal: return dc ? "DC-ID" : "DS-ID";
    case Semantics::Preferred: return dc ? "DC-PR" : "DS-PR";
  }
  return "";
}

bool facts_prove_yes(std::string_view problem, const HandoverFacts& facts) {
  return facts.defence == SearchOutcome::refuted &&
         (problem == "DC-ID" || problem == "DS-PR" || problem == "DS-SST" || problem == "DS-ST");
}

const HandoverRule& handover_rule(TaskKind kind, Semantics semantics, const HandoverFacts& facts, int64_t arguments) {
  const std::string_view problem = problem_code(kind, semantics);
  // The proof check precedes the scan, so a NO row in the table cannot override a proven YES.
  if (facts_prove_yes(problem, facts)) return kProvenYes;
  for (const HandoverRule& r : kRules) {
    // All columns must agree, so one mismatch skips the row; "*" leaves its fact unconstrained.
    if (matches(r.problem, problem) && matches(r.route, route_word(facts.route)) &&
        matches(r.budget, budget_word(facts.budget)) && matches(r.query, outcome_word(facts.query)) &&
        matches(r.attackers, outcome_word(facts.attackers)) && matches(r.phase, phase_word(facts.phase)) &&
        matches(r.stable, stable_word(facts.stable)) && matches(r.admissible, admissible_word(facts.admissible)) &&
        rule_size_matches(r.size, arguments)) {
      return r;
    }
  }
  return kRules[std::size(kRules) - 1];  // the generated catch-all; the loop always ends on it
}

std::span<const HandoverRule> handover_rules() { return kRules; }

