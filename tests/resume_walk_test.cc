// The walk that resumes after a given tour, against play's own sequence of tours on preset
// paths whose subtrees are exhausted in milliseconds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/resume.h"
#include "search/play.h"
#include "search/walk.h"
#include "tests/fixtures.h"

namespace hoppath {
namespace {

using tour = std::array<int32_t, 64>;

std::vector<tour>* collected;

void collect() {
  tour t;
  for (int i = 0; i < 64; ++i) t[i] = moves[i];
  collected->push_back(t);
}

std::vector<int32_t> squares_of(const char* text, int n) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i)
    v.push_back((text[2 * i] - 'A' + 1) + 8 * (8 - (text[2 * i + 1] - '0')));
  return v;
}

// play's tours below path[0..top-1].
std::vector<tour> play_below(const std::vector<int32_t>& path, int top) {
  std::vector<tour> all;
  collected = &all;
  reset_search();
  on_tour = collect;
  set_path(path.data(), top - 1);
  EXPECT_FALSE(play(path[top - 1]));
  return all;
}

// Preset paths: the first squares of the first tours from A8 and H1.
struct preset {
  const char* name;
  const char* text;
  int top;
};
const preset kPresets[] = {
    {"A8, 44 squares", fixtures::kFirstTourA8, 44},
    {"A8, 41 squares", fixtures::kFirstTourA8, 41},
    {"H1, 43 squares", fixtures::kFirstTourH1, 43},
};

TEST(WalkAfter, TheToursAfterAnyTourInPlaysOrder) {
  for (const preset& p : kPresets) {
    const std::vector<int32_t> path = squares_of(p.text, p.top);
    const std::vector<tour> all = play_below(path, p.top);
    ASSERT_GT(all.size(), 20u) << p.name;
    for (const size_t i :
         {size_t{0}, size_t{1}, all.size() / 3, all.size() / 2, all.size() - 2, all.size() - 1}) {
      for (bool (*below)(int32_t) : {play, walk}) {
        std::vector<tour> after;
        collected = &after;
        reset_search();
        on_tour = collect;
        EXPECT_FALSE(walk_after(all[i].data(), p.top, below)) << p.name;
        EXPECT_EQ(k, p.top) << p.name;
        EXPECT_TRUE(after == std::vector<tour>(all.begin() + static_cast<long>(i) + 1, all.end()))
            << p.name << ", after tour " << i << " of " << all.size() << ": " << after.size()
            << " tours";
      }
    }
  }
}

TEST(WalkAfter, StopsAtTheTarget) {
  const std::vector<int32_t> path = squares_of(fixtures::kFirstTourA8, 44);
  const std::vector<tour> all = play_below(path, 44);
  ASSERT_GT(all.size(), 10u);
  std::vector<tour> after;
  collected = &after;
  reset_search();
  on_tour = collect;
  tours = 3;          // as a run that counted all[0..2] left it
  tours_target = 10;  // the 7 tours after all[2] meet it
  EXPECT_TRUE(walk_after(all[2].data(), 44, play));
  EXPECT_TRUE(after == std::vector<tour>(all.begin() + 3, all.begin() + 10));
}

}  // namespace
}  // namespace hoppath
