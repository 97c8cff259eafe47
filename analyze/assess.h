// Holds one report line against an ideal random function and says how it compares.
#ifndef HOPPATH_ANALYZE_ASSESS_H_
#define HOPPATH_ANALYZE_ASSESS_H_

#include <cstdint>
#include <vector>

#include "analyze/report.h"

namespace hoppath {

// In the order a ranking prefers them.
enum class verdict { consistent, more_even, worse };

// "consistent with random", "more even than random", "worse than random".
const char* verdict_text(verdict v);

// Worse when z > 3 or p_max_at_least < 0.001; more even when z < -3.
verdict judge(double z_free, double p_max_at_least);

struct assessment {
  double expected_free = 0;
  double sd_free = 0;
  double z_free = 0;  // (free - expected_free) / sd_free
  double p_max_at_least = 0;
  double expected_at_max = 0;
  verdict v = verdict::consistent;
};

assessment assess(const report_line& r, uint64_t slots);

// One assessment per line of the block, in its order.
std::vector<assessment> assess_block(const block& b, uint64_t slots);

// Indices of the block's functions, the one closest to random first: by verdict
// (consistent, more even, worse), then by |z_free|, then by larger p_max_at_least, then in
// report order.
std::vector<int> rank(const std::vector<assessment>& a);

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_ASSESS_H_
