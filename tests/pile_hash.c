/* Functions under which derivatives pile up in few slots, so that a short run's counters reach
   what only a long run's do otherwise: past 255, past 65,535, past 2^24. */
#include <stddef.h>
#include <stdint.h>

static uint32_t fnv1a(const void* data, size_t length) {
  const unsigned char* p = data;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

/* The low ten bits of 32-bit FNV-1a: of the 1,024 slots the derivatives of tours reach 256,
   some 262,000 texts each at the first report. */
uint32_t few_slots(const void* data, size_t length) {
  return fnv1a(data, length) & 1023u;
}

/* Every text to slot 0. */
uint32_t one_slot(const void* data, size_t length) {
  (void)data;
  (void)length;
  return 0;
}
