/*
 * Keeps the derivative count and first-tour flag as plain globals; printing the first tour sets
 * the flag but leaves the count alone.
 */
#include "engine/tally.h"

#include <cstring>

#include "base/out.h"
#include "tour/tour.h"

namespace hoppath {

uint64_t derivatives;
bool first_tour_done;

void print_first_tour(const int32_t* squares) {
  char text[kTextSize + 1];
  build_tour_text(squares, text);
  out("The first KT:\n%s\ngives following 64 UNIQUE derivatives:\n", text);
  for (int i = 0; i < kTourSquares; ++i) {
    char d[kTextSize + 1];
    // Copied afresh, NUL included, so each line has one lowered square.
    std::memcpy(d, text, sizeof d);
    lower_square(d, i);
    out("%s\n", d);
  }
  out_flush();
  first_tour_done = true;
}

void reset_tally() {
  derivatives = 0;
  first_tour_done = false;
}

}  // namespace hoppath
