// The options that may come before the two arguments.
#ifndef HOPPATH_DRIVER_OPTIONS_H_
#define HOPPATH_DRIVER_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "checkpoint/format.h"

namespace hoppath {

class out_writer;

struct added_set;

constexpr uint64_t kDefaultCheckpointEvery = 600;

struct options {
  struct hash_option {
    bool library;      // --hash-lib FILE:SYMBOL; otherwise --hash NAME
    const char* text;  // NAME or FILE:SYMBOL
  };
  std::vector<hash_option> hashes;           // in the order given
  bool list_hashes = false;                  // --hash list
  bool pairs = false;                        // --pairs: each report counts colliding pairs
  std::string checkpoint;                    // --checkpoint FILE; empty: no checkpoints
  uint64_t every = kDefaultCheckpointEvery;  // --every SECONDS between saves, at least
  // --progress SECONDS: a plain progress line on stderr every SECONDS, terminal or not; 0 for
  // none at all (driver/progress.h).
  bool progress_given = false;
  uint64_t progress = 0;
  // Set by the caller: the program's name for the refusals, and whether --threads is one of
  // its options.
  const char* program = "hoppath";
  bool takes_threads = false;
  int threads = 0;  // --threads T, 1 to kMaxThreads (engine/counting.h); 0: not given
  // Whether --memory is one of its options, and --memory SIZE: the budget of the engine's
  // buffers beside the tables, in bytes; 0: not given.
  bool takes_memory = false;
  uint64_t memory = 0;
  std::string memory_text;  // SIZE as given
  int first_argument = 1;   // argv index of the first plain argument
};

// A size as --memory takes it: a whole number of bytes, or of KiB, MiB, GiB or TiB with K, M,
// G or T after it (KiB... and KB... as well, all of 1024); false if `text` is none.
bool parse_size(const char* text, uint64_t* bytes);

// Reads the options at the front of argv, each as `--name VALUE` or `--name=VALUE`, up to the
// first argument that is not one of them: the options' part of parse_command (driver/command.h).
// For more than two arguments only: exactly two are SQUARE COUNT whatever they look like. Where the
// options end, an argument that begins with
// '-' ("--" included) is refused; so is one among more than two plain arguments, options
// included, unless it is a negative COUNT. Returns the text of the error line, empty if the
// options are usable.
std::string parse_options(int argc, char** argv, options& o);

// Whether `arg` is one of the options that take a value, as --name or --name=VALUE, for the
// program `o` is set for.
bool names_an_option(const char* arg, const options& o);

// Looks each --hash up in the catalogue and loads each --hash-lib, in order, into the run's
// added functions. Returns the text of the error line, empty if all are in. With made_of,
// appends to it what each computes, for a checkpoint (checkpoint/identity.h): the catalogue's
// library and its build, a library file's checksum.
std::string add_hash_functions(const options& o, added_set& added,
                               std::vector<checkpoint_key::function>* made_of = nullptr);

// The catalogue, one name a line, for --hash list.
void print_hash_list(out_writer& out);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_OPTIONS_H_
