#include "nn/predict.h"

#include <memory>

#include "nn/models.h"

Prediction predict_acceptance(RunConfig config, const FeatureVector& features) {
  Prediction prediction;
  const ModelInfo* model = find_model(config.task_kind, config.semantics);
  if (model == nullptr) {
    prediction.fault = "Unsupported semantics";
    return prediction;
  }
  // Built anew on every call; nothing is cached between runs or calls.
  auto net = std::make_unique<AcceptanceNetwork>();
  prediction.fault = load_network(*model, *net);
  if (!prediction.fault) prediction.output = net->evaluate(features);
  return prediction;
}
