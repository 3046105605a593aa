// The in-memory argumentation framework shared by both programs. Arguments are
// dense indices 0..N-1; the attack relation is stored both ways in a compact
// layout: per direction one flat array of indices, cut into one slice per
// argument by an offset array (N + 1 entries). The attack relation is a set:
// a pair given more than once is stored once, at the place of its first
// occurrence, so slices hold distinct entries in file order. The search may
// reorder the entries of an attackers slice in place; nothing ever changes a
// slice's length after the framework is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bitvec.h"
#include "file_identity.h"

namespace vash {

// N lists of argument indices in one flat array: list x is
// items[offsets[x], offsets[x + 1]). Cost: 8 bytes per list plus 4 per entry.
class AdjacencyLists {
 public:
  std::vector<size_t> offsets;  // N + 1 entries, offsets[0] == 0, ascending; empty when N == 0
  std::vector<int32_t> items;   // every list's entries, list after list

  // The entries of list x, writable in place (their count is fixed).
  std::span<int32_t> operator[](int32_t x) {
    const size_t i = static_cast<size_t>(x);
    return {items.data() + offsets[i], offsets[i + 1] - offsets[i]};
  }
  std::span<const int32_t> operator[](int32_t x) const {
    const size_t i = static_cast<size_t>(x);
    return {items.data() + offsets[i], offsets[i + 1] - offsets[i]};
  }
  // Number of lists (N).
  size_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }
  bool empty() const { return size() == 0; }
  // Total number of entries over all lists.
  size_t total() const { return items.size(); }
  // The lists as separate vectors (tests and checks only; costs a copy).
  std::vector<std::vector<int32_t>> to_vectors() const;
};

// One attack, 0-based, as readers and builders collect them in file order.
struct Attack {
  int32_t from;  // the attacker
  int32_t to;    // the attacked argument
};

struct Af {
  std::vector<std::string> names;  // names[i]: printed name of argument i; empty when the names are "1".."N"
  int32_t num_arguments = 0;       // N
  AdjacencyLists attacks;          // attacks[a]: arguments that a attacks, distinct, in file order
  AdjacencyLists attackers;        // attackers[b]: arguments attacking b; the search reorders in place
  std::vector<int32_t> num_attackers;  // num_attackers[b] == attackers[b].size()
  int32_t num_attacked = 0;        // number of b with num_attackers[b] > 0
  BitVec self_attacking;           // bit a set when a attacks a
  FileIdentity source;             // the file read_af_file read it from; unknown for a buffer

  Af() = default;
  Af(const Af&) = delete;
  Af& operator=(const Af&) = delete;
  Af(Af&& other) noexcept { *this = std::move(other); }
  // Transfers every member and leaves the source an empty framework.
  Af& operator=(Af&& other) noexcept;

  // Appends the printed name of argument a to `out`: names[a], or the decimal
  // numeral a + 1 when the framework has no name table.
  void append_name(std::string& out, int32_t a) const;
};

// Builds the framework of n arguments (named "1".."n") with the given attacks,
// every index already checked to lie in 0..n-1. Lists keep the order of
// `attacks`; a repeated pair is dropped. Cost: O(n + attacks): a counting
// pass, then per direction a scatter pass and a pass per bucket in cache,
// with one array of N flags for the repeats.
Af build_af(int32_t n, const std::vector<Attack>& attacks);
// The same from a raw array.
Af build_af(int32_t n, const Attack* attacks, size_t count);

// Bytes the framework and one labelling of it hold per argument, apart from
// the attacks: offsets of both directions, counts, labels and scratch of the
// grounded step. Used to judge a declared count before anything is allocated.
inline constexpr uint64_t kBytesPerArgument = 48;

}  // namespace vash
