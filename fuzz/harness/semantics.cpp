/*
 * Turns the attack list into one attacker mask per argument, so that questions about sets become
 * bitwise tests. Both acceptance queries share a list of admissible sets, filled on the first
 * call, while the grounded set is computed straight from the masks.
 */
#include "semantics.h"

#include <cstddef>

namespace fuzz {

TinyFramework::TinyFramework(int n, const std::vector<std::pair<int, int>>& attacks)
    : n_(n), attackers_(static_cast<size_t>(n), 0) {
  for (auto [a, b] : attacks) attackers_[static_cast<size_t>(b)] |= uint32_t{1} << a;
}

void TinyFramework::enumerate() const {
  if (enumerated_) return;
  enumerated_ = true;
  // The counter is 64-bit because for n = 32 the bound 2^32 does not fit in 32 bits.
  for (uint64_t wide = 0; wide < (uint64_t{1} << n_); ++wide) {
    const uint32_t s = static_cast<uint32_t>(wide);
    if (!conflict_free(s)) continue;
    bool ok = true;
    for (int a = 0; a < n_ && ok; ++a)
      if ((s >> a & 1) && !defends(s, a)) ok = false;
    if (ok) admissible_.push_back(s);
  }
}

bool TinyFramework::conflict_free(uint32_t s) const {
  for (int a = 0; a < n_; ++a)
    if ((s >> a & 1) && (attackers_[static_cast<size_t>(a)] & s)) return false;
  return true;
}

// Every attacker of a is attacked by some member of s.
bool TinyFramework::defends(uint32_t s, int a) const {
  for (int b = 0; b < n_; ++b) {
    if (!(attackers_[static_cast<size_t>(a)] >> b & 1)) continue;
    if (!(attackers_[static_cast<size_t>(b)] & s)) return false;
  }
  return true;
}

uint32_t TinyFramework::grounded() const {
  // Least fixed point of the characteristic function, from the empty set.
  uint32_t s = 0;
  // Each pass can only add arguments, so this ends: attacks 0->1 and 1->2 give {0}, then {0, 2},
  // then no change.
  for (;;) {
    uint32_t next = 0;
    for (int a = 0; a < n_; ++a)
      if (defends(s, a)) next |= uint32_t{1} << a;
    if (next == s) return s;
    s = next;
  }
}

bool TinyFramework::credulous_admissible(int q) const {
  enumerate();
  for (uint32_t s : admissible_)
    if (s >> q & 1) return true;
  return false;
}

bool TinyFramework::skeptical_preferred(int q) const {
  enumerate();
  for (uint32_t s : admissible_) {
    bool maximal = true;
    // A set is preferred when no other admissible set contains it; the empty set is always listed,
    // so at least one is maximal.
    for (uint32_t t : admissible_)
      if (t != s && (t & s) == s) maximal = false;
    if (maximal && !(s >> q & 1)) return false;
  }
  return true;
}

}  // namespace fuzz
