/*
 * Turns argv into a command value in stages, each of which can end the reading: options, the hash
 * list, the checkpoint rule, then the number of plain arguments. The rules are copied into opts
 * before parse_options, which consults them to decide which options exist. Only a command that
 * passes every stage gets its square and count filled in.
 */
#include "driver/command.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "driver/args.h"
#include "driver/help.h"
#include "driver/status.h"

namespace hoppath {

count_arg parse_count(const char* text) {
  count_arg c;
  c.text = text;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise mark a
  // good count as clamped.
  errno = 0;
  char* end = nullptr;
  c.value = std::strtoll(text, &end, 10);
  c.clamped = errno == ERANGE;
  c.rest = end;
  c.tours_target = parse_tours_target(text);
  return c;
}

command parse_command(int argc, char** argv, const command_rules& rules) {
  command c;
  options& o = c.opts;
  o.program = rules.program;
  o.takes_threads = rules.takes_threads;
  o.takes_memory = rules.takes_memory;
  // argc counts the program name: `hoppath --hash list` has argc 3, so it is read as SQUARE COUNT,
  // gets the note and ends as bad_square.
  if (argc > 3) {
    const std::string error = parse_options(argc, argv, o);
    if (!error.empty()) {
      c.refused = kBadOptionStatus;
      c.refusal = error;
      return c;
    }
  } else if (argc == 3 && names_an_option(argv[1], o)) {
    c.note = std::string("two arguments are read as SQUARE COUNT; options go in front of them (") +
             rules.program + " --hash list a8 1, " + rules.program +
             (rules.takes_threads ? " --threads 4" : " --checkpoint FILE") + " a8 1000)";
  }
  if (o.list_hashes) {
    c.what = command::action::list_hashes;
    return c;
  }
  if (!o.checkpoint.empty() && !rules.takes_checkpoints) {
    c.refused = kBadOptionStatus;
    c.refusal = "--checkpoint: this program takes no checkpoints";
    return c;
  }
  // The plain arguments: argv[first_argument] on.
  const int plain = argc - o.first_argument;
  char** args = argv + o.first_argument;
  if (plain != 2) {
    c.what = command::action::usage;
    c.help = help_asked(plain, args);
    return c;
  }
  c.square = {args[0], parse_square(args[0])};
  c.count = parse_count(args[1]);
  c.what = c.square.number == 0 ? command::action::bad_square : command::action::run;
  return c;
}

}  // namespace hoppath
