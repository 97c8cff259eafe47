#include "collisions/tour.h"

#include "search/board.h"

namespace hoppath {

char tour_text[kTextSize + 1];
char derivative_text[kTextSize + 1];
uint64_t derivatives;
bool first_tour_done;

void build_tour_text(const int32_t* squares, char* text) {
  for (int i = 0; i < kTourSquares; ++i) {
    text[2 * i] = file_letter(squares[i]);
    text[2 * i + 1] = rank_digit(squares[i]);
  }
  text[kTextSize] = '\0';
}

void reset_tours() {
  derivatives = 0;
  first_tour_done = false;
}

}  // namespace hoppath
