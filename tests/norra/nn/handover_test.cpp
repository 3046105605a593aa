// The hand-over form of norra: the facts grammar (every accepted and refused
// shape), the rule table against the training side's golden vectors, and runs
// of the built norra with --handover-facts next to the plain call.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nn/handover_model.h"
#include "nn/handover_rules.h"
#include "nn/model_table.h"
#include "nn/predict.h"
#include "parser/af_reader.h"
#include "gradualsemantics_opt/categorizer/categorizer.h"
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
       "--handover-facts: unknown key 'Route' (keys: route, budget, steps, query, attackers, phase, stable, admissible or "
       "defence)"},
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
      // The skeptical route's defence check.
      {"route=skeptical,budget=steps,steps=9,query=found,attackers=refuted,defence=refuted", ""},
      {"route=skeptical,budget=steps,steps=9,defence=proven",
       "--handover-facts: defence='proven' is not skipped, found, refuted or stopped"},
      {"route=skeptical,budget=steps,steps=9,defence=found,defence=stopped",
       "--handover-facts: key 'defence' given twice"},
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
  EXPECT_EQ(f.defence, SearchOutcome::skipped);
  ASSERT_FALSE(parse_handover_facts("route=skeptical,budget=steps,steps=3,defence=stopped", f));
  EXPECT_EQ(f.defence, SearchOutcome::stopped);
  EXPECT_EQ(f.attackers, SearchOutcome::skipped);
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

// A refuted defence proves the query in the ideal extension: YES for the
// problems it settles, before any row and at every size; any other outcome,
// or a problem it does not settle, goes to the table as before.
TEST(HandoverRules, ARefutedDefenceAnswersYes) {
  const std::string base = "route=skeptical,budget=steps,steps=9,query=found,attackers=refuted";
  for (const char* problem : {"DC-ID", "DS-PR", "DS-SST", "DS-ST", "DC-CO", "DC-ST", "DC-SST"}) {
    const RunConfig c = config_of(problem);
    const bool proves = std::string(problem) == "DC-ID" || problem[1] == 'S';
    for (const char* defence : {"refuted", "found", "stopped", "skipped"}) {
      HandoverFacts facts, without;
      ASSERT_FALSE(parse_handover_facts(base + ",defence=" + defence, facts));
      ASSERT_FALSE(parse_handover_facts(base, without));
      for (int64_t n : {5, 40, 1000, 100000}) {
        const HandoverRule& rule = handover_rule(c.task_kind, c.semantics, facts, n);
        const std::string where = std::string(problem) + " defence=" + defence + " n=" + std::to_string(n);
        EXPECT_EQ(facts_prove_yes(problem, facts), proves && std::string(defence) == "refuted") << where;
        if (facts_prove_yes(problem, facts)) {
          EXPECT_EQ(rule.answer, RuleAnswer::yes) << where;
        } else {
          EXPECT_EQ(&rule, &handover_rule(c.task_kind, c.semantics, without, n)) << where;
        }
      }
    }
  }
}

// The training side wrote, for sampled hand-overs of every problem and
// configuration, the facts, the framework's size, the nine features, the
// answer its rules, its float32 network and its models give, and for a model's
// answer the model's z; norra must agree on each answer, and on each z bit for bit.
TEST(HandoverRules, MatchGoldenVectors) {
  const std::string path = std::string(NORRA_MODEL_DIR) + "/handover_golden.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, "problem\tfacts\tn\tf0\tf1\tf2\tf3\tf4\tf5\tf6\tf7\tf8\tanswer\tz");
  int number = 1, network_rows = 0, rule_rows = 0, model_rows = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    const std::vector<std::string> c = split(line, '\t');
    ASSERT_EQ(c.size(), 14u) << where;
    HandoverFacts facts;
    ASSERT_FALSE(parse_handover_facts(c[1], facts)) << where;
    const RunConfig config = config_of(c[0]);
    FeatureVector f{};
    for (int k = 0; k < 9; ++k) f[k] = std::strtof(c[3 + k].c_str(), nullptr);
    const int64_t n = std::stoll(c[2]);
    const HandoverRule& rule = handover_rule(config.task_kind, config.semantics, facts, n);
    bool yes = rule.answer == RuleAnswer::yes;
    if (rule.answer == RuleAnswer::network || rule.answer == RuleAnswer::model) {
      const Prediction p = predict_acceptance(config, f);
      ASSERT_FALSE(p.fault.has_value()) << *p.fault;
      yes = p.accepted();
      if (rule.answer == RuleAnswer::model) {
        const HandoverModel* model = handover_model(rule);
        ASSERT_NE(model, nullptr) << where;
        const float z = handover_model_z(*model, handover_inputs(f, facts, n, p.accepted()));
        ASSERT_NE(c[13], "-") << where << ": norra's rule answers with a model, the file's did not";
        char* end = nullptr;
        const float golden = std::strtof(c[13].c_str(), &end);
        ASSERT_TRUE(*end == '\0' && std::isfinite(golden)) << where << ": z '" << c[13] << "'";
        EXPECT_EQ(std::bit_cast<uint32_t>(z), std::bit_cast<uint32_t>(golden)) << where << ": z " << z;
        yes = handover_model_accepts(z);
        ++model_rows;
      } else {
        ++network_rows;
      }
    } else {
      ++rule_rows;
    }
    if (rule.answer != RuleAnswer::model) {
      EXPECT_EQ(c[13], "-") << where << ": a z where norra's rule is no model";
    }
    EXPECT_EQ(yes ? "YES" : "NO", c[12]) << where;
  }
  EXPECT_GT(rule_rows + network_rows + model_rows, 0);
  // A table with models is checked on some of their answers.
  if (handover_model_count() > 0) {
    EXPECT_GT(model_rows, 0);
  }
}

// The model's inputs on hand-made facts: the features as given, the bit
// lengths of the size and the steps (their ends included), the network's
// answer and one slot set in each one-hot group.
TEST(HandoverModel, InputLayout) {
  struct Case {
    const char* facts;
    int64_t arguments;
    bool network;
    std::vector<std::pair<int, float>> set;  // the slots from 9 on that are not zero
  };
  const std::vector<Case> cases = {
      {"route=credulous,budget=steps,steps=0", 0, false, {{12, 1}, {16, 1}, {20, 1}, {28, 1}, {31, 1}}},
      {"route=depth,budget=none,steps=1", 1, true, {{9, 1}, {10, 1}, {11, 1}, {12, 1}, {16, 1}, {20, 1}, {28, 1}, {31, 1}}},
      {"route=skeptical,budget=time,steps=5,query=found,attackers=refuted", 5000, false,
       {{9, 13}, {10, 3}, {13, 1}, {18, 1}, {20, 1}, {28, 1}, {31, 1}}},
      {"route=exact,budget=both,steps=18446744073709551615,query=stopped,attackers=stopped,phase=counterexample,"
       "stable=none,admissible=found",
       4999, true, {{9, 13}, {10, 64}, {11, 1}, {15, 1}, {19, 1}, {27, 1}, {30, 1}, {32, 1}}},
      {"route=exact,budget=steps,steps=4096,phase=region,stable=found", 4096, false,
       {{9, 13}, {10, 13}, {12, 1}, {16, 1}, {21, 1}, {29, 1}, {31, 1}}},
      {"route=exact,budget=steps,steps=7,phase=ideal", 13, false, {{9, 4}, {10, 3}, {12, 1}, {16, 1}, {26, 1}, {28, 1}, {31, 1}}},
  };
  const FeatureVector features = {0.5f, 0.25f, 0.125f, 1.0f, 0.75f, 0.0625f, 0.2f, 0.3f, 0.0f};
  for (const Case& c : cases) {
    HandoverFacts facts;
    ASSERT_FALSE(parse_handover_facts(c.facts, facts)) << c.facts;
    HandoverInputs expected{};
    for (int k = 0; k < 9; ++k) expected[k] = features[k];
    for (auto [slot, value] : c.set) expected[slot] = value;
    EXPECT_EQ(handover_inputs(features, facts, c.arguments, c.network), expected) << c.facts;
  }
  EXPECT_EQ(bit_length(0), 0);
  EXPECT_EQ(bit_length(5000), 13);
  EXPECT_EQ(bit_length(UINT64_MAX), 64);
}

// z is the float32 sum in ascending slot order, each product rounded on its
// own: cases where another order, a wider sum or a fused multiply-add would
// land elsewhere; z == 0 answers NO.
TEST(HandoverModel, FloatSumInSlotOrder) {
  struct Case {
    float bias;
    std::vector<std::pair<int, float>> weights;  // slot, weight; the others 0
    std::vector<std::pair<int, float>> inputs;   // slot, input; the others 0
    float z;
  };
  const float big = 16777216.0f;  // 2^24: adding 1 rounds back to it
  const float a = 1.000244140625f, b = 1.00048828125f;  // 1 + 2^-12 and 1 + 2^-11 = round(a * a)
  const std::vector<Case> cases = {
      {-0.0f, {}, {{0, 0.5f}}, 0.0f},
      {big, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, big},             // not 2^24 + 2
      {0.0f, {{0, big}, {1, 1}, {2, -big}}, {{0, 1}, {1, 1}, {2, 1}}, 0.0f},  // not 1
      {-b, {{0, a}}, {{0, a}}, 0.0f},                              // fused: 2^-24
      {0.25f, {{32, -2}, {11, 0.5f}}, {{32, 1}, {11, 1}}, -1.25f},
  };
  for (const Case& c : cases) {
    HandoverModel m{"DC-CO", "*", "*", "*", c.bias, {}};
    for (auto [slot, w] : c.weights) m.weights[slot] = w;
    HandoverInputs x{};
    for (auto [slot, v] : c.inputs) x[slot] = v;
    const float z = handover_model_z(m, x);
    EXPECT_EQ(std::bit_cast<uint32_t>(z), std::bit_cast<uint32_t>(c.z)) << z;
    EXPECT_EQ(handover_model_accepts(z), c.z > 0.0f);
  }
}

// The size classes at their bounds: "huge" lies inside "mid", inside "large", so
// a row of any of them matches a framework of 5,000 arguments and more, and
// "mid" one of 1,000; an unknown word matches none.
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
      {"mid", 999, false},    {"mid", 1000, true},     {"mid", 5000, true},    {"large", 1000, true},
      {"medium", 100, false}, {"", 5000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule_size_matches(c.column, c.arguments), c.matches) << c.column << " " << c.arguments;
  }
}

// Two cycles joined by attacks: nothing is decided by the grounded labelling.
const char kFramework[] = "p af 5\n1 2\n2 1\n2 3\n3 4\n4 5\n5 3\n1 4\n";

// An even cycle of n arguments: the grounded labelling decides none of them.
std::string even_cycle(int n) {
  std::string text = "p af " + std::to_string(n) + "\n";
  for (int a = 1; a <= n; ++a) text += std::to_string(a) + " " + std::to_string(a % n + 1) + "\n";
  return text;
}

// A facts text matching `rule` where it names a word (a rule's "*" left at
// the key's default, or the first route and budget).
std::string facts_for(const HandoverRule& rule) {
  auto word = [](std::string_view column, std::string_view otherwise) {
    return std::string(column == "*" ? otherwise : column);
  };
  std::string text = "route=" + word(rule.route, "exact") + ",budget=" + word(rule.budget, "steps") + ",steps=40";
  const std::pair<const char*, std::string_view> optional[] = {{"query", rule.query},   {"attackers", rule.attackers},
                                                               {"phase", rule.phase},   {"stable", rule.stable},
                                                               {"admissible", rule.admissible}};
  for (auto [key, column] : optional)
    if (column != "*") text += std::string(",") + key + "=" + std::string(column);
  return text;
}

// The answer a hand-over should get, worked out here from its parts: the
// rule, the features and the network's plain answer, and the model's z.
struct Expected {
  std::string answer;  // "YES\n" or "NO\n"
  bool classifier;     // the network ran (a network or model rule): -v prints four timing fields, else three
  RuleAnswer rule;     // what the matched rule answers
};

Expected expected_answer(const ModelInfo& m, const vash::Af& af, int32_t q, const HandoverFacts& facts) {
  const HandoverRule& rule = handover_rule(m.task_kind, m.semantics, facts, af.num_arguments);
  if (rule.answer == RuleAnswer::yes || rule.answer == RuleAnswer::no)
    return {rule.answer == RuleAnswer::yes ? "YES\n" : "NO\n", false, rule.answer};
  const FeatureVector f = FeatureBuilder(af).build_features(q);
  const Prediction p = predict_acceptance(config_of(std::string(m.problem)), f);
  EXPECT_FALSE(p.fault.has_value());
  bool yes = p.accepted();
  if (rule.answer == RuleAnswer::model) {
    const HandoverModel* model = handover_model(rule);
    EXPECT_NE(model, nullptr);
    if (model) yes = handover_model_z(*model, handover_inputs(f, facts, af.num_arguments, p.accepted())) > 0.0f;
  }
  return {yes ? "YES\n" : "NO\n", true, rule.answer};
}

// The built norra with the facts answers as the rules say: a constant without
// the features (with -v the grounded answer's shape), the network's plain
// answer, or the model's answer after the network (with -v all four timing
// fields), with status 0 and an empty standard error; decided queries and bad
// facts are as without them. Every model rule of the table is met on a
// framework of its size class.
TEST(HandoverRun, AnswersByTheRulesElseAsThePlainCall) {
  TempDir dir;
  struct Framework {
    std::string file;
    vash::Af af;
  };
  Framework frameworks[3];  // small, large, huge
  const std::string texts[3] = {kFramework, even_cycle(20), even_cycle(5000)};
  for (int k = 0; k < 3; ++k) {
    frameworks[k].file = dir.write("af" + std::to_string(k) + ".i23", texts[k]);
    ASSERT_EQ(read_framework(frameworks[k].file, "i23", frameworks[k].af), "");
  }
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
      "route=skeptical,budget=steps,steps=9,query=found,attackers=refuted,defence=refuted",
      "route=skeptical,budget=steps,steps=9,query=found,attackers=refuted,defence=found",
  };
  // (problem, framework, facts) to run: the texts above on the small
  // framework, and each model rule's own facts on a framework of its size.
  struct Probe {
    const ModelInfo* m;
    int framework;
    std::string facts;
  };
  std::vector<Probe> probes;
  for (const ModelInfo& m : kModels)
    for (const std::string& text : fact_texts) probes.push_back({&m, 0, text});
  for (const HandoverRule& rule : handover_rules()) {
    if (rule.answer != RuleAnswer::model) continue;
    const int framework = rule.size == "huge" ? 2 : rule.size == "large" ? 1 : 0;
    for (const ModelInfo& m : kModels)
      if (m.problem == rule.problem) probes.push_back({&m, framework, facts_for(rule)});
  }
  int model_answers = 0;
  for (const Probe& probe : probes) {
    const std::string problem(probe.m->problem);
    const Framework& fw = frameworks[probe.framework];
    HandoverFacts facts;
    ASSERT_FALSE(parse_handover_facts(probe.facts, facts)) << probe.facts;
    for (const char* arg : {"1", "3"}) {
      const Expected e = expected_answer(*probe.m, fw.af, std::atoi(arg) - 1, facts);
      model_answers += e.rule == RuleAnswer::model;
      const std::string context = problem + " " + arg + " " + fw.file + " " + probe.facts;
      if (e.rule == RuleAnswer::network) {
        const auto plain = run_process(built_program("norra"), {"-p", problem, "-a", arg, "-f", fw.file});
        EXPECT_EQ(plain.out, e.answer) << context;
      }
      const auto r = run_process(built_program("norra"),
                                 {"-p", problem, "-a", arg, "-f", fw.file, "--handover-facts", probe.facts});
      EXPECT_EQ(r.out, e.answer) << context;
      EXPECT_EQ(r.err, "") << context;
      EXPECT_EQ(r.status, 0) << context;
      const auto v = run_process(built_program("norra"),
                                 {"-v", "-p", problem, "-a", arg, "-f", fw.file, "--handover-facts", probe.facts});
      const std::vector<std::string> fields = split(v.out, ';');
      // FILE;GROUNDED;HEURISTIC;OUTPUT;ANSWER after the classifier, FILE;GROUNDED;None;ANSWER without it.
      ASSERT_EQ(fields.size(), e.classifier ? 5u : 4u) << context << ": " << v.out;
      EXPECT_EQ(fields.back(), e.answer) << context;
      EXPECT_EQ(fields[2] == "None", !e.classifier) << context << ": " << v.out;
    }
  }
  const size_t model_rules = std::count_if(handover_rules().begin(), handover_rules().end(),
                                           [](const HandoverRule& r) { return r.answer == RuleAnswer::model; });
  if (model_rules > 0) {
    EXPECT_GT(model_answers, 0);
  }
  const std::string file = frameworks[0].file;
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
