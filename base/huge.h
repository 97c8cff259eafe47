// Anonymous memory in 2 MiB pages where the kernel has them.
#ifndef HOPPATH_BASE_HUGE_H_
#define HOPPATH_BASE_HUGE_H_

#include <cstddef>

namespace hoppath {

// `bytes` of zeroed memory starting on a 2 MiB boundary, or nullptr when refused. Pages are
// zeroed by the kernel on first touch, so untouched parts cost no memory. Exactly `bytes`
// (rounded up to a page) stay mapped, so an address-space limit is met as for that size.
void* map_huge(size_t bytes);

// Gives back what map_huge(bytes) returned.
void unmap_huge(void* p, size_t bytes);

}  // namespace hoppath

#endif  // HOPPATH_BASE_HUGE_H_
