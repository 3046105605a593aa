#include "gradualsemantics_opt/categorizer/categorizer.h"

#include <algorithm>
#include <cmath>

FeatureBuilder::FeatureBuilder(const Graph& graph)
    : graph_(graph), unvisited_(graph.num_arguments, 1), local_id_(graph.num_arguments, 0) {}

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

void FeatureBuilder::compact_closure(uint64_t q) {
  // q is number 0; every other member is numbered by its (only) position in
  // order_. q's second occurrence, if any, maps back to 0.
  sweep_.clear();
  uint32_t members = 0;
  for (uint64_t a : order_) {
    if (a == q && members > 0) {
      sweep_.push_back(0);
      continue;
    }
    local_id_[a] = members;
    sweep_.push_back(members++);
  }
  offsets_.assign(1, 0);
  adjacency_.clear();
  for (uint64_t a : order_) {
    if (a == q && offsets_.size() > 1) continue;
    for (uint32_t b : graph_.attackers[a]) adjacency_.push_back(local_id_[b]);  // b is in the closure
    offsets_.push_back(adjacency_.size());
  }
  score_.resize(members);
}

template <class Update>
double FeatureBuilder::iterate(Update update) {
  // Gauss-Seidel sweeps: a score written earlier in a sweep is read by later
  // arguments of the same sweep. Only q's score (number 0) is watched; prev
  // starts at 0, so a first-sweep score at or below the tolerance stops at once.
  std::fill(score_.begin(), score_.end(), 1.0);
  double prev = 0.0;
  for (;;) {
    for (uint32_t a : sweep_) {
      const uint32_t* first = adjacency_.data() + offsets_[a];
      const uint32_t* last = adjacency_.data() + offsets_[a + 1];
      score_[a] = update(a, first, last);
    }
    double d = std::fabs(prev - score_[0]);
    prev = score_[0];
    if (d <= kScoreTolerance) break;
  }
  return score_[0];
}

double FeatureBuilder::h_categorizer() {
  return iterate([this](uint32_t, const uint32_t* first, const uint32_t* last) {
    double sum = 0.0;
    for (const uint32_t* b = first; b != last; ++b) sum += score_[*b];
    return 1.0 / (sum + 1.0);
  });
}

double FeatureBuilder::self_zero_categorizer() {
  return iterate([this](uint32_t a, const uint32_t* first, const uint32_t* last) {
    double sum = 0.0;
    for (const uint32_t* b = first; b != last; ++b) {
      if (*b == a) return 0.0;  // a self-attacker scores 0 and contributes 0 to others
      sum += score_[*b];
    }
    // Only a self-attacker can hold 0 (1/(S+1) > 0), so this is the unconditional update.
    return score_[a] != 0.0 ? 1.0 / (sum + 1.0) : 0.0;
  });
}

double FeatureBuilder::max_based() {
  return iterate([this](uint32_t, const uint32_t* first, const uint32_t* last) {
    double m = 0.0;
    for (const uint32_t* b = first; b != last; ++b) m = std::max(m, score_[*b]);
    return 1.0 / (m + 1.0);
  });
}

double FeatureBuilder::card_based() {
  return iterate([this](uint32_t, const uint32_t* first, const uint32_t* last) {
    if (first == last) return 1.0;
    double sum = 0.0;
    for (const uint32_t* b = first; b != last; ++b) sum += score_[*b];
    double k = static_cast<double>(last - first);
    return 1.0 / ((sum / k + 1.0) + k);
  });
}

double FeatureBuilder::euclidean_based() {
  return iterate([this](uint32_t, const uint32_t* first, const uint32_t* last) {
    double sq = 0.0;
    for (const uint32_t* b = first; b != last; ++b) sq += score_[*b] * score_[*b];
    return 1.0 / (std::sqrt(sq) + 1.0);
  });
}

FeatureVector FeatureBuilder::build_features(uint64_t q) {
  FeatureVector f{};
  const auto out = graph_.attacks[static_cast<int32_t>(q)];
  const auto in = graph_.attackers[static_cast<int32_t>(q)];
  f[8] = std::find(in.begin(), in.end(), static_cast<int32_t>(q)) != in.end() ? 0.0f : 0.5f;
  // Single precision throughout: with n = 1 this is x / 0.0f (infinity or NaN).
  const float denom = static_cast<float>(graph_.num_arguments) - 1.0f;
  f[6] = static_cast<float>(out.size()) / denom;
  f[7] = static_cast<float>(in.size()) / denom;

  attacker_closure(q);
  compact_closure(q);
  const double h = h_categorizer();
  const double self_zero = self_zero_categorizer();
  const double max = max_based();
  const double card = card_based();
  const double euclid = euclidean_based();
  clear_closure();

  f[0] = 0.5f;
  f[1] = static_cast<float>(h);
  f[2] = static_cast<float>(card);
  f[3] = static_cast<float>(self_zero);
  f[4] = static_cast<float>(max);
  f[5] = static_cast<float>(euclid);
  return f;
}
