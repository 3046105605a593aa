// The seven acceptance models: which problem uses which, and how a model's
// embedded record becomes a ready network.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "cli/run_config.h"
#include "gradualsemantics_opt/categorizer/feature_vector.h"
#include "nn/network.h"

// One model and the problem it answers.
struct ModelInfo {
  std::string_view name;       // model name, also the folder under out/model/
  std::string_view problem;    // problem code, e.g. "DC-CO"
  TaskKind task_kind;          // task of the problem
  Semantics semantics;         // semantics of the problem
};

inline constexpr std::array<ModelInfo, 7> kModels = {{
    {"linear_DC_CO_9f6_d0", "DC-CO", TaskKind::Credulous, Semantics::Complete},
    {"linear_DC_ST_9f6_d0", "DC-ST", TaskKind::Credulous, Semantics::Stable},
    {"linear_DC_SST_9f6_d0", "DC-SST", TaskKind::Credulous, Semantics::SemiStable},
    {"linear_DC_ID_9f6_d0", "DC-ID", TaskKind::Credulous, Semantics::Ideal},
    {"linear_DS_PR_9f6_d0", "DS-PR", TaskKind::Skeptical, Semantics::Preferred},
    {"linear_DS_ST_9f6_d0", "DS-ST", TaskKind::Skeptical, Semantics::Stable},
    {"linear_DS_SST_9f6_d0", "DS-SST", TaskKind::Skeptical, Semantics::SemiStable},
}};

// The model of a problem, or nullptr for the three accepted pairs without one
// (DC-PR, DS-CO, DS-ID).
const ModelInfo* find_model(TaskKind task_kind, Semantics semantics);

// The model of that name, or nullptr.
const ModelInfo* find_model(std::string_view name);

// The embedded record of `model`. A model without a record is a build fault
// and ends the run in the fatal stop.
std::span<const uint8_t> model_record(const ModelInfo& model);

// Decodes the model's record into a fresh network; a damaged record ends the
// run in the fatal stop. Cost: one decode of ~33 KB, one 33 KB allocation.
std::unique_ptr<AcceptanceNetwork> load_network(const ModelInfo& model);

// z and p of `model` for `features`, built anew from the record every call.
NetworkOutput evaluate_model(const ModelInfo& model, const FeatureVector& features);
