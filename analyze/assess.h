// Holds one report line against an ideal random function and says how it
// compares.

#ifndef HOPPATH_ANALYZE_ASSESS_H_
#define HOPPATH_ANALYZE_ASSESS_H_

#include <array>
#include <cstdint>

#include "analyze/report.h"

namespace analyze {

enum class Verdict { kConsistent, kMoreEven, kWorse };

// "consistent with random", "more even than random", "worse than random".
const char* VerdictText(Verdict v);

// Worse when z > 3 or p_max_at_least < 0.001; more even when z < -3.
Verdict Judge(double z_free, double p_max_at_least);

struct Assessment {
  double expected_free = 0;
  double sd_free = 0;
  double z_free = 0;  // (free - expected_free) / sd_free
  double p_max_at_least = 0;
  double expected_at_max = 0;
  Verdict verdict = Verdict::kConsistent;
};

Assessment Assess(const Report& report, uint64_t slots);

using Assessments = std::array<Assessment, kFunctions>;

Assessments AssessBlock(const Block& block, uint64_t slots);

// Indices of the five functions, the one closest to random first: by verdict
// (consistent, more even, worse), then by |z_free|, then by larger
// p_max_at_least, then in report order.
std::array<int, kFunctions> Rank(const Assessments& a);

}  // namespace analyze

#endif  // HOPPATH_ANALYZE_ASSESS_H_
