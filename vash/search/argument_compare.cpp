#include "search/argument_compare.h"

#include "search/priority_queue.h"

namespace vash {

int32_t ArgumentCompare::compare_levels(int32_t a, int32_t b) const {
  if (queue == nullptr) return 0;  // a comparator outside any queue has no reasons to read
  const std::vector<int32_t>& stamp = labeling->stamp;
  // A reason outside the labelling's range counts as level 0.
  auto level_of = [&](int32_t x) {
    const int32_t r = queue->reason[x];
    return (r >= 0 && static_cast<size_t>(r) < stamp.size()) ? stamp[r] : 0;
  };
  const int32_t la = level_of(a);
  const int32_t lb = level_of(b);
  if (la == lb) return 0;
  // Ascending (1): the lower level orders first, so the newest level tops the heap.
  const bool a_first = (la < lb) == (level_mode == 1);
  return a_first ? -1 : 1;
}

}  // namespace vash
