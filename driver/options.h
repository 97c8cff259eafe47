// The options that may come before the two arguments.
#ifndef HOPPATH_DRIVER_OPTIONS_H_
#define HOPPATH_DRIVER_OPTIONS_H_

#include <string>
#include <vector>

namespace hoppath {

struct options {
  struct hash_option {
    bool library;      // --hash-lib FILE:SYMBOL; otherwise --hash NAME
    const char* text;  // NAME or FILE:SYMBOL
  };
  std::vector<hash_option> hashes;  // in the order given
  bool list_hashes = false;         // --hash list
  int first_argument = 1;           // argv index of the first plain argument
};

// Reads the options at the front of argv, each as `--name VALUE` or `--name=VALUE`, up to the
// first argument that is not one of them. Anything else, "--" and "--x" included, is a plain
// argument, as it always was: without these options the arguments mean what they meant before.
// (No square starts with "--", so a start square always ends the options.)
// Returns the text of the error line, empty if the options are usable.
std::string parse_options(int argc, char** argv, options& o);

// Looks each --hash up in the catalogue and loads each --hash-lib, in order, into the run's
// added functions (hashing/added.h). Returns the text of the error line, empty if all are in.
std::string add_hash_functions(const options& o);

// The catalogue, one name a line, for --hash list.
void print_hash_list();

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_OPTIONS_H_
