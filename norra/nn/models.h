// The acceptance models: which problem uses which (kModels, from the model
// table), and how a model's embedded record becomes a ready network. Faults
// come back to the caller as the diagnostic text; nothing here writes or exits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nn/model_table.h"
#include "nn/network.h"
#include "problem/problem.h"

// The model of a problem, or nullptr for the accepted pairs without one
// (DC-PR, DS-CO, DS-ID with the shipped table).
const ModelInfo* find_model(TaskKind task_kind, Semantics semantics);

// The model of that name, or nullptr.
const ModelInfo* find_model(std::string_view name);

// The embedded record of `model`; empty when none is embedded (a build fault:
// the records are embedded from the same table kModels comes from).
std::span<const uint8_t> model_record(const ModelInfo& model);

// Decodes the model's record into `net`. Returns the diagnostic when the
// record is missing or damaged (then `net` is partly filled), nothing on
// success. Cost: one decode of the ~33 KB record.
std::optional<std::string> load_network(const ModelInfo& model, AcceptanceNetwork& net);
