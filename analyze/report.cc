/*
 * Defines the table of function names, in the order its indices follow.
 */
#include "analyze/report.h"

namespace analyze {

const std::array<const char*, kFunctions> kFunctionNames = {
    "FNV1A_Vandrel", "CRC32K1_8slice", "CRC32K2_8slice", "CRC32C1_8slice", "CRC32C2_8slice"};

}  // namespace analyze
