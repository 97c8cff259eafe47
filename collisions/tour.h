// A tour as text, its 64 derivatives, and the count of derivatives hashed so far.
#ifndef HOPPATH_COLLISIONS_TOUR_H_
#define HOPPATH_COLLISIONS_TOUR_H_

#include <cstdint>

namespace hoppath {

constexpr int kTourSquares = 64;
constexpr int kTextSize = 2 * kTourSquares;  // 128 characters, without the NUL

extern char tour_text[kTextSize + 1];
extern char derivative_text[kTextSize + 1];
extern uint64_t derivatives;  // derivatives counted so far (KT_derivatives)
extern bool first_tour_done;

// Writes the 64 square names of squares[0..63] and a NUL.
void build_tour_text(const int32_t* squares, char* text);

// Turns the file letter of square i in text to lower case.
inline void lower_square(char* text, int i) {
  if (text[2 * i] >= 'A' && text[2 * i] <= 'Z') text[2 * i] += 32;
}

// Clears the tour state: the derivative count and the first-tour flag.
void reset_tours();

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_TOUR_H_
