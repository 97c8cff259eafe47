// Writes text the way hoppath prints it, for the analyze tests.

#ifndef HOPPATH_TESTS_ANALYZE_FIXTURE_H_
#define HOPPATH_TESTS_ANALYZE_FIXTURE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "analyze/report.h"

namespace analyze {

// The last `width` characters of v, zero-padded to 20 digits with a comma
// before each three from the right.
inline std::string GroupedTail(uint64_t v, size_t width) {
  std::string s;
  for (int digits = 0; digits < 20; ++digits, v /= 10) {
    if (digits > 0 && digits % 3 == 0) s.insert(s.begin(), ',');
    s.insert(s.begin(), static_cast<char>('0' + v % 10));
  }
  return s.substr(s.size() - width);
}

inline std::string ReportLine(const Report& r) {
  char label[16];
  std::snprintf(label, sizeof label, "%-14s", kFunctionNames[r.function]);
  return std::string(label) + ": KT_derivatives = " + GroupedTail(r.derivatives, 18) + "; " +
         GroupedTail(r.slots_at_max, 11) +
         " x MAXcollisionsAtSomeSlots = " + GroupedTail(r.max, 7) +
         "; HASHfreeSLOTS = " + GroupedTail(r.free, 13) +
         "; HashUtilization = " + GroupedTail(r.utilization, 3) + "%";
}

// Five report lines after n derivatives, "\n" after each; the functions
// differ a little so that a mix-up between rows shows.
inline std::string BlockText(uint64_t n, uint64_t free) {
  std::string out;
  for (int f = 0; f < kFunctions; ++f) {
    Report r{f, n, uint64_t(1 + f), uint64_t(8 + f), free + 1000 * f, 63};
    out += ReportLine(r) + "\n";
  }
  return out;
}

// What hoppath prints before its first report: 76 lines.
inline std::string Preamble() {
  std::string out =
      "Knight's tours to hash, five ways\n"
      "KT to be hashed = 6,400,000,000\n"
      "HashSizeInBits = 26\n"
      "ReportAtEvery = 67,108,863\n";
  for (int i = 0; i < 5; ++i) out += "Allocating HASH memory 256MB ... OK\n";
  out += "The first KT:\n" + std::string(128, 'a') + "\n";
  out += "gives following 64 UNIQUE derivatives:\n";
  for (int i = 0; i < 64; ++i) out += std::string(128, static_cast<char>('b' + i % 20)) + "\n";
  return out;
}

}  // namespace analyze

#endif  // HOPPATH_TESTS_ANALYZE_FIXTURE_H_
