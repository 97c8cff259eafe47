// Square numbering and the knight's successor table.
//
// Squares are numbered 1..64 rank by rank from rank 8 down to rank 1, file A to H within a
// rank: A8 = 1, H8 = 8, A7 = 9, ..., H1 = 64. 0 is not a square; it ends a successor row.
#ifndef HOPPATH_BOARD_BOARD_H_
#define HOPPATH_BOARD_BOARD_H_

#include <cstdint>

namespace hoppath {

// Row n lists the squares a knight reaches from square n, in the order the search tries
// them, followed by zeros. Row 0 is all zero.
extern const int32_t list[65][9];

constexpr char file_letter(int32_t square) {
  return static_cast<char>('A' + (square - 1) % 8);
}
constexpr char rank_digit(int32_t square) {
  return static_cast<char>('8' - (square - 1) / 8);
}

}  // namespace hoppath

#endif  // HOPPATH_BOARD_BOARD_H_
