// The pairs of keys that share a slot, Σ c(c - 1)/2 over a table's counters, and their text.
//
// One slot near 2^32 alone gives nearly 2^63 pairs, and three such slots pass 2^64; a function
// that sends every key to a handful of slots gets there within minutes of a run. The count is
// therefore kept in 128 bits, which no table of 2^26 counters of 32 bits can pass.
#ifndef HOPPATH_REPORT_PAIRS_H_
#define HOPPATH_REPORT_PAIRS_H_

#include <cstddef>
#include <cstdint>

namespace hoppath {

using pair_count = unsigned __int128;

// The pairs in one counter.
inline pair_count pairs_in(uint32_t c) {
  const uint64_t v = c;
  return v * (v - 1) / 2;  // v = 0 gives 0 * (2^64 - 1) = 0
}

// The largest count, 39 digits, has 12 commas.
constexpr int kPairTextSize = 52;

// Writes v in decimal into buf (kPairTextSize bytes), with a comma between groups of three
// digits if `grouped`, and returns buf.
char* pair_text(pair_count v, bool grouped, char* buf);

// Reads the decimal digits of text, commas between groups of three allowed if `grouped`
// (required then: "1,234", not "1234"). False for anything else, a value past 128 bits
// included.
bool parse_pair_text(const char* text, size_t length, bool grouped, pair_count* v);

}  // namespace hoppath

#endif  // HOPPATH_REPORT_PAIRS_H_
