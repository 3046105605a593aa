// The seven acceptance models as the program knows them: one entry per row of
// out/model/models.tsv, in its order. The rows are generated from the table at
// configure time (nn/model_table.inc, see embed.cmake); task and semantics are
// derived from each row's problem code while compiling, so no second list of
// problems, names, record sizes or output biases exists in the sources.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "problem/problem.h"

// One model and the problem it answers.
struct ModelInfo {
  std::string_view problem;                   // problem code, e.g. "DS-PR"
  std::string_view name;                      // model name, also the folder of its record
  size_t record_bytes = 0;                    // byte length of its weight record
  float b4 = 0.0f;                            // the output bias every record of the model carries (frozen in training)
  TaskKind task_kind = TaskKind::Skeptical;   // task of the problem
  Semantics semantics = Semantics::Complete;  // semantics of the problem
};

namespace model_table_detail {

// A row of the table as written there.
struct Row {
  std::string_view problem;  // problem column
  std::string_view name;     // model column
  size_t record_bytes;       // record_bytes column
  float b4;                  // b4 column
};

inline constexpr Row kRows[] = {
#include "nn/model_table.inc"
};

constexpr std::array<ModelInfo, std::size(kRows)> build() {
  std::array<ModelInfo, std::size(kRows)> models{};
  for (size_t k = 0; k < models.size(); ++k) {
    const Row& r = kRows[k];
    ModelInfo& m = models[k];
    m.problem = r.problem;
    m.name = r.name;
    m.record_bytes = r.record_bytes;
    m.b4 = r.b4;
    // A code that does not parse is caught below, before any lookup sees it.
    parse_problem(r.problem, m.task_kind, m.semantics);
  }
  return models;
}

// Every problem code is a whole, known code, and no problem has two models:
// the lookup by task and semantics must find exactly one row.
constexpr bool well_formed() {
  for (size_t a = 0; a < std::size(kRows); ++a) {
    TaskKind kind{};
    Semantics semantics{};
    if (parse_problem(kRows[a].problem, kind, semantics) != ProblemCheck::Ok) return false;
    if (kRows[a].problem.find('-') != kRows[a].problem.rfind('-')) return false;
    for (size_t b = a + 1; b < std::size(kRows); ++b) {
      if (kRows[a].problem == kRows[b].problem) return false;
    }
  }
  return true;
}

}  // namespace model_table_detail

static_assert(model_table_detail::well_formed(),
              "out/model/models.tsv: every problem must be a known DC-/DS- code, listed once");

// The models, in the order of out/model/models.tsv (which is also the order
// --problems lists them in).
inline constexpr std::array<ModelInfo, std::size(model_table_detail::kRows)> kModels = model_table_detail::build();
