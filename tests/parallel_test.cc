// The engines held to one another, as whole programs: the parallel engine with any number of
// threads, the fast engine on one thread and the literal engine print the same bytes and end
// with the same status.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/process.h"

namespace hoppath {
namespace {

testing::Result run_engine(const std::string& engine, const std::string& square,
                           const std::string& count) {
  return testing::run(HOPPATH_ENGINE_RUNNER, {engine, square, count});
}

void expect_same(const testing::Result& got, const testing::Result& want, const std::string& what) {
  EXPECT_EQ(got.status, want.status) << what;
  EXPECT_EQ(got.out.size(), want.out.size()) << what;
  EXPECT_TRUE(got.out == want.out) << what;
}

// Targets that end at all kinds of places inside the search's units.
TEST(Engines, SameBytesFromSeveralSquares) {
  const std::pair<const char*, const char*> cases[] = {{"a8", "1"},  {"h1", "3"}, {"B4", "17"},
                                                       {"d4", "40"}, {"e5", "7"}, {"g2", "25"}};
  for (const auto& [square, count] : cases) {
    const std::string what = std::string(square) + " " + count;
    const testing::Result literal = run_engine("literal", square, count);
    ASSERT_EQ(literal.status, 1) << what;
    for (const char* engine : {"0", "1", "3", "8"}) {
      expect_same(run_engine(engine, square, count), literal, what + " with " + engine);
    }
  }
}

// The first report comes with derivative 2^26 - 1, the 63rd of tour 1,048,576 (count 16384);
// the run one tour short of it ends without a report, and the one after it with one.
TEST(Engines, AroundTheFirstReport) {
  for (const char* count : {"16383", "16384", "16385"}) {
    const testing::Result single = run_engine("0", "a8", count);
    ASSERT_EQ(single.status, 1) << count;
    const bool reported =
        single.out.find("KT_derivatives = 00,000,067,108,863") != std::string::npos;
    EXPECT_EQ(reported, std::string(count) != "16383") << count;
    for (const char* engine : {"2", "8"}) {
      expect_same(run_engine(engine, "a8", count), single, std::string(count) + " with " + engine);
    }
  }
}

// Many short runs with random squares, targets and thread counts. Under ThreadSanitizer, whose
// shadow memory grows with every table page touched, the runs stay shorter; they still fill
// batches, so counting workers and search threads run side by side.
#ifdef HOPPATH_TSAN
constexpr int kLongest = 60;
#else
constexpr int kLongest = 300;
#endif

TEST(Engines, RandomThreadCounts) {
  std::mt19937 rng(20261220);
  std::map<std::pair<std::string, std::string>, testing::Result> single;
  for (int trial = 0; trial < 24; ++trial) {
    const int s = static_cast<int>(rng() % 64);
    const std::string square = {static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)};
    const std::string count = std::to_string(1 + rng() % (trial < 12 ? 6 : kLongest));
    const std::string threads = std::to_string(1 + rng() % 16);
    auto key = std::make_pair(square, count);
    if (single.find(key) == single.end()) single[key] = run_engine("0", square, count);
    expect_same(run_engine(threads, square, count), single[key],
                square + " " + count + " with " + threads + " threads");
  }
}

}  // namespace
}  // namespace hoppath
