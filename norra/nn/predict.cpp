#include "nn/predict.h"

#include <array>
#include <memory>
#include <mutex>

#include "nn/models.h"

namespace {

// A model's network as decoded from its record, or why it could not be.
struct LoadedModel {
  std::once_flag once;                       // the decode runs on the first call for this model only
  std::unique_ptr<AcceptanceNetwork> net;    // the decoded network (33 KB), kept for the process
  std::optional<std::string> fault;          // set when the record did not decode; net is then null
};

// One slot per row of kModels. Each record is decoded at most once per
// process, however many queries are asked (norra-features' and the tests'
// callers ask many); the records themselves are constants, so the cache can
// never go stale. Thread-safe through the once flags.
LoadedModel& loaded(const ModelInfo& model) {
  static std::array<LoadedModel, kModels.size()> slots;
  LoadedModel& slot = slots[static_cast<size_t>(&model - kModels.data())];
  std::call_once(slot.once, [&] {
    auto net = std::make_unique<AcceptanceNetwork>();
    slot.fault = load_network(model, *net);
    if (!slot.fault) slot.net = std::move(net);
  });
  return slot;
}

}  // namespace

Prediction predict_acceptance(RunConfig config, const FeatureVector& features) {
  Prediction prediction;
  const ModelInfo* model = find_model(config.task_kind, config.semantics);
  if (model == nullptr) {
    prediction.fault = "Unsupported semantics";
    return prediction;
  }
  const LoadedModel& m = loaded(*model);
  prediction.fault = m.fault;
  if (!prediction.fault) prediction.output = m.net->evaluate(features);
  return prediction;
}
