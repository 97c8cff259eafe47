/*
 * Pairs each form of the derivatives hash with a check of the processor, then walks that table to
 * choose one at run time.
 */
#include "hashing/dispatch.h"

#include "hashing/fnv_derivatives.h"

namespace hoppath {

void fnv_derivatives_avx2(const char* text, uint32_t* out);

namespace {

bool always() {
  return true;
}

bool has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

const fnv_derivatives_form fnv_derivatives_forms[] = {
    {"portable", fnv_derivatives, always},
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", fnv_derivatives_avx2, has_avx2},
#endif
};
const int fnv_derivatives_form_count =
    sizeof fnv_derivatives_forms / sizeof fnv_derivatives_forms[0];

fnv_derivatives_fn best_fnv_derivatives() {
  fnv_derivatives_fn best = fnv_derivatives;
  for (const fnv_derivatives_form& f : fnv_derivatives_forms) {
    // The last supported entry wins, so a faster form must stand after the slower ones; without
    // AVX2 the portable form remains.
    if (f.supported()) best = f.fn;
  }
  return best;
}

}  // namespace hoppath
