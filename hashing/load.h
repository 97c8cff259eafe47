// Little-endian loads from any address.
#ifndef HOPPATH_HASHING_LOAD_H_
#define HOPPATH_HASHING_LOAD_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace hoppath {

inline uint32_t load32(const unsigned char* p) {
  uint32_t v;
  // Copying bytes keeps the load valid at an unaligned p.
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline uint32_t load16(const unsigned char* p) {
  // Assembled by shifts, so no swap is needed: bytes 34 12 give 0x1234 on either byte order.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

}  // namespace hoppath

#endif  // HOPPATH_HASHING_LOAD_H_
