// A plot of each function's z of free slots against the number of
// derivatives, as a standalone SVG document.

#ifndef HOPPATH_ANALYZE_SVG_H_
#define HOPPATH_ANALYZE_SVG_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analyze/report.h"

namespace analyze {

struct Sample {
  uint64_t derivatives;
  std::array<double, kFunctions> z_free;
};

// z beyond the plotted range, infinite z included, is drawn at its edge.
std::string Svg(const std::vector<Sample>& samples);

}  // namespace analyze

#endif  // HOPPATH_ANALYZE_SVG_H_
