#include "gradualsemantics_opt/categorizer/categorizer.h"

#include <algorithm>
#include <cmath>

FeatureBuilder::FeatureBuilder(const Graph& graph)
    : graph_(graph), unvisited_(graph.num_arguments, 1), score_(graph.num_arguments, 1.0) {
  order_.reserve(std::min<uint64_t>(graph.num_arguments, 1u << 20));
}

void FeatureBuilder::attacker_closure(uint64_t q) {
  order_.clear();
  order_.push_back(q);
  for (size_t i = 0; i < order_.size(); ++i) {
    for (uint32_t b : graph_.attackers[order_[i]]) {
      if (unvisited_[b]) {
        unvisited_[b] = 0;
        order_.push_back(b);
      }
    }
  }
}

void FeatureBuilder::clear_closure() {
  // Every argument marked visited was appended to order_, so this restores
  // all of unvisited_ to 1.
  for (uint64_t a : order_) unvisited_[a] = 1;
  order_.clear();
}

template <class Update>
double FeatureBuilder::iterate(uint64_t q, Update update) {
  // Gauss-Seidel sweeps: a score written earlier in a sweep is read by later
  // arguments of the same sweep. Only q's score is watched; prev starts at 0,
  // so a first-sweep score at or below the tolerance stops at once.
  double prev = 0.0;
  for (;;) {
    for (uint64_t a : order_) score_[a] = update(a, graph_.attackers[a]);
    double d = std::fabs(prev - score_[q]);
    prev = score_[q];
    if (d <= kScoreTolerance) break;
  }
  double result = score_[q];
  for (uint64_t a : order_) score_[a] = 1.0;  // only closure scores were written
  return result;
}

double FeatureBuilder::h_categorizer(uint64_t q) {
  return iterate(q, [this](uint64_t, const std::vector<uint32_t>& att) {
    double sum = 0.0;
    for (uint32_t b : att) sum += score_[b];
    return 1.0 / (sum + 1.0);
  });
}

double FeatureBuilder::self_zero_categorizer(uint64_t q) {
  return iterate(q, [this](uint64_t a, const std::vector<uint32_t>& att) {
    double sum = 0.0;
    for (uint32_t b : att) {
      if (b == a) return 0.0;  // a self-attacker scores 0 and contributes 0 to others
      sum += score_[b];
    }
    // Only a self-attacker can hold 0 (1/(S+1) > 0), so this is the unconditional update.
    return score_[a] != 0.0 ? 1.0 / (sum + 1.0) : 0.0;
  });
}

double FeatureBuilder::max_based(uint64_t q) {
  return iterate(q, [this](uint64_t, const std::vector<uint32_t>& att) {
    double m = 0.0;
    for (uint32_t b : att) m = std::max(m, score_[b]);
    return 1.0 / (m + 1.0);
  });
}

double FeatureBuilder::card_based(uint64_t q) {
  return iterate(q, [this](uint64_t, const std::vector<uint32_t>& att) {
    if (att.empty()) return 1.0;
    double sum = 0.0;
    for (uint32_t b : att) sum += score_[b];
    double k = static_cast<double>(att.size());
    return 1.0 / ((sum / k + 1.0) + k);
  });
}

double FeatureBuilder::euclidean_based(uint64_t q) {
  return iterate(q, [this](uint64_t, const std::vector<uint32_t>& att) {
    double sq = 0.0;
    for (uint32_t b : att) sq += score_[b] * score_[b];
    return 1.0 / (std::sqrt(sq) + 1.0);
  });
}

FeatureVector FeatureBuilder::build_features(uint64_t q) {
  FeatureVector f{};
  const std::vector<uint32_t>& out = graph_.attacks[q];
  const std::vector<uint32_t>& in = graph_.attackers[q];
  f[8] = std::find(in.begin(), in.end(), q) != in.end() ? 0.0f : 0.5f;
  // Single precision throughout: with n = 1 this is x / 0.0f (infinity or NaN).
  const float denom = static_cast<float>(graph_.num_arguments) - 1.0f;
  f[6] = static_cast<float>(out.size()) / denom;
  f[7] = static_cast<float>(in.size()) / denom;

  attacker_closure(q);
  const double h = h_categorizer(q);
  const double self_zero = self_zero_categorizer(q);
  const double max = max_based(q);
  const double card = card_based(q);
  const double euclid = euclidean_based(q);
  clear_closure();

  f[0] = 0.5f;
  f[1] = static_cast<float>(h);
  f[2] = static_cast<float>(card);
  f[3] = static_cast<float>(self_zero);
  f[4] = static_cast<float>(max);
  f[5] = static_cast<float>(euclid);
  return f;
}
