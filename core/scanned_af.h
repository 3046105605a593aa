// What a reader collects before the framework is built: the argument count,
// the names (apx and tgf only) and the attacks in file order. Kept apart from
// the framework so the file can be unmapped before the lists are built, and
// the two never occupy memory at the same time as the pending attacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "af.h"

namespace vash {

// A growing array of attacks. It grows through realloc, which for large
// blocks remaps pages instead of copying them, so growing never holds the old
// and the new block at once. Throws std::bad_alloc when memory runs out.
class AttackBuffer {
 public:
  AttackBuffer() = default;
  AttackBuffer(const AttackBuffer&) = delete;
  AttackBuffer& operator=(const AttackBuffer&) = delete;
  AttackBuffer(AttackBuffer&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  ~AttackBuffer() { std::free(data_); }

  void push_back(Attack e) {
    if (size_ == capacity_) grow();
    data_[size_++] = e;
  }
  const Attack* data() const { return data_; }
  size_t size() const { return size_; }
  // Frees the storage.
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void grow() {
    const size_t next = capacity_ == 0 ? 1024 : capacity_ * 2;
    void* p = std::realloc(data_, next * sizeof(Attack));
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<Attack*>(p);
    capacity_ = next;
  }

  Attack* data_ = nullptr;  // capacity_ entries, the first size_ in use
  size_t size_ = 0;         // attacks held
  size_t capacity_ = 0;     // attacks that fit without growing
};

struct ScannedAf {
  int32_t num_arguments = 0;       // N
  std::vector<std::string> names;  // names of the file (apx, tgf); empty for i23
  AttackBuffer attacks;            // 0-based, checked against 0..N-1, file order
};

// Builds the framework from what a reader collected and frees the pending attacks.
inline Af build_af(ScannedAf&& scanned) {
  Af af = build_af(scanned.num_arguments, scanned.attacks.data(), scanned.attacks.size());
  scanned.attacks.release();
  af.names = std::move(scanned.names);
  return af;
}

}  // namespace vash
