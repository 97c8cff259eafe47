/*
 * Keeps the tour state shared through the header and spells a tour out as text by copying two
 * characters per square from a table.
 */
#include "collisions/tour.h"

#include <cstring>

#include "search/board.h"

namespace hoppath {

char tour_text[kTextSize + 1];
char derivative_text[kTextSize + 1];
uint64_t derivatives;
bool first_tour_done;

namespace {

struct square_names {
  char name[65][2];
  square_names() {
    for (int32_t s = 1; s <= 64; ++s) {
      name[s][0] = file_letter(s);
      name[s][1] = rank_digit(s);
    }
    name[0][0] = name[0][1] = '?';
  }
};

const square_names names;

}  // namespace

void build_tour_text(const int32_t* squares, char* text) {
  for (int i = 0; i < kTourSquares; ++i) std::memcpy(text + 2 * i, names.name[squares[i]], 2);
  text[kTextSize] = '\0';
}

void reset_tours() {
  derivatives = 0;
  first_tour_done = false;
}

}  // namespace hoppath
