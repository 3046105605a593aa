// Storage operations of the framework. Both directions are built by a stable
// sort of the attack list by key, so every slice holds its entries in file
// order without any per-argument allocation.
#include "af.h"

#include <algorithm>
#include <cstddef>

namespace vash {

namespace {

// Keys per bucket of the first sorting level, at least 2^12: the counters of
// one bucket (32 KB) stay in the first-level cache.
constexpr int kMinBucketShift = 12;
// At most 2^8 buckets: one write stream each in the scatter pass.
constexpr int kMaxBucketBits = 8;

// Fills `lists` with n slices: the `value` of every attack whose `key` is x goes
// into slice x, in the order of `attacks`. A plain counting sort would touch a
// random offset and a random entry per attack (two cache misses each on a
// framework of millions); this one sorts in two stable levels instead:
// attacks are first scattered by key range into buckets (one sequential write
// stream per bucket), then each bucket, small enough for the cache, is
// counting-sorted by key. Local is the type of a key's offset within its
// bucket (16 bits whenever a bucket spans at most 2^16 keys); `scratch` is a
// reused buffer. Cost: four sequential passes over the attacks; extra memory
// one Local per attack (the keys in bucket order) plus the largest bucket.
template <typename Local>
void fill_lists(int32_t n, const Attack* attacks, size_t count, int32_t Attack::*key, int32_t Attack::*value,
                int shift, AdjacencyLists& lists, std::vector<int32_t>& scratch) {
  const size_t un = static_cast<size_t>(n);
  const size_t buckets = ((un - 1) >> shift) + 1;
  std::vector<size_t> start(buckets + 1, 0);  // start[b]: first entry of bucket b; cursor while scattering
  for (size_t k = 0; k < count; ++k) ++start[(static_cast<size_t>(attacks[k].*key) >> shift) + 1];
  for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
  lists.items.resize(count);
  std::vector<Local> keys(count);
  std::vector<size_t> cursor(start.begin(), start.end() - 1);
  const uint32_t low = (uint32_t{1} << shift) - 1;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t x = static_cast<uint32_t>(attacks[k].*key);
    const size_t at = cursor[x >> shift]++;
    lists.items[at] = attacks[k].*value;
    keys[at] = static_cast<Local>(x & low);
  }
  lists.offsets.assign(un + 1, 0);
  const size_t width = size_t{1} << shift;
  std::vector<size_t> local(width + 1);  // per key of the bucket: count, then the next free entry
  for (size_t b = 0; b < buckets; ++b) {
    const size_t first = start[b], last = start[b + 1];
    const size_t base = b << shift;
    const size_t keys_here = std::min(width, un - base);
    std::fill(local.begin(), local.begin() + static_cast<ptrdiff_t>(keys_here) + 1, 0);
    for (size_t i = first; i < last; ++i) ++local[keys[i] + 1];
    for (size_t k = 0; k < keys_here; ++k) {
      local[k + 1] += local[k];
      lists.offsets[base + k] = first + local[k];
    }
    scratch.resize(std::max(scratch.size(), last - first));
    for (size_t i = first; i < last; ++i) scratch[local[keys[i]]++] = lists.items[i];
    std::copy(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(last - first),
              lists.items.begin() + static_cast<ptrdiff_t>(first));
  }
  lists.offsets[un] = count;
}

void fill_lists(int32_t n, const Attack* attacks, size_t count, int32_t Attack::*key, int32_t Attack::*value,
                AdjacencyLists& lists, std::vector<int32_t>& scratch) {
  lists.items.clear();
  lists.offsets.clear();
  if (n == 0) return;
  int bits = 0;
  while ((size_t{1} << bits) < static_cast<size_t>(n)) ++bits;
  const int shift = std::max(kMinBucketShift, bits - kMaxBucketBits);
  if (shift <= 16) {
    fill_lists<uint16_t>(n, attacks, count, key, value, shift, lists, scratch);
  } else {
    fill_lists<uint32_t>(n, attacks, count, key, value, shift, lists, scratch);
  }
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
  std::vector<int32_t> scratch;
  fill_lists(n, attacks, count, &Attack::from, &Attack::to, af.attacks, scratch);
  fill_lists(n, attacks, count, &Attack::to, &Attack::from, af.attackers, scratch);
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
