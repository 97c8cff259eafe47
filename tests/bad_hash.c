/* Symbols that --hash-lib must refuse before the run prints anything, each for its own reason.
   (bad_hash_cxx.cc adds the functions of a C++ source.) */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

/* Data, not code: calling it would jump into a table. */
const uint32_t table[4] = {1, 2, 3, 4};

/* Another signature, as zlib's crc32(crc, buf, len): called as (data, length) it reads the
   bytes at address `length`. */
uint32_t other_form(uint32_t seed, const unsigned char* buf, size_t n) {
  uint32_t h = seed;
  for (size_t i = 0; i < n + 1; ++i) h = h * 31 + buf[i];
  return h;
}

/* Never returns. */
uint32_t spins(const void* data, size_t length) {
  volatile size_t turns = 0;
  for (;;) turns = turns + length + (data != NULL);
}

/* Ends the process instead of returning. */
uint32_t quits(const void* data, size_t length) {
  (void)data;
  (void)length;
  exit(3);
}
