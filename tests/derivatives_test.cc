// The fast forms of the hashes against the plain ones, derivative by derivative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "collisions/slot_table.h"
#include "engine/fast.h"
#include "engine/literal.h"
#include "hashing/added.h"
#include "hashing/crc32_slice8.h"
#include "hashing/crc_derivatives.h"
#include "hashing/dispatch.h"
#include "hashing/fnv1a_vandrel.h"
#include "hashing/fnv_derivatives.h"
#include "search/play.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

class Derivatives : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so every tour_slots call comes after it.
  static void SetUpTestSuite() { tour_slots_init(); }
  // Both forms on every derivative of squares[0..63]; any square sequence makes a valid text.
  static void expect_same(const int32_t* squares) {
    // Indexed by function, then derivative; hash_text below gives one derivative's hashes for all
    // functions, so the two are compared crosswise.
    uint32_t fast[kFunctions][64];
    tour_slots(added_set{}, squares, fast);
    char text[kTextSize + 1];
    build_tour_text(squares, text);
    for (int i = 0; i < 64; ++i) {
      char d[kTextSize + 1];
      // lower_square changes the text in place, so each derivative starts from a fresh copy;
      // sizeof d takes the terminator along.
      std::copy(text, text + sizeof d, d);
      lower_square(d, i);
      uint32_t h[kFunctions];
      hash_text(d, h);
      for (int f = 0; f < kFunctions; ++f) {
        ASSERT_EQ(fast[f][i], h[f] & kSlotMask) << "function " << f << " derivative " << i;
      }
    }
  }
};

TEST_F(Derivatives, RandomSquareSequences) {
  std::mt19937 rng(11);
  int32_t squares[64];
  for (int trial = 0; trial < 2000; ++trial) {
    // Even trials shuffle 1 to 64, each square once; odd trials draw every square freely, so
    // squares may repeat.
    if (trial % 2 == 0) {
      std::iota(squares, squares + 64, 1);
      std::shuffle(squares, squares + 64, rng);
    } else {
      for (int32_t& s : squares) s = static_cast<int32_t>(rng() % 64 + 1);
    }
    expect_same(squares);
    // A failed ASSERT in expect_same returns only from that helper, so the loop has to stop
    // itself.
    if (HasFatalFailure()) return;
  }
}

// At namespace scope because the callback below captures nothing; cleared for each starting
// square.
std::vector<std::vector<int32_t>> found;

TEST_F(Derivatives, FirstToursFromSeveralSquares) {
  for (int32_t start : {1, 64, 34, 36, 8}) {
    play_state search;
    found.clear();
    // Copies the 64 moves out during the callback, so the comparison can wait until the search has
    // ended.
    search.on_tour = [](play_state& s, void*) { found.emplace_back(s.moves, s.moves + 64); };
    search.tours_target = 300;
    ASSERT_TRUE(play(search, start));
    for (const auto& t : found) {
      expect_same(t.data());
      if (HasFatalFailure()) return;
    }
  }
}

// Every form this processor runs, with the full 32-bit values, not only the slots.
TEST_F(Derivatives, FnvFullHashesEveryForm) {
  std::mt19937 rng(5);
  int tried = 0;
  for (int form = 0; form < fnv_derivatives_form_count; ++form) {
    const fnv_derivatives_form& f = fnv_derivatives_forms[form];
    // A form this processor does not support is passed over without being called; tried counts the
    // rest, so that a run in which every form was skipped fails at the end.
    if (!f.supported()) continue;
    ++tried;
    SCOPED_TRACE(f.name);
    for (int trial = 0; trial < 500; ++trial) {
      char text[kTextSize + 1];
      for (int i = 0; i < 64; ++i) {
        // Letter and digit are drawn apart, two characters a square with no separator, so squares
        // may repeat here too.
        text[2 * i] = static_cast<char>('A' + rng() % 8);
        text[2 * i + 1] = static_cast<char>('1' + rng() % 8);
      }
      text[kTextSize] = '\0';
      uint32_t fast[64];
      f.fn(text, fast);
      for (int i = 0; i < 64; ++i) {
        char d[kTextSize + 1];
        std::copy(text, text + sizeof d, d);
        lower_square(d, i);
        ASSERT_EQ(fast[i], FNV1A_Vandrel(d, kTextSize)) << "derivative " << i;
      }
    }
  }
  EXPECT_GE(tried, 1);
}

}  // namespace
}  // namespace hoppath
