// Storage operations of the framework. Both directions are built by a stable
// sort of the attack list by key, so every slice holds its entries in file
// order without any per-argument allocation; repeats are dropped as each
// bucket is copied into place.
#include "af.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "huge_pages.h"
#include "scanned_af.h"

namespace vash {

namespace {

// Keys per bucket of the first sorting level, at least 2^12: the counters of
// one bucket (32 KB) stay in the first-level cache.
constexpr int kMinBucketShift = 12;
// At most 2^8 buckets: one write stream each in the scatter pass.
constexpr int kMaxBucketBits = 8;

// The attacks to build from, as consecutive spans in file order; `done(i)`
// tells the source that span i will not be read again.
struct AttackSource {
  virtual ~AttackSource() = default;
  virtual size_t parts() const = 0;
  virtual std::span<const Attack> part(size_t i) const = 0;
  virtual void done(size_t) {}
};

struct FlatSource final : AttackSource {
  std::span<const Attack> all;  // every attack
  explicit FlatSource(std::span<const Attack> a) : all(a) {}
  size_t parts() const override { return 1; }
  std::span<const Attack> part(size_t) const override { return all; }
};

struct BufferSource final : AttackSource {
  AttackBuffer& buffer;  // freed block by block once scattered
  explicit BufferSource(AttackBuffer& b) : buffer(b) {}
  size_t parts() const override { return buffer.num_blocks(); }
  std::span<const Attack> part(size_t i) const override { return buffer.block(i); }
  void done(size_t i) override { buffer.release_block(i); }
};

// One direction of the framework being built: the `value` of every attack
// whose `key` is x goes into list x, in file order. A plain counting sort
// would touch a random offset and a random entry per attack (two cache
// misses each on a framework of millions); this one sorts in two stable
// levels instead: attacks are first scattered by key range into buckets (one
// sequential write stream per bucket), then each bucket, small enough for the
// cache, is counting-sorted by key. Local is the type of a key's offset
// within its bucket (16 bits whenever a bucket spans at most 2^16 keys).
// When a value and a key's offset fit in 32 bits together (Packed: up to 2^20
// arguments), the offset rides in the high bits of the entry itself and no
// key buffer is written, which halves the write streams of the scatter pass.
template <typename Local, bool Packed>
class Direction {
 public:
  Direction(int32_t n, int shift, int value_bits, int32_t Attack::*key, int32_t Attack::*value,
            AdjacencyLists& lists, std::vector<Local>& keys)
      : n_(static_cast<size_t>(n)), shift_(shift), low_((uint32_t{1} << shift) - 1), value_bits_(value_bits),
        value_mask_(static_cast<uint32_t>((uint64_t{1} << value_bits) - 1)), key_(key), value_(value),
        lists_(lists), keys_(keys), start_(((n_ - 1) >> shift) + 2, 0) {}

  // First pass: the size of each bucket.
  void count(const Attack& e) { ++start_[(static_cast<uint32_t>(e.*key_) >> shift_) + 1]; }
  // After the counts: room for `total` entries and the bucket cursors.
  void plan(size_t total) {
    for (size_t b = 0; b + 1 < start_.size(); ++b) start_[b + 1] += start_[b];
    reserve_huge(lists_.items, total);
    lists_.items.resize(total);
    if (!Packed) {
      if (keys_.empty()) reserve_huge(keys_, total);
      keys_.resize(total);
    }
    cursor_.assign(start_.begin(), start_.end() - 1);
  }
  // Second pass: the attack goes to the end of its bucket.
  void scatter(const Attack& e) {
    const uint32_t x = static_cast<uint32_t>(e.*key_);
    const size_t at = cursor_[x >> shift_]++;
    if constexpr (Packed) {
      lists_.items[at] = static_cast<int32_t>(static_cast<uint32_t>(e.*value_) | (x & low_) << value_bits_);
    } else {
      lists_.items[at] = e.*value_;
      keys_[at] = static_cast<Local>(x & low_);
    }
  }
  // Last pass: each bucket sorted by key, its lists cut by the offsets.
  // Repeats are dropped from the lists that `dedup` names (every list when
  // it is empty), so the first occurrence of an entry keeps its place; the
  // value of every dropped entry is set in `dropped` (unless null). `seen` (N flags, all 0,
  // left 0; allocated on first use) flags the values of the list being
  // copied, and is cleared again from the kept entries. Cost: two passes over
  // the bucket in cache, plus two flag writes per entry of a checked list
  // (about 1.6 ns per entry on 10^7 random attacks, where the flags outgrow
  // the second-level cache).
  void finish(const BitVec& dedup, std::vector<uint8_t>& seen, BitVec* dropped,
              std::vector<int32_t>& scratch);

 private:
  size_t n_;                      // N, at least 1
  int shift_;                     // a key's bucket is key >> shift_
  uint32_t low_;                  // mask of a key's offset within its bucket
  int value_bits_;                // Packed: bits of a value; the key's offset sits above them
  uint32_t value_mask_;           // Packed: mask of those bits
  int32_t Attack::*key_;          // the field that names the list
  int32_t Attack::*value_;        // the field stored in it
  AdjacencyLists& lists_;         // what is built
  std::vector<Local>& keys_;      // not Packed: per scattered entry, its key's offset within its bucket (shared)

  // Key offset and value of scattered entry i.
  uint32_t local_of(size_t i) const {
    if constexpr (Packed) return static_cast<uint32_t>(lists_.items[i]) >> value_bits_;
    return keys_[i];
  }
  int32_t value_of(size_t i) const {
    if constexpr (Packed) return static_cast<int32_t>(static_cast<uint32_t>(lists_.items[i]) & value_mask_);
    return lists_.items[i];
  }
  std::vector<size_t> start_;     // start_[b]: first entry of bucket b; one past the last bucket at the end
  std::vector<size_t> cursor_;    // next free entry of each bucket while scattering
};

template <typename Local, bool Packed>
void Direction<Local, Packed>::finish(const BitVec& dedup, std::vector<uint8_t>& seen, BitVec* dropped,
                              std::vector<int32_t>& scratch) {
  const size_t buckets = start_.size() - 1;
  reserve_huge(lists_.offsets, n_ + 1);
  lists_.offsets.resize(n_ + 1);
  const size_t width = size_t{1} << shift_;
  // Per key of the bucket: count, then the end of its list in `scratch`. No
  // bucket holds more than N keys, so a small framework zeroes N + 1 counters,
  // not 2^12 (32 KB, most of a tiny run's start-up).
  std::vector<size_t> local(std::min(width, n_) + 1);
  const bool all = dedup.size() == 0;
  size_t w = 0;  // entries kept so far; never past the bucket being read
  for (size_t b = 0; b < buckets; ++b) {
    const size_t first = start_[b], last = start_[b + 1];
    const size_t base = b << shift_;
    const size_t keys_here = std::min(width, n_ - base);
    std::fill(local.begin(), local.begin() + static_cast<ptrdiff_t>(keys_here) + 1, 0);
    for (size_t i = first; i < last; ++i) ++local[local_of(i) + 1];
    for (size_t k = 0; k < keys_here; ++k) local[k + 1] += local[k];
    scratch.resize(std::max(scratch.size(), last - first));
    for (size_t i = first; i < last; ++i) scratch[local[local_of(i)]++] = value_of(i);
    // local[k] is now the end of list k in scratch (the start of list k + 1).
    int32_t* items = lists_.items.data();
    if (!all && !dedup.any_in(static_cast<int32_t>(base), static_cast<int32_t>(base + keys_here))) {
      for (size_t k = 0; k < keys_here; ++k) lists_.offsets[base + k] = w + (k == 0 ? 0 : local[k - 1]);
      std::copy(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(last - first), items + w);
      w += last - first;
      continue;
    }
    size_t from = 0;
    for (size_t k = 0; k < keys_here; ++k) {
      const int32_t key = static_cast<int32_t>(base + k);
      lists_.offsets[base + k] = w;
      if (all || dedup.test(key)) {
        if (seen.empty()) seen.assign(n_, 0);
        const size_t list_start = w;
        for (; from < local[k]; ++from) {
          const int32_t v = scratch[from];
          uint8_t& flag = seen[static_cast<size_t>(v)];
          items[w] = v;
          if (flag != 0 && dropped != nullptr) dropped->set(v);
          w += flag == 0;
          flag = 1;
        }
        for (size_t j = list_start; j < w; ++j) seen[static_cast<size_t>(items[j])] = 0;
      } else {
        for (; from < local[k]; ++from) items[w++] = scratch[from];
      }
    }
  }
  lists_.offsets[n_] = w;
  lists_.items.resize(w);
}

template <typename Local, bool Packed>
void build_lists(Af& af, int shift, int value_bits, AttackSource& source) {
  const int32_t n = af.num_arguments;
  // One direction at a time: scattering both at once would write twice as
  // many streams as the first-level cache holds. They share the key buffer.
  std::vector<Local> keys;
  Direction<Local, Packed> out(n, shift, value_bits, &Attack::from, &Attack::to, af.attacks, keys);
  Direction<Local, Packed> in(n, shift, value_bits, &Attack::to, &Attack::from, af.attackers, keys);
  size_t total = 0;
  for (size_t i = 0; i < source.parts(); ++i) {
    const std::span<const Attack> part = source.part(i);
    total += part.size();
    for (const Attack& e : part) {
      out.count(e);
      in.count(e);
      if (e.from == e.to) af.self_attacking.set(e.from);
    }
  }
  std::vector<uint8_t> seen;  // N flags, allocated when a list is checked
  std::vector<int32_t> scratch;
  out.plan(total);
  for (size_t i = 0; i < source.parts(); ++i)
    for (const Attack& e : source.part(i)) out.scatter(e);
  // A repeated pair (a, b) shows in attacks[a] as a value b seen before; the
  // attackers lists that can hold repeats are therefore those of the values
  // dropped here, and only they are checked in the second direction.
  BitVec targets(n);
  out.finish(BitVec(), seen, &targets, scratch);
  in.plan(total);
  for (size_t i = 0; i < source.parts(); ++i) {
    for (const Attack& e : source.part(i)) in.scatter(e);
    source.done(i);
  }
  in.finish(targets, seen, nullptr, scratch);
}

Af build(int32_t n, AttackSource& source) {
  Af af;
  af.num_arguments = n;
  af.self_attacking = BitVec(n);
  if (n > 0) {
    int bits = 0;
    while ((size_t{1} << bits) < static_cast<size_t>(n)) ++bits;
    const int shift = std::max(kMinBucketShift, bits - kMaxBucketBits);
    if (bits + shift <= 32) {
      build_lists<uint16_t, true>(af, shift, bits, source);
    } else if (shift <= 16) {
      build_lists<uint16_t, false>(af, shift, bits, source);
    } else {
      build_lists<uint32_t, false>(af, shift, bits, source);
    }
  } else {
    for (size_t i = 0; i < source.parts(); ++i) source.done(i);
  }
  af.num_attackers.resize(static_cast<size_t>(n));
  for (int32_t b = 0; b < n; ++b) {
    const size_t i = static_cast<size_t>(b);
    af.num_attackers[i] = static_cast<int32_t>(af.attackers.offsets[i + 1] - af.attackers.offsets[i]);
    af.num_attacked += af.num_attackers[i] > 0;
  }
  return af;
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
  source = std::exchange(other.source, FileIdentity{});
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
  FlatSource source({attacks, count});
  return build(n, source);
}

Af build_af(ScannedAf&& scanned) {
  BufferSource source(scanned.attacks);
  Af af = build(scanned.num_arguments, source);
  scanned.attacks.release();
  af.names = std::move(scanned.names);
  return af;
}

}  // namespace vash
