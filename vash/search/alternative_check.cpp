// The depth-bounded alternative check. Each step works on its own copy of the
// labelling: make the query IN, propagate, and branch over the defenders of the
// first attacker of the IN set that is not OUT (arguments scanned in ascending
// order, attackers in stored order). Nothing is remembered between branches, so
// the cost can grow exponentially with the depth; the caller bounds the depth.
//
// The nesting is kept on an explicit frame stack rather than the call stack,
// so a deep chain of defences cannot overflow it. Frame i owns copies_[i]; the
// copies are kept between steps and reassigned, which reuses their storage.
#include <deque>
#include <span>
#include <vector>

#include "search/acceptance.h"

namespace vash {

namespace {

constexpr int kPending = 2;  // "a frame was pushed; its result is not known yet"

class AlternativeCheck {
 public:
  explicit AlternativeCheck(const Af& af) : af_(af) {}
  int run(const Labeling& labeling, int32_t query, int32_t depth);

 private:
  // One nested call that is branching over the defenders of `attacker`.
  struct Frame {
    int32_t attacker;     // the undefeated attacker being branched on
    int32_t next_depth;   // depth given to each defender's call
    size_t next;          // index of the next defender in attackers[attacker]
    bool undecided_seen;  // some defender's call returned -1
  };

  // Steps 1-6 of one call at nesting `slot`: a result, or kPending with a frame pushed.
  int enter(const Labeling& parent, int32_t query, int32_t depth, size_t slot);
  // First attacker, not OUT in `l`, of an IN argument; -1 when there is none.
  int32_t first_undefeated(const Labeling& l) const;

  const Af& af_;                  // the framework (only read)
  std::deque<Labeling> copies_;   // copies_[i]: labelling of frame i (deque: stable addresses)
  std::vector<Frame> frames_;     // open nested calls, innermost last
};

int32_t AlternativeCheck::first_undefeated(const Labeling& l) const {
  for (int32_t i = 0; i < af_.num_arguments; ++i) {
    if (!l.is_in(i)) continue;
    for (int32_t e : af_.attackers[i])
      if (!l.is_out(e)) return e;
  }
  return -1;
}

int AlternativeCheck::enter(const Labeling& parent, int32_t query, int32_t depth, size_t slot) {
  if (parent.is_out(query)) return 0;
  if (slot == copies_.size()) {
    copies_.push_back(parent);
  } else {
    copies_[slot] = parent;
  }
  Labeling& l = copies_[slot];
  if (!l.is_in(query)) l.assume_in(query);
  l.propagate();
  if (l.conflicts > 0) return 0;
  const int32_t e = first_undefeated(l);
  if (e < 0) return 1;
  if (depth == 0) return -1;
  // A negative depth is unlimited and is passed on unchanged: counting it down
  // would change nothing but overflow from the most negative value.
  frames_.push_back({e, depth < 0 ? depth : depth - 1, 0, false});
  return kPending;
}

int AlternativeCheck::run(const Labeling& labeling, int32_t query, int32_t depth) {
  frames_.clear();
  int result = enter(labeling, query, depth, 0);
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (result == 1) {  // an accepted defender accepts every enclosing call
      frames_.pop_back();
      continue;
    }
    if (result == -1) f.undecided_seen = true;
    const std::span<const int32_t> defenders = af_.attackers[f.attacker];
    if (f.next == defenders.size()) {
      result = f.undecided_seen ? -1 : 0;
      frames_.pop_back();
      continue;
    }
    const int32_t d = defenders[f.next++];
    const size_t slot = frames_.size() - 1;
    result = enter(copies_[slot], d, f.next_depth, slot + 1);  // may push (f is not used after)
  }
  return result;
}

}  // namespace

int is_acceptable_alt(const Af& af, const Labeling& labeling, int32_t query, int32_t depth) {
  AlternativeCheck check(af);
  return check.run(labeling, query, depth);
}

}  // namespace vash
