#include "search/walk.h"

#include "board/board.h"
#include "search/play.h"
#include "search/walk_cache.h"

namespace hoppath {

namespace {

inline uint64_t bit(int32_t square) {
  return uint64_t{1} << (square - 1);
}

// The successors of square that are in free, as a mask over positions in its list row: bit j
// stands for list[square][j], so taking the lowest bit first keeps play's order. A table
// computed once, as the program is loaded, before any thread starts; only read after.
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
void set_board(int32_t* board, uint64_t mask, int32_t value) {
  for (; mask != 0; mask &= mask - 1) board[__builtin_ctzll(mask) + 1] = value;
}

// The walk in progress: its play state, the squares that were free when walk() began, and
// whether board[] has been set to all ones for the tours.
struct walk_run {
  play_state& s;
  uint64_t start_free;
  bool full;
};

// Hands a tour to on_tour with play's state; true if it meets the target.
bool emit(walk_run& r, uint64_t calls) {
  // Every square is on the path now, so board[] is all ones, as play has it here. The search
  // itself reads only its mask of free squares, so board[] is set just for on_tour and the
  // end.
  play_state& s = r.s;
  if (!r.full) set_board(s.board, r.start_free, 1);
  r.full = true;
  s.k = 64;
  s.jumps = calls;
  ++s.tours;
  s.on_tour(s, s.context);
  return s.tours == s.tours_target;
}

// Hands out the tours of a cached subtree whose square is at depth top, the first after
// calls calls. True if one meets the target.
bool replay(walk_run& r, const walk_cache& cache, const subtree& t, int32_t top, uint64_t calls) {
  int32_t* tail = r.s.moves + top + 1;
  for (uint32_t i = 0; i < t.count; ++i) {
    const walk_completion& c = cache.at(t.start + i);
    const int32_t from = c.from();
    for (int32_t j = from; j < kCacheFree; ++j) tail[j] = c.squares[j];
    if (emit(r, calls + c.calls())) return true;
  }
  return false;
}

}  // namespace

bool walk(play_state& state, int32_t square, walk_cache* cache) {
  int32_t* const moves = state.moves;
  uint64_t free = 0;
  for (int32_t s = 1; s <= 64; ++s) {
    if (state.board[s] == 0) free |= bit(s);
  }
  walk_run r = {state, free, false};
  const int32_t base = state.k;
  // The depth whose subtrees are cached. A board[] that disagrees with k would give other
  // subtrees at that depth, so such a start runs without the cache.
  const bool cached = cache != nullptr && __builtin_popcountll(free) == 64 - base && cache->ready();
  const int32_t top = cached ? 63 - kCacheFree : -1;
  bool keeping = false;    // the subtree below moves[top] is being kept
  uint64_t kept_from = 0;  // calls at moves[top]
  int32_t low = 0;         // the lowest index of moves[] written since the last tour
  uint32_t cand[64];
  int32_t d = base;
  int32_t s = square;
  uint64_t calls = state.jumps;  // kept in a register; jumps is written back where it is seen
  for (;;) {
    // Enter s at depth d: one call of play.
    ++calls;
    moves[d] = s;
    free &= ~bit(s);
    if (d < low) low = d;
    subtree t;
    if (d == top && cache->find(s, free, &t)) {
      if (replay(r, *cache, t, top, calls)) return true;
      if (t.count != 0) low = 64;
      calls += t.calls;
      cand[d] = 0;
    } else if (d == 63) {
      if (keeping) cache->add(calls - kept_from, low > top ? low - top - 1 : 0, moves + top + 1);
      if (emit(r, calls)) return true;
      low = 64;
      free |= bit(s);
      --d;
    } else {
      if (d == top) {
        keeping = true;
        kept_from = calls;
        cache->begin();
      }
      cand[d] = candidates(s, free);
      // The slots of the successors are far out in memory: start loading them all now.
      if (d == top - 1) {
        for (uint32_t c = cand[d]; c != 0; c &= c - 1) {
          const int32_t next = list[s][__builtin_ctz(c)];
          cache->prefetch(next, free & ~bit(next));
        }
      }
    }
    // Leave every exhausted square, then take the next successor.
    while (d >= base && cand[d] == 0) {
      if (d == top && keeping) {
        cache->keep(moves[d], free, calls - kept_from);
        keeping = false;
      }
      free |= bit(moves[d]);
      --d;
    }
    if (d < base) break;
    const int32_t j = __builtin_ctz(cand[d]);
    cand[d] &= cand[d] - 1;
    s = list[moves[d]][j];
    ++d;
  }
  state.jumps = calls;
  state.k = base;
  if (r.full) set_board(state.board, r.start_free, 0);
  return false;
}

}  // namespace hoppath
