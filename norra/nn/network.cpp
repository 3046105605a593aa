/*
 * Evaluates the network in single precision and fills it from a decoded record. Evaluation passes
 * the features through four dense layers on stack buffers, with the rectifier between layers, and
 * returns both the raw output and its logistic value. Filling checks and copies one layer at a
 * time and stops at the first error, so earlier layers are by then already overwritten.
 */
#include "nn/network.h"

#include <algorithm>
#include <cmath>

float leaky_rectifier(float v) { return v < 0.0f ? 0.01f * v : v; }

float logistic(float z) {
  const float e = std::exp(-z);  // +inf for z below about -88.7: p becomes 0, not a failure
  // For z = 0, e is 1, s is 2, l is about 0.693 and the result about 0.5. For large positive z, e
  // vanishes beside 1, so s is 1, l is 0 and the result 1.
  const float s = e + 1.0f;
  const float l = std::log(s);
  return std::exp(-l);
}

NetworkOutput AcceptanceNetwork::evaluate(const FeatureVector& features) const {
  std::array<float, 9> x;
  std::copy(features.begin(), features.end(), x.begin());
  std::array<float, 81> h1;
  std::array<float, 81> h2;
  std::array<float, 9> h3;
  std::array<float, 1> out;
  layer1.forward(x.data(), h1.data());
  for (float& v : h1) v = leaky_rectifier(v);
  layer2.forward(h1.data(), h2.data());
  for (float& v : h2) v = leaky_rectifier(v);
  layer3.forward(h2.data(), h3.data());
  for (float& v : h3) v = leaky_rectifier(v);
  layer4.forward(h3.data(), out.data());
  // The last output skips the rectifier, so a negative z reaches the logistic function unscaled.
  return NetworkOutput{out[0], logistic(out[0])};
}

namespace {

RecordError shape_error(int layer, const char* what, const std::string& detail) {
  return RecordError{RecordFault::Shape, 0,
                     "layer " + std::to_string(layer) + " " + what + ": " + detail};
}

template <int In, int Out>
std::optional<RecordError> fill_layer(const LayerRecord& rec, int number, DenseLayer<In, Out>& layer) {
  const auto& w = rec.weight;
  // Each dimension is compared, not just the product: an 81 x 9 matrix also holds 729 values, but
  // copied into a 9 x 81 layer its row-major weights would land on the wrong connections.
  if (w.dims.size() != 2 || w.dims[0] != In || w.dims[1] != Out) {
    return shape_error(number, "weight", "stored shape does not match the " + std::to_string(In) + " x " +
                                             std::to_string(Out) + " the network needs");
  }
  if (!rec.has_bias) return shape_error(number, "bias", "not present, but every layer needs one");
  const auto& b = rec.bias;
  if (b.dims.size() != 1 || b.dims[0] != Out) {
    return shape_error(number, "bias", "stored length does not match the " + std::to_string(Out) +
                                           " the network needs");
  }
  // The decoder guarantees values.size() is the product of dims.
  std::copy(w.values.begin(), w.values.end(), layer.weights.begin());
  std::copy(b.values.begin(), b.values.end(), layer.bias.begin());
  layer.weight_id = w.id_text;
  layer.bias_id = b.id_text;
  return std::nullopt;
}

}  // namespace

std::optional<RecordError> build_network(const ModelRecord& record, AcceptanceNetwork& net) {
  if (auto err = fill_layer(record.layers[0], 1, net.layer1)) return err;
  if (auto err = fill_layer(record.layers[1], 2, net.layer2)) return err;
  if (auto err = fill_layer(record.layers[2], 3, net.layer3)) return err;
  return fill_layer(record.layers[3], 4, net.layer4);
}
