// One periodic report of hoppath: five lines, one per hash function, all
// taken after the same number of derivatives.

#ifndef HOPPATH_ANALYZE_REPORT_H_
#define HOPPATH_ANALYZE_REPORT_H_

#include <array>
#include <cstdint>

namespace analyze {

// hoppath's hash tables have 2^26 slots.
constexpr uint64_t kSlots = uint64_t{1} << 26;

constexpr int kFunctions = 5;

// The functions in the order hoppath reports them.
extern const std::array<const char*, kFunctions> kFunctionNames;

struct Report {
  int function = 0;           // index into kFunctionNames
  uint64_t derivatives = 0;   // KT_derivatives: keys hashed so far
  uint64_t slots_at_max = 0;  // how many slots hold max keys
  uint64_t max = 0;           // the largest count in any slot
  uint64_t free = 0;          // slots still empty
  int utilization = 0;        // percent of slots in use
};

struct Block {
  uint64_t first_line = 0;  // line number of the block's first line
  std::array<Report, kFunctions> reports;
};

}  // namespace analyze

#endif  // HOPPATH_ANALYZE_REPORT_H_
