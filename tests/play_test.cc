/*
 * Checks the knight-move table against moves worked out from coordinates, and the search against
 * known tours and call counts. The search tests share one state and two lists that the callback
 * appends to, so each run resets the state and empties the lists before it starts.
 */
#include "search/play.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "tests/fixtures.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

std::vector<uint64_t> calls;  // jumps at each tour
std::vector<std::string> texts;
play_state state;

void record(play_state& s, void*) {
  calls.push_back(s.jumps);
  char t[kTextSize + 1];
  build_tour_text(s.moves, t);
  texts.emplace_back(t);
}

// Runs the search from start until `count` tours have been found.
void first_tours(const char* square_name, uint64_t count) {
  reset_search(state);
  calls.clear();
  texts.clear();
  state.on_tour = record;
  state.tours_target = count;
  // Squares count from 1 along each rank, top rank first: A8 is 1, B4 is 2 + 8 * 4 = 34, H1 is 8 +
  // 8 * 7 = 64. The letter must be a capital.
  const int32_t start = (square_name[0] - 'A' + 1) + 8 * (8 - (square_name[1] - '0'));
  ASSERT_TRUE(play(state, start));
  ASSERT_EQ(state.tours, count);
}

TEST(Board, EveryRowHoldsExactlyTheKnightMoves) {
  for (int32_t s = 1; s <= 64; ++s) {
    std::set<int32_t> want;
    const int f = (s - 1) % 8, r = (s - 1) / 8;
    for (int df : {-2, -1, 1, 2}) {
      for (int dr : {-2, -1, 1, 2}) {
        if (std::abs(df) == std::abs(dr) || f + df < 0 || f + df > 7 || r + dr < 0 || r + dr > 7)
          continue;
        want.insert(s + df + 8 * dr);
      }
    }
    std::set<int32_t> got;
    int n = 0;
    while (list[s][n] != 0) got.insert(list[s][n++]);
    EXPECT_EQ(got, want) << "row " << s;
    // A knight has at most eight moves, so even a full row has its closing zero by index 8.
    EXPECT_EQ(list[s][8], 0) << "row " << s;
  }
  // The sets above ignore order, so it is pinned here: from A8, C7 (3 + 8 = 11) comes before B6 (2
  // + 16 = 18).
  EXPECT_EQ(list[1][0], 11);
  EXPECT_EQ(list[1][1], 18);
}

TEST(Play, FirstToursFromA8) {
  first_tours("A8", 64);
  EXPECT_EQ(texts[0], fixtures::kFirstTourA8);
  EXPECT_EQ(calls[0], 5909u);
  EXPECT_EQ(calls[1], 5919u);
  EXPECT_EQ(calls[2], 5946u);
  EXPECT_EQ(calls[63], 8247u);
  EXPECT_EQ(state.jumps, 8247u) << "the search stops on the tour that meets the target";
}

TEST(Play, FirstToursFromH1AndB4) {
  first_tours("H1", 3);
  EXPECT_EQ(texts[0], fixtures::kFirstTourH1);
  EXPECT_EQ(calls, (std::vector<uint64_t>{497, 592, 2468}));
  first_tours("B4", 3);
  EXPECT_EQ(calls, (std::vector<uint64_t>{641, 644, 651}));
}

TEST(Play, ExhaustsASubtreeAndRestoresThePath) {
  // The first tour's first 50 squares, then the search below its 51st.
  reset_search(state);
  calls.clear();
  texts.clear();
  state.on_tour = record;
  const std::string prefix(fixtures::kFirstTourA8, 100);
  for (int i = 0; i < 50; ++i) {
    const int32_t s = (prefix[2 * i] - 'A' + 1) + 8 * (8 - (prefix[2 * i + 1] - '0'));
    // The path is laid by hand: the square goes into moves, k counts it and the board marks it.
    // The next square stays unmarked, because play enters it itself.
    state.moves[state.k++] = s;
    state.board[s] = 1;
  }
  const int32_t next =
      (fixtures::kFirstTourA8[100] - 'A' + 1) + 8 * (8 - (fixtures::kFirstTourA8[101] - '0'));
  // False means the search ran out without meeting a target.
  EXPECT_FALSE(play(state, next));
  EXPECT_EQ(state.k, 50);
  EXPECT_EQ(state.board[next], 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(state.board[state.moves[i]], 1);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], fixtures::kFirstTourA8);
  EXPECT_EQ(state.tours, texts.size());
  std::set<std::string> distinct(texts.begin(), texts.end());
  // A tour found twice would make the set smaller than the list.
  EXPECT_EQ(distinct.size(), texts.size());
  for (const std::string& t : texts) EXPECT_EQ(t.compare(0, 100, prefix), 0);
}

}  // namespace
}  // namespace hoppath
