/*
 * Feeds the fixture's first tour, turned into square numbers, through hash_tour and checks both
 * what it prints and what it leaves in the slot tables. The tally ties the pieces together: it
 * points at the tables, the added functions and the writer, and its derivative count and
 * first-tour flag decide what a call prints. One test starts from a fresh tally, the other presets
 * it to just short of a report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/out.h"
#include "collisions/slot_table.h"
#include "engine/literal.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "hashing/crc32_slice8.h"
#include "tests/fixtures.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

// Fresh zeroed tables; calloc's pages stay untouched until a counter is incremented.
class HashTour : public ::testing::Test {
 protected:
  void SetUp() override {
    counted.tables = &tables;
    counted.added = &added;
    counted.out = &out;
    for (slot_table& t : tables.table) {
      t = {};
      t.slots = static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t)));
      ASSERT_NE(t.slots, nullptr);
    }
    const char* text = fixtures::kFirstTourA8;
    for (int i = 0; i < 64; ++i) {
      // Squares are numbered row by row from A8: A8 gives 1, C7 gives 3 + 8 = 11, H1 gives 8 + 56
      // = 64.
      moves[i] = (text[2 * i] - 'A' + 1) + 8 * (8 - (text[2 * i + 1] - '0'));
    }
  }
  void TearDown() override {
    for (slot_table& t : tables.table) std::free(t.slots);
  }
  static uint64_t nonzero(const slot_table& t) {
    uint64_t n = 0;
    for (size_t i = 0; i < kSlots; ++i) n += t.slots[i] != 0;
    return n;
  }

  table_set tables;
  const added_set added{};
  out_writer out{1};
  tally counted;
  int32_t moves[64];
};

TEST_F(HashTour, FirstTourIsPrintedAndCounted) {
  testing::internal::CaptureStdout();
  hash_tour(counted, moves);
  const std::string printed = testing::internal::GetCapturedStdout();
  std::string want = std::string("The first KT:\n") + fixtures::kFirstTourA8 +
                     "\ngives following 64 UNIQUE derivatives:\n";
  for (int i = 0; i < 64; ++i) want += fixtures::derivative(fixtures::kFirstTourA8, i) + "\n";
  EXPECT_EQ(printed, want);
  EXPECT_EQ(counted.derivatives, 64u);
  EXPECT_TRUE(counted.first_tour_done);

  const uint32_t first[kFunctions] = {12937221, 32028138, 43913971, 37124905, 20723588};
  for (int f = 0; f < kFunctions; ++f) EXPECT_EQ(tables[f].slots[first[f]], 1u) << f;
  // Two of the 64 derivatives share slot 58204088 under the first function, so 63 slots are in use
  // and that one holds 2.
  EXPECT_EQ(nonzero(tables[0]), 63u);
  EXPECT_EQ(tables[0].slots[58204088], 2u);
  for (int f = 1; f < kFunctions; ++f) EXPECT_EQ(nonzero(tables[f]), 64u) << f;

  // A later tour prints nothing.
  testing::internal::CaptureStdout();
  hash_tour(counted, moves);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(counted.derivatives, 128u);
}

TEST_F(HashTour, ReportSeesTheTablesAfterTheSixtyThirdDerivative) {
  counted.first_tour_done = true;
  // Only the count is advanced, to 67,108,800; the tables stay empty. The report therefore shows
  // this tour's 63 derivatives alone: 62 slots used by the first function, 67,108,864 - 62 =
  // 67,108,802 free.
  counted.derivatives = kSlotMask - 63;  // derivative i = 62 of this tour is number 2^26 - 1
  testing::internal::CaptureStdout();
  hash_tour(counted, moves);
  const std::string printed = testing::internal::GetCapturedStdout();
  // 63 derivatives counted, the pair at i = 33 and i = 49 among them; not the 64th.
  const std::string want =
      "FNV1A_Vandrel : KT_derivatives = 00,000,067,108,863; 000,000,001 x "
      "MAXcollisionsAtSomeSlots = 000,002; HASHfreeSLOTS = 0,067,108,802; HashUtilization = "
      "000%\n"
      "CRC32K1_8slice: KT_derivatives = 00,000,067,108,863; 000,000,063 x "
      "MAXcollisionsAtSomeSlots = 000,001; HASHfreeSLOTS = 0,067,108,801; HashUtilization = "
      "000%\n";
  // Exact text is checked for the first two functions; the other three only by the line count.
  EXPECT_EQ(printed.substr(0, want.size()), want);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 5);
  // The 64th derivative is still counted after the report.
  EXPECT_EQ(counted.derivatives, uint64_t{kSlotMask} + 1);
}

}  // namespace
}  // namespace hoppath
