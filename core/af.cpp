// Storage operations of the framework. Both directions are built by one stable
// counting sort of the attack list, so every slice holds its entries in file
// order without any per-argument allocation.
#include "af.h"

#include <algorithm>
#include <cstring>

namespace vash {

namespace {

// Fills `lists` with n slices: the `value` of every attack whose `key` is x goes
// into slice x, in the order of `attacks`. The offsets are first the slice
// ends; placing the attacks from last to first moves each end down to its
// slice's start, which keeps the order stable with no cursor array.
void fill_lists(int32_t n, const Attack* attacks, size_t count, int32_t Attack::*key, int32_t Attack::*value,
                AdjacencyLists& lists) {
  const size_t un = static_cast<size_t>(n);
  lists.offsets.assign(un + 1, 0);
  if (n == 0) {
    lists.offsets.clear();
    lists.items.clear();
    return;
  }
  size_t* off = lists.offsets.data();
  for (size_t k = 0; k < count; ++k) ++off[static_cast<size_t>(attacks[k].*key) + 1];
  for (size_t x = 0; x < un; ++x) off[x + 1] += off[x];  // off[x + 1] = end of slice x
  lists.items.resize(count);
  int32_t* items = lists.items.data();
  for (size_t k = count; k-- > 0;) items[--off[static_cast<size_t>(attacks[k].*key) + 1]] = attacks[k].*value;
  // off[x + 1] is now the start of slice x; shift down and close with the total.
  std::memmove(off, off + 1, un * sizeof(size_t));
  off[un] = count;
}

}  // namespace

std::vector<std::vector<int32_t>> AdjacencyLists::to_vectors() const {
  std::vector<std::vector<int32_t>> out(size());
  for (size_t x = 0; x < out.size(); ++x) {
    const auto list = (*this)[static_cast<int32_t>(x)];
    out[x].assign(list.begin(), list.end());
  }
  return out;
}

Af& Af::operator=(Af&& other) noexcept {
  names = std::move(other.names);
  other.names.clear();
  num_arguments = std::exchange(other.num_arguments, 0);
  attacks = std::move(other.attacks);
  other.attacks = AdjacencyLists();
  attackers = std::move(other.attackers);
  other.attackers = AdjacencyLists();
  num_attackers = std::move(other.num_attackers);
  other.num_attackers.clear();
  num_attacked = std::exchange(other.num_attacked, 0);
  self_attacking = std::move(other.self_attacking);
  return *this;
}

void Af::append_name(std::string& out, int32_t a) const {
  if (names.empty()) {
    char digits[16];
    char* p = digits + sizeof digits;
    uint32_t v = static_cast<uint32_t>(a) + 1;
    do *--p = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
    out.append(p, static_cast<size_t>(digits + sizeof digits - p));
  } else {
    out += names[static_cast<size_t>(a)];
  }
}

Af build_af(int32_t n, const std::vector<Attack>& attacks) { return build_af(n, attacks.data(), attacks.size()); }

Af build_af(int32_t n, const Attack* attacks, size_t count) {
  Af af;
  af.num_arguments = n;
  fill_lists(n, attacks, count, &Attack::from, &Attack::to, af.attacks);
  fill_lists(n, attacks, count, &Attack::to, &Attack::from, af.attackers);
  af.num_attackers.resize(static_cast<size_t>(n));
  for (int32_t b = 0; b < n; ++b) {
    const size_t i = static_cast<size_t>(b);
    af.num_attackers[i] = static_cast<int32_t>(af.attackers.offsets[i + 1] - af.attackers.offsets[i]);
    af.num_attacked += af.num_attackers[i] > 0;
  }
  af.self_attacking = BitVec(n);
  for (size_t k = 0; k < count; ++k)
    if (attacks[k].from == attacks[k].to) af.self_attacking.set(attacks[k].from);
  return af;
}

}  // namespace vash
