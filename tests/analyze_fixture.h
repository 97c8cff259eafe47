// Writes text the way hoppath prints it, for the analyze tests. Written here from the format
// the README gives, not with the program's own writer, so that a change to either shows.
#ifndef HOPPATH_TESTS_ANALYZE_FIXTURE_H_
#define HOPPATH_TESTS_ANALYZE_FIXTURE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analyze/report.h"

namespace hoppath {

// The five functions every run reports, in report order.
inline std::vector<std::string> five() {
  return std::vector<std::string>(kFunctionNames, kFunctionNames + kFunctions);
}

// The five and `added` after them.
inline std::vector<std::string> with(const std::vector<std::string>& added) {
  std::vector<std::string> names = five();
  names.insert(names.end(), added.begin(), added.end());
  return names;
}

// The last `width` characters of v, zero-padded to 20 digits with a comma before each three
// from the right.
inline std::string grouped_tail(uint64_t v, size_t width) {
  std::string s;
  for (int digits = 0; digits < 20; ++digits, v /= 10) {
    if (digits > 0 && digits % 3 == 0) s.insert(s.begin(), ',');
    s.insert(s.begin(), static_cast<char>('0' + v % 10));
  }
  return s.substr(s.size() - width);
}

inline std::string report_text(const report_line& r) {
  char label[32];
  std::snprintf(label, sizeof label, "%-14s", r.name.c_str());
  return std::string(label) + ": KT_derivatives = " + grouped_tail(r.derivatives, 18) + "; " +
         grouped_tail(r.slots_at_max, 11) +
         " x MAXcollisionsAtSomeSlots = " + grouped_tail(r.max, 7) +
         "; HASHfreeSLOTS = " + grouped_tail(r.free, 13) +
         "; HashUtilization = " + grouped_tail(r.utilization, 3) + "%";
}

// A report line per function after n derivatives, "\n" after each; the functions differ a
// little so that a mix-up between rows shows.
inline std::string block_text(uint64_t n, uint64_t free,
                              const std::vector<std::string>& names = five()) {
  std::string out;
  for (size_t f = 0; f < names.size(); ++f) {
    const report_line r{names[f], n, 1 + f, 8 + f, free + 1000 * f, 63};
    out += report_text(r) + "\n";
  }
  return out;
}

// v in full, with a comma before each three digits from the right.
inline std::string grouped_full(uint64_t v) {
  std::string s = std::to_string(v);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(s.begin() + i, ',');
  return s;
}

// The pairs lines of hoppath --pairs, one per function, "\n" after each.
inline std::string pairs_text(const std::vector<uint64_t>& pairs,
                              const std::vector<std::string>& names = five()) {
  std::string out;
  for (size_t f = 0; f < names.size(); ++f) {
    char label[32];
    std::snprintf(label, sizeof label, "%-14s", names[f].c_str());
    out += std::string(label) + ": CollidingPairs = " + grouped_full(pairs[f]) + "\n";
  }
  return out;
}

// What hoppath prints before its first report: 84 lines for the five functions, and two more
// for each added function (its settings line after the polynomials, its allocation line), and
// one more with --pairs.
inline std::string preamble(const std::vector<std::string>& added = {}, bool pairs = false) {
  std::string out =
      "Hoppath_z8ozir_Vandrel, subrevision D (Selmar+), written by the Hoppath authors, from "
      "the Hoppath source repository\n"
      "Purpose: to compare FNV1A_Vandrel and CRC32 by giving the highest number of collisions "
      "i.e. the deepest nest/layer, the-lesser-the-better.\n"
      "Note: In this subrevision a KT is transformed to lowercase at each position ONCE i.e. "
      "all the 64 combinations.\n"
      "      thus excluding the original KT we can hash 1+ trillion 1Kb UNIQUE chunks by having "
      "only 16 billion KTs.\n"
      "Polynomials used:\n"
      "CRC32C1_8slice: 0x82F63B78 \n"
      "CRC32C2_8slice: 0x8F6E37A0 \n"
      "CRC32K1_8slice: 0xBA0DC66B \n"
      "CRC32K2_8slice: 0x90022004 \n";
  for (const std::string& name : added) out += "Added hash: " + name + " = its source\n";
  out +=
      "KT to be hashed = 4,194,304\n"
      "HashSizeInBits = 26\n"
      "ReportAtEvery = 67,108,863\n";
  if (pairs) out += "Also reported: CollidingPairs, the pairs of derivatives that share a slot\n";
  for (size_t i = 0; i < 5 + added.size(); ++i) out += "Allocating HASH memory 256MB ... OK\n";
  out += "The first KT:\n" + std::string(128, 'A') + "\n";
  out += "gives following 64 UNIQUE derivatives:\n";
  for (int i = 0; i < 64; ++i) {
    std::string d(128, 'A');
    d[2 * i] = 'a';
    out += d + "\n";
  }
  return out;
}

}  // namespace hoppath

#endif  // HOPPATH_TESTS_ANALYZE_FIXTURE_H_
