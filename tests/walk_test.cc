#include "search/walk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "search/play.h"

namespace hoppath {
namespace {

#ifdef HOPPATH_WALK_TEST_SHORT
constexpr uint64_t kScale = 4;
#else
constexpr uint64_t kScale = 1;
#endif

using engine = bool (*)(int32_t);
using tour = std::array<int32_t, 64>;

int32_t square_at(const char* name) {
  return (name[0] - 'A' + 1) + 8 * (8 - (name[1] - '0'));
}

uint64_t hash_moves() {
  uint64_t h = 14695981039346656037u;
  for (int32_t i = 0; i < 64; ++i) h = (h ^ static_cast<uint64_t>(moves[i])) * 1099511628211u;
  return h;
}

// What a run shows: every tour and the count of calls at it, and the state at the end.
struct trace {
  std::vector<uint64_t> hashes;  // of each tour's 64 squares
  std::vector<uint64_t> calls;   // jumps at each tour
  std::vector<tour> samples;     // whole tours: the first two and every 4096th
  int64_t stale = -1;            // the first tour whose walk_changed hid a changed square
  bool result = false;
  uint64_t jumps = 0, tours = 0;
  int32_t k = 0;
  std::array<int32_t, 65> board{};
  tour moves{};
};

trace* now;
bool check_changed;
tour last;

void record() {
  const int64_t n = static_cast<int64_t>(now->hashes.size());
  if (check_changed && now->stale < 0) {
    const int32_t from = n == 0 ? 0 : walk_changed;
    if (from != 0 && std::memcmp(last.data(), moves, sizeof(int32_t) * from) != 0) now->stale = n;
    if (n == 0 && walk_changed != 0) now->stale = 0;
  }
  std::memcpy(last.data(), moves, sizeof moves);
  now->hashes.push_back(hash_moves());
  now->calls.push_back(jumps);
  if (n < 2 || n % 4096 == 0) now->samples.push_back(last);
}

// A search from square below path, with the counters starting at jumps0 and tours0.
struct run_case {
  std::vector<int32_t> path;
  int32_t square;
  uint64_t target;
  uint64_t jumps0 = 0, tours0 = 0;
};

trace run(engine search, const run_case& c) {
  reset_search();
  for (int32_t s : c.path) {
    moves[k++] = s;
    board[s] = 1;
  }
  jumps = c.jumps0;
  tours = c.tours0;
  tours_target = c.target;
  on_tour = record;
  trace t;
  now = &t;
  check_changed = search != play;
  t.result = search(c.square);
  t.jumps = jumps;
  t.tours = tours;
  t.k = k;
  std::memcpy(t.board.data(), board, sizeof board);
  std::memcpy(t.moves.data(), moves, sizeof(int32_t) * k);
  return t;
}

// The index of the first element where a and b differ, or -1.
int64_t first_difference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(std::min(a.size(), b.size()));
}

void expect_same(const trace& want, const trace& got) {
  EXPECT_EQ(got.result, want.result);
  EXPECT_EQ(got.jumps, want.jumps);
  EXPECT_EQ(got.tours, want.tours);
  EXPECT_EQ(got.k, want.k);
  EXPECT_EQ(got.board, want.board);
  EXPECT_EQ(got.moves, want.moves);
  EXPECT_EQ(first_difference(got.hashes, want.hashes), -1) << "the first tour that differs";
  EXPECT_EQ(first_difference(got.calls, want.calls), -1) << "the first tour with other jumps";
  EXPECT_EQ(got.samples, want.samples);
  EXPECT_EQ(got.stale, -1) << "walk_changed was too high at this tour";
}

TEST(Walk, FirstToursAsPlayFindsThem) {
  const std::vector<run_case> cases = {
      {{}, square_at("A8"), 200000 / kScale}, {{}, square_at("H1"), 40000 / kScale},
      {{}, square_at("B4"), 40000 / kScale},  {{}, square_at("D4"), 40000 / kScale},
      {{}, square_at("E5"), 20000 / kScale},  {{}, square_at("G2"), 20000 / kScale},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from square " << c.square);
    const trace want = run(play, c);
    ASSERT_TRUE(want.result);
    expect_same(want, run(walk, c));
  }
}

}  // namespace
}  // namespace hoppath
