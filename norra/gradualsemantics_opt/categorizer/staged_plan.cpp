// The plan of the staged sweeps (see categorizer.h): breadth-first levels of
// the compact closure, the scores each node keeps, and the fixed address of
// every read, written over the compact attacker numbers.
#include <algorithm>

#include "gradualsemantics_opt/categorizer/categorizer.h"

namespace {
constexpr uint32_t kMaxLevel = UINT16_MAX;  // levels are kept in 16 bits
constexpr uint32_t kMaxKept = UINT8_MAX;    // scores kept per node, in 8 bits
constexpr size_t kRepeatPadding = 256;      // read-ahead room after the repeat's list
}  // namespace

bool FeatureBuilder::plan_stages() {
  const uint32_t m = members_;
  const bool repeat = repeat_at_ != kUnseen;
  const uint32_t before = std::min(repeat_at_, m);

  // How many sweeps behind its latest score reader y (of level ly) reads the
  // entry x, and whose scores those are (node m: q's repeat). q itself is
  // updated last in a step, so a reader of level ly sees it ly - 1 sweeps
  // ahead; the repeat is updated in level 1, after the readers of the deeper
  // levels and before those of level 1 that follow it in the sweep.
  auto behind = [&](uint32_t ly, uint32_t y, uint32_t x, uint32_t lx, uint32_t& node) -> uint32_t {
    if (x == 0) {
      if (repeat && y >= before) {
        node = m;
        return ly >= 2 ? ly - 2 : 0;
      }
      node = 0;
      return ly - 1;
    }
    node = x;
    return ly >= lx + 2 ? ly - lx - 1 : 0;
  };

  // Levels: numbers are given in breadth-first order, so level l + 1 is every
  // number first met while scanning level l, up to the largest one met. The
  // same pass finds how many scores each node keeps: an entry at or above the
  // level's end is met for the first time and lies one level deeper.
  level_start_.clear();
  level_read_.clear();
  level_.resize(m);
  keep_.assign(m + 1, 0);
  uint32_t reached = 1;  // numbers below this have been met
  size_t at = 0;
  for (uint32_t k = 0, level = 0; k < m; ++level) {
    if (level > kMaxLevel || reached == k) return false;
    level_start_.push_back(k);
    level_read_.push_back(at);
    const uint32_t end = reached;
    std::fill(level_.begin() + k, level_.begin() + end, static_cast<uint16_t>(level));
    for (; k < end; ++k) {
      for (const uint32_t* b = adjacency_.data() + at, *e = b + degree_[k]; b != e; ++b) {
        const uint32_t x = *b;
        reached = std::max(reached, x + 1);
        if (k == 0 || x >= end) continue;  // q reads current scores only; so does a read one level deeper
        uint32_t node;
        const uint32_t age = behind(level, k, x, level_[x], node);
        if (age > kMaxKept) return false;
        keep_[node] = std::max<uint8_t>(keep_[node], static_cast<uint8_t>(age));
      }
      at += degree_[k];
    }
  }
  // q's repeat is updated in level 1, which is empty when q's only attacker is q.
  if (repeat && level_start_.size() == 1) {
    level_start_.push_back(m);
    level_read_.push_back(at);
  }
  level_start_.push_back(m);
  level_read_.push_back(at);

  // The kept scores are counted in 64 bits before any 32-bit address is made.
  uint64_t kept = 0;
  for (uint32_t v = 0; v <= m; ++v) kept += keep_[v];
  if (kept > adjacency_.size() + m || uint64_t{m} + 1 + kept > UINT32_MAX) return false;
  history_.resize(m + 2);
  history_[0] = m + 1;
  for (uint32_t v = 0; v <= m; ++v) history_[v + 1] = history_[v] + keep_[v];
  values_ = history_[m + 1];

  // The repeat reads q's list as it is (q's own entry 0 is q's update of the
  // same sweep); q's first update reads its own entry as the repeat's score.
  if (repeat) {
    repeat_reads_.assign(adjacency_.begin(), adjacency_.begin() + degree_[0]);
    repeat_reads_.insert(repeat_reads_.end(), kRepeatPadding, 0);
    for (uint32_t* b = adjacency_.data(), *e = b + degree_[0]; b != e; ++b)
      if (*b == 0) *b = m;
  }
  at = degree_[0];
  for (uint32_t y = 1; y < m; ++y) {
    const uint32_t ly = level_[y];
    for (uint32_t* b = adjacency_.data() + at, *e = b + degree_[y]; b != e; ++b) {
      const uint32_t x = *b;
      if (x != 0 && uint32_t{level_[x]} + 2 > ly) continue;  // read as the current score, under its own number
      uint32_t node;
      const uint32_t age = behind(ly, y, x, x == 0 ? 0 : level_[x], node);
      *b = age == 0 ? node : history_[node] + age - 1;
    }
    at += degree_[y];
  }
  return true;
}
