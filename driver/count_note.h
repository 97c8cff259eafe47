// What the program tells a user whose COUNT is not a plain decimal number. The count is read
// as it always was; only standard error hears how, and what the run will then do.
#ifndef HOPPATH_DRIVER_COUNT_NOTE_H_
#define HOPPATH_DRIVER_COUNT_NOTE_H_

#include <string>

#include "driver/command.h"

namespace hoppath {

// Empty for a plain decimal count (digits only) that is read as written: no larger than the
// largest 64-bit count and with a target of COUNT x 64 that does not wrap. Otherwise one line,
// without the program's name or the newline: how the text was read, and what the run does.
std::string count_note(const count_arg& count);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_COUNT_NOTE_H_
