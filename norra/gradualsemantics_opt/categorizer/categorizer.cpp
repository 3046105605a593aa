#include "gradualsemantics_opt/categorizer/categorizer.h"

#include <algorithm>
#include <cmath>

namespace {
// Reads run this many attackers ahead of the one being added. Scores are read
// at random places, one per attack, and each read otherwise waits for the
// cache; asking early keeps a dozen of them in flight. 16 was best on a closure
// of 10^6 arguments and 10^7 attacks (8 and 32 are 10-25% slower).
constexpr size_t kPrefetchAhead = 16;
// Entries ahead at which a sweep asks for the attacker list itself, as
// non-temporal data: the list is read once per sweep, the scores again and
// again, so the list should not push the scores out of the caches (measured
// on 10^7 attacks: sweeps about 5-10% faster with the hint than without).
constexpr size_t kStreamAhead = 128;
// Padding after the attacker lists, so both read-aheads stay in the array.
constexpr size_t kPadding = std::max(kPrefetchAhead, kStreamAhead);
// Breadth-first steps ahead at which the closure asks for an argument's
// attacker slice (two steps: first its offsets, then the slice itself).
constexpr size_t kSliceAhead = 8;
// Breadth-first steps ahead at which it asks for the numbers of an
// argument's attackers (its slice has arrived by then).
constexpr size_t kIdAhead = 3;
}  // namespace

FeatureBuilder::FeatureBuilder(const vash::Af& af)
    : af_(af), local_id_(static_cast<size_t>(af.num_arguments), kUnseen) {}

void FeatureBuilder::attacker_closure(int32_t q) {
  // Breadth-first, each member numbered at discovery, which is its position
  // in order_; q is number 0 from the start but not seen, so its first
  // rediscovery appends it again (mapping back to 0) and every later member's
  // number is its position less one. Each member's attackers are listed while
  // it is scanned, so the compact copy costs no second pass over the closure.
  const size_t* slice = af_.attackers.offsets.data();
  const int32_t* items = af_.attackers.items.data();
  // Room for the largest closure up front: growing by doubling would copy
  // and fault in the arrays again (about a fifth of the closure's time on 10^7
  // attacks). Only the pages a closure writes are ever resident.
  order_.clear();
  adjacency_.clear();
  const size_t n = static_cast<size_t>(af_.num_arguments);
  adjacency_.reserve(af_.attackers.total() + kPadding);
  order_.reserve(n + 1);
  degree_.reserve(n);
  degree_.clear();
  order_.push_back(q);
  local_id_[static_cast<size_t>(q)] = 0;
  members_ = 1;
  repeat_at_ = kUnseen;
  // Each member's flag is read once, when it is first met.
  self_attack_ = af_.self_attacking.test(q);
  for (size_t i = 0; i < order_.size(); ++i) {
    if (i + 2 * kSliceAhead < order_.size()) __builtin_prefetch(slice + order_[i + 2 * kSliceAhead]);
    if (i + kSliceAhead < order_.size()) __builtin_prefetch(items + slice[order_[i + kSliceAhead]]);
    if (i + kIdAhead < order_.size()) {
      const size_t c = static_cast<size_t>(order_[i + kIdAhead]);
      for (size_t j = slice[c]; j < slice[c + 1]; ++j) __builtin_prefetch(local_id_.data() + items[j]);
    }
    const size_t a = static_cast<size_t>(order_[i]);
    if (order_[i] == q && i > 0) continue;  // q's second occurrence: its attackers are listed already
    const size_t start = adjacency_.size();
    for (size_t j = slice[a]; j < slice[a + 1]; ++j) {
      const int32_t b = items[j];
      uint32_t id = local_id_[static_cast<size_t>(b)];
      if (id == kUnseen) {
        id = members_++;
        local_id_[static_cast<size_t>(b)] = id;
        order_.push_back(b);
        self_attack_ |= af_.self_attacking.test(b);
      } else if (b == q && repeat_at_ == kUnseen) {
        repeat_at_ = static_cast<uint32_t>(order_.size());  // every member before it in order_ is distinct
        order_.push_back(q);
      }
      adjacency_.push_back(id);
    }
    degree_.push_back(static_cast<uint32_t>(adjacency_.size() - start));
  }
  adjacency_.insert(adjacency_.end(), kPadding, 0);
}

void FeatureBuilder::clear_closure() {
  // Every argument given a number was appended to order_, so this restores
  // all of local_id_ to kUnseen.
  for (int32_t a : order_) local_id_[static_cast<size_t>(a)] = kUnseen;
  order_.clear();
}

template <class Update>
double FeatureBuilder::iterate(Update update) {
  if (staged_) return iterate_staged(update);
  // Gauss-Seidel sweeps in closure order: a score written earlier in a sweep
  // is read by later arguments of the same sweep. Only q's score (number 0)
  // is watched; prev starts at 0, so a first-sweep score at or below the
  // tolerance stops at once.
  score_.assign(members_, 1.0);
  // The members' attacker lists lie back to back in number order, so one
  // cursor walks them; q's repeat reads its list again at the start.
  const uint32_t before = std::min(repeat_at_, members_);
  // q's score is final for the sweep once q's last update in it is made:
  // after member 0, or after its repeat when it has one. The convergence test
  // is made there, and the rest of the sweep, which could only change what
  // the next sweep reads, is made only when a next sweep follows. The last
  // sweep of each semantics stops early, every score q sees is the same.
  const uint32_t split = repeat_at_ == kUnseen ? 1 : before;
  const uint32_t* const base = adjacency_.data();
  auto step = [&](uint32_t k, const uint32_t* first) {
    const uint32_t* last = first + degree_[k];
    __builtin_prefetch(first + kStreamAhead, 0, 0);
    score_[k] = update(k, first, last);
    return last;
  };
  double prev = 0.0;
  for (;;) {
    const uint32_t* next = base;
    for (uint32_t k = 0; k < split; ++k) next = step(k, next);
    if (repeat_at_ != kUnseen) step(0, base);
    const double d = std::fabs(prev - score_[0]);
    prev = score_[0];
    if (d <= kScoreTolerance) break;
    for (uint32_t k = split; k < members_; ++k) next = step(k, next);
  }
  return score_[0];
}

template <class Update>
double FeatureBuilder::iterate_staged(Update update) {
  score_.assign(values_, 1.0);
  const uint32_t m = members_;
  const bool repeat = repeat_at_ != kUnseen;
  const uint32_t before = std::min(repeat_at_, m);
  const uint32_t deepest = static_cast<uint32_t>(level_start_.size() - 2);
  const uint32_t* const base = adjacency_.data();
  // Updates node v (q's repeat is node m) from the degree entries at first;
  // self is the entry that stands for v's own score (q: its repeat's number).
  auto step = [&](uint32_t v, uint32_t self, const uint32_t* first, uint32_t degree) {
    const uint32_t* last = first + degree;
    __builtin_prefetch(first + kStreamAhead, 0, 0);
    const double x = update(self, first, last);
    const uint32_t h0 = history_[v], h1 = history_[v + 1];
    if (h1 != h0) {  // the same answer for whole levels, so well predicted
      for (uint32_t j = h1 - 1; j > h0; --j) score_[j] = score_[j - 1];
      score_[h0] = score_[v];
    }
    score_[v] = x;
    return last;
  };
  double prev = 0.0;
  for (uint32_t tau = 1;; ++tau) {
    for (uint32_t l = std::min(deepest, tau - 1); l >= 1; --l) {
      const uint32_t end = level_start_[l + 1];
      uint32_t k = level_start_[l];
      const uint32_t* next = base + level_read_[l];
      if (l == 1 && repeat) {
        // q's repeat comes just before member `before` in the sweep, so in
        // level 1 there or after it; its score is the one q's test watches.
        for (const uint32_t split = std::clamp(before, k, end); k < split; ++k) next = step(k, k, next, degree_[k]);
        step(m, 0, repeat_reads_.data(), degree_[0]);
        const double d = std::fabs(prev - score_[m]);
        prev = score_[m];
        if (d <= kScoreTolerance) return prev;
      }
      for (; k < end; ++k) next = step(k, k, next, degree_[k]);
    }
    step(0, repeat ? m : 0, base, degree_[0]);
    if (!repeat) {
      const double d = std::fabs(prev - score_[0]);
      prev = score_[0];
      if (d <= kScoreTolerance) return prev;
    }
  }
}

// In each update, b[kPrefetchAhead] lies in the padding or in a later
// argument's attackers, whose scores are read soon after.
#define NORRA_READ_AHEAD(b) __builtin_prefetch(score_.data() + (b)[kPrefetchAhead])

double FeatureBuilder::h_categorizer() {
  return iterate([this](uint32_t, const uint32_t* first, const uint32_t* last) {
    double sum = 0.0;
    for (const uint32_t* b = first; b != last; ++b) {
      NORRA_READ_AHEAD(b);
      sum += score_[*b];
    }
    return 1.0 / (sum + 1.0);
  });
}

double FeatureBuilder::self_zero_categorizer() {
  return iterate([this](uint32_t a, const uint32_t* first, const uint32_t* last) {
    double sum = 0.0;
    for (const uint32_t* b = first; b != last; ++b) {
      NORRA_READ_AHEAD(b);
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
    for (const uint32_t* b = first; b != last; ++b) {
      NORRA_READ_AHEAD(b);
      m = std::max(m, score_[*b]);
    }
    return 1.0 / (m + 1.0);
  });
}

double FeatureBuilder::card_based() {
  return iterate([this](uint32_t, const uint32_t* first, const uint32_t* last) {
    if (first == last) return 1.0;
    double sum = 0.0;
    for (const uint32_t* b = first; b != last; ++b) {
      NORRA_READ_AHEAD(b);
      sum += score_[*b];
    }
    double k = static_cast<double>(last - first);
    return 1.0 / ((sum / k + 1.0) + k);
  });
}

double FeatureBuilder::euclidean_based() {
  return iterate([this](uint32_t, const uint32_t* first, const uint32_t* last) {
    double sq = 0.0;
    for (const uint32_t* b = first; b != last; ++b) {
      NORRA_READ_AHEAD(b);
      sq += score_[*b] * score_[*b];
    }
    return 1.0 / (std::sqrt(sq) + 1.0);
  });
}

#undef NORRA_READ_AHEAD

FeatureVector FeatureBuilder::build_features(int32_t q) {
  FeatureVector f{};
  f[8] = af_.self_attacking.test(q) ? 0.0f : 0.5f;
  // Single precision throughout: with N = 1 this is x / 0.0f (infinity or NaN).
  const float denom = static_cast<float>(af_.num_arguments) - 1.0f;
  f[6] = static_cast<float>(af_.attacks[q].size()) / denom;
  f[7] = static_cast<float>(af_.num_attackers[static_cast<size_t>(q)]) / denom;

  attacker_closure(q);
  staged_ = staged_enabled_ && plan_stages();
  const double h = h_categorizer();
  // Without a self-attacker in the closure no score is ever 0, so the
  // self-zero update is the h-categorizer's, operation for operation, and its
  // sweeps would repeat the same values and stop at the same sweep.
  const double self_zero = self_attack_ ? self_zero_categorizer() : h;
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
