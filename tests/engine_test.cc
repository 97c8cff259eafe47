// The fast engine against the literal one: the same tables and the same report bytes after
// the same tours, with the report moment anywhere in a tour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collisions/counter.h"
#include "collisions/fast_tour.h"
#include "collisions/hash_tour.h"
#include "collisions/parallel.h"
#include "collisions/pool.h"
#include "collisions/slot_table.h"
#include "collisions/tour.h"
#include "hashing/crc32_slice8.h"
#include "search/play.h"
#include "tests/fixtures.h"

namespace hoppath {
namespace {

struct EngineRun {
  slot_table t[kFunctions];
  std::string out;
  uint64_t derivatives = 0;
  uint64_t tours = 0;
  uint64_t jumps = 0;
};

// Fresh zeroed tables. Tables come from calloc: only touched pages cost memory.
void fresh_tables() {
  for (slot_table& t : tables) {
    t = {static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t))), 0, 0, 0};
    ASSERT_NE(t.slots, nullptr);
  }
}

// Runs `count` tours from `start` with the given tour step into fresh tables, starting with
// the derivative counter at `first`.
void run_engine(void (*step)(), int32_t start, uint64_t count, uint64_t first, bool first_done,
                EngineRun& r) {
  ASSERT_NO_FATAL_FAILURE(fresh_tables());
  reset_search();
  reset_tours();
  derivatives = first;
  first_tour_done = first_done;
  on_tour = step;
  tours_target = count;
  ::testing::internal::CaptureStdout();
  const bool reached = play(start);
  counter_flush();
  r.out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reached);
  std::memcpy(r.t, tables, sizeof tables);
  r.derivatives = derivatives;
}

void release(EngineRun& r) {
  for (slot_table& t : r.t) std::free(t.slots);
}

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    build_crc_tables();
    fast_tour_start(3);
  }
  static void expect_same(int32_t start, uint64_t count, uint64_t first, bool first_done) {
    EngineRun ref, fast;
    run_engine(hash_tour, start, count, first, first_done, ref);
    run_engine(fast_tour, start, count, first, first_done, fast);
    EXPECT_EQ(fast.out, ref.out);
    EXPECT_EQ(fast.derivatives, ref.derivatives);
    for (int f = 0; f < kFunctions; ++f) {
      EXPECT_EQ(std::memcmp(fast.t[f].slots, ref.t[f].slots, kSlots * sizeof(uint32_t)), 0)
          << "table " << f;
      EXPECT_EQ(fast.t[f].free_slots, ref.t[f].free_slots);
      EXPECT_EQ(fast.t[f].max_collisions, ref.t[f].max_collisions);
      EXPECT_EQ(fast.t[f].slots_at_max, ref.t[f].slots_at_max);
    }
    release(ref);
    release(fast);
  }
};

TEST_F(Engine, SameTablesAndFirstTourFromSeveralSquares) {
  for (int32_t start : {1, 64, 34}) expect_same(start, 150, 0, false);
}

// With the counter started just short of a report moment: the report must see every
// derivative up to number 2^26 - 1 and none after, wherever it falls in a tour.
TEST_F(Engine, ReportMomentAnywhereInATour) {
  struct Case {
    uint64_t before;  // derivatives counted before the report is due
    const char* where;
  } cases[] = {
      {1, "first derivative of the first tour"}, {63, "i = 62 of the first tour"},
      {64, "last derivative of the first tour"}, {65, "first derivative of the second tour"},
      {64 * 99 + 63, "i = 62 of tour 100"},      {64 * 120, "last derivative of tour 120"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    expect_same(1, 130, kSlotMask - c.before, true);
  }
}

// Below a preset path, so that the subtree can be walked to its end: the parallel engine's
// totals are play's, its tables the literal engine's, and the path is left as it was.
TEST_F(Engine, ParallelExhaustsASubtreeLikePlay) {
  for (int32_t preset : {40, 38}) {
    SCOPED_TRACE(preset);
    int32_t path[64];
    const char* text = fixtures::kFirstTourA8;
    for (int i = 0; i < 64; ++i)
      path[i] = (text[2 * i] - 'A' + 1) + 8 * (8 - (text[2 * i + 1] - '0'));
    EngineRun ref, fast;
    for (EngineRun* r : {&ref, &fast}) {
      ASSERT_NO_FATAL_FAILURE(fresh_tables());
      reset_search();
      reset_tours();
      first_tour_done = true;
      set_path(path, preset);
      jumps = 5;  // play adds to what it finds
      bool reached;
      if (r == &ref) {
        on_tour = hash_tour;
        reached = play(path[preset]);
      } else {
        reached = parallel_walk(path[preset], 4, [] {});
        counter_flush();
      }
      EXPECT_FALSE(reached);
      r->derivatives = derivatives;
      r->tours = tours;
      r->jumps = jumps;
      EXPECT_EQ(k, preset);
      for (int32_t s = 1; s <= 64; ++s) {
        EXPECT_EQ(board[s], std::find(path, path + preset, s) != path + preset ? 1 : 0) << s;
      }
      std::memcpy(r->t, tables, sizeof tables);
    }
    EXPECT_GT(ref.tours, 1000u) << "the subtree should hold enough tours for many units";
    EXPECT_EQ(fast.tours, ref.tours);
    EXPECT_EQ(fast.jumps, ref.jumps);
    EXPECT_EQ(fast.derivatives, ref.derivatives);
    for (int f = 0; f < kFunctions; ++f) {
      EXPECT_EQ(std::memcmp(fast.t[f].slots, ref.t[f].slots, kSlots * sizeof(uint32_t)), 0) << f;
    }
    release(ref);
    release(fast);
  }
}

TEST_F(Engine, BatchesLongerThanOneHandOver) {
  // More derivatives than one batch holds, so batches are handed over while the next fills.
  expect_same(1, 1500, kSlotMask - 64 * 1400 - 10, true);
}

}  // namespace
}  // namespace hoppath
