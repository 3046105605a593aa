/*
 * Finds a model by problem or by name and turns its embedded record into a network. Loading looks
 * up the bytes, decodes them and then fills the layers; the first failure comes back as text.
 */
#include "nn/models.h"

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

// Records are matched by name, not by position, so the two tables need not share an order.
std::span<const uint8_t> model_record(const ModelInfo& model) {
  for (const EmbeddedModelRecord& r : embedded_model_records()) {
    if (r.model_name == model.name) return r.bytes;
  }
  return {};
}

std::optional<std::string> load_network(const ModelInfo& model, AcceptanceNetwork& net) {
  const std::span<const uint8_t> bytes = model_record(model);
  if (bytes.empty()) return "no weight record is embedded for model " + std::string(model.name);
  ModelRecord record;
  if (auto fault = load_model_record(bytes, model.name, record)) return fault;
  if (auto err = build_network(record, net)) return describe_record_error(*err, model.name);
  return std::nullopt;
}
