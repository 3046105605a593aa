// The ordering of arguments used by the acceptance search: which queued
// attacker to defeat next (as the less-than of a max-heap) and in which order
// to try the defenders of one attacker (as the less-than of an ascending sort).
// Keys are read from the framework and a labelling at the moment of each
// comparison; nothing that was ordered earlier is re-ordered when keys change.
#pragma once

#include <cstdint>
#include <vector>

#include "search/labeling.h"
#include "core/af.h"

namespace vash {

class FastPriorityQueue;

// Primary order, as selected by the "-sd" and "-sm" options.
enum OrderMode : int32_t {
  ORDER_INDEX = 0,     // a before b when a < b
  ORDER_ASC_IN = 1,    // fewer attackers not labelled OUT first
  ORDER_DESC_IN = 2,   // more attackers not labelled OUT first
  ORDER_ASC_OUT = 3,   // shorter attacks list first
  ORDER_DESC_OUT = 4,  // longer attacks list first
};

// A small value object, copied freely; the pointed-to objects must outlive it.
// Every mode is a strict weak order for fixed keys (an integer key, optionally
// preceded by a level key), which std::sort relies on.
class ArgumentCompare {
 public:
  const Af* af = nullptr;                   // framework whose attacks lists mode 3/4 measure
  const Labeling* labeling = nullptr;       // labelling whose open_attackers and stamp are read
  int32_t mode = ORDER_INDEX;               // primary order (OrderMode; other values act as 0)
  int32_t level_mode = 0;                   // 0 off, 1 older reason level first, else newer first
  const FastPriorityQueue* queue = nullptr;  // queue whose reason entries the level order reads

  ArgumentCompare() = default;
  ArgumentCompare(const Af& framework, const Labeling& labels, int32_t order_mode, int32_t level_order)
      : af(&framework), labeling(&labels), mode(order_mode), level_mode(level_order) {}

  // True when a orders strictly before b. Cost: O(1).
  bool operator()(int32_t a, int32_t b) const {
    if (level_mode != 0) {
      const int32_t by_level = compare_levels(a, b);
      if (by_level != 0) return by_level < 0;
    }
    switch (mode) {
      case ORDER_ASC_IN: return labeling->open_attackers[a] < labeling->open_attackers[b];
      case ORDER_DESC_IN: return labeling->open_attackers[a] > labeling->open_attackers[b];
      case ORDER_ASC_OUT: return af->attacks[a].size() < af->attacks[b].size();
      case ORDER_DESC_OUT: return af->attacks[a].size() > af->attacks[b].size();
      default: return a < b;
    }
  }

 private:
  // -1 when the level order puts a first, 1 when it puts b first, 0 on a tie.
  // Out of line: it needs the queue's definition, and is off by default.
  int32_t compare_levels(int32_t a, int32_t b) const;
};

}  // namespace vash
