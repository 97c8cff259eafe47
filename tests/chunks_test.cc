// The chunk pool's budget: the units walked take chunks up to the most the budget holds, the
// last of them only the oldest unit; past the most, only the oldest of a run across processes,
// whose tours wait until it is walked whole, gets more.
#include "engine/chunks.h"

#include <gtest/gtest.h>

#include <vector>

namespace hoppath {
namespace {

// Takes chunks in the threads' takes until none come: how many came.
size_t take_all(chunk_pool& pool, bool oldest, std::vector<chunk*>& held) {
  size_t got = 0;
  for (size_t n;; got += n) {
    chunk* c[kTakenChunks];
    n = pool.take(c, kTakenChunks, oldest);
    held.insert(held.end(), c, c + n);
    if (n == 0) return got;
  }
}

TEST(Chunks, OnlyTheOldestPassesTheMostAndOnlyWhereItMay) {
  constexpr size_t kMost = 1024;
  for (bool past : {false, true}) {
    chunk_pool pool(kMost, 0, kTakenChunks, past);
    std::vector<chunk*> held;
    const size_t younger = take_all(pool, false, held);
    EXPECT_GT(younger, 0u) << past;
    EXPECT_LT(younger, kMost) << past;  // the last chunks are the oldest's
    EXPECT_TRUE(pool.scarce()) << past;
    EXPECT_EQ(pool.made(), kMost) << past;
    // The oldest takes the rest; then, where it may, it alone makes more.
    chunk* c[kTakenChunks];
    size_t oldest = 0;
    for (size_t n; oldest < kMost - younger; oldest += n) {
      n = pool.take(c, kTakenChunks, true);
      ASSERT_GT(n, 0u) << past;
      held.insert(held.end(), c, c + n);
    }
    EXPECT_EQ(oldest, kMost - younger) << past;
    const size_t more = pool.take(c, kTakenChunks, true);
    held.insert(held.end(), c, c + more);
    EXPECT_EQ(more, past ? kTakenChunks : 0u) << past;
    EXPECT_EQ(pool.made() > kMost, past) << past;
    EXPECT_EQ(pool.take(c, kTakenChunks, false), 0u) << past;  // not for the younger
    // Given back, every chunk is taken again before any more is made.
    const size_t made = pool.made();
    pool.give(held.data(), held.size());
    for (size_t again = 0; again < made;) {
      const size_t n = pool.take(c, kTakenChunks, true);
      ASSERT_GT(n, 0u) << past;
      again += n;
    }
    EXPECT_EQ(pool.made(), made) << past;
  }
}

}  // namespace
}  // namespace hoppath
