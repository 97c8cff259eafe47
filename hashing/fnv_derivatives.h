// FNV1A_Vandrel of all 64 derivatives of a tour text at once.
#ifndef HOPPATH_HASHING_FNV_DERIVATIVES_H_
#define HOPPATH_HASHING_FNV_DERIVATIVES_H_

#include <cstdint>

namespace hoppath {

// text: 128 bytes of square names with upper-case file letters. out[i] is FNV1A_Vandrel of the
// text with the file letter of square i turned to lower case.
void fnv_derivatives(const char* text, uint32_t* out);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_FNV_DERIVATIVES_H_
