// A tour as text and its 64 derivatives.
//
// The text is the 64 square names in order, 128 characters: square i's file letter at byte
// 2i, its rank digit at byte 2i + 1. Derivative i is the text with the file letter of square
// i in lower case, which sets one bit (kCaseBit) of byte 2i. The per-tour hash forms rely on
// exactly these facts.
#ifndef HOPPATH_TOUR_TOUR_H_
#define HOPPATH_TOUR_TOUR_H_

#include <cstdint>
#include <string>

namespace hoppath {

constexpr int kTourSquares = 64;
constexpr int kTextSize = 2 * kTourSquares;  // 128 characters, without the NUL

// The byte of the text that derivative i changes, and the bit it sets there.
constexpr int letter_byte(int i) {
  return 2 * i;
}
constexpr unsigned char kCaseBit = 0x20;

// The two characters of square s's name (1..64).
char name_letter(int32_t square);
char name_digit(int32_t square);

// Writes the 64 square names of squares[0..63] and a NUL.
void build_tour_text(const int32_t* squares, char* text);

// Turns the file letter of square i in text to lower case.
inline void lower_square(char* text, int i) {
  char& c = text[letter_byte(i)];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | kCaseBit);
}

// The first-tour block a run prints once: "The first KT:", the tour's text, the heading and
// its 64 derivatives, one a line.
std::string first_tour_block(const int32_t* squares);

}  // namespace hoppath

#endif  // HOPPATH_TOUR_TOUR_H_
