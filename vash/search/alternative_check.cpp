// The depth-bounded alternative check. Each step extends the labelling of the
// step that called it: make the query IN, propagate, and branch over the
// defenders of the first attacker of the IN set that is not OUT (arguments
// scanned in ascending order, attackers in stored order). Nothing is
// remembered between branches, so the cost can grow exponentially with the
// depth; the caller bounds the depth, and the clock bounds the time.
//
// One working copy of the caller's labelling serves every step: a step's
// labels are logged on a trail and taken back (undo_to) when the step ends,
// which leaves exactly the labelling of the step that called it. So the
// memory is one labelling plus the trail (each argument labelled at most
// twice along one path) plus one frame per open step: linear in the
// framework plus the depth, where a copy per step grew with N times the depth.
// The nesting is kept on an explicit frame stack rather than the call stack,
// so a deep chain of defences cannot overflow it.
#include <span>
#include <vector>

#include "search/acceptance.h"

namespace vash {

namespace {

constexpr int kPending = 2;  // "a frame was pushed; its result is not known yet"

class AlternativeCheck {
 public:
  AlternativeCheck(const Af& af, const Labeling& labeling, SearchClock::time_point stop_at)
      : af_(af), work_(labeling), stop_at_(stop_at) {
    work_.trail = &trail_;  // a log of every label: undo_to needs all of them
    work_.on_trail = BitVec();
  }
  int run(int32_t query, int32_t depth);

 private:
  // One nested call that is branching over the defenders of `attacker`.
  struct Frame {
    int32_t attacker;     // the undefeated attacker being branched on
    int32_t next_depth;   // depth given to each defender's call
    size_t next;          // index of the next defender in attackers[attacker]
    bool undecided_seen;  // some defender's call returned -1
    size_t mark;          // trail size before this call's labels
    int32_t level;        // labelling level before this call's labels
  };

  // Steps 1-6 of one call on work_: a result (its labels taken back), or
  // kPending with a frame pushed (its labels kept until the frame ends).
  int enter(int32_t query, int32_t depth);
  // First attacker, not OUT in work_, of an IN argument; -1 when there is none.
  int32_t first_undefeated() const;
  bool out_of_time() const {
    return stop_at_ != kNoStop && SearchClock::now() >= stop_at_;
  }

  const Af& af_;                     // the framework (only read)
  Labeling work_;                    // the one working labelling
  std::vector<int32_t> trail_;       // labels given by the open calls, oldest first
  std::vector<Frame> frames_;        // open nested calls, innermost last
  SearchClock::time_point stop_at_;  // the check gives up (kAltStopped) from here on
};

int32_t AlternativeCheck::first_undefeated() const {
  for (int32_t i = 0; i < af_.num_arguments; ++i) {
    if (!work_.is_in(i)) continue;
    for (int32_t e : af_.attackers[i])
      if (!work_.is_out(e)) return e;
  }
  return -1;
}

int AlternativeCheck::enter(int32_t query, int32_t depth) {
  if (work_.is_out(query)) return 0;
  const size_t mark = trail_.size();
  const int32_t level = work_.level;
  if (!work_.is_in(query)) work_.assume_in(query);
  work_.propagate();
  int result = kPending;
  int32_t e = -1;
  if (work_.conflicts > 0) {
    result = 0;
  } else if ((e = first_undefeated()) < 0) {
    result = 1;
  } else if (depth == 0) {
    result = -1;
  }
  if (result != kPending) {
    work_.undo_to(mark, level);
    return result;
  }
  // A negative depth is unlimited and is passed on unchanged: counting it down
  // would change nothing but overflow from the most negative value.
  frames_.push_back({e, depth < 0 ? depth : depth - 1, 0, false, mark, level});
  return kPending;
}

int AlternativeCheck::run(int32_t query, int32_t depth) {
  if (out_of_time()) return kAltStopped;
  int result = enter(query, depth);
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (result == 1) return 1;  // an accepted defender accepts every enclosing call
    if (result == -1) f.undecided_seen = true;
    const std::span<const int32_t> defenders = af_.attackers[f.attacker];
    if (f.next == defenders.size()) {
      result = f.undecided_seen ? -1 : 0;
      work_.undo_to(f.mark, f.level);
      frames_.pop_back();
      continue;
    }
    // One clock read per call: a call costs a scan of the IN set, far more.
    if (out_of_time()) return kAltStopped;
    const int32_t d = defenders[f.next++];
    result = enter(d, f.next_depth);  // may push (f is not used after)
  }
  return result;
}

}  // namespace

int is_acceptable_alt(const Af& af, const Labeling& labeling, int32_t query, int32_t depth,
                      SearchClock::time_point stop_at) {
  if (labeling.is_out(query)) return 0;  // no copy is made
  AlternativeCheck check(af, labeling, stop_at);
  return check.run(query, depth);
}

}  // namespace vash
