// The hand-over models: logistic regressions (no hidden layer) that a rule of
// handover.tsv answering "model" hands the decision to. Each is a row of
// out/model/handover_linear.tsv, compiled in by handover_linear.cmake, keyed
// by the rule's own problem, route, budget and size strings. A model reads 33
// inputs: the query's nine features, the framework's size, the steps spent,
// the problem network's plain answer and the facts one-hot; it answers YES
// exactly when its z is above zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gradualsemantics_opt/categorizer/feature_vector.h"
#include "nn/handover_rules.h"
#include "problem/handover_facts.h"

// The number of inputs of a hand-over model.
inline constexpr int kHandoverInputs = 33;

// A model's input vector, in the slot order below (the training side's).
using HandoverInputs = std::array<float, kHandoverInputs>;

// Slot offsets of the groups of a HandoverInputs; each one-hot group follows
// its enum's order in handover_facts.h.
namespace handover_slot {
inline constexpr int features = 0;     // 0-8: f0..f8 of the plain call
inline constexpr int arguments = 9;    // bit length of the framework's argument count
inline constexpr int steps = 10;       // bit length of the facts' steps
inline constexpr int network = 11;     // 1 when the problem's network says YES, else 0
inline constexpr int query = 12;       // 12-15: SearchOutcome of the query's search
inline constexpr int attackers = 16;   // 16-19: SearchOutcome of the attackers' searches
inline constexpr int phase = 20;       // 20-27: EnginePhase
inline constexpr int stable = 28;      // 28-30: StableKnown
inline constexpr int admissible = 31;  // 31-32: AdmissibleKnown
}  // namespace handover_slot

// One row of handover_linear.tsv.
struct HandoverModel {
  std::string_view problem;                     // problem code, e.g. "DC-ST"
  std::string_view route;                       // route word or "*", as in the rule
  std::string_view budget;                      // budget word or "*", as in the rule
  std::string_view size;                        // size word or "*", as in the rule
  float bias;                                   // the model's bias, z's starting value
  std::array<float, kHandoverInputs> weights;   // weight k multiplies input slot k
};

// The number of binary digits of v: 0 for 0, 1 for 1, 3 for 5, 13 for 5000.
int bit_length(uint64_t v);

// The input vector of a hand-over: the features of the plain call, the facts,
// the framework's argument count (non-negative) and the network's plain answer.
HandoverInputs handover_inputs(const FeatureVector& features, const HandoverFacts& facts, int64_t arguments,
                               bool network_yes);

// z = bias + sum of weight k times input k, in ascending k, every product and
// every sum rounded to float32 (this file is compiled without contraction into
// fused multiply-adds). 33 multiply-adds, no allocation.
float handover_model_z(const HandoverModel& model, const HandoverInputs& inputs);

// The model's answer for a z: YES exactly when z > 0 (so 0 and NaN are NO).
inline bool handover_model_accepts(float z) { return z > 0.0f; }

// The model a rule answering RuleAnswer::model names; null for the other answers.
const HandoverModel* handover_model(const HandoverRule& rule);

// The number of models compiled in (rows of handover_linear.tsv).
size_t handover_model_count();

// What a matched rule answers once the network has run, for the answers that
// need it: the network's own answer for RuleAnswer::network, the model's for
// RuleAnswer::model. The constant answers give their constant.
bool handover_final_answer(const HandoverRule& rule, const FeatureVector& features, const HandoverFacts& facts,
                           int64_t arguments, bool network_yes);
