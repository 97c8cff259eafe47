// The options before the two arguments that concern checkpoints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"

namespace hoppath {
namespace {

// Checks how parse_options turns a command line into an options value or a one-line error. Rows of
// words go through parse, which puts a program name in front and hands back the error text
// together with the options as the parser left them, so a test can look at both even after a
// refusal. An empty error means the line was accepted. The rows share no state, since each call to
// parse starts from a new options value.
struct parsed {
  std::string error;
  options o;
};

// Takes the words by value because parse_options gets writable char pointers into them. The
// argument vector has no closing null pointer, so the count passed with it is the only bound.
parsed parse(std::vector<std::string> words, bool takes_threads = false) {
  // Goes in before any pointer is taken: a later insert could move the strings and leave argv
  // dangling. It also makes every index in the results count from the program name at 0.
  words.insert(words.begin(), "hoppath");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  parsed p;
  // Both fields are inputs to the parser and must be set before the call. The first word stays
  // "hoppath" even here, so the "hoppath-mpi --help" in an expected error can only come from
  // program.
  if (takes_threads) {
    p.o.program = "hoppath-mpi";
    p.o.takes_threads = true;
  }
  p.error = parse_options(static_cast<int>(argv.size()), argv.data(), p.o);
  return p;
}

TEST(CheckpointOptions, FileAndSpacing) {
  const struct {
    std::vector<std::string> words;
    std::string file;
    uint64_t every;
    // Index of SQUARE in argv, program name included: for --checkpoint run.ckpt a8 10 the option
    // and its value are 1 and 2, so a8 is 3. The = form takes one word, so two such options also
    // give 3.
    int first;
  } cases[] = {
      {{"--checkpoint", "run.ckpt", "a8", "10"}, "run.ckpt", 600, 3},
      {{"--checkpoint=run.ckpt", "--every=0", "h1", "5"}, "run.ckpt", 0, 3},
      {{"--every", "3600", "--checkpoint", "x", "a8", "1"}, "x", 3600, 5},
      {{"--every", "9999999999", "--checkpoint", "x", "a8", "1"}, "x", 9999999999u, 5},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.words);
    EXPECT_EQ(p.error, "") << c.words[0];
    EXPECT_EQ(p.o.checkpoint, c.file) << c.words[0];
    // The row without --every expects 600, the default spacing. 9999999999 does not fit 32 bits,
    // so the field has to stay 64 bits wide.
    EXPECT_EQ(p.o.every, c.every) << c.words[0];
    EXPECT_EQ(p.o.first_argument, c.first) << c.words[0];
  }
}

// The longest number accepted has ten digits; 10000000000, with eleven, is refused. A repeated
// option is refused even when both values are equal, and in either spelling.
TEST(CheckpointOptions, Errors) {
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"--checkpoint"}, "--checkpoint needs a file name"},
      {{"--checkpoint="}, "--checkpoint needs a file name"},
      {{"--checkpoint", "x", "--every"}, "--every needs a whole number of seconds"},
      {{"--checkpoint", "x", "--every", "-1", "a8", "1"},
       "--every needs a whole number of seconds, not \"-1\""},
      {{"--checkpoint", "x", "--every", "", "a8", "1"},
       "--every needs a whole number of seconds, not \"\""},
      {{"--checkpoint", "x", "--every", "10000000000", "a8", "1"},
       "--every needs a whole number of seconds, not \"10000000000\""},
      {{"--every", "5", "a8", "1"}, "--every goes with --checkpoint FILE"},
      {{"--checkpoints", "x", "a8"}, "--checkpoints is not an option; did you mean --checkpoint?"},
      {{"--checkpoint", "a", "--checkpoint", "b", "a8", "1"},
       "--checkpoint is given twice; a run has one checkpoint"},
      {{"--checkpoint=a", "--hash", "xxh32", "--checkpoint=a", "a8", "1"},
       "--checkpoint is given twice; a run has one checkpoint"},
      {{"--every", "5", "--checkpoint", "a", "--every=5", "a8", "1"},
       "--every is given twice; a run has one spacing of saves"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.words).error, c.error) << c.words.size();
}

// --progress: whole seconds, 0 included (no progress at all), anywhere among the options.
TEST(CheckpointOptions, ProgressSpacing) {
  const struct {
    std::vector<std::string> words;
    // Tells --progress=0 from no --progress at all, since both leave the seconds at 0.
    bool given;
    uint64_t seconds;
    std::string error;
  } cases[] = {
      {{"--progress", "60", "a8", "1"}, true, 60, ""},
      {{"--progress=0", "a8", "1"}, true, 0, ""},
      {{"--checkpoint", "x", "--progress", "9999999999", "--every", "5", "a8", "1"},
       true,
       9999999999u,
       ""},
      {{"--hash", "xxh32", "--progress", "1", "a8", "1"}, true, 1, ""},
      {{"--pairs", "a8", "1"}, false, 0, ""},
      {{"--progress"}, false, 0, "--progress needs a whole number of seconds (0 for none)"},
      {{"--progress", "1.5", "a8", "1"},
       false,
       0,
       "--progress needs a whole number of seconds (0 for none), not \"1.5\""},
      {{"--progress", "10000000000", "a8", "1"},
       false,
       0,
       "--progress needs a whole number of seconds (0 for none), not \"10000000000\""},
      {{"--progres", "5", "a8", "1"},
       false,
       0,
       "--progres is not an option; did you mean --progress?"},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.words);
    EXPECT_EQ(p.error, c.error) << c.words[0];
    // Rows with an error stop here, so their given and seconds values are not compared. The row
    // holding just --progress also has no words[1], which the messages below read.
    if (!c.error.empty()) continue;
    EXPECT_EQ(p.o.progress_given, c.given) << c.words[1];
    EXPECT_EQ(p.o.progress, c.seconds) << c.words[1];
  }
}

// --threads, for a program that takes it (hoppath-mpi): 1 to 64, in any place among the
// options; refused after SQUARE COUNT and named for a near miss, as the other options are. For a
// program that does not take it (hoppath), not an option.
TEST(CheckpointOptions, ThreadsWhereTaken) {
  const struct {
    std::vector<std::string> words;
    // 0 stands for not given, which cannot be mistaken for a count because the accepted range
    // starts at 1.
    int threads;
    std::string error;
  } cases[] = {
      {{"--threads", "4", "a8", "1"}, 4, ""},
      {{"--hash", "xxh32", "--threads=64", "a8", "1"}, 64, ""},
      {{"--checkpoint", "x", "--threads", "1", "--every", "0", "a8", "1"}, 1, ""},
      {{"a8", "1"}, 0, ""},
      {{"--threads", "0", "a8", "1"}, 0, "--threads needs a count from 1 to 64, not \"0\""},
      {{"--threads", "65", "a8", "1"}, 0, "--threads needs a count from 1 to 64, not \"65\""},
      {{"--threads=+4", "a8", "1"}, 0, "--threads needs a count from 1 to 64, not \"+4\""},
      {{"--threads", ""}, 0, "--threads needs a count from 1 to 64, not \"\""},
      {{"--threads"}, 0, "--threads needs a count from 1 to 64"},
      {{"--thraeds", "4", "a8", "1"}, 0, "--thraeds is not an option; did you mean --threads?"},
      {{"a8", "1", "--threads", "4"},
       0,
       "--threads is after SQUARE COUNT: options go in front of SQUARE COUNT"},
      {{"--bogus-option", "a8", "1"},
       0,
       "--bogus-option is not an option; hoppath-mpi --help lists them"},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.words, true);
    EXPECT_EQ(p.error, c.error) << c.words[0];
    // Compared for refused rows too: a bad value such as 65 must leave threads at 0 and not be
    // stored before the range check.
    EXPECT_EQ(p.o.threads, c.threads) << c.words[0];
  }
  // The same words as the first row above, now without takes_threads: the error names hoppath and
  // offers no near miss.
  const parsed plain = parse({"--threads", "4", "a8", "1"});
  EXPECT_EQ(plain.error, "--threads is not an option; hoppath --help lists them");
  EXPECT_EQ(plain.o.threads, 0);
}

}  // namespace
}  // namespace hoppath
