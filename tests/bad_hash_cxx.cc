// Functions of the right form from a C++ source without extern "C": their dynamic symbols are
// mangled names, and --hash-lib with the plain name finds none.
#include <cstddef>
#include <cstdint>

uint32_t myhash(const void* data, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i)
    h = (h ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
  return h;
}

namespace mine {
uint32_t nshash(const void* data, size_t length) {
  return myhash(data, length) ^ 1u;
}
}  // namespace mine

// Mangled as _Z12abcdefghijkl...: it holds "2ab", but it is no function named "ab".
uint32_t abcdefghijkl(const void* data, size_t length) {
  return myhash(data, length) ^ 2u;
}
