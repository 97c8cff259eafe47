// The engines held to one another, as whole programs: the parallel engine with any number of
// threads, the fast engine on one thread and the literal engine print the same bytes and end
// with the same status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "search/play.h"
#include "tests/fixtures.h"
#include "tests/process.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

// A fast engine named by its threads takes them all, however short the run (a run of at most
// 1,024 tours would otherwise take one).
testing::Result run_engine(const std::string& engine, const std::string& square,
                           const std::string& count, std::vector<std::string> options = {}) {
  if (engine != "literal" && engine != "model") options.insert(options.begin(), {"--alone", "0"});
  options.insert(options.end(), {engine, square, count});
  return testing::run(HOPPATH_ENGINE_RUNNER, options);
}

// What play itself finds below path[0..n-1] and start: the texts of its first `limit` tours
// (all, with limit 0) and its calls and tours at the end.
struct play_result {
  std::vector<std::string> tours;
  uint64_t jumps = 0;
  uint64_t found = 0;
  bool exhausted = false;
};

play_result play_below(const std::string& path, const std::string& start, uint64_t limit) {
  play_result r;
  play_state search;
  std::vector<int32_t> squares;
  for (size_t i = 0; i + 1 < path.size(); i += 2) {
    squares.push_back((path[i] - 'A' + 1) + 8 * (8 - (path[i + 1] - '0')));
  }
  set_path(search, squares.data(), static_cast<int32_t>(squares.size()));
  search.context = &r.tours;
  search.on_tour = [](play_state& p, void* collecting) {
    char text[kTextSize + 1];
    build_tour_text(p.moves, text);
    static_cast<std::vector<std::string>*>(collecting)->push_back(text);
  };
  search.tours_target = limit;
  const int32_t s = (start[0] - 'A' + 1) + 8 * (8 - (start[1] - '0'));
  r.exhausted = !play(search, s);
  r.jumps = search.jumps;
  r.found = search.tours;
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    v.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return v;
}

// The threads that did a piece of work in a run with --took-part, from its last line on stderr.
int took_part(const testing::Result& r) {
  const size_t at = r.err.rfind("took part: ");
  return at == std::string::npos ? -1 : std::atoi(r.err.c_str() + at + 11);
}

// A figure the runner writes to stderr as "NAME: N" (-1 if absent).
long long figure(const testing::Result& r, const std::string& name) {
  const size_t at = r.err.rfind(name + ": ");
  return at == std::string::npos ? -1 : std::atoll(r.err.c_str() + at + name.size() + 2);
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

// The tours the parallel engine counts, tour by tour, against play's own sequence. Counting is
// commutative, so the report lines show the order only at report moments; this sees it all.
TEST(Engines, CountsToursInPlaysOrder) {
  for (const char* square : {"A8", "H1", "D4", "B4"}) {
    const play_result want = play_below("", square, 200 * 64);
    ASSERT_EQ(want.tours.size(), 200u * 64) << square;
    // Units of the engine's depth, and of a depth drawn anew for each unit.
    const std::pair<const char*, const char*> runs[] = {
        {"1", "0"}, {"3", "0"}, {"8", "0"}, {"8", "-1"}};
    for (const auto& [threads, units] : runs) {
      const testing::Result got = run_engine(threads, square, "200", {"--tours", "--units", units});
      ASSERT_EQ(got.status, 1) << square << " with " << threads;
      const std::vector<std::string> seen = lines(got.err);
      ASSERT_EQ(seen.size(), want.tours.size()) << square << " with " << threads;
      for (size_t t = 0; t < seen.size(); ++t) {
        ASSERT_EQ(seen[t], want.tours[t]) << square << " with " << threads << ": tour " << t + 1;
      }
    }
  }
}

// Paths deep enough that the search below them is exhausted in moments: prefixes of known
// tours (play's first from A8 and H1), the next square of the tour as the start. Below 43
// squares the parallel engine cuts units; from there on it walks alone.
struct subtree {
  const char* tour;
  int squares;  // on the path before the start square
};
const subtree kSubtrees[] = {{fixtures::kFirstTourA8, 38}, {fixtures::kFirstTourA8, 41},
                             {fixtures::kFirstTourA8, 47}, {fixtures::kFirstTourH1, 39},
                             {fixtures::kFirstTourH1, 44}, {fixtures::kFirstTourH1, 55}};

// The end of a search that walks every tour: a blank line, the calls and the tours, status 0,
// as the literal engine prints them, with the totals play itself counts.
TEST(Engines, ExhaustedSearchPrintsTheTotals) {
  for (const subtree& s : kSubtrees) {
    const std::string tour = s.tour;
    const std::string path = tour.substr(0, 2 * s.squares), start = tour.substr(2 * s.squares, 2);
    const std::string what = "below " + path + " from " + start;
    const play_result want = play_below(path, start, 0);
    ASSERT_TRUE(want.exhausted) << what;
    const testing::Result literal = run_engine("literal", start, "0", {"--path", path});
    ASSERT_EQ(literal.status, 0) << what;
    const std::string totals =
        "\nTotal recursions(jumps i.e. knight's moves): " + std::to_string(want.jumps) +
        "\nTotal solutions(tours): " + std::to_string(want.found) + "\n";
    ASSERT_GE(literal.out.size(), totals.size()) << what;
    EXPECT_EQ(literal.out.substr(literal.out.size() - totals.size()), totals) << what;
    for (const char* engine : {"0", "1", "4", "8"}) {
      const testing::Result fast = run_engine(engine, start, "0", {"--path", path, "--tours"});
      expect_same(fast, literal, what + " with " + engine);
      EXPECT_EQ(lines(fast.err), want.tours) << what << " with " << engine;
    }
  }
}

// A report moment at many places in the run: the derivative count starts just below one, so
// that the moment falls on the first, middle or last derivatives of tours that sit at the
// start, inside or at the end of the engine's chunks of 256 tours, in many different units.
// The literal engine, counting one derivative at a time, gives the bytes.
TEST(Engines, ReportMomentsAtManyPlaces) {
  const uint64_t moment = (uint64_t{1} << 26) - 1;
  const std::pair<int, int> places[] = {{2, 0},    {2, 63},   {255, 62}, {256, 63}, {257, 0},
                                        {300, 31}, {512, 62}, {513, 1},  {777, 40}, {1280, 63}};
  for (const auto& [tour, derivative] : places) {
    const uint64_t first = moment - (64 * uint64_t(tour - 1) + derivative + 1);
    const std::string count = std::to_string(tour / 64 + 2);
    const std::string what =
        "report at derivative " + std::to_string(derivative) + " of tour " + std::to_string(tour);
    const std::vector<std::string> options = {"--derivatives", std::to_string(first)};
    const testing::Result literal = run_engine("literal", "b4", count, options);
    ASSERT_EQ(literal.status, 1) << what;
    ASSERT_NE(literal.out.find("KT_derivatives = 00,000,067,108,863"), std::string::npos) << what;
    for (const char* engine : {"0", "3", "8"}) {
      expect_same(run_engine(engine, "b4", count, options), literal, what + " with " + engine);
    }
  }
}

size_t reports_in(const std::string& out) {
  size_t n = 0;
  for (size_t at = out.find("FNV1A_Vandrel : KT_derivatives"); at != std::string::npos;
       at = out.find("FNV1A_Vandrel : KT_derivatives", at + 1)) {
    ++n;
  }
  return n;
}

// Two reports, 1,048,576 tours apart, on thread counts up to more than the machine has
// processors, with rooms small enough to be applied every few hundred tours, and with one
// thread (the calling one, or another) sleeping before each piece of work it takes. The bytes
// come from the model engine: plain tables counted one increment at a time and the literal
// two-pass scan.
TEST(Engines, TwoReportsOnManyThreadCounts) {
  // The first report comes with derivative 5 of tour 1,001, the second 2^20 tours later.
  const uint64_t first = (uint64_t{1} << 26) - 1 - (64 * 1000 + 6);
  const std::vector<std::string> at = {"--derivatives", std::to_string(first)};
  const testing::Result model = run_engine("model", "a8", "16400", at);
  ASSERT_EQ(model.status, 1);
  ASSERT_EQ(reports_in(model.out), 2u);
  std::vector<std::string> counted = {"--took-part"};
  counted.insert(counted.end(), at.begin(), at.end());
  for (const char* threads : {"1", "2", "3", "8", "16", "40"}) {
    const testing::Result got = run_engine(threads, "a8", "16400", counted);
    expect_same(got, model, std::string(threads) + " threads");
    // A million tours keep every thread busy: all of them must have taken part.
    EXPECT_EQ(took_part(got), std::min(std::atoi(threads), 40)) << threads << " threads";
  }
  const std::vector<std::vector<std::string>> hard = {
      {"--rooms", "200", "8", "--slow", "1", "300"},
      {"--slow", "0", "2000"},
  };
  for (std::vector<std::string> options : hard) {
    const std::string what = ::testing::PrintToString(options);
    options.insert(options.end(), at.begin(), at.end());
    expect_same(run_engine("4", "a8", "16400", options), model, what);
  }
}

// 128 million tours, long enough for 2^21 tours to wait in chunks behind the unit being walked,
// in units of a few hundred tours that fill their last chunks in part: the run must not run out
// of chunks for the oldest unit, which every other waits for (a pool of fixed size did, after
// about 70 reports). Units of another depth batch the same tours otherwise and must print the
// same bytes; the runs end within ctest's time limit.
TEST(Engines, ManyUnitsInChunksBehindTheOldest) {
  const testing::Result chosen = run_engine("15", "a8", "2000000");
  ASSERT_EQ(chosen.status, 1);
  ASSERT_EQ(reports_in(chosen.out), 122u);
  expect_same(run_engine("15", "a8", "2000000", {"--units", "44"}), chosen, "units of 44 squares");
}

// Walked tours held in far fewer chunks than heavy units fill, on many threads and on one: a
// unit of 28 squares below a8 holds tens of thousands of tours (3,584 fill 64 chunks), and
// units of a depth drawn anew for each are heavy and light by turns. The oldest unit is
// hashed as it is walked, the others are given up and walked again when chunks run out, and
// the thread of the oldest does jobs while it waits for chunks: the runs must end (a stall
// would hold the test to ctest's limit) with the plain model's bytes across two reports,
// within the chunks given, with some unit hashed while it was walked.
TEST(Engines, HeavyUnitsInFewChunks) {
  const uint64_t first = (uint64_t{1} << 26) - 1 - (64 * 1000 + 6);
  const std::vector<std::string> at = {"--derivatives", std::to_string(first)};
  const testing::Result model = run_engine("model", "a8", "16400", at);
  ASSERT_EQ(model.status, 1);
  ASSERT_EQ(reports_in(model.out), 2u);
  struct budget {
    const char* threads;
    const char* chunks;
    const char* units;
  };
  for (const budget& b : {budget{"15", "200", "28"}, budget{"15", "64", "-1"},
                          budget{"8", "100", "30"}, budget{"1", "64", "28"}}) {
    const std::string what =
        std::string(b.threads) + " threads, " + b.chunks + " chunks, units " + b.units;
    std::vector<std::string> options = {"--took-part", "--chunks", b.chunks, "--units", b.units};
    options.insert(options.end(), at.begin(), at.end());
    const testing::Result got = run_engine(b.threads, "a8", "16400", options);
    expect_same(got, model, what);
    EXPECT_GE(figure(got, "chunks made"), 1) << what;
    EXPECT_LE(figure(got, "chunks made"), std::atoll(b.chunks)) << what;
    EXPECT_GE(figure(got, "units streamed"), 1) << what;
    if (std::atoi(b.threads) > 1) {
      EXPECT_GE(took_part(got), 2) << what;
    }
  }
}

// A report among many threads with small rooms, short enough for ThreadSanitizer: the same
// bytes as on one thread.
TEST(Engines, ReportAmongManyThreads) {
  const uint64_t first = (uint64_t{1} << 26) - 1 - (64 * 700 + 40);
  const std::vector<std::string> at = {"--derivatives", std::to_string(first)};
  const testing::Result one = run_engine("1", "d4", "30", at);
  ASSERT_EQ(one.status, 1);
  ASSERT_EQ(reports_in(one.out), 1u);
  for (const char* threads : {"3", "8"}) {
    // About 2.5 keys a bucket: some are gathered for the report, others read where they are.
    std::vector<std::string> options = {"--rooms", "100", "3", "--units", "44", "--took-part"};
    options.insert(options.end(), at.begin(), at.end());
    const testing::Result got = run_engine(threads, "d4", "30", options);
    expect_same(got, one, std::string(threads) + " threads");
    EXPECT_GE(took_part(got), 2) << threads << " threads";
  }
}

}  // namespace
}  // namespace hoppath
