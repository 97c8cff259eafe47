// What the program tells a user whose SQUARE is not exactly a file and a rank. The square is
// read as it always was; only standard error hears how, or why it is not one.
#ifndef HOPPATH_DRIVER_SQUARE_NOTE_H_
#define HOPPATH_DRIVER_SQUARE_NOTE_H_

#include <string>

#include "driver/command.h"

namespace hoppath {

// Empty for a square written as its two characters. Otherwise one line, without the program's
// name or the newline: for a square with characters after its file and rank, the square it is
// read as; for an argument that is no square, what a square is.
std::string square_note(const square_arg& square);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_SQUARE_NOTE_H_
