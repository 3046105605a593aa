// The queue of attackers still to be defeated: a binary max-heap under an
// ArgumentCompare, with lazy removal (membership is one bit; heap entries whose
// bit is clear are stale and dropped when they surface) and a per-argument
// record of on whose account each entry was pushed.
//
// The heap steps are std::push_heap and std::pop_heap, whose move orders fix
// which of several equal entries reaches the top; the search's iteration
// counts depend on them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/argument_compare.h"
#include "core/bitvec.h"

namespace vash {

class FastPriorityQueue {
 public:
  BitVec queued;                // bit a: a is in the queue (alone decides membership)
  std::vector<int32_t> heap;    // max-heap under `compare`; may hold stale and repeated entries
  ArgumentCompare compare;      // the heap's own comparator copy; its `queue` is this object
  std::vector<int32_t> reason;  // reason[a]: argument on whose account a was last pushed (kept on removal)

  FastPriorityQueue(int32_t n, const ArgumentCompare& comparator)
      : queued(n), compare(comparator), reason(static_cast<size_t>(n), 0) {
    compare.queue = this;
  }
  // The comparator points back at this object, so it must not move.
  FastPriorityQueue(const FastPriorityQueue&) = delete;
  FastPriorityQueue& operator=(const FastPriorityQueue&) = delete;

  bool is_queued(int32_t a) const { return queued.test(a); }

  // Marks a queued on account of r and inserts it. O(log heap). Callers test
  // is_queued first where a duplicate entry matters.
  void push(int32_t a, int32_t r) {
    queued.set(a);
    reason[a] = r;
    heap.push_back(a);
    std::push_heap(heap.begin(), heap.end(), compare);
  }

  // Empties the queue. Every queued argument has a heap entry, so clearing
  // the entries' bits clears them all: O(heap), not O(N). Reasons are kept
  // (push writes one before it is read).
  void clear() {
    for (int32_t a : heap) queued.reset(a);
    heap.clear();
  }

  // Lazy: the heap entry stays until it reaches the top. O(1).
  void remove(int32_t a) { queued.reset(a); }

  // Drops stale tops, then reports whether nothing is queued.
  bool empty() {
    drop_stale();
    return heap.empty();
  }

  // Removes and returns the top queued argument, or -1 when none is queued.
  int32_t pop() {
    drop_stale();
    if (heap.empty()) return -1;
    const int32_t a = heap.front();
    remove_top();
    queued.reset(a);
    return a;
  }

 private:
  void remove_top() {
    std::pop_heap(heap.begin(), heap.end(), compare);
    heap.pop_back();
  }
  void drop_stale() {
    while (!heap.empty() && !queued.test(heap.front())) remove_top();
  }
};

}  // namespace vash
