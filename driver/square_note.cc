/*
 * Builds the stderr line about a SQUARE argument from its text and the number already read from
 * it.
 */
#include "driver/square_note.h"

#include <cstdint>

#include "board/board.h"

namespace hoppath {

std::string square_note(const square_arg& s) {
  const char* text = s.text;
  const int32_t square = s.number;
  const std::string quoted = "SQUARE \"" + std::string(text) + "\"";
  if (square == 0) {
    return quoted + " is not a square: a file letter a to h, then a rank digit 1 to 8 (a1 to h8)";
  }
  // Zero has returned above, so a file and a rank come first: "a1" ends here, "a1b2" goes on.
  if (text[2] == '\0') return "";
  const char name[] = {file_letter(square), rank_digit(square), '\0'};
  return quoted + " is read as " + name + ", the square before \"" + (text + 2) + "\"";
}

}  // namespace hoppath
