/*
 * Checks the text of a report line and a pairs line, the conversion of 128-bit pair counts to and
 * from text, the scans of slot tables behind those figures, and the test for when a report is due.
 * The scans are checked against each other: scan_slot_tables walks whole tables, while
 * scan_stretch takes one range at a time and fold_parts merges the results into the table. Random
 * tables come from fixed seeds, so a trial number in a failure names the same table on every run.
 */
#include "engine/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "collisions/scan.h"
#include "report/line.h"
#include "report/moment.h"

namespace hoppath {
namespace {

// The figures go in as free slots, maximum, slots at the maximum, but the line prints the slots at
// the maximum first. Returning a string copies the text out of the local buffer.
std::string line_for(const char* name, uint64_t derivatives, uint32_t free_slots,
                     uint32_t max_collisions, uint32_t slots_at_max) {
  char line[kReportLineSize];
  format_report_line(line, name, derivatives, {free_slots, max_collisions, slots_at_max});
  return line;
}

TEST(ReportLine, Format) {
  // 24,690,213 free of 2^26 slots leaves 42,418,651 used, 63.2%, shown as 063%.
  EXPECT_EQ(line_for("FNV1A_Vandrel", 67108863, 24690213, 9, 3),
            "FNV1A_Vandrel : KT_derivatives = 00,000,067,108,863; 000,000,003 x "
            "MAXcollisionsAtSomeSlots = 000,009; HASHfreeSLOTS = 0,024,690,213; "
            "HashUtilization = 063%\n");
  // The maximum's field has six digits, so 1,234,567 loses its leading million and shows as
  // 234,567.
  EXPECT_EQ(line_for("CRC32C2_8slice", 134217727, 0, 1234567, 2),
            "CRC32C2_8slice: KT_derivatives = 00,000,134,217,727; 000,000,002 x "
            "MAXcollisionsAtSomeSlots = 234,567; HASHfreeSLOTS = 0,000,000,000; "
            "HashUtilization = 100%\n");
}

// The pairs line: the label as the report line's, the count in full with its commas.
TEST(PairsLine, FormatAndCountText) {
  char line[kReportLineSize];
  format_pairs_line(line, "FNV1A_Vandrel", 34777615);
  EXPECT_STREQ(line, "FNV1A_Vandrel : CollidingPairs = 34,777,615\n");
  format_pairs_line(line, "xxh32", 0);
  EXPECT_STREQ(line, "xxh32         : CollidingPairs = 0\n");
  // 2^128 - 1, as Python's format(2**128 - 1, ",") writes it.
  const pair_count top = ~pair_count{0};
  format_pairs_line(line, "CRC32C2_8slice", top);
  EXPECT_STREQ(line,
               "CRC32C2_8slice: CollidingPairs = "
               "340,282,366,920,938,463,463,374,607,431,768,211,455\n");

  // With grouped set, commas must stand at every third digit from the right; without it, a comma
  // is refused. One past the top value must fail, not wrap to 0.
  struct Case {
    const char* text;
    bool grouped;
    bool ok;
  } cases[] = {
      {"0", true, true},
      {"999", true, true},
      {"1,000", true, true},
      {"34,777,615", true, true},
      {"340,282,366,920,938,463,463,374,607,431,768,211,455", true, true},
      {"340282366920938463463374607431768211455", false, true},
      {"340,282,366,920,938,463,463,374,607,431,768,211,456", true, false},  // 2^128
      {"1000", true, false},
      {"1,00", true, false},
      {",100", true, false},
      {"1,000,", true, false},
      {"", true, false},
      {"12a", false, false},
      {"1,000", false, false},
  };
  for (const Case& c : cases) {
    pair_count v = 7;
    EXPECT_EQ(parse_pair_text(c.text, std::strlen(c.text), c.grouped, &v), c.ok) << c.text;
    if (!c.ok) continue;
    char text[kPairTextSize];
    EXPECT_STREQ(pair_text(v, c.grouped, text), c.text);
  }
}

TEST(ReportLine, UtilizationTruncates) {
  // The line ends in three digits, a percent sign and a newline, so the digits start five
  // characters from the end.
  auto utilization = [](uint32_t free_slots) {
    const std::string l = line_for("FNV1A_Vandrel", 1, free_slots, 1, 1);
    return l.substr(l.size() - 5, 3);
  };
  EXPECT_EQ(utilization(0), "100");
  EXPECT_EQ(utilization(1), "099");
  EXPECT_EQ(utilization(1u << 26), "000");
  EXPECT_EQ(utilization((1u << 26) - 671089), "001");  // 671,089 / 2^26 is just over 1%
  EXPECT_EQ(utilization((1u << 26) - 671088), "000");
}

TEST(ScanSlotTables, CountsFreeMaxAndSlotsAtMax) {
  std::vector<uint32_t> a = {0, 3, 1, 3, 0, 0, 2, 1}, b = {5, 0, 0, 0, 0, 0, 0, 0};
  slot_table t[2] = {};
  t[0].slots = a.data();
  // Stale figures, which the scan must overwrite rather than add to.
  t[0].free_slots = t[0].slots_at_max = 99;
  t[1].slots = b.data();
  t[1].max_collisions = 7;
  scan_slot_tables(t, 2, a.size(), false);
  EXPECT_EQ(t[0].free_slots, 3u);
  EXPECT_EQ(t[0].max_collisions, 3u);
  EXPECT_EQ(t[0].slots_at_max, 2u);
  // max_collisions is never lowered: the earlier 7 stays, and no slot holds it.
  EXPECT_EQ(t[1].free_slots, 7u);
  EXPECT_EQ(t[1].max_collisions, 7u);
  EXPECT_EQ(t[1].slots_at_max, 0u);
}

// The one-pass form, split into stretches, against the two passes.
TEST(ScanStretch, FoldsToTheTwoPassResult) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 300; ++trial) {
    const size_t n = 4 * (1 + rng() % 300);
    const uint32_t top = trial % 10 == 0 ? 0 : 1 + rng() % 6;  // some tables all zero
    std::vector<uint32_t> v(n);
    for (uint32_t& x : v) x = top == 0 ? 0 : rng() % (top + 1);
    // Up to 7, while a slot holds at most 6, so the earlier maximum can be above every count in
    // the table.
    const uint32_t before = rng() % 3 == 0 ? 0 : rng() % 8;  // the maximum of earlier reports
    slot_table two{};
    two.slots = v.data();
    two.max_collisions = before;
    // Copied before the scan, so both forms start from the same earlier maximum.
    slot_table one = two;
    scan_slot_tables(&two, 1, n, false);
    const int parts = 1 + static_cast<int>(rng() % 7);
    std::vector<scan_part> p(parts);
    for (int w = 0; w < parts; ++w) {
      // Each stretch starts where the one before ends, and the last ends at n. With n = 4 and 7
      // parts the bounds are 0, 0, 1, 1, 2, 2, 3, 4, so empty stretches are covered too.
      p[w] = scan_stretch(v.data(), n * w / parts, n * (w + 1) / parts, before, false);
    }
    fold_parts(one, p.data(), parts);
    ASSERT_EQ(one.free_slots, two.free_slots) << trial;
    ASSERT_EQ(one.max_collisions, two.max_collisions) << trial;
    ASSERT_EQ(one.slots_at_max, two.slots_at_max) << trial;
    ASSERT_TRUE(one.pairs == 0 && two.pairs == 0) << "pairs counted without --pairs";
  }
}

// With --pairs, both scans count each table's pairs as a direct count does: every pair of keys
// in the same slot, counted one by one.
TEST(ScanStretch, PairsAsADirectCount) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 100; ++trial) {
    const size_t n = 4 * (1 + rng() % 200);
    std::vector<uint32_t> v(n);
    for (uint32_t& x : v) x = rng() % (1 + trial % 40);
    uint64_t direct = 0;
    for (uint32_t c : v) {
      // A slot with 4 keys adds 0 + 1 + 2 + 3 = 6 pairs.
      for (uint32_t a = 0; a < c; ++a) direct += a;  // key a pairs with the a before it
    }
    slot_table two{};
    two.slots = v.data();
    two.pairs = 12345;  // a report before's
    slot_table one = two;
    scan_slot_tables(&two, 1, n, true);
    const int parts = 1 + static_cast<int>(rng() % 5);
    std::vector<scan_part> p(parts);
    for (int w = 0; w < parts; ++w)
      p[w] = scan_stretch(v.data(), n * w / parts, n * (w + 1) / parts, 0, true);
    // The copy carries the old 12345 as well, so folding must replace the pairs, not add to them.
    fold_parts(one, p.data(), parts);
    ASSERT_TRUE(two.pairs == direct) << trial;
    ASSERT_TRUE(one.pairs == direct) << trial;
  }
}

TEST(ReportDue, OnlyOneBeforeEachMultipleOfTheTableSize) {
  EXPECT_FALSE(report_due(0));
  EXPECT_FALSE(report_due(67108862));
  EXPECT_TRUE(report_due(67108863));
  EXPECT_FALSE(report_due(67108864));
  EXPECT_TRUE(report_due(134217727));
  // The 63rd derivative (i = 62) of tour 1,048,576.
  EXPECT_TRUE(report_due(uint64_t{1048575} * 64 + 63));
}

}  // namespace
}  // namespace hoppath
