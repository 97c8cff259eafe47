// The fast engine against the literal one: the same tables and the same report bytes after
// the same tours, with the report moment anywhere in a tour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collisions/counter.h"
#include "collisions/fast_tour.h"
#include "collisions/hash_tour.h"
#include "collisions/pool.h"
#include "collisions/slot_table.h"
#include "collisions/tour.h"
#include "hashing/crc32_slice8.h"
#include "search/play.h"

namespace hoppath {
namespace {

struct EngineRun {
  slot_table t[kFunctions];
  std::string out;
  uint64_t derivatives = 0;
};

// Runs `count` tours from `start` with the given tour step into fresh tables, starting with
// the derivative counter at `first`. Tables come from calloc: only touched pages cost memory.
void run_engine(void (*step)(), int32_t start, uint64_t count, uint64_t first, bool first_done,
                EngineRun& r) {
  for (slot_table& t : tables) {
    t = {static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t))), 0, 0, 0};
    ASSERT_NE(t.slots, nullptr);
  }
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

TEST_F(Engine, BatchesLongerThanOneHandOver) {
  // More derivatives than one batch holds, so batches are handed over while the next fills.
  expect_same(1, 1500, kSlotMask - 64 * 1400 - 10, true);
}

}  // namespace
}  // namespace hoppath
