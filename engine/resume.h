// Going on after a given tour: the tours that play finds after it, in play's order.
#ifndef HOPPATH_ENGINE_RESUME_H_
#define HOPPATH_ENGINE_RESUME_H_

#include <cstdint>

namespace hoppath {

// Walks every tour after `last` (64 squares) in play's order, within the subtree of its first
// `top` squares (1 for a whole run from last[0]): below(s) is called with the calling thread's
// path set to some first squares of `last`, and is to extend that path by s and walk every
// tour below it, as play(s) does, returning true once the target is met. Returns true as soon
// as below does; false when the subtree is exhausted, with the path then last[0..top-1].
bool walk_after(const int32_t* last, int32_t top, bool (*below)(int32_t square));

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_RESUME_H_
