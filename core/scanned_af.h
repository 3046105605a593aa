// What a reader collects before the framework is built: the argument count,
// the names (apx and tgf only) and the attacks in file order. Kept apart from
// the framework so the file can be unmapped before the lists are built, and
// the two never occupy memory at the same time as the pending attacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "af.h"

namespace vash {

// A growing list of attacks in blocks that never move: growing allocates the
// next block (twice the last, up to 4M attacks, whole 2 MB pages where the
// kernel allows), so nothing is copied or remapped and the builder can free
// each block once it has consumed it. Throws std::bad_alloc when memory runs out.
class AttackBuffer {
 public:
  AttackBuffer() = default;
  AttackBuffer(const AttackBuffer&) = delete;
  AttackBuffer& operator=(const AttackBuffer&) = delete;
  AttackBuffer(AttackBuffer&& o) noexcept;
  ~AttackBuffer() { release(); }

  void push_back(Attack e) {
    if (next_ == end_) grow();
    *next_++ = e;
  }
  // Number of blocks; block(i) holds the attacks after those of blocks 0..i-1.
  size_t num_blocks() const { return blocks_.size(); }
  std::span<const Attack> block(size_t i) const;
  // Frees block i (its span becomes empty).
  void release_block(size_t i);
  // Frees every block.
  void release();

 private:
  struct Block {
    Attack* data;     // mapped storage of `capacity` attacks; nullptr once released
    size_t capacity;  // attacks that fit
    size_t used;      // attacks held (all but the last block are full)
  };
  void grow();

  std::vector<Block> blocks_;  // in file order
  Attack* next_ = nullptr;     // next free entry of the last block
  Attack* end_ = nullptr;      // end of the last block
};

struct ScannedAf {
  int32_t num_arguments = 0;       // N
  std::vector<std::string> names;  // names of the file (apx, tgf); empty for i23
  AttackBuffer attacks;            // 0-based, checked against 0..N-1, file order
};

// Builds the framework from what a reader collected, freeing the pending
// attacks block by block as the lists are filled.
Af build_af(ScannedAf&& scanned);

}  // namespace vash
