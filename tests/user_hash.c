/* A user's hash function as --hash-lib loads it: 32-bit FNV-1a, whose published test vectors
   the tests hold it to. */
#include <stddef.h>
#include <stdint.h>

uint32_t fnv1a_32(const void* data, size_t length) {
  const unsigned char* p = data;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

/* Not a function of the expected form, but a symbol all the same. */
int not_a_hash = 1;

/* Named like a function of the catalogue and like one of the five: the program must refuse
   to measure two functions under one name. */
uint32_t xxh32(const void* data, size_t length) {
  return fnv1a_32(data, length) ^ 1u;
}
uint32_t FNV1A_Vandrel(const void* data, size_t length) {
  return fnv1a_32(data, length) ^ 2u;
}

/* The worst function there is: every text to slot 0. Its deepest pile-up passes what the
   report's field can show at the first report. */
uint32_t one_slot(const void* data, size_t length) {
  (void)data;
  (void)length;
  return 0;
}
