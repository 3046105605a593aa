/*
 * Maps each argument to the first recorded set that settles it, so a later query costs one lookup.
 */
#include "known_answers.h"

#include <algorithm>

namespace vash {

void KnownAnswers::record(int32_t n, const std::vector<int32_t>& set, bool members) {
  // The first call fixes the table's size, so later calls need the same n.
  if (by_argument_.empty()) by_argument_.assign(static_cast<size_t>(n), -1);
  const int32_t index = static_cast<int32_t>(sets_.size());
  bool used = false;
  auto settle = [&](int32_t a) {
    if (by_argument_[static_cast<size_t>(a)] >= 0) return;
    by_argument_[static_cast<size_t>(a)] = index;
    used = true;
  };
  if (members) {
    for (int32_t a : set) settle(a);
  } else {
    // Relies on ascending order: n = 4 with set {1, 3} settles 0 and 2.
    size_t k = 0;
    for (int32_t a = 0; a < n; ++a) {
      if (k < set.size() && set[k] == a) {
        ++k;
        continue;
      }
      settle(a);
    }
  }
  if (used) sets_.push_back(set);  // kept only when it settled something first
}

const std::vector<int32_t>* KnownAnswers::settling(int32_t query) const {
  if (by_argument_.empty() || by_argument_[static_cast<size_t>(query)] < 0) return nullptr;
  // A later record() may reallocate sets_ and leave this pointer dangling.
  return &sets_[static_cast<size_t>(by_argument_[static_cast<size_t>(query)])];
}

KnownAnswers& known_answers() {
  static KnownAnswers table;
  return table;
}

}  // namespace vash
