/*
 * Turns a tour's square numbers into text through a name table built at compile time, and builds
 * the first-tour block on that text.
 */
#include "tour/tour.h"

#include <cstring>

#include "board/board.h"

namespace hoppath {
namespace {

struct square_names {
  char name[65][2] = {};
  constexpr square_names() {
    for (int32_t s = 1; s <= 64; ++s) {
      name[s][0] = file_letter(s);
      name[s][1] = rank_digit(s);
    }
    name[0][0] = name[0][1] = '?';
  }
};

constexpr square_names names;

}  // namespace

char name_letter(int32_t square) {
  return file_letter(square);
}
char name_digit(int32_t square) {
  return rank_digit(square);
}

// Entries index the name table unchecked, so each must be 0..64; text needs room for 129 bytes.
void build_tour_text(const int32_t* squares, char* text) {
  for (int i = 0; i < kTourSquares; ++i) {
    std::memcpy(text + letter_byte(i), names.name[squares[i]], 2);
  }
  text[kTextSize] = '\0';
}

std::string first_tour_block(const int32_t* squares) {
  char text[kTextSize + 1];
  build_tour_text(squares, text);
  std::string block = "The first KT:\n";
  block.append(text, kTextSize);
  block += "\ngives following 64 UNIQUE derivatives:\n";
  for (int i = 0; i < kTourSquares; ++i) {
    char d[kTextSize + 1];
    // A fresh copy drops the previous line's change: at i = 1 only byte 2 is lower case.
    std::memcpy(d, text, sizeof d);
    lower_square(d, i);
    block.append(d, kTextSize);
    block += '\n';
  }
  return block;
}

}  // namespace hoppath
