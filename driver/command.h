// A run as its arguments say it, read once: what the program is to do and everything it needs
// for that, or the one refusal of its arguments. Reading them has no side effects; what the
// run then does with the value (loads the functions named, sets the threads and the progress,
// opens the checkpoint) is driver/run.cc's.
#ifndef HOPPATH_DRIVER_COMMAND_H_
#define HOPPATH_DRIVER_COMMAND_H_

#include <cstdint>
#include <string>

#include "driver/options.h"

namespace hoppath {

// SQUARE as given, and the square it is read as.
struct square_arg {
  const char* text = "";
  int32_t number = 0;  // 1 (a8) to 64 (h1); 0: no square (driver/args.h)
};

// COUNT as given, and how it is read: strtoll's base-10 rules, times 64 with two's complement
// wrap-around (driver/args.h).
struct count_arg {
  const char* text = "";
  long long value = 0;        // strtoll's number
  const char* rest = "";      // what follows it in text; text itself where no digits are
  bool clamped = false;       // beyond 64 bits: value is strtoll's limit
  uint64_t tours_target = 0;  // value x 64; 0 is a target that is never met
};

count_arg parse_count(const char* text);

// What a program takes.
struct command_rules {
  const char* program = "hoppath";  // for the refusals
  bool takes_threads = false;       // --threads
  bool takes_checkpoints = true;    // --checkpoint
  bool takes_memory = false;        // --memory
};

struct command {
  enum class action {
    run,          // walk from square, count tours
    list_hashes,  // --hash list: the catalogue
    usage,        // not two plain arguments: the usage text
    bad_square,   // two plain arguments, the first no square
  };
  action what = action::usage;
  options opts;       // the options in front of SQUARE COUNT
  bool help = false;  // usage: the one argument was --help, -h or --version
  square_arg square;  // run and bad_square
  count_arg count;    // run and bad_square
  // A line for standard error before anything else, without the program's name; empty: none.
  std::string note;
  // Refused: the exit status, nonzero, and the line (without the program's name) that says
  // why. Then nothing else of the value holds.
  int refused = 0;
  std::string refusal;
};

// Exactly two arguments are SQUARE COUNT whatever they look like, and fewer bring the usage
// text: options count only in front of two more arguments.
command parse_command(int argc, char** argv, const command_rules& rules);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_COMMAND_H_
