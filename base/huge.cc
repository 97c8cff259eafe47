/*
 * Gets aligned memory by trimming a larger mapping; unmap_huge must be given the same byte count,
 * since no size is stored.
 */
#include "base/huge.h"

#include <sys/mman.h>

#include <cstdint>

namespace hoppath {

// Maps 2 MiB more than needed and gives back the unaligned ends.
void* map_huge(size_t bytes) {
  constexpr size_t kPage = 4096, kHuge = size_t{2} << 20;
  bytes = (bytes + kPage - 1) & ~(kPage - 1);
  void* p =
      mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto raw = reinterpret_cast<uintptr_t>(p);
  // With raw at 5 MiB, start is 6 MiB: 1 MiB is unmapped in front and 1 MiB behind.
  const uintptr_t start = (raw + kHuge - 1) & ~(kHuge - 1);
  if (start != raw) munmap(p, start - raw);
  if (start + bytes != raw + bytes + kHuge) {
    munmap(reinterpret_cast<void*>(start + bytes), raw + kHuge - start);
  }
  // Only a hint: its result is ignored, and ordinary pages serve as well.
  madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void unmap_huge(void* p, size_t bytes) {
  constexpr size_t kPage = 4096;
  if (p != nullptr) munmap(p, (bytes + kPage - 1) & ~(kPage - 1));
}

}  // namespace hoppath
