#include "nn/predict.h"

#include <chrono>

#include "cli/fatal.h"
#include "cli/format.h"
#include "nn/models.h"

void predict_acceptance(RunConfig config, const FeatureVector& features, std::string& line) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();

  // Slot k of the vector is input k: no scaling, clamping or reordering.
  const ModelInfo* model = find_model(config.task_kind, config.semantics);
  if (model == nullptr) fatal_stop("Unsupported semantics");
  const NetworkOutput out = evaluate_model(*model, features);

  if (config.verbose) {
    // Whole microseconds, then seconds in single precision.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    append_seconds(line, static_cast<float>(us < 0 ? 0 : us) / 1000000.0f);
  }
  line += accepts(out.p) ? "YES\n" : "NO\n";
}
