// The budgeted acceptance search. It extends the labelling one decision at a
// time: a candidate defender is made IN (a new decision level), its attackers
// join the queue of attackers still to be defeated, and the top of the queue
// becomes the next choice point, whose defenders are pushed as candidates.
//
// search_stack holds candidates (not IN when popped) and markers (IN when
// popped: that argument's choice point is open and must be taken back).
// Invariants between iterations:
//  * every marker is IN and owns exactly one ChoicePoint record, records in
//    marker order, so the marker being popped always owns the top record;
//  * the top record's segments are the tails of the flat arrays (candidates
//    tried above it either failed without leaving anything or opened a record
//    above it), so taking it back truncates them;
//  * taking a choice point back restores queue membership and reasons to what
//    they were before its argument became IN (the heap arrangement, stale
//    entries included, is not restored).
// Each iteration costs the labelling work of one decision plus O(d log q) queue
// work and one sort of the chosen attacker's attackers list.
#include <algorithm>
#include <span>
#include <vector>

#include "search/acceptance_search.h"

namespace vash {

AcceptanceSearch::AcceptanceSearch(Af& af, Labeling& labeling, const ArgumentCompare& sort_compare,
                                   const ArgumentCompare& queue_compare)
    : af_(af),
      labeling_(labeling),
      sort_compare_(sort_compare),
      queue_(af.num_arguments, queue_compare),
      tried_(af.num_arguments) {}

void AcceptanceSearch::clear() {
  queue_.clear();
  for (int32_t p : tried_list_) tried_.reset(p);
  tried_list_.clear();
  search_stack_.clear();
  choices_.clear();
  taken_.clear();
  taken_reasons_.clear();
  added_.clear();
  pushed_.clear();
}

int AcceptanceSearch::run(int32_t query, int32_t step_limit, SearchClock::time_point stop_at) {
  clear();
  k_ = 0;
  // An IN query is accepted by the labelling as given; an OUT one can never be
  // IN in an extension of it (its IN attacker could only be defeated by a
  // conflict), and searching it would retract a label the search did not set.
  if (labeling_.is_in(query)) return 1;
  if (labeling_.is_out(query)) return 0;
  search_stack_.push_back(query);
  const bool steps_bounded = step_limit != -1;
  bool stopped = false;
  while (!search_stack_.empty()) {
    if (steps_bounded && k_ >= step_limit) {
      stopped = true;
      break;
    }
    if (stop_at != kNoStop && SearchClock::now() >= stop_at) {
      stopped = true;
      break;
    }
    const int32_t r = search_stack_.back();
    search_stack_.pop_back();
    if (labeling_.is_in(r)) {
      take_back(r);
    } else if (try_candidate(r)) {
      ++k_;
      return 1;
    }
    ++k_;
  }
  // A budget stop is never a refutation, whatever the limit's sign; an
  // exhausted search is undecided only at the exact step limit. One that ran
  // out of candidates as the clock passed `stop_at` has still tried them all:
  // that is a refutation.
  if (stopped || (steps_bounded && k_ == step_limit)) return -1;
  return 0;
}

void AcceptanceSearch::take_back(int32_t r) {
  labeling_.retract(r);
  const ChoicePoint cp = choices_.back();
  choices_.pop_back();
  for (size_t i = cp.taken_begin; i < taken_.size(); ++i) queue_.push(taken_[i], taken_reasons_[i]);
  for (size_t i = cp.added_begin; i < added_.size(); ++i) queue_.remove(added_[i]);
  for (size_t i = cp.pushed_begin; i < pushed_.size(); ++i) tried_.reset(pushed_[i]);
  taken_.resize(cp.taken_begin);
  taken_reasons_.resize(cp.taken_begin);
  added_.resize(cp.added_begin);
  pushed_.resize(cp.pushed_begin);
  mark_tried(r);
}

bool AcceptanceSearch::try_candidate(int32_t r) {
  labeling_.assume_in(r);
  labeling_.propagate();
  if (labeling_.conflicts > 0) {
    labeling_.retract(r);
    mark_tried(r);
    return false;
  }

  // Queue r's attackers. A self-attacker with no other attacker can never be
  // made OUT, so r can never be defended.
  const size_t added_begin = added_.size();
  bool hopeless = false;
  for (int32_t a : af_.attackers[r]) {
    if (labeling_.is_out(a) || queue_.is_queued(a)) continue;
    if (af_.self_attacking.test(a) && af_.attackers[a].size() == 1) hopeless = true;
    queue_.push(a, r);
    added_.push_back(a);
  }
  if (hopeless) {
    labeling_.retract(r);
    mark_tried(r);
    for (int32_t a : af_.attackers[r])
      if (queue_.is_queued(a) && queue_.reason[a] == r) queue_.remove(a);
    added_.resize(added_begin);
    return false;
  }

  // The next attacker to defeat: the top of the queue that is not yet OUT.
  const size_t taken_begin = taken_.size();
  int32_t m = -1;
  while (!queue_.empty()) {
    const int32_t x = queue_.pop();
    taken_.push_back(x);
    taken_reasons_.push_back(queue_.reason[x]);
    if (!labeling_.is_out(x)) {
      m = x;
      break;
    }
  }
  if (m < 0) return true;  // every attacker of the IN set is OUT: admissible

  const std::span<int32_t> defenders = af_.attackers[m];
  std::sort(defenders.begin(), defenders.end(), sort_compare_);
  search_stack_.push_back(r);
  choices_.push_back({taken_begin, added_begin, pushed_.size()});
  // Pushed in sorted order, so they are tried from the end of that order.
  for (int32_t p : defenders) {
    if (labeling_.is_out(p) || queue_.is_queued(p) || tried_.test(p) || af_.self_attacking.test(p)) continue;
    search_stack_.push_back(p);
    pushed_.push_back(p);
  }
  return false;
}

int is_acceptable(Af& af, Labeling& labeling, int32_t query, ArgumentCompare sort_compare,
                  ArgumentCompare queue_compare, int32_t step_limit, SearchStats* stats,
                  SearchClock::time_point stop_at) {
  AcceptanceSearch search(af, labeling, sort_compare, queue_compare);
  const int result = search.run(query, step_limit, stop_at);
  if (stats != nullptr) stats->iterations = search.iterations();
  return result;
}

}  // namespace vash
