#include "search/walk.h"

#include "search/board.h"
#include "search/play.h"

namespace hoppath {

int32_t walk_changed;

namespace {

inline uint64_t bit(int32_t square) {
  return uint64_t{1} << (square - 1);
}

// The successors of square that are in free, as a mask over positions in its list row: bit j
// stands for list[square][j], so taking the lowest bit first keeps play's order.
struct tables {
  uint8_t shift[65][8];  // square - 1 of each successor; 0 past the end of the row
  uint32_t valid[65];    // the positions in the row that hold a successor
  tables() {
    for (int32_t s = 0; s <= 64; ++s) {
      valid[s] = 0;
      for (int32_t j = 0; j < 8; ++j) {
        shift[s][j] = list[s][j] != 0 ? static_cast<uint8_t>(list[s][j] - 1) : 0;
        if (list[s][j] != 0) valid[s] |= 1u << j;
      }
    }
  }
};
const tables tab;

inline uint32_t candidates(int32_t square, uint64_t free) {
  const uint8_t* sh = tab.shift[square];
  uint32_t c = 0;
  for (int32_t j = 0; j < 8; ++j) c |= static_cast<uint32_t>((free >> sh[j]) & 1) << j;
  return c & tab.valid[square];
}

// Sets board[] to value on the squares of mask.
void set_board(uint64_t mask, int32_t value) {
  for (; mask != 0; mask &= mask - 1) board[__builtin_ctzll(mask) + 1] = value;
}

}  // namespace

bool walk(int32_t square) {
  uint64_t free = 0;
  for (int32_t s = 1; s <= 64; ++s) {
    if (board[s] == 0) free |= bit(s);
  }
  const uint64_t start_free = free;
  const int32_t base = k;
  int32_t low = 0;    // the lowest index of moves[] written since the last tour
  bool full = false;  // board[] holds ones on every square
  uint32_t cand[64];
  int32_t d = base;
  int32_t s = square;
  uint64_t calls = jumps;  // kept in a register; jumps is written back where it is seen
  for (;;) {
    // Enter s at depth d: one call of play.
    ++calls;
    moves[d] = s;
    free &= ~bit(s);
    if (d < low) low = d;
    if (d == 63) {
      // Every square is on the path now, so board[] is all ones, as play has it here. The
      // search itself reads only free, so board[] is put right just for on_tour and the end.
      if (!full) set_board(start_free, 1);
      full = true;
      k = 64;
      jumps = calls;
      ++tours;
      walk_changed = low;
      low = 64;
      on_tour();
      if (tours == tours_target) return true;
      free |= bit(s);
      --d;
    } else {
      cand[d] = candidates(s, free);
    }
    // Leave every exhausted square, then take the next successor.
    while (d >= base && cand[d] == 0) {
      free |= bit(moves[d]);
      --d;
    }
    if (d < base) break;
    const int32_t j = __builtin_ctz(cand[d]);
    cand[d] &= cand[d] - 1;
    s = list[moves[d]][j];
    ++d;
  }
  jumps = calls;
  k = base;
  if (full) set_board(start_free, 0);
  return false;
}

}  // namespace hoppath
