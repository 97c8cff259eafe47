// The records hoppath-mpi's ranks send one another: each kind read back as it was put, and a
// message cut anywhere, or with a length or count that does not fit, refused without a read
// past its end (the words are copied into a buffer of exactly their size, so that the
// AddressSanitizer build sees any such read).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collisions/slot_table.h"
#include "mpi/records.h"

namespace hoppath {
namespace {

// Reads every record of w, copied into a buffer of its exact size, which `out`'s records point
// into: it is kept until the next call.
bool read_all(const std::vector<uint32_t>& w, std::vector<record>* out, std::string* why) {
  static std::unique_ptr<uint32_t[]> exact;
  exact.reset(new uint32_t[w.size()]);
  std::copy(w.begin(), w.end(), exact.get());
  size_t at = 0;
  while (at < w.size()) {
    record r;
    const char* reason = "";
    if (!read(exact.get(), w.size(), &at, &r, &reason)) {
      *why = reason;
      return false;
    }
    if (out != nullptr) out->push_back(r);
  }
  return true;
}

// One message of every kind, with values chosen to use every bit of their fields.
std::vector<uint32_t> every_kind() {
  std::vector<uint32_t> w;
  uint16_t* off = put_direct(w, 0x123456789, 3, kBuckets - 1, 3);
  off[0] = 0xffff;
  off[1] = 1;
  off[2] = 0x8000;
  const uint16_t keys[2] = {7, 0xfffe};
  put_keys(w, 5, 3, 17, keys, 2);
  const uint64_t named[2] = {uint64_t{4} << 32 | 0x3ffffff, 0};
  put_named(w, 6, named, 2);
  put_shipped(w, 9);
  put_ask(w, 64);
  put_walked(w, uint64_t{1} << 40, 123456);
  int32_t tour[64];
  for (int i = 0; i < 64; ++i) tour[i] = 64 - i;
  put_first_tour(w, tour);
  const int32_t path[3] = {1, 11, 64};
  put_unit(w, 77, 256, path, 3);
  put_place(w, 77, 1000, 1300);
  put_frontier(w, 1300, true);
  return w;
}

TEST(MpiRecords, EachKindReadsBackAsPut) {
  std::vector<record> r;
  std::string why;
  ASSERT_TRUE(read_all(every_kind(), &r, &why)) << why;
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[0].kind, kDirect);
  EXPECT_EQ(r[0].a, 0x123456789u);
  EXPECT_EQ(r[0].i, 3u);
  EXPECT_EQ(r[0].j, uint32_t(kBuckets - 1));
  ASSERT_EQ(r[0].n, 3u);
  EXPECT_EQ(r[0].half(0), 0xffff);
  EXPECT_EQ(r[0].half(1), 1);
  EXPECT_EQ(r[0].half(2), 0x8000);
  EXPECT_EQ(r[1].kind, kKeys);
  EXPECT_EQ(r[1].a, 5u);
  EXPECT_EQ(r[1].i, 3u);
  EXPECT_EQ(r[1].j, 17u);
  ASSERT_EQ(r[1].n, 2u);
  EXPECT_EQ(r[1].half(0), 7);
  EXPECT_EQ(r[1].half(1), 0xfffe);
  EXPECT_EQ(r[2].kind, kNamed);
  ASSERT_EQ(r[2].n, 2u);
  EXPECT_EQ(r[2].data[0], 0x3ffffffu);  // the slot, then the table
  EXPECT_EQ(r[2].data[1], 4u);
  EXPECT_EQ(r[3].kind, kShipped);
  EXPECT_EQ(r[3].a, 9u);
  EXPECT_EQ(r[4].kind, kAsk);
  EXPECT_EQ(r[4].n, 64u);
  EXPECT_EQ(r[5].kind, kWalked);
  EXPECT_EQ(r[5].a, uint64_t{1} << 40);
  EXPECT_EQ(r[5].b, 123456u);
  EXPECT_EQ(r[6].kind, kFirstTour);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(r[6].byte(i), 64 - i);
  EXPECT_EQ(r[7].kind, kUnit);
  EXPECT_EQ(r[7].a, 77u);
  EXPECT_EQ(r[7].b, 256u);
  ASSERT_EQ(r[7].n, 3u);
  EXPECT_EQ(r[7].byte(0), 1);
  EXPECT_EQ(r[7].byte(1), 11);
  EXPECT_EQ(r[7].byte(2), 64);
  EXPECT_EQ(r[7].i, 0u);  // not resumed
  EXPECT_EQ(r[8].kind, kPlace);
  EXPECT_EQ(r[8].a, 77u);
  EXPECT_EQ(r[8].b, 1000u);
  EXPECT_EQ(r[8].c, 1300u);
  EXPECT_EQ(r[9].kind, kFrontier);
  EXPECT_EQ(r[9].a, 1300u);
  EXPECT_EQ(r[9].i, 1u);
}

// Every prefix of the message that ends inside a record is refused at that record.
TEST(MpiRecords, MessageCutAnywhereIsRefused) {
  const std::vector<uint32_t> w = every_kind();
  std::vector<size_t> ends;  // where each record ends
  for (size_t at = 0; at < w.size(); at += w[at] >> 8) ends.push_back(at + (w[at] >> 8));
  ASSERT_EQ(ends.back(), w.size());
  for (size_t n = 1; n < w.size(); ++n) {
    const std::vector<uint32_t> cut(w.begin(), w.begin() + n);
    std::string why;
    const bool whole = std::find(ends.begin(), ends.end(), n) != ends.end();
    EXPECT_EQ(read_all(cut, nullptr, &why), whole) << n << " words: " << why;
  }
}

// The unit a resumed run walks only past the tour its checkpoint ended at says so, whatever
// its path.
TEST(MpiRecords, AResumedUnitReadsBackResumed) {
  for (int32_t n : {1, 64}) {
    std::vector<uint32_t> w;
    int32_t path[64];
    for (int k = 0; k < 64; ++k) path[k] = 64 - k;
    put_unit(w, 5, 6, path, n, true);
    std::vector<record> r;
    std::string why;
    ASSERT_TRUE(read_all(w, &r, &why)) << why;
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].i, 1u) << n;
    ASSERT_EQ(r[0].n, uint32_t(n));
    EXPECT_EQ(r[0].byte(uint32_t(n - 1)), 65 - n);
  }
}

// Fields that no record of its kind can hold.
TEST(MpiRecords, LengthsCountsAndRangesThatDoNotFitAreRefused) {
  auto with = [](std::vector<uint32_t> w, size_t word, uint32_t value) {
    w[word] = value;
    return w;
  };
  std::vector<uint32_t> direct;
  put_direct(direct, 0, 0, 0, 4);  // 6 words and 2 of offsets
  std::vector<uint32_t> unit;
  const int32_t path[2] = {1, 11};
  put_unit(unit, 0, 1, path, 2);  // 6 words and 1 of squares
  std::vector<uint32_t> frontier;
  put_frontier(frontier, 0, false);
  const struct {
    const char* what;
    std::vector<uint32_t> w;
    const char* why;
  } cases[] = {
      {"kind 0", with(direct, 0, 8 << 8), "an unknown kind"},
      {"kind past the last", with(direct, 0, 8 << 8 | kKinds), "an unknown kind"},
      {"length 0", with(direct, 0, kDirect), "a length past the message or short of its kind"},
      {"length short of the fixed fields", with(direct, 0, 3 << 8 | kDirect),
       "a length past the message or short of its kind"},
      {"more offsets than words", with(direct, 5, 5), "a length other than its counts make"},
      {"fewer offsets than words", with(direct, 5, 2), "a length other than its counts make"},
      {"a count past any message", with(direct, 5, 0xffffffff),
       "a length other than its counts make"},
      {"a direct table past the last", with(direct, 3, 17), "a table or bucket out of range"},
      {"a bucket past the last", with(direct, 4, kBuckets), "a table or bucket out of range"},
      {"a path of 0 squares", with(unit, 5, 0), "a path of no squares or more than 64"},
      {"a path of 65 squares", with(unit, 5, 65), "a path of no squares or more than 64"},
      {"square 0 in a path", with(unit, 6, 0x0b00), "a square off the board"},
      {"square 65 in a path", with(unit, 6, 0x0b41), "a square off the board"},
      {"a frontier neither", with(frontier, 3, 2), "a frontier neither final nor not"},
      {"a unit neither resumed nor not", with(unit, 5, 2 << 16 | 2),
       "a unit neither resumed nor not"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(read_all(c.w, nullptr, &why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

}  // namespace
}  // namespace hoppath
