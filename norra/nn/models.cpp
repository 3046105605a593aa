#include "nn/models.h"

#include "cli/fatal.h"
#include "nn/embedded_records.h"
#include "nn/record_reader.h"

const ModelInfo* find_model(TaskKind task_kind, Semantics semantics) {
  for (const ModelInfo& m : kModels) {
    if (m.task_kind == task_kind && m.semantics == semantics) return &m;
  }
  return nullptr;
}

const ModelInfo* find_model(std::string_view name) {
  for (const ModelInfo& m : kModels) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

std::span<const uint8_t> model_record(const ModelInfo& model) {
  for (const EmbeddedModelRecord& r : embedded_model_records()) {
    if (r.model_name == model.name) return r.bytes;
  }
  fatal_stop("no weight record is embedded for model " + std::string(model.name));
}

std::unique_ptr<AcceptanceNetwork> load_network(const ModelInfo& model) {
  const ModelRecord record = load_model_record(model_record(model), model.name);
  auto net = std::make_unique<AcceptanceNetwork>();
  if (auto err = build_network(record, *net)) fatal_stop(describe_record_error(*err, model.name));
  return net;
}

NetworkOutput evaluate_model(const ModelInfo& model, const FeatureVector& features) {
  return load_network(model)->evaluate(features);
}
