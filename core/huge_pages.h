// Large arrays of the readers backed by 2 MB pages where the kernel allows it
// (transparent huge pages in "madvise" mode). A framework of 10^7 attacks
// otherwise takes some 50,000 page faults, about as long as reading the file,
// and its random accesses miss the TLB on 4 KB pages.
#pragma once

#include <cstddef>
#include <vector>

namespace vash {

// Advises 2 MB pages for the whole 2 MB blocks inside [p, p + bytes) (a hint:
// failure changes nothing). Only pages not yet touched are affected; ranges
// under 4 MB are left alone, as they gain little.
void advise_huge_pages(const void* p, size_t bytes);

// v.reserve(n) on an empty vector, with the storage advised as above before
// anything touches it, so the following resize faults in huge pages.
template <typename T>
void reserve_huge(std::vector<T>& v, size_t n) {
  v.reserve(n);
  advise_huge_pages(v.data(), n * sizeof(T));
}

}  // namespace vash
