// A fixed-size dense layer: y = x W + b over flat row-major arrays.
#pragma once

#include <array>
#include <cstdint>
#include <string>

template <int In, int Out>
struct DenseLayer {
  static constexpr int kInputs = In;    // length of the input row
  static constexpr int kOutputs = Out;  // length of the output row

  std::array<float, In * Out> weights{};  // W(i, j) at i * Out + j: input i into output j
  std::array<float, Out> bias{};          // added to each output after the sum
  std::string weight_id;                  // identifier the weight was stored under (not used in compute)
  std::string bias_id;                    // identifier the bias was stored under (not used in compute)

  // out_j = (sum over i = 0..In-1, ascending, of in_i * W(i, j)) + b_j, every
  // step one single-precision multiply and one add. Changing this order moves
  // the last bits of the output, and with them answers within ulps of 0.5;
  // the training side's golden vectors replay exactly this order.
  // No allocation; cost In x Out multiply-adds.
  void forward(const float* in, float* out) const {
    for (int j = 0; j < Out; ++j) out[j] = 0.0f;
    for (int i = 0; i < In; ++i) {
      const float a = in[i];
      const float* row = weights.data() + static_cast<size_t>(i) * Out;
      for (int j = 0; j < Out; ++j) out[j] += a * row[j];
    }
    for (int j = 0; j < Out; ++j) out[j] += bias[j];
  }
};
