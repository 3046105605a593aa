// The acceptance network: four dense layers 9 -> 81 -> 81 -> 9 -> 1, a leaky
// rectifier after the first three, the logistic function after the last.
#pragma once

#include <optional>
#include <string>

#include "gradualsemantics_opt/categorizer/feature_vector.h"
#include "nn/dense_layer.h"
#include "nn/record.h"

// The two numbers a network yields for one feature vector.
struct NetworkOutput {
  float z = 0.0f;  // the output before the logistic function
  float p = 0.0f;  // logistic(z); the answer is YES exactly when p > 0.5f
};

struct AcceptanceNetwork {
  DenseLayer<9, 81> layer1;   // features -> 81 units
  DenseLayer<81, 81> layer2;  // 81 units -> 81 units
  DenseLayer<81, 9> layer3;   // 81 units -> 9 units
  DenseLayer<9, 1> layer4;    // 9 units -> the output z

  // Single-precision evaluation; no allocation, about 8200 multiply-adds.
  NetworkOutput evaluate(const FeatureVector& features) const;
};

// v < 0 -> 0.01f * v; zero, negative zero and NaN pass unchanged.
float leaky_rectifier(float v);

// 1 / (1 + e^-z) in the single-precision steps e = expf(-z), s = e + 1,
// l = logf(s), p = expf(-l). Saturates to 0 for very negative z (e is
// infinite) and to 1 for very positive z; NaN stays NaN.
float logistic(float z);

// The answer rule: YES exactly when p > 0.5, strictly and on p rather than
// z, so p == 0.5 (z == 0, or a tiny z that rounds there) and NaN answer NO.
inline bool accepts(float p) { return p > 0.5f; }

// Places a decoded record into `net`, checking that every layer has a bias
// and that each parameter has the shape of its layer. On failure returns the
// Shape error and leaves `net` partly filled.
std::optional<RecordError> build_network(const ModelRecord& record, AcceptanceNetwork& net);
