// What a report speaks of: the functions compared, in report order, and the size of their
// tables. hoppath-analyze reads the report lines with the same facts.
#ifndef HOPPATH_REPORT_NAMES_H_
#define HOPPATH_REPORT_NAMES_H_

#include <cstddef>
#include <cstdint>

namespace hoppath {

constexpr int kHashSizeInBits = 26;
constexpr size_t kSlots = size_t{1} << kHashSizeInBits;
constexpr uint32_t kSlotMask = kSlots - 1;

// In this order everywhere: tables, hashes and report lines.
constexpr int kFunctions = 5;
constexpr const char* kFunctionNames[kFunctions] = {
    "FNV1A_Vandrel", "CRC32K1_8slice", "CRC32K2_8slice", "CRC32C1_8slice", "CRC32C2_8slice"};

// A report line's label is the name padded to this width before the colon.
constexpr int kLabelWidth = 14;

// Functions a run may add beside the five, each with a table and a report line of its own
// after theirs, in the order given.
constexpr int kMaxAdded = 16;
constexpr int kMaxFunctions = kFunctions + kMaxAdded;

}  // namespace hoppath

#endif  // HOPPATH_REPORT_NAMES_H_
