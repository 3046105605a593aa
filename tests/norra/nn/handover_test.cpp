// The hand-over form of norra: the facts grammar (every accepted and refused
// shape), the rule table against the training side's golden vectors, and runs
// of the built norra with --handover-facts next to the plain call.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nn/handover_rules.h"
#include "nn/model_table.h"
#include "nn/predict.h"
#include "problem/handover_facts.h"
#include "run_process.h"

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

namespace {

TEST(HandoverFacts, Grammar) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"route=exact,budget=steps,steps=37,query=stopped,attackers=found", ""},
      {"steps=0,budget=both,route=depth", ""},  // any order; query and attackers default to skipped
      {"route=skeptical,budget=none,steps=18446744073709551615", ""},
      {"", "--handover-facts: '' is not a key=value pair"},
      {"route=exact,", "--handover-facts: '' is not a key=value pair"},
      {"route", "--handover-facts: 'route' is not a key=value pair"},
      {"route=exact,budget=time", "--handover-facts: the key 'steps' is required"},
      {"budget=time,steps=1", "--handover-facts: the key 'route' is required"},
      {"route=exact,route=depth,budget=time,steps=1", "--handover-facts: key 'route' given twice"},
      {"route=fast,budget=time,steps=1", "--handover-facts: route='fast' is not credulous, skeptical, depth or exact"},
      {"route=exact,budget=day,steps=1", "--handover-facts: budget='day' is not steps, time, both or none"},
      {"route=exact,budget=time,steps=-1", "--handover-facts: steps='-1' is not an unsigned decimal number"},
      {"route=exact,budget=time,steps=+1", "--handover-facts: steps='+1' is not an unsigned decimal number"},
      {"route=exact,budget=time,steps=", "--handover-facts: steps='' is not an unsigned decimal number"},
      {"route=exact,budget=time,steps=18446744073709551616",
       "--handover-facts: steps='18446744073709551616' is not an unsigned decimal number"},
      {"route=exact,budget=time,steps=1,query=maybe",
       "--handover-facts: query='maybe' is not skipped, found, refuted or stopped"},
      {"route=exact,budget=time,steps=1,Route=exact",
       "--handover-facts: unknown key 'Route' (keys: route, budget, steps, query, attackers, phase, stable or admissible)"},
      {"route=exact,budget=time,steps=1,attackers=found=1",
       "--handover-facts: attackers='found=1' is not skipped, found, refuted or stopped"},
      // The exact engine's keys.
      {"route=exact,budget=steps,steps=9,query=skipped,attackers=skipped,phase=counterexample,stable=none,"
       "admissible=found", ""},
      {"route=exact,budget=steps,steps=9,phase=solve",
       "--handover-facts: phase='solve' is not none, region, admissible, attacker, stable, range, ideal or "
       "counterexample"},
      {"route=exact,budget=steps,steps=9,stable=exists", "--handover-facts: stable='exists' is not unknown, found or none"},
      {"route=exact,budget=steps,steps=9,admissible=refuted",
       "--handover-facts: admissible='refuted' is not unknown or found"},
      {"route=exact,budget=steps,steps=9,stable=found,stable=none", "--handover-facts: key 'stable' given twice"},
  };
  for (const Case& c : cases) {
    HandoverFacts f;
    const std::optional<std::string> err = parse_handover_facts(c.text, f);
    EXPECT_EQ(err.value_or(""), c.error) << c.text;
  }
  HandoverFacts f;
  ASSERT_FALSE(parse_handover_facts("route=exact,budget=steps,steps=37,query=stopped,attackers=found", f));
  EXPECT_EQ(f.route, HandoverRoute::exact);
  EXPECT_EQ(f.budget, HandoverBudget::steps);
  EXPECT_EQ(f.steps, 37u);
  EXPECT_EQ(f.query, SearchOutcome::stopped);
  EXPECT_EQ(f.attackers, SearchOutcome::found);
  EXPECT_EQ(f.phase, EnginePhase::none);
  ASSERT_FALSE(parse_handover_facts("steps=0,budget=both,route=depth", f));
  EXPECT_EQ(f.query, SearchOutcome::skipped);
  EXPECT_EQ(f.attackers, SearchOutcome::skipped);
  EXPECT_EQ(f.phase, EnginePhase::none);
  EXPECT_EQ(f.stable, StableKnown::unknown);
  EXPECT_EQ(f.admissible, AdmissibleKnown::unknown);
  ASSERT_FALSE(parse_handover_facts("route=exact,budget=time,steps=3,admissible=found,stable=found,phase=range", f));
  EXPECT_EQ(f.phase, EnginePhase::range);
  EXPECT_EQ(f.stable, StableKnown::found);
  EXPECT_EQ(f.admissible, AdmissibleKnown::found);
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::istringstream cells(line);
  for (std::string c; std::getline(cells, c, sep);) out.push_back(c);
  return out;
}

RunConfig config_of(const std::string& problem) {
  RunConfig c;
  c.task_text = problem;
  EXPECT_EQ(parse_problem(problem, c.task_kind, c.semantics), ProblemCheck::Ok) << problem;
  return c;
}

// The training side wrote, for sampled hand-overs of every problem and
// configuration, the facts, the framework's size, the nine features and the
// answer its rules and the float32 network give; norra must agree on each.
TEST(HandoverRules, MatchGoldenVectors) {
  const std::string path = std::string(NORRA_MODEL_DIR) + "/handover_golden.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, "problem\tfacts\tn\tf0\tf1\tf2\tf3\tf4\tf5\tf6\tf7\tf8\tanswer");
  int number = 1, network_rows = 0, rule_rows = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> c = split(line, '\t');
    ASSERT_EQ(c.size(), 13u) << path << ":" << number;
    HandoverFacts facts;
    ASSERT_FALSE(parse_handover_facts(c[1], facts)) << path << ":" << number;
    const RunConfig config = config_of(c[0]);
    FeatureVector f{};
    for (int k = 0; k < 9; ++k) f[k] = std::strtof(c[3 + k].c_str(), nullptr);
    const RuleAnswer rule = handover_answer(config.task_kind, config.semantics, facts, std::stoll(c[2]));
    bool yes = rule == RuleAnswer::yes;
    if (rule == RuleAnswer::network) {
      const Prediction p = predict_acceptance(config, f);
      ASSERT_FALSE(p.fault.has_value()) << *p.fault;
      yes = p.accepted();
      ++network_rows;
    } else {
      ++rule_rows;
    }
    EXPECT_EQ(yes ? "YES" : "NO", c[12]) << path << ":" << number;
  }
  EXPECT_GT(rule_rows + network_rows, 0);
}

// The size classes at their bounds: "huge" lies inside "large", so a row of
// either matches a framework of 5,000 arguments and more; an unknown word none.
TEST(HandoverRules, SizeClassesAtTheirBounds) {
  struct Case {
    const char* column;
    int64_t arguments;
    bool matches;
  };
  const Case cases[] = {
      {"small", 1, true},     {"small", 12, true},     {"small", 13, false},   {"large", 12, false},
      {"large", 13, true},    {"large", 5000, true},   {"huge", 13, false},    {"huge", 4999, false},
      {"huge", 5000, true},   {"huge", 100000, true},  {"*", 1, true},         {"*", 100000, true},
      {"medium", 100, false}, {"", 5000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule_size_matches(c.column, c.arguments), c.matches) << c.column << " " << c.arguments;
  }
}

// Two cycles joined by attacks: nothing is decided by the grounded labelling.
const char kFramework[] = "p af 5\n1 2\n2 1\n2 3\n3 4\n4 5\n5 3\n1 4\n";

// The built norra with the facts answers as the rules say (a constant, or the
// network's plain answer), with the same status and an empty standard error;
// decided queries and bad facts are as without them.
TEST(HandoverRun, AnswersByTheRulesElseAsThePlainCall) {
  TempDir dir;
  const std::string file = dir.write("af.i23", kFramework);
  const std::vector<std::string> fact_texts = {
      "route=credulous,budget=steps,steps=12,query=stopped,attackers=skipped",
      "route=skeptical,budget=steps,steps=5,query=found,attackers=refuted",
      "route=skeptical,budget=steps,steps=5,query=found,attackers=stopped",
      "route=exact,budget=steps,steps=40,query=skipped,attackers=skipped",
      "route=exact,budget=time,steps=900,query=stopped,attackers=skipped",
      "route=exact,budget=steps,steps=40,query=skipped,attackers=skipped,phase=stable,stable=found,admissible=unknown",
      "route=exact,budget=steps,steps=40,query=found,attackers=refuted,phase=counterexample,stable=unknown,"
      "admissible=found",
      "route=exact,budget=steps,steps=40,query=skipped,attackers=skipped,phase=range,stable=none,admissible=found",
      "route=depth,budget=none,steps=0,query=stopped",
  };
  for (const ModelInfo& m : kModels) {
    const std::string problem(m.problem);
    for (const char* arg : {"1", "3"}) {
      const auto plain = run_process(built_program("norra"), {"-p", problem, "-a", arg, "-f", file});
      ASSERT_EQ(plain.status, 0) << plain.err;
      for (const std::string& text : fact_texts) {
        HandoverFacts facts;
        ASSERT_FALSE(parse_handover_facts(text, facts));
        const RuleAnswer rule = handover_answer(m.task_kind, m.semantics, facts, 5);
        const std::string expected =
            rule == RuleAnswer::network ? plain.out : rule == RuleAnswer::yes ? "YES\n" : "NO\n";
        const auto r =
            run_process(built_program("norra"), {"-p", problem, "-a", arg, "-f", file, "--handover-facts", text});
        EXPECT_EQ(r.out, expected) << problem << " " << arg << " " << text;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
      }
    }
  }
  // A query the grounded labelling decides is answered by it, whatever the facts say.
  const std::string chain = dir.write("chain.i23", "p af 2\n1 2\n");
  const std::string facts = "route=exact,budget=steps,steps=1";
  EXPECT_EQ(run_process(built_program("norra"), {"-p", "DS-PR", "-a", "2", "-f", chain, "--handover-facts", facts}).out,
            "NO\n");
  EXPECT_EQ(run_process(built_program("norra"), {"-p", "DC-CO", "-a", "1", "-f", chain, "--handover-facts", facts}).out,
            "YES\n");
  // Bad facts are a fatal stop before the file is read: nothing on standard output.
  const auto bad = run_process(built_program("norra"),
                               {"-p", "DC-CO", "-a", "1", "-f", dir.path() + "/missing.i23", "--handover-facts", "x"});
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "norra: fatal: --handover-facts: 'x' is not a key=value pair\n");
  EXPECT_EQ(bad.status, 1);
}

}  // namespace
