#include "semantics_reference.h"

#include <bit>
#include <stdexcept>

namespace semantics_reference {

namespace {

// up[S] set when some member of `members` (a 0/1 table over all masks) is a
// superset of S: the superset-sum transform, O(N * 2^N).
std::vector<uint8_t> superset_closure(std::vector<uint8_t> members, int32_t n) {
  const uint32_t full = 1u << n;
  for (int32_t b = 0; b < n; ++b)
    for (uint32_t set = 0; set < full; ++set)
      if (!(set >> b & 1)) members[set] |= members[set | 1u << b];
  return members;
}

// True when no mask strictly above `key` (one more bit outside it) has a flag
// in `up`: `key` is maximal among the flagged keys under inclusion.
bool maximal(const std::vector<uint8_t>& up, uint32_t key, int32_t n) {
  for (int32_t b = 0; b < n; ++b)
    if (!(key >> b & 1) && up[key | 1u << b]) return false;
  return true;
}

// The members of `candidates` whose key (the set itself, or its range) is
// maximal among the keys of all candidates.
std::vector<uint32_t> key_maximal(const Masks& m, const std::vector<uint32_t>& candidates, bool by_range) {
  const uint32_t full = 1u << m.n;
  auto key = [&](uint32_t set) { return by_range ? (set | attacked_by(m, set)) : set; };
  std::vector<uint8_t> flagged(full, 0);
  for (uint32_t set : candidates) flagged[key(set)] = 1;
  const std::vector<uint8_t> up = superset_closure(std::move(flagged), m.n);
  std::vector<uint32_t> out;
  for (uint32_t set : candidates)
    if (maximal(up, key(set), m.n)) out.push_back(set);
  return out;
}

template <class Pred>
std::vector<uint32_t> all_sets(const Masks& m, Pred pred) {
  std::vector<uint32_t> out;
  for (uint32_t set = 0; set < (1u << m.n); ++set)
    if (pred(set)) out.push_back(set);
  return out;
}

// Arguments all of whose attackers `set` attacks.
uint32_t defended_by(const Masks& m, uint32_t set) {
  const uint32_t attacked = attacked_by(m, set);
  uint32_t defended = 0;
  for (int32_t a = 0; a < m.n; ++a)
    if ((m.attackers_of[a] & ~attacked) == 0) defended |= 1u << a;
  return defended;
}

}  // namespace

Masks masks_of(int32_t n, const Edges& edges) {
  if (n < 0 || n > kMaxArguments) throw std::invalid_argument("semantics_reference: too many arguments");
  Masks m{n, std::vector<uint32_t>(n, 0), std::vector<uint32_t>(n, 0)};
  for (auto [a, b] : edges) {
    if (a < 0 || a >= n || b < 0 || b >= n) throw std::invalid_argument("semantics_reference: attack out of range");
    m.attackers_of[b] |= 1u << a;
    m.targets_of[a] |= 1u << b;
  }
  return m;
}

uint32_t attacked_by(const Masks& m, uint32_t set) {
  uint32_t attacked = 0;
  for (uint32_t rest = set; rest; rest &= rest - 1) attacked |= m.targets_of[std::countr_zero(rest)];
  return attacked;
}

bool conflict_free(const Masks& m, uint32_t set) { return (attacked_by(m, set) & set) == 0; }

bool admissible(const Masks& m, uint32_t set) {
  return conflict_free(m, set) && (set & ~defended_by(m, set)) == 0;
}

bool complete(const Masks& m, uint32_t set) { return conflict_free(m, set) && defended_by(m, set) == set; }

bool stable(const Masks& m, uint32_t set) {
  const uint32_t all = (1u << m.n) - 1;
  const uint32_t attacked = attacked_by(m, set);
  return (attacked & set) == 0 && (set | attacked) == all;
}

std::vector<uint32_t> extensions(const Masks& m, Semantics semantics) {
  switch (semantics) {
    case Semantics::complete:
      return all_sets(m, [&](uint32_t s) { return complete(m, s); });
    case Semantics::stable:
      return all_sets(m, [&](uint32_t s) { return stable(m, s); });
    case Semantics::preferred:
      return key_maximal(m, extensions(m, Semantics::complete), false);
    case Semantics::semi_stable:
      return key_maximal(m, extensions(m, Semantics::complete), true);
    case Semantics::stage:
      return key_maximal(m, all_sets(m, [&](uint32_t s) { return conflict_free(m, s); }), true);
    case Semantics::grounded: {
      uint32_t set = 0;
      for (uint32_t next = defended_by(m, 0); next != set; next = defended_by(m, set)) set = next;
      return {set};
    }
    case Semantics::ideal: {
      // The admissible subsets of the preferred intersection are closed under
      // union; their union is the ideal extension.
      uint32_t common = (1u << m.n) - 1;
      for (uint32_t p : extensions(m, Semantics::preferred)) common &= p;
      uint32_t ideal = 0;
      for (uint32_t s = common;; s = (s - 1) & common) {
        if (admissible(m, s)) ideal |= s;
        if (s == 0) break;
      }
      return {ideal};
    }
  }
  return {};
}

bool credulous(const std::vector<uint32_t>& extensions, int32_t query) {
  for (uint32_t e : extensions)
    if (e >> query & 1) return true;
  return false;
}

bool skeptical(const std::vector<uint32_t>& extensions, int32_t query) {
  for (uint32_t e : extensions)
    if (!(e >> query & 1)) return false;
  return true;
}

}  // namespace semantics_reference
