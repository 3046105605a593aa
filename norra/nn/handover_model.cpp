#include "nn/handover_model.h"

#include <bit>

namespace {

// A sentinel ends the rows so the array is never empty (the file may hold no
// model); it is not counted and no rule names it.
constexpr HandoverModel kModelRows[] = {
#include "nn/handover_linear.inc"
    HandoverModel{"", "", "", "", 0.0f, {}},
};

constexpr size_t kModelCount = std::size(kModelRows) - 1;

// Sets the one-hot slot `value` of the group starting at `first`; the others
// stay at the zero the vector starts with.
template <class Enum>
void one_hot(HandoverInputs& x, int first, Enum value) {
  x[static_cast<size_t>(first + static_cast<int>(value))] = 1.0f;
}

}  // namespace

int bit_length(uint64_t v) { return std::bit_width(v); }

HandoverInputs handover_inputs(const FeatureVector& features, const HandoverFacts& facts, int64_t arguments,
                               bool network_yes) {
  HandoverInputs x{};
  for (size_t k = 0; k < features.size(); ++k) x[handover_slot::features + k] = features[k];
  x[handover_slot::arguments] = static_cast<float>(bit_length(arguments < 0 ? 0 : static_cast<uint64_t>(arguments)));
  x[handover_slot::steps] = static_cast<float>(bit_length(facts.steps));
  x[handover_slot::network] = network_yes ? 1.0f : 0.0f;
  one_hot(x, handover_slot::query, facts.query);
  one_hot(x, handover_slot::attackers, facts.attackers);
  one_hot(x, handover_slot::phase, facts.phase);
  one_hot(x, handover_slot::stable, facts.stable);
  one_hot(x, handover_slot::admissible, facts.admissible);
  return x;
}

float handover_model_z(const HandoverModel& model, const HandoverInputs& inputs) {
  float z = model.bias;
  for (size_t k = 0; k < inputs.size(); ++k) z = z + model.weights[k] * inputs[k];
  return z;
}

const HandoverModel* handover_model(const HandoverRule& rule) {
  if (rule.answer != RuleAnswer::model || rule.model < 0 || static_cast<size_t>(rule.model) >= kModelCount)
    return nullptr;
  return &kModelRows[rule.model];
}

size_t handover_model_count() { return kModelCount; }

bool handover_final_answer(const HandoverRule& rule, const FeatureVector& features, const HandoverFacts& facts,
                           int64_t arguments, bool network_yes) {
  switch (rule.answer) {
    case RuleAnswer::yes: return true;
    case RuleAnswer::no: return false;
    case RuleAnswer::network: return network_yes;
    case RuleAnswer::model: break;
  }
  const HandoverModel* model = handover_model(rule);
  // The configuration step pairs every model rule with its row; a rule
  // without one cannot be built, so this keeps the network's answer only as
  // the safe reading of an impossible table.
  if (model == nullptr) return network_yes;
  return handover_model_accepts(handover_model_z(*model, handover_inputs(features, facts, arguments, network_yes)));
}
