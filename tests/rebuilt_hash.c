/* libuser_hash.so's fnv1a_32 as a user might rebuild it at the same path with another
   function under the same name: 32-bit FNV-1, which multiplies before it mixes the byte in. */
#include <stddef.h>
#include <stdint.h>

uint32_t fnv1a_32(const void* data, size_t length) {
  const unsigned char* p = data;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h * 16777619u) ^ p[i];
  return h;
}
