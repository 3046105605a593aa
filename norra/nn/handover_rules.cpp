#include "nn/handover_rules.h"

namespace {

constexpr HandoverRule kRules[] = {
#include "nn/handover_rules.inc"
};

bool matches(std::string_view column, std::string_view value) { return column == "*" || column == value; }

}  // namespace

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

RuleAnswer handover_answer(TaskKind kind, Semantics semantics, const HandoverFacts& facts, int64_t arguments) {
  const std::string_view problem = problem_code(kind, semantics);
  const std::string_view size = arguments <= kSmallFrameworkArguments ? "small" : "large";
  for (const HandoverRule& r : kRules) {
    if (matches(r.problem, problem) && matches(r.route, route_word(facts.route)) &&
        matches(r.budget, budget_word(facts.budget)) && matches(r.query, outcome_word(facts.query)) &&
        matches(r.attackers, outcome_word(facts.attackers)) && matches(r.phase, phase_word(facts.phase)) &&
        matches(r.stable, stable_word(facts.stable)) && matches(r.admissible, admissible_word(facts.admissible)) &&
        matches(r.size, size)) {
      return r.answer;
    }
  }
  return RuleAnswer::network;
}
