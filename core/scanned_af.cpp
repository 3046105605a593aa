/*
 * Stores pending attacks in anonymous mappings obtained straight from the kernel, so releasing a
 * block returns its pages at once. Appending writes through a cursor into the last block and calls
 * grow() when that cursor meets the block's end. Reading and releasing go by block index, and
 * indices stay valid until release() clears the list.
 */
#include "scanned_af.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

#include "huge_pages.h"

namespace vash {

namespace {

constexpr size_t kFirstBlock = size_t{1} << 13;  // attacks in the first block (64 KB)
constexpr size_t kLargestBlock = size_t{1} << 22;  // attacks in the largest block (32 MB)

}  // namespace

AttackBuffer::AttackBuffer(AttackBuffer&& o) noexcept
    : blocks_(std::move(o.blocks_)), next_(std::exchange(o.next_, nullptr)), end_(std::exchange(o.end_, nullptr)) {
  o.blocks_.clear();
}

std::span<const Attack> AttackBuffer::block(size_t i) const {
  const Block& b = blocks_[i];
  if (b.data == nullptr) return {};
  // The last block's `used` is still 0, so its length comes from the cursor.
  return {b.data, i + 1 == blocks_.size() ? static_cast<size_t>(next_ - b.data) : b.used};
}

void AttackBuffer::release_block(size_t i) {
  Block& b = blocks_[i];
  if (b.data == nullptr) return;
  // With both pointers null, the next push_back maps a new block instead of writing to unmapped
  // memory.
  if (i + 1 == blocks_.size()) next_ = end_ = nullptr;
  munmap(b.data, b.capacity * sizeof(Attack));
  b.data = nullptr;
}

void AttackBuffer::release() {
  for (size_t i = 0; i < blocks_.size(); ++i) release_block(i);
  blocks_.clear();
}

void AttackBuffer::grow() {
  if (!blocks_.empty()) blocks_.back().used = blocks_.back().capacity;
  // Capacities run 8192, 16384, 32768 and so on, reaching the cap at the tenth block.
  const size_t capacity = blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * blocks_.back().capacity);
  blocks_.reserve(blocks_.size() + 1);  // before the mapping, so a throw here leaks nothing
  void* p = mmap(nullptr, capacity * sizeof(Attack), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  advise_huge_pages(p, capacity * sizeof(Attack));
  blocks_.push_back({static_cast<Attack*>(p), capacity, 0});
  next_ = static_cast<Attack*>(p);
  end_ = next_ + capacity;
}

}  // namespace vash
