// How norra answers a query vash-orvix hands over with --handover-facts: a
// table of rules chosen on validation hand-overs (out/model/handover.tsv,
// compiled in by handover_rules.cmake). A rule names a problem, the facts it
// applies to and the framework size, and answers YES, NO, with the
// problem's network, or with a logistic model over the features, the facts
// and the network's answer (nn/handover_model.h). The first matching rule
// answers; the generated table
// always ends with a catch-all "network" row, so facts the table does not
// know are answered as a plain call would be.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "problem/handover_facts.h"
#include "problem/problem.h"

// What a rule answers.
// `model`: the rule's row of handover_linear.tsv decides, given the network's answer.
enum class RuleAnswer : uint8_t { yes, no, network, model };

// Frameworks of at most this many arguments are "small" in a rule's size column;
// the others are "large".
inline constexpr int64_t kSmallFrameworkArguments = 12;
// Frameworks of at least this many arguments are also "huge": a class inside
// "large" (so a "large" row still matches them), for the hand-overs whose
// answers lean the other way from those of a few hundred arguments.
inline constexpr int64_t kHugeFrameworkArguments = 5000;
// Frameworks of at least this many arguments are also "mid": inside "large",
// holding "huge"; where a model fitted on smaller frameworks was found to lose
// to the network, a "mid" row hands these back to the network.
inline constexpr int64_t kMidFrameworkArguments = 1000;

// One row of out/model/handover.tsv; "*" in a text column matches anything.
struct HandoverRule {
  std::string_view problem;    // problem code, e.g. "DC-CO"
  std::string_view route;      // route word or "*"
  std::string_view budget;     // budget word or "*"
  std::string_view query;      // outcome word of the query's search or "*"
  std::string_view attackers;  // outcome word of the attackers' searches or "*"
  std::string_view phase;      // the engine phase word or "*"
  std::string_view stable;     // the stable-extension word or "*"
  std::string_view admissible; // the admissible-set word or "*"
  std::string_view size;       // "small" (at most kSmallFrameworkArguments), "large" (more), "mid" (at least kMidFrameworkArguments), "huge" (at least kHugeFrameworkArguments) or "*"
  RuleAnswer answer;           // what the rule answers
  int16_t model;               // for a model answer its row in the model table (see handover_model.h), else -1
};

// The problem code of a task kind and semantics, e.g. "DS-PR".
std::string_view problem_code(TaskKind kind, Semantics semantics);

// Whether a rule's size column ("small", "large", "mid", "huge" or "*") matches a
// framework of this many arguments; any other word matches nothing.
bool rule_size_matches(std::string_view column, int64_t arguments);

// Whether the facts prove the query accepted: a refuted defence (the query's
// admissible set is attacked by no argument of any admissible set, so it lies
// in every preferred extension and in the ideal one) for DC-ID, DS-PR, DS-SST
// or DS-ST. DS-ID comes as DC-ID; vash-orvix never checks the defence of a
// stage query, which comes as DS-SST.
bool facts_prove_yes(std::string_view problem, const HandoverFacts& facts);

// A YES row when the facts prove the query (facts_prove_yes), else the first
// rule matching the problem, the facts and the framework's argument count;
// the catch-all network row when no row of the file does. A scan of the
// table, a few dozen rows of string comparisons.
const HandoverRule& handover_rule(TaskKind kind, Semantics semantics, const HandoverFacts& facts, int64_t arguments);

// The compiled-in rows in the file's order, the catch-all last.
std::span<const HandoverRule> handover_rules();

