// Brute-force reference answers for tiny frameworks (up to 32 arguments): every
// subset is tried, so the answers follow the definitions directly and share no
// code or idea with the search they check.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace fuzz {

class TinyFramework {
 public:
  TinyFramework(int n, const std::vector<std::pair<int, int>>& attacks);

  // The grounded extension as a bit set.
  uint32_t grounded() const;
  // Some admissible set contains q (credulous acceptance under CO and PR).
  // The first call enumerates all 2^n subsets: keep n small (about 12).
  bool credulous_admissible(int q) const;
  // Every preferred extension contains q (same cost).
  bool skeptical_preferred(int q) const;

 private:
  int n_;                                    // number of arguments, at most 32
  std::vector<uint32_t> attackers_;          // attackers_[a]: bit set of the arguments attacking a
  mutable std::vector<uint32_t> admissible_; // every admissible set, as bit sets, once enumerated
  mutable bool enumerated_ = false;          // admissible_ has been filled

  void enumerate() const;

  bool conflict_free(uint32_t s) const;
  bool defends(uint32_t s, int a) const;
};

}  // namespace fuzz
