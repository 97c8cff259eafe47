// Functions added beside the five: the options that name them, and the slots the fast engine
// gives their derivatives, held to the libraries called on texts built here.
#include "hashing/added.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "collisions/slot_table.h"
#include "driver/options.h"
#include "engine/fast.h"
#include "hashing/catalogue.h"
#include "hashing/crc32_slice8.h"
#include "search/play.h"
#include "tests/argv.h"
#include "tests/direct_hashes.h"
#include "tests/fixtures.h"

namespace hoppath {
namespace {

const std::string kLib = HOPPATH_USER_HASH;  // tests/user_hash.c: 32-bit FNV-1a

// 32-bit FNV-1a, written out from its definition: the test library's function.
uint32_t fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// A tour's derivative i as the program defines it, built from the square numbers here: A8 is
// 1, H8 8, A7 9, ..., H1 64; the file letter of square i in lower case.
std::string derivative_text(const std::vector<int32_t>& squares, int i) {
  std::string t;
  for (int32_t n : squares) {
    t += static_cast<char>('A' + (n - 1) % 8);
    t += static_cast<char>('8' - (n - 1) / 8);
  }
  t[2 * i] = static_cast<char>(t[2 * i] - 'A' + 'a');
  return t;
}

// Resolving the options fills the run's added functions in the order given, or refuses the
// first that cannot be used, saying which and why.
TEST(Options, AddedInOrderOrRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string names;  // the functions added, by ","
    std::string error;  // the start of the refusal, if any
  } cases[] = {
      {{"--hash", "xxh32", "--hash-lib", kLib + ":fnv1a_32", "--hash", "siphash24_lo32"},
       "xxh32,fnv1a_32,siphash24_lo32",
       ""},
      {{"--hash", "xxh33"}, "", "--hash xxh33: no such function"},
      {{"--hash", "xxh32", "--hash", "xxh32"}, "xxh32", "xxh32 is measured already"},
      // The test library exports a function named like a catalogue entry, and one named like
      // one of the five.
      {{"--hash", "xxh32", "--hash-lib", kLib + ":xxh32"}, "xxh32", "xxh32 is measured already"},
      {{"--hash-lib", kLib + ":FNV1A_Vandrel"}, "", "FNV1A_Vandrel is measured already"},
      {{"--hash-lib", kLib + ":nothing_here"},
       "",
       "cannot add nothing_here from " + kLib + ": no such symbol in it"},
      {{"--hash-lib", "/nonexistent/lib.so:f"},
       "",
       "cannot add f from /nonexistent/lib.so: No such file or directory"},
      {{"--hash-lib", kLib}, "", "--hash-lib " + kLib + ": expected FILE:SYMBOL"},
  };
  for (const Case& c : cases) {
    added_set added;
    testing::Args a(c.args);
    options o;
    ASSERT_EQ(parse_options(a.argc(), a.argv.data(), o), "");
    const std::string error = add_hash_functions(o, added);
    std::string names;
    for (int i = 0; i < added.count; ++i) {
      if (i > 0) names += ',';
      names += added[i].name;
    }
    EXPECT_EQ(names, c.names) << ::testing::PrintToString(c.args);
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << ::testing::PrintToString(c.args);
    } else {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

TEST(Added, AtMostSixteen) {
  const named_hash* h = find_hash("xxh32");
  ASSERT_NE(h, nullptr);
  added_set full;
  for (int i = 0; i < kMaxAdded; ++i) EXPECT_TRUE(full.add(std::to_string(i), "", h->fn));
  EXPECT_FALSE(full.add("one_more", "", h->fn));
  EXPECT_EQ(full.count, kMaxAdded);
  added_set named;
  EXPECT_FALSE(named.add("fifteen_letters", "", h->fn));
  EXPECT_TRUE(named.add("fourteen_lette", "", h->fn));
}

std::vector<std::vector<int32_t>> found;

// Every catalogue function and the test library's, added at once: the slots of every
// derivative of the first tours from A8 are the libraries' hashes of derivative texts built
// here, in the order the functions were added, after the five.
TEST(Added, SlotsOfTheFirstToursFromA8) {
  std::vector<std::string> args;
  for (const testing::direct_hash& d : testing::kDirectHashes) {
    args.push_back("--hash");
    args.push_back(d.name);
  }
  args.push_back("--hash-lib");
  args.push_back(kLib + ":fnv1a_32");
  testing::Args a(args);
  options o;
  ASSERT_EQ(parse_options(a.argc(), a.argv.data(), o), "");
  added_set added;
  ASSERT_EQ(add_hash_functions(o, added), "");
  const int n = added.count;
  ASSERT_EQ(n, catalogue_size + 1);
  tour_slots_init();

  play_state search;
  found.clear();
  search.on_tour = [](play_state& s, void*) { found.emplace_back(s.moves, s.moves + 64); };
  search.tours_target = 20;
  ASSERT_TRUE(play(search, 1));
  ASSERT_EQ(found.size(), 20u);
  EXPECT_EQ(derivative_text(found[0], 0), fixtures::derivative(fixtures::kFirstTourA8, 0));
  for (const std::vector<int32_t>& tour : found) {
    uint32_t slots[kMaxFunctions][64];
    tour_slots(added, tour.data(), slots);
    for (int i = 0; i < 64; ++i) {
      const std::string d = derivative_text(tour, i);
      for (int f = 0; f < n - 1; ++f) {
        ASSERT_EQ(slots[kFunctions + f][i],
                  testing::kDirectHashes[f].fn(d.data(), d.size()) & kSlotMask)
            << testing::kDirectHashes[f].name << ", derivative " << i;
      }
      ASSERT_EQ(slots[kFunctions + n - 1][i], fnv1a(d) & kSlotMask) << "derivative " << i;
    }
  }
}

}  // namespace
}  // namespace hoppath
