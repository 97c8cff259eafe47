// The one place that chooses among the forms of the counting kernels by what the processor
// can do.
#ifndef HOPPATH_COLLISIONS_DISPATCH_H_
#define HOPPATH_COLLISIONS_DISPATCH_H_

#include "collisions/key_bits.h"

namespace hoppath {

struct key_bits_form {
  const char* name;
  key_bits_fn fn;
  bool (*supported)();
};

// Every bit-sliced form of the CRC keys' apply. None is portable: where the processor has
// none of them, the keys are applied from their lists, 64 passes a bucket (collisions/rooms.h),
// which tests hold each form to.
extern const key_bits_form key_bits_forms[];
extern const int key_bits_form_count;

// The fastest supported form, or nullptr where there is none.
key_bits_fn best_key_bits();

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_DISPATCH_H_
