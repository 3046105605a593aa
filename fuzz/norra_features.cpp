// The approximate solver past its reader, on frameworks the fuzzer shapes: the
// grounded set, the five gradual-semantics sweeps (which have no sweep limit,
// so a framework they never settle on shows up as a time-out) and the
// networks. The input is i23 text; frameworks of up to 32 arguments are used,
// every argument is a query. Checks: the grounded set equals the brute-force
// least fixed point, every score lies in [0, 1], the constant and self-attack
// features have their fixed values, degree features are finite when n > 1,
// and each network gives a verdict, no fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/grounded.h"
#include "gradualsemantics_opt/categorizer/categorizer.h"
#include "harness/check.h"
#include "harness/limits.h"
#include "harness/semantics.h"
#include "nn/model_table.h"
#include "nn/predict.h"
#include "parser/af_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The reader allocates for the declared count before any check of ours;
  // keep it small (the reader itself is fuzzed on its own).
  if (!fuzz::header_within_cap(text, 32)) return -1;
  vash::Af graph;
  if (!parse_i23(text, "in.i23", graph).empty()) return 0;
  const int32_t n = graph.num_arguments;
  if (n == 0 || n > 32) return -1;

  std::vector<std::pair<int, int>> attacks;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b : graph.attacks[a]) attacks.emplace_back(a, b);
  const uint32_t expected = fuzz::TinyFramework(static_cast<int>(n), attacks).grounded();
  const vash::GroundedLabels labels = vash::grounded_labelling(graph);
  for (int32_t a = 0; a < n; ++a)
    FUZZ_CHECK(labels.in.test(a) == ((expected >> a & 1) != 0), "argument %d: grounded IN %d, brute force %d", a + 1,
               static_cast<int>(labels.in.test(a)), static_cast<int>(expected >> a & 1));

  FeatureBuilder builder(graph);
  for (int32_t q = 0; q < n; ++q) {
    const FeatureVector f = builder.build_features(q);
    FUZZ_CHECK(f[0] == 0.5f, "constant feature %g", static_cast<double>(f[0]));
    for (int k = 1; k <= 5; ++k)
      FUZZ_CHECK(f[k] >= 0.0f && f[k] <= 1.0f, "argument %d: score %d is %g", q + 1,
                 k, static_cast<double>(f[k]));
    bool self = false;
    for (int32_t b : graph.attacks[q]) self = self || b == q;
    FUZZ_CHECK(f[8] == (self ? 0.0f : 0.5f), "self-attack feature %g", static_cast<double>(f[8]));
    if (n > 1)
      FUZZ_CHECK(std::isfinite(f[6]) && std::isfinite(f[7]) && f[6] >= 0.0f && f[7] >= 0.0f,
                 "degree features %g %g", static_cast<double>(f[6]), static_cast<double>(f[7]));
    // Each problem that has a network, in turn.
    const ModelInfo& model = kModels[static_cast<size_t>(q) % kModels.size()];
    RunConfig config;
    config.task_kind = model.task_kind;
    config.semantics = model.semantics;
    const Prediction prediction = predict_acceptance(config, f);
    FUZZ_CHECK(!prediction.fault, "network of %s failed: %s", std::string(model.problem).c_str(),
               prediction.fault ? prediction.fault->c_str() : "");
  }
  return 0;
}
