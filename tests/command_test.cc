// The whole command line read once: argument lists against the value or the refusal each
// gives. Expected values are written by hand from the usage rules (exactly two plain
// arguments after the options, options only in front of more than two arguments), the
// square numbering (a8 1 to h1 64) and strtoll's base-10 rules with COUNT x 64 wrapping.
#include "driver/command.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "driver/options.h"
#include "tests/argv.h"

namespace hoppath {
namespace {

using action = command::action;

command parse(const std::vector<std::string>& words, const command_rules& rules = {}) {
  // The value points into argv: its words are kept for the whole test program.
  static std::deque<std::string> kept;
  std::vector<char*> argv;
  kept.push_back(rules.program);
  argv.push_back(kept.back().data());
  for (const std::string& w : words) {
    kept.push_back(w);
    argv.push_back(kept.back().data());
  }
  argv.push_back(nullptr);
  return parse_command(static_cast<int>(argv.size()) - 1, argv.data(), rules);
}

const command_rules kMpi = {"hoppath-mpi", true, true};
const command_rules kReference = {"hoppath_reference", false, false};

TEST(Command, WhatEachArgumentListAsksFor) {
  const struct {
    std::vector<std::string> words;
    command_rules rules;
    action what;
    bool help;
    std::string note;
  } cases[] = {
      {{"a8", "1"}, {}, action::run, false, ""},
      {{}, {}, action::usage, false, ""},
      {{"a8"}, {}, action::usage, false, ""},
      {{"a8", "1", "2"}, {}, action::usage, false, ""},
      {{"--pairs", "a8", "1", "2"}, {}, action::usage, false, ""},
      {{"--help"}, {}, action::usage, true, ""},
      {{"-h"}, {}, action::usage, true, ""},
      {{"--version"}, {}, action::usage, true, ""},
      {{"i9", "1"}, {}, action::bad_square, false, ""},
      {{"--hash", "list", "a8", "1"}, {}, action::list_hashes, false, ""},
      // The catalogue is listed whatever else the options say.
      {{"--checkpoint", "f", "--hash", "list", "a8", "1"},
       kReference,
       action::list_hashes,
       false,
       ""},
      // Two arguments are SQUARE COUNT, even when the first names an option.
      {{"--hash", "list"},
       {},
       action::bad_square,
       false,
       "two arguments are read as SQUARE COUNT; options go in front of them (hoppath --hash "
       "list a8 1, hoppath --checkpoint FILE a8 1000)"},
      {{"--threads=4", "a8"},
       kMpi,
       action::bad_square,
       false,
       "two arguments are read as SQUARE COUNT; options go in front of them (hoppath-mpi "
       "--hash list a8 1, hoppath-mpi --threads 4 a8 1000)"},
      {{"--pairs", "--help"},
       {},
       action::bad_square,
       false,
       "two arguments are read as SQUARE COUNT; options go in front of them (hoppath --hash "
       "list a8 1, hoppath --checkpoint FILE a8 1000)"},
      // --help, -h and --version are no options there: they go alone.
      {{"--help", "a8"}, {}, action::bad_square, false, ""},
  };
  for (const auto& c : cases) {
    const command got = parse(c.words, c.rules);
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(got.refused, 0) << what << ": " << got.refusal;
    EXPECT_EQ(got.what, c.what) << what;
    EXPECT_EQ(got.help, c.help) << what;
    EXPECT_EQ(got.note, c.note) << what;
  }
}

TEST(Command, SquareAndCount) {
  const struct {
    std::vector<std::string> words;
    int32_t square;
    long long value;
    std::string rest;
    bool clamped;
    uint64_t target;
  } cases[] = {
      {{"a8", "1"}, 1, 1, "", false, 64},
      {{"H1", "16384"}, 64, 16384, "", false, 1048576},
      {{"--pairs", "d4", "0"}, 36, 0, "", false, 0},
      {{"a8x", "12abc"}, 1, 12, "abc", false, 768},
      {{"b4", "abc"}, 34, 0, "abc", false, 0},
      {{"a8", "-1"}, 1, -1, "", false, UINT64_MAX - 63},
      {{"a8", "99999999999999999999"}, 1, LLONG_MAX, "", true, UINT64_MAX - 63},
      {{"--hash", "xxh32", "a8", "288230376151711745"}, 1, 288230376151711745, "", false, 64},
      {{"j1", "5"}, 0, 5, "", false, 320},
  };
  for (const auto& c : cases) {
    const command got = parse(c.words);
    const std::string what = ::testing::PrintToString(c.words);
    ASSERT_EQ(got.refused, 0) << what;
    EXPECT_EQ(got.what, c.square == 0 ? action::bad_square : action::run) << what;
    EXPECT_EQ(got.square.text, c.words[c.words.size() - 2]) << what;
    EXPECT_EQ(got.square.number, c.square) << what;
    EXPECT_EQ(got.count.text, c.words.back()) << what;
    EXPECT_EQ(got.count.value, c.value) << what;
    EXPECT_EQ(got.count.rest, c.rest) << what;
    EXPECT_EQ(got.count.clamped, c.clamped) << what;
    EXPECT_EQ(got.count.tours_target, c.target) << what;
  }
}

// Every option lands in the one value, whatever their order.
TEST(Command, OptionsInTheValue) {
  const command got =
      parse({"--progress", "5", "--hash", "xxh32", "--checkpoint=run.ckpt", "--hash-lib", "f.so:g",
             "--every", "60", "--threads", "3", "--pairs", "a8", "1"},
            kMpi);
  ASSERT_EQ(got.refused, 0) << got.refusal;
  EXPECT_EQ(got.what, action::run);
  EXPECT_TRUE(got.opts.progress_given);
  EXPECT_EQ(got.opts.progress, 5u);
  ASSERT_EQ(got.opts.hashes.size(), 2u);
  EXPECT_FALSE(got.opts.hashes[0].library);
  EXPECT_STREQ(got.opts.hashes[0].text, "xxh32");
  EXPECT_TRUE(got.opts.hashes[1].library);
  EXPECT_STREQ(got.opts.hashes[1].text, "f.so:g");
  EXPECT_EQ(got.opts.checkpoint, "run.ckpt");
  EXPECT_EQ(got.opts.every, 60u);
  EXPECT_EQ(got.opts.threads, 3);
  EXPECT_TRUE(got.opts.pairs);
  EXPECT_EQ(got.square.number, 1);
  EXPECT_EQ(got.count.tours_target, 64u);
}

TEST(Command, Refusals) {
  const struct {
    std::vector<std::string> words;
    command_rules rules;
    std::string refusal;
  } cases[] = {
      {{"--checkpoint", "f", "a8", "1"},
       kReference,
       "--checkpoint: this program takes no checkpoints"},
      {{"--x", "a8", "1"}, {}, "--x is not an option; hoppath --help lists them"},
      {{"--x", "a8", "1"}, kMpi, "--x is not an option; hoppath-mpi --help lists them"},
      {{"--threads", "4", "a8", "1"}, {}, "--threads is not an option; hoppath --help lists them"},
      {{"--threads", "65", "a8", "1"}, kMpi, "--threads needs a count from 1 to 64, not \"65\""},
      {{"a8", "1", "--pairs"},
       {},
       "--pairs is after SQUARE COUNT: options go in front of SQUARE COUNT"},
      // Refused before any usage text; an option's own refusal before the program's.
      {{"--every", "5", "--checkpoint", "f", "a8"},
       kReference,
       "--checkpoint: this program takes no checkpoints"},
      {{"--every", "x", "--checkpoint", "f", "a8"},
       kReference,
       "--every needs a whole number of seconds, not \"x\""},
  };
  for (const auto& c : cases) {
    const command got = parse(c.words, c.rules);
    EXPECT_EQ(got.refused, 2) << ::testing::PrintToString(c.words);
    EXPECT_EQ(got.refusal, c.refusal) << ::testing::PrintToString(c.words);
  }
}

// The options in front of the plain arguments, as parse_options reads them for the parse.
TEST(Options, LeadingOptionsOnly) {
  struct Case {
    std::vector<std::string> args;
    int first;           // argv index of the first plain argument
    std::string hashes;  // the hash options read, "h:" or "l:" and the text, by ","
    bool list;
  } cases[] = {
      {{}, 1, "", false},
      {{"a8", "1"}, 1, "", false},
      {{"--hash", "xxh32", "a8", "1"}, 3, "h:xxh32", false},
      {{"--hash=xxh32", "--hash-lib", "f.so:g", "--hash", "crc32_zlib", "a8", "1"},
       6,
       "h:xxh32,l:f.so:g,h:crc32_zlib",
       false},
      {{"--hash-lib=a:b:c", "a8"}, 2, "l:a:b:c", false},
      {{"--hash", "list"}, 3, "", true},
      {{"--hash", "xxh32", "--hash", "list", "a8", "1"}, 5, "h:xxh32", true},
      // The first word that is not one of the options ends them (a value is taken whatever
      // it looks like); a negative COUNT among more than two plain arguments is a COUNT.
      {{"a8", "-1", "x"}, 1, "", false},
      {{"--hash", "--hash-lib"}, 3, "h:--hash-lib", false},
  };
  for (const Case& c : cases) {
    testing::Args a(c.args);
    options o;
    EXPECT_EQ(parse_options(a.argc(), a.argv.data(), o), "") << ::testing::PrintToString(c.args);
    std::string got;
    for (const options::hash_option& h : o.hashes) {
      if (!got.empty()) got += ',';
      got.append(h.library ? "l:" : "h:").append(h.text);
    }
    EXPECT_EQ(o.first_argument, c.first) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got, c.hashes) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.list_hashes, c.list) << ::testing::PrintToString(c.args);
  }
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--hash"}, {"--hash-lib"}, {"--hash", "xxh32", "--hash"}}) {
    testing::Args a(bad);
    options o;
    EXPECT_NE(parse_options(a.argc(), a.argv.data(), o), "") << ::testing::PrintToString(bad);
  }
}

// Where the options end no square can begin with '-', nor can anything among more than two
// plain arguments but a negative COUNT: each such argument is refused, named, with the option
// it is nearest to where one is close.
TEST(Options, MistypedOrMisplaced) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--", "--hash", "xxh32"}, "-- is not an option; hoppath --help lists them"},
      {{"--hashes", "xxh32"}, "--hashes is not an option; did you mean --hash?"},
      {{"-hash", "xxh32"}, "-hash is not an option; did you mean --hash?"},
      {{"--x", "a8", "1"}, "--x is not an option; hoppath --help lists them"},
      {{"--hash", "xxh32", "--hsah", "xxh64", "a8", "1"},
       "--hsah is not an option; did you mean --hash?"},
      {{"a8", "--hash", "xxh32"}, "--hash is after SQUARE: options go in front of SQUARE COUNT"},
      {{"a8", "1", "--hash-lib=f.so:g"},
       "--hash-lib=f.so:g is after SQUARE COUNT: options go in front of SQUARE COUNT"},
      {{"a8", "1", "x", "-5"}, "-5 is not an option; hoppath --help lists them"},
      {{"a8", "-", "1"}, "- is not an option; hoppath --help lists them"},
      {{"--version", "a8", "1"}, "--version goes alone: hoppath --version"},
  };
  for (const auto& c : cases) {
    testing::Args a(c.args);
    options o;
    EXPECT_EQ(parse_options(a.argc(), a.argv.data(), o), c.error)
        << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace hoppath
