// The incremental labelling. Invariants between operations:
//  * open_attackers[b] = number of entries of attackers[b] whose attacker is not OUT
//    (maintained only through the ordinary path of set_out and reset_in; a conflicting
//    OUT, i.e. set_out on an IN argument, does not lower the counters of its targets);
//  * every argument whose counter reached 0 while it was not IN has been pushed on must_in;
//  * conflicts = number of arguments that were given OUT while IN (and not yet reset).
// Every label change costs O(out-degree) of the argument concerned.
#include "labeling.h"

#include <utility>

#include "core/af.h"

namespace vash {

Labeling::Labeling(const Af& framework)
    : level(0),
      in_bits(framework.num_arguments),
      out_bits(framework.num_arguments),
      open_attackers(framework.num_attackers),
      af(&framework),
      conflicts(0),
      stamp(static_cast<size_t>(framework.num_arguments), 0) {
  for (int32_t a = 0; a < framework.num_arguments; ++a)
    if (open_attackers[a] == 0) must_in.push_back(a);
}

Labeling::Labeling(const Af& framework, GroundedLabels&& grounded)
    : level(0),
      in_bits(std::move(grounded.in)),
      out_bits(std::move(grounded.out)),
      open_attackers(std::move(grounded.open_attackers)),
      af(&framework),
      conflicts(0),
      stamp(static_cast<size_t>(framework.num_arguments), 0) {}

Labeling& Labeling::operator=(Labeling&& other) noexcept {
  level = other.level;
  in_bits = std::move(other.in_bits);
  out_bits = std::move(other.out_bits);
  open_attackers = std::move(other.open_attackers);
  other.open_attackers.clear();
  af = other.af;
  must_in = std::move(other.must_in);
  other.must_in.clear();
  undo_stack = std::move(other.undo_stack);
  other.undo_stack.clear();
  conflicts = other.conflicts;
  stamp = std::move(other.stamp);
  other.stamp.clear();
  trail = other.trail;
  on_trail = std::move(other.on_trail);
  return *this;
}

void Labeling::set_out(int32_t a) {
  if (out_bits.test(a)) return;
  out_bits.set(a);
  if (trail != nullptr) record(~a, a);
  if (in_bits.test(a)) {
    // A conflict: the targets of a keep their counters, so reset_in must not raise them.
    ++conflicts;
    return;
  }
  stamp[a] = level;
  for (int32_t b : af->attacks[a]) {
    if (--open_attackers[b] == 0 && !in_bits.test(b)) must_in.push_back(b);
  }
}

void Labeling::reset_in(int32_t a, bool drop_level) {
  if (!in_bits.test(a)) return;
  in_bits.reset(a);
  if (drop_level) --level;
  if (out_bits.test(a)) --conflicts;
  const int32_t l = stamp[a];
  for (int32_t c : af->attacks[a]) {
    if (!out_bits.test(c)) continue;
    const bool c_in = in_bits.test(c);
    if (stamp[c] != l && !c_in) continue;  // OUT on account of another level
    out_bits.reset(c);
    if (c_in) --conflicts;
    if (stamp[c] != l) continue;
    for (int32_t d : af->attacks[c]) {
      ++open_attackers[d];
      if (in_bits.test(d) && stamp[d] == l) undo_stack.push_back(d);
    }
  }
}

void Labeling::print(std::string& out) const {
  out += '[';
  bool first = true;
  for (int32_t a = 0; a < in_bits.size(); ++a) {
    if (!in_bits.test(a)) continue;
    if (!first) out += ',';
    first = false;
    af->append_name(out, a);
  }
  out += ']';
}

void Labeling::assume_in(int32_t a) {
  in_bits.set(a);
  if (trail != nullptr) record(a, a);
  ++level;
  stamp[a] = level;
  for (int32_t b : af->attacks[a]) set_out(b);
}

void Labeling::propagate() {
  while (!must_in.empty()) {
    const int32_t x = must_in.back();
    must_in.pop_back();
    if (in_bits.test(x)) continue;
    in_bits.set(x);
    if (trail != nullptr) record(x, x);
    stamp[x] = level;
    // attacks[x] is not touched by set_out, so iterating it while must_in grows is safe.
    for (int32_t b : af->attacks[x]) set_out(b);
  }
}

void Labeling::retract(int32_t a) {
  reset_in(a, true);
  while (!undo_stack.empty()) {
    const int32_t y = undo_stack.back();
    undo_stack.pop_back();
    reset_in(y, false);
  }
}

void Labeling::track_touched(std::vector<int32_t>* t) {
  trail = t;
  trail->clear();
  on_trail = BitVec(static_cast<int32_t>(stamp.size()));
}

// Every change of a label, a stamp or a counter since the trail was empty
// concerns an argument on the trail or a target of one: labels and stamps
// are only set where the trail records them, and counters only move for the
// targets of an argument whose OUT label is set or reset.
// Selective restoring writes scattered counters (a cache miss each, roughly),
// copying streams the arrays: past about N/16 scattered writes the copy wins.
void Labeling::restore(const Labeling& base) {
  const bool tracked = on_trail.size() != 0;
  const size_t budget = stamp.size() / 16 + 64;
  size_t writes = 0;
  for (size_t i = 0; i < trail->size() && writes <= budget; ++i) {
    const int32_t entry = (*trail)[i];
    writes += 1 + af->attacks[entry < 0 ? ~entry : entry].size();
  }
  if (writes > budget) {
    in_bits = base.in_bits;
    out_bits = base.out_bits;
    open_attackers = base.open_attackers;
    stamp = base.stamp;
    if (tracked) on_trail.clear_all();
  } else {
    for (const int32_t entry : *trail) {
      const int32_t a = entry < 0 ? ~entry : entry;
      if (base.in_bits.test(a)) in_bits.set(a); else in_bits.reset(a);
      if (base.out_bits.test(a)) out_bits.set(a); else out_bits.reset(a);
      stamp[a] = base.stamp[a];
      for (int32_t b : af->attacks[a]) open_attackers[b] = base.open_attackers[b];
      if (tracked) on_trail.reset(a);
    }
  }
  trail->clear();
  level = base.level;
  conflicts = base.conflicts;
  must_in = base.must_in;
  undo_stack.clear();
}

// Undoing newest first sees every other label of an argument as it was when
// the undone one was given: an OUT given to an IN argument was a conflict
// (counted, counters untouched), any other OUT lowered its targets' counters.
void Labeling::undo_to(size_t mark, int32_t level_then) {
  while (trail->size() > mark) {
    const int32_t entry = trail->back();
    trail->pop_back();
    if (entry >= 0) {
      in_bits.reset(entry);
      continue;
    }
    const int32_t a = ~entry;
    out_bits.reset(a);
    if (in_bits.test(a)) {
      --conflicts;
    } else {
      for (int32_t b : af->attacks[a]) ++open_attackers[b];
    }
  }
  level = level_then;
}

}  // namespace vash
