// The name a mistyped word was most likely meant to be, for a refusal that can say so.
#ifndef HOPPATH_DRIVER_NEAREST_H_
#define HOPPATH_DRIVER_NEAREST_H_

#include <span>
#include <string_view>

namespace hoppath {

// The first of `names` at the fewest edits from `word` (a letter added, dropped, changed, or
// two side by side swapped), if that is at most two and the name is longer than twice that:
// a short name is close to nearly anything. nullptr when none is.
const char* nearest_name(std::string_view word, std::span<const char* const> names);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_NEAREST_H_
