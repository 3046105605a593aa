// What earlier queries of a -queries run settled for later ones: an
// extension (or, for credulous complete and preferred acceptance, an
// admissible set) found for one query answers every credulous query on its
// members, and an extension answers every skeptical query on its
// non-members. Filled and read only by exact routes, so a reused answer is
// the exact one a single run would give.
#pragma once

#include <cstdint>
#include <vector>

namespace vash {

class KnownAnswers {
 public:
  // Records `set` (0-based, ascending) of a framework of `n` arguments: it
  // settles its members (`members` true) or the arguments outside it.
  void record(int32_t n, const std::vector<int32_t>& set, bool members);
  // The set that settles `query`, or nullptr.
  const std::vector<int32_t>* settling(int32_t query) const;

 private:
  std::vector<int32_t> by_argument_;        // per argument: index into sets_, -1 when unsettled
  std::vector<std::vector<int32_t>> sets_;  // every set that settled some argument first
};

// The one table of the run.
KnownAnswers& known_answers();

}  // namespace vash
