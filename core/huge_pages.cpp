/*
 * Shrinks a range to 2 MB boundaries for madvise; without MADV_HUGEPAGE it does nothing.
 */
#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vash {

void advise_huge_pages(const void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (p == nullptr || bytes < 2 * kHuge) return;
  // Start rounds up, end down, keeping neighbouring memory out: 5 MB at address 1 MB gives 2 to 6
  // MB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace vash
