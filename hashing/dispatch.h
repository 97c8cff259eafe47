// The one place that chooses among the forms of a kernel by what the processor can do.
#ifndef HOPPATH_HASHING_DISPATCH_H_
#define HOPPATH_HASHING_DISPATCH_H_

#include <cstdint>

namespace hoppath {

// FNV1A_Vandrel of a tour text's 64 derivatives (see fnv_derivatives.h).
using fnv_derivatives_fn = void (*)(const char* text, uint32_t* out);

struct fnv_derivatives_form {
  const char* name;
  fnv_derivatives_fn fn;
  bool (*supported)();
};

// Every form, the portable one first; tests hold each supported one to it.
extern const fnv_derivatives_form fnv_derivatives_forms[];
extern const int fnv_derivatives_form_count;

// The fastest supported form.
fnv_derivatives_fn best_fnv_derivatives();

}  // namespace hoppath

#endif  // HOPPATH_HASHING_DISPATCH_H_
