// The acceptance networks: the elementwise functions and the answer rule at
// their edges, agreement with the training side's golden vectors for all
// seven models, and predict_acceptance's selection, verdict and faults.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nn/models.h"
#include "nn/predict.h"
#include "run_process.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Distance in units in the last place between two finite floats of any sign.
int64_t ulps(float a, float b) {
  auto key = [](float f) {
    const int32_t i = std::bit_cast<int32_t>(f);
    return i < 0 ? int64_t{INT32_MIN} - i : int64_t{i};
  };
  return std::llabs(key(a) - key(b));
}

RunConfig config_for(const ModelInfo& m, bool verbose = false) {
  RunConfig c;
  c.task_text = std::string(m.problem);
  c.task_kind = m.task_kind;
  c.semantics = m.semantics;
  c.verbose = verbose;
  return c;
}

// The network of `m` as predict_acceptance builds it; a fault fails the test.
std::unique_ptr<AcceptanceNetwork> network_of(const ModelInfo& m) {
  auto net = std::make_unique<AcceptanceNetwork>();
  const std::optional<std::string> fault = load_network(m, *net);
  EXPECT_FALSE(fault.has_value()) << *fault;
  return net;
}

// predict_acceptance's network output for the problem of `m`.
NetworkOutput evaluate_model(const ModelInfo& m, const FeatureVector& f) {
  const Prediction prediction = predict_acceptance(config_for(m), f);
  EXPECT_FALSE(prediction.fault.has_value()) << *prediction.fault;
  return prediction.output;
}

TEST(Network, LeakyRectifierKeepsZeroSignAndNaN) {
  EXPECT_EQ(leaky_rectifier(2.5f), 2.5f);
  EXPECT_EQ(leaky_rectifier(-1.0f), 0.01f * -1.0f);
  EXPECT_EQ(leaky_rectifier(-3e38f), 0.01f * -3e38f);
  EXPECT_EQ(std::bit_cast<uint32_t>(leaky_rectifier(0.0f)), 0u);
  EXPECT_EQ(std::bit_cast<uint32_t>(leaky_rectifier(-0.0f)), std::bit_cast<uint32_t>(-0.0f));
  EXPECT_TRUE(std::isnan(leaky_rectifier(kNaN)));
  EXPECT_EQ(leaky_rectifier(-std::numeric_limits<float>::infinity()), -std::numeric_limits<float>::infinity());
}

TEST(Network, LogisticAndTheStrictAnswerRule) {
  struct Case {
    float z;
    float p;      // exact expected p, or NaN
    bool accept;  // the answer
  };
  const Case cases[] = {
      {0.0f, 0.5f, false},      // p exactly 0.5 is NO
      {1e-8f, 0.5f, false},     // z > 0, yet the single-precision steps land on 0.5
      {-0.0f, 0.5f, false},
      {-100.0f, 0.0f, false},   // exp(100) overflows: p = 0, not a failure
      {100.0f, 1.0f, true},
      {-std::numeric_limits<float>::infinity(), 0.0f, false},
      {std::numeric_limits<float>::infinity(), 1.0f, true},
      {kNaN, kNaN, false},
  };
  for (const Case& c : cases) {
    const float p = logistic(c.z);
    if (std::isnan(c.p)) {
      EXPECT_TRUE(std::isnan(p)) << c.z;
    } else {
      EXPECT_EQ(p, c.p) << c.z;
    }
    EXPECT_EQ(accepts(p), c.accept) << c.z;
  }
  // Just above the point where p leaves 0.5 the answer turns YES.
  EXPECT_TRUE(accepts(logistic(1e-6f)));
  EXPECT_GT(logistic(1.0f), 0.73f);
  EXPECT_LT(logistic(1.0f), 0.74f);
}

// A hand-made network: all weights zero, so z is b4 whatever the features.
TEST(Network, OutputIsTheBiasWhenWeightsAreZero) {
  auto net = std::make_unique<AcceptanceNetwork>();
  FeatureVector f{};
  f.fill(0.25f);
  for (float b4 : {0.0f, 1e-8f, -100.0f, 100.0f, -0.5f}) {
    net->layer4.bias[0] = b4;
    const NetworkOutput out = net->evaluate(f);
    EXPECT_EQ(out.z, b4);
    EXPECT_EQ(out.p, logistic(b4));
  }
  // One path through all four layers: 1 * 2 -> 2; -3 leaks to -0.03; sums in order.
  net->layer1.weights[0 * 81 + 0] = 2.0f;
  net->layer1.bias[1] = -3.0f;
  net->layer2.weights[0 * 81 + 0] = 1.0f;
  net->layer2.weights[1 * 81 + 0] = 1.0f;
  net->layer3.weights[0 * 9 + 4] = 1.0f;
  net->layer4.weights[4] = 1.0f;
  net->layer4.bias[0] = 0.0f;
  FeatureVector x{};
  x[0] = 1.0f;
  const NetworkOutput out = net->evaluate(x);
  EXPECT_EQ(out.z, 2.0f + 0.01f * -3.0f);
}

struct GoldenRow {
  FeatureVector f;
  float z, p;
  std::string answer;
};

std::vector<GoldenRow> read_golden(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<GoldenRow> rows;
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "f0\tf1\tf2\tf3\tf4\tf5\tf6\tf7\tf8\tz\tp\tanswer") << path;
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream cells(line);
    std::string cell;
    std::vector<std::string> parts;
    while (std::getline(cells, cell, '\t')) parts.push_back(cell);
    EXPECT_EQ(parts.size(), 12u) << path << ":" << number;
    if (parts.size() != 12) continue;
    GoldenRow r;
    for (int k = 0; k < 9; ++k) r.f[k] = std::strtof(parts[k].c_str(), nullptr);
    r.z = std::strtof(parts[9].c_str(), nullptr);
    r.p = std::strtof(parts[10].c_str(), nullptr);
    r.answer = parts[11];
    rows.push_back(r);
  }
  return rows;
}

// The training side computed z, p and the answer in float32 with the same
// operation order from the same record file; predict must agree, and each
// problem must reach its own model's record.
TEST(Network, MatchesGoldenVectorsOfEveryModel) {
  for (const ModelInfo& m : kModels) {
    SCOPED_TRACE(std::string(m.name));
    // The golden vectors sit beside the records the build embedded.
    const auto rows = read_golden(std::string(NORRA_MODEL_DIR) + "/" + std::string(m.name) + "/golden.tsv");
    ASSERT_GE(rows.size(), 50u);
    const auto net = network_of(m);
    int64_t worst_z = 0, worst_p = 0;
    int line = 1;
    for (const GoldenRow& r : rows) {
      ++line;
      const NetworkOutput out = net->evaluate(r.f);
      worst_z = std::max(worst_z, ulps(out.z, r.z));
      worst_p = std::max(worst_p, ulps(out.p, r.p));
      // p is bit-identical, so the answer must agree on every row, the rows
      // chosen next to the threshold included.
      const Prediction prediction = predict_acceptance(config_for(m), r.f);
      ASSERT_FALSE(prediction.fault.has_value()) << *prediction.fault;
      EXPECT_EQ(prediction.accepted() ? "YES" : "NO", r.answer) << "golden.tsv:" << line;
    }
    // Same record, same order of multiplies and adds, same expf/logf: any
    // difference in the last bit means the evaluation order has changed.
    EXPECT_EQ(worst_z, 0);
    EXPECT_EQ(worst_p, 0);
  }
}

TEST(Network, ModelsAreDistinctAndSelectedByProblem) {
  // On one input the seven networks give seven different outputs (DS-ST and
  // DS-SST included), and predict follows the model of its problem.
  FeatureVector f = {0.5f, 0.3f, 0.6f, 0.2f, 0.7f, 0.4f, 0.25f, 0.5f, 0.5f};
  std::vector<float> zs;
  for (const ModelInfo& m : kModels) {
    ASSERT_EQ(find_model(m.task_kind, m.semantics), &m);
    zs.push_back(evaluate_model(m, f).z);
  }
  for (size_t a = 0; a < zs.size(); ++a) {
    for (size_t b = a + 1; b < zs.size(); ++b) EXPECT_NE(zs[a], zs[b]) << kModels[a].name << " " << kModels[b].name;
  }
  EXPECT_EQ(find_model(TaskKind::Credulous, Semantics::Preferred), nullptr);
  EXPECT_EQ(find_model(TaskKind::Skeptical, Semantics::Complete), nullptr);
  EXPECT_EQ(find_model(TaskKind::Skeptical, Semantics::Ideal), nullptr);
}

TEST(Predict, NaNFeatureAnswersNo) {
  FeatureVector f = {0.5f, kNaN, 0.6f, 0.2f, 0.7f, 0.4f, 0.25f, 0.5f, 0.5f};
  for (const ModelInfo& m : kModels) {
    const Prediction prediction = predict_acceptance(config_for(m), f);
    EXPECT_TRUE(std::isnan(prediction.output.z)) << m.name;
    EXPECT_FALSE(prediction.accepted()) << m.name;
  }
}

// Only the problem selects: the query, the -p text and -v leave the verdict
// and the output bits alone (the driver formats and times the answer).
TEST(Predict, OnlyTheProblemSelects) {
  const FeatureVector f = {0.5f, 0.3f, 0.6f, 0.2f, 0.7f, 0.4f, 0.25f, 0.5f, 0.5f};
  for (const ModelInfo& m : kModels) {
    const Prediction plain = predict_acceptance(config_for(m), f);
    RunConfig other = config_for(m, true);
    other.task_text = "anything";
    other.argument = "12345";
    const Prediction loud = predict_acceptance(other, f);
    ASSERT_FALSE(plain.fault || loud.fault) << m.name;
    EXPECT_EQ(std::bit_cast<uint32_t>(plain.output.z), std::bit_cast<uint32_t>(loud.output.z)) << m.name;
    EXPECT_EQ(std::bit_cast<uint32_t>(plain.output.p), std::bit_cast<uint32_t>(loud.output.p)) << m.name;
  }
}

// The pairs the command line accepts without a model give the fault the
// driver turns into its fatal stop; the call itself returns.
TEST(Predict, ProblemsWithoutAModelAreAFault) {
  const FeatureVector f{};
  const std::pair<TaskKind, Semantics> pairs[] = {{TaskKind::Credulous, Semantics::Preferred},
                                                  {TaskKind::Skeptical, Semantics::Complete},
                                                  {TaskKind::Skeptical, Semantics::Ideal}};
  for (const auto& [kind, sem] : pairs) {
    RunConfig c;
    c.task_kind = kind;
    c.semantics = sem;
    const Prediction prediction = predict_acceptance(c, f);
    ASSERT_TRUE(prediction.fault.has_value());
    EXPECT_EQ(*prediction.fault, "Unsupported semantics");
  }
}

}  // namespace
