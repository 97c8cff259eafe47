// What every engine counts and shows once: the derivatives counted so far and the first tour.
#ifndef HOPPATH_ENGINE_TALLY_H_
#define HOPPATH_ENGINE_TALLY_H_

#include <cstdint>

namespace hoppath {

extern uint64_t derivatives;  // derivatives counted so far (KT_derivatives)
extern bool first_tour_done;

// The first-tour block: "The first KT:", the tour's text, the heading and its 64
// derivatives, one a line, as one block. Sets first_tour_done.
void print_first_tour(const int32_t* squares);

// Clears the tally: the derivative count and the first-tour flag.
void reset_tally();

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_TALLY_H_
