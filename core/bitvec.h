// A fixed-size bit vector over dense argument indices. Labels and flags of the
// front solver are bits; one word holds 64 arguments, so copying a labelling
// copies n/8 bytes per bit vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace vash {

class BitVec {
 public:
  BitVec() = default;
  explicit BitVec(int32_t n) : words_((static_cast<size_t>(n) + 63) / 64, 0), size_(n) {}

  int32_t size() const { return size_; }
  bool test(int32_t i) const { return (words_[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1u; }
  void set(int32_t i) { words_[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63); }
  void reset(int32_t i) { words_[static_cast<size_t>(i) >> 6] &= ~(uint64_t{1} << (i & 63)); }
  // True when a bit in [begin, end) is set. Cost: (end - begin) / 64 words.
  bool any_in(int32_t begin, int32_t end) const {
    for (int32_t i = begin; i < end && i < size_; ++i) {
      if ((i & 63) == 0 && i + 64 <= end) {
        if (words_[static_cast<size_t>(i) >> 6] != 0) return true;
        i += 63;
      } else if (test(i)) {
        return true;
      }
    }
    return false;
  }
  // Number of set bits. Cost: size / 64 words.
  int32_t count() const {
    int32_t c = 0;
    for (uint64_t w : words_) c += std::popcount(w);
    return c;
  }
  void clear_all() { std::fill(words_.begin(), words_.end(), 0); }
  bool operator==(const BitVec& o) const = default;

  BitVec(const BitVec&) = default;
  BitVec& operator=(const BitVec&) = default;
  BitVec(BitVec&& o) noexcept : words_(std::move(o.words_)), size_(std::exchange(o.size_, 0)) { o.words_.clear(); }
  BitVec& operator=(BitVec&& o) noexcept {
    words_ = std::move(o.words_);
    o.words_.clear();
    size_ = std::exchange(o.size_, 0);
    return *this;
  }

 private:
  std::vector<uint64_t> words_;  // bit i lives in word i/64 at position i%64; bits past size_ stay 0
  int32_t size_ = 0;             // number of bits
};

}  // namespace vash
