/*
 * Lists the bit-sliced kernels built for this architecture and picks one by asking the processor
 * at run time.
 */
#include "collisions/dispatch.h"

namespace hoppath {

#if defined(__x86_64__)
void key_bits_avx512(const uint64_t* bitmap, const bit_offsets& k, slot_table& t, int b);

namespace {

bool has_avx512_vbmi_gfni() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni");
}

}  // namespace

const key_bits_form key_bits_forms[] = {
    {"avx512-vbmi-gfni", key_bits_avx512, has_avx512_vbmi_gfni},
};
const int key_bits_form_count = 1;
#else
// An array needs an element, so this one stands in; the count of 0 keeps best_key_bits from
// reaching it.
const key_bits_form key_bits_forms[] = {{"none", nullptr, [] { return false; }}};
const int key_bits_form_count = 0;
#endif

key_bits_fn best_key_bits() {
  key_bits_fn best = nullptr;
  for (int i = 0; i < key_bits_form_count; ++i) {
    // The last supported entry wins, so faster forms belong later in the list.
    if (key_bits_forms[i].supported()) best = key_bits_forms[i].fn;
  }
  return best;
}

}  // namespace hoppath
