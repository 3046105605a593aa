// The budgeted acceptance search as an object, for callers that run several
// searches on one framework and one working labelling (the skeptical route):
// the N-sized parts (the queue's flags and reasons, the tried flags) are made
// once, and each run clears only what the previous one touched, so a run
// costs what its own iterations cost. is_acceptable() is one run of a fresh
// object.
#pragma once

#include <cstdint>
#include <vector>

#include "search/acceptance.h"
#include "search/priority_queue.h"

namespace vash {

class AcceptanceSearch {
 public:
  // Searches extend `labeling`; both comparators are copied.
  AcceptanceSearch(Af& af, Labeling& labeling, const ArgumentCompare& sort_compare,
                   const ArgumentCompare& queue_compare);

  // One search for `query`, with the parameters and results of is_acceptable().
  int run(int32_t query, int32_t step_limit, SearchClock::time_point stop_at = kNoStop);
  // Iterations of the last run.
  int64_t iterations() const { return k_; }

 private:
  // Where one open choice point's data starts in each flat array.
  struct ChoicePoint {
    size_t taken_begin;   // start of its entries in taken_ / taken_reasons_
    size_t added_begin;   // start of its entries in added_
    size_t pushed_begin;  // start of its entries in pushed_
  };

  void clear();  // forgets the last run: O(what it touched)
  void take_back(int32_t r);
  bool try_candidate(int32_t r);  // true: accepted
  void mark_tried(int32_t r) {
    tried_.set(r);
    tried_list_.push_back(r);
  }

  Af& af_;                              // framework; attackers lists are sorted in place
  Labeling& labeling_;                  // the labelling being extended
  ArgumentCompare sort_compare_;        // orders the defenders of a choice point
  FastPriorityQueue queue_;             // attackers of IN arguments not yet known OUT
  BitVec tried_;                        // bit p: p failed as defender in this context
  std::vector<int32_t> tried_list_;     // every p whose tried_ bit was set this run (repeats possible)
  std::vector<int32_t> search_stack_;   // candidates and markers
  std::vector<ChoicePoint> choices_;    // one record per marker on search_stack_
  std::vector<int32_t> taken_;          // per record: arguments popped off the queue for it
  std::vector<int32_t> taken_reasons_;  // reason of each entry of taken_, position by position
  std::vector<int32_t> added_;          // per record: attackers queued when its argument became IN
  std::vector<int32_t> pushed_;         // per record: candidates its choice point pushed
  int64_t k_ = 0;                       // iterations completed; 64 bits, an unbudgeted search can pass 2^31
};

}  // namespace vash
