// Incremental three-valued labelling (IN / OUT / undecided) of one framework,
// kept closed under "attacked by IN => OUT" and "all attackers OUT => owed IN"
// by counters, with decision levels that can be taken back as a whole.
// Every label change costs O(out-degree) of the argument concerned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bitvec.h"
#include "core/grounded.h"

namespace vash {

struct Af;

class Labeling {
 public:
  int32_t level = 0;                     // current decision level; assume_in +1, reset_in(.., true) -1
  BitVec in_bits;                        // bit a: a is IN
  BitVec out_bits;                       // bit a: a is OUT (both bits: a is in conflict)
  std::vector<int32_t> open_attackers;   // per b: entries of attackers[b] (repeats counted) not labelled OUT
  const Af* af = nullptr;                // framework read by the operations; not owned, outlives the labelling
  std::vector<int32_t> must_in;          // stack of arguments owed IN; stale entries (already IN) are skipped
  std::vector<int32_t> undo_stack;       // arguments reset_in found must be reset too; drained by retract
  int32_t conflicts = 0;                 // number of arguments carrying both labels
  std::vector<int32_t> stamp;            // per argument: level of its last IN, or of its last ordinary OUT
  std::vector<int32_t>* trail = nullptr;  // when set, each label given is appended: a for IN, ~a for OUT; not owned, copied with the labelling
  BitVec on_trail;                       // when sized (track_touched), bit a: a is on *trail, which then holds each argument once

  // Empty labelling, nothing set; unattacked arguments are pushed onto must_in in ascending order.
  explicit Labeling(const Af& framework);
  // The grounded labelling of `framework` as construction and propagate() would
  // leave it (level 0, every stamp 0, must_in empty), taken from `grounded`.
  Labeling(const Af& framework, GroundedLabels&& grounded);
  Labeling(const Labeling&) = default;
  Labeling& operator=(const Labeling&) = default;
  Labeling(Labeling&&) noexcept = default;
  // Moves every field; the source is left with empty vectors.
  Labeling& operator=(Labeling&& other) noexcept;

  bool is_in(int32_t a) const { return in_bits.test(a); }
  bool is_out(int32_t a) const { return out_bits.test(a); }

  void set_out(int32_t a);                    // label a OUT; count a conflict if a is IN
  void reset_in(int32_t a, bool drop_level);  // remove a's IN and the OUT labels of its level
  void print(std::string& out) const;         // appends "[" names of IN arguments ascending, "," separated "]"
  void assume_in(int32_t a);                  // open a new level with a IN
  void propagate();                           // make IN everything on must_in, closing under the rules
  void retract(int32_t a);                    // take back the whole level opened by assume_in(a)
  // Attaches `t` (emptied) as a trail that holds each argument once, for
  // restore(): costs N bits once, then one bit test per label given.
  void track_touched(std::vector<int32_t>* t);
  // Makes this labelling equal to `base` again (labels, counters, stamps,
  // level, conflicts), given that it was equal to `base` when `*trail` was
  // last empty; empties the trail. Exact even after retractions of levels
  // that met a conflict. Cost: the out-degrees of the arguments on the trail,
  // i.e. about the labelling work done since; nothing of size N.
  void restore(const Labeling& base);
  // Takes back, newest first, every label given since the trail held `mark`
  // entries, and sets `level` to `level_then`: the labels, counters and
  // conflict count are exactly those of that moment (stamps are not: only
  // retract reads them, and the two are not mixed on one trail). Needs an
  // empty must_in, as propagate leaves it, and a trail that logs every label
  // (not track_touched). Cost: the out-degrees of the undone OUT labels.
  void undo_to(size_t mark, int32_t level_then);

 private:
  // Appends `entry` (a or ~a) to the trail, once per argument with track_touched.
  void record(int32_t entry, int32_t a) {
    if (on_trail.size() != 0) {
      if (on_trail.test(a)) return;
      on_trail.set(a);
    }
    trail->push_back(entry);
  }
};

}  // namespace vash
