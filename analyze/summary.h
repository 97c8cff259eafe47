// What a whole run says of each function: how its blocks were judged, its last z, and the
// ranking over the run. The plot draws from the same record.
#ifndef HOPPATH_ANALYZE_SUMMARY_H_
#define HOPPATH_ANALYZE_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "analyze/assess.h"
#include "analyze/report.h"

namespace hoppath {

struct point {
  double keys_per_slot;  // n / m
  double z_free;
  verdict v;
  bool weak = false;       // the verdict rests on the free-slot test past its power
  bool has_pairs = false;  // the verdict rests on the pairs test
  double z_pairs = 0;

  double z() const { return has_pairs ? z_pairs : z_free; }
};

struct function_record {
  std::string name;
  uint64_t consistent = 0, too_even = 0, worse = 0;  // blocks judged so, weak ones aside
  uint64_t weak = 0;                                 // blocks whose verdict is weak
  std::vector<point> points;                         // one a block, in input order

  // The last block whose verdict is not weak; nullptr if none is.
  const point* last_standing() const;
};

class summary {
 public:
  explicit summary(uint64_t slots) : slots_(slots) {}

  // a holds one assessment per line of b. A function is recorded under its name, in the
  // order names first appear.
  void add(const block& b, const std::vector<assessment>& a);

  uint64_t blocks() const { return blocks_; }
  const std::vector<function_record>& functions() const { return functions_; }

  // Indices into functions(), the one closest to random over the run first: most blocks
  // consistent, then fewest worse, then the last z nearest zero, then in order. Weak
  // verdicts count for none of these.
  std::vector<int> rank() const;

  // The places of rank()'s entries (analyze/assess.h): tied where the counts of consistent
  // and worse blocks are the same and the last |z| within kTiedWithin of the group's first
  // (or neither has one).
  std::vector<int> places(const std::vector<int>& order) const;

  // The text printed after the last block; empty when there was none. At most kColumns wide
  // unless `wide`, as the tables.
  std::string text(bool wide = false) const;

 private:
  uint64_t slots_;
  uint64_t blocks_ = 0;
  uint64_t last_derivatives_ = 0;
  std::vector<function_record> functions_;
  bool pairs_ = false;  // some block had pairs lines
};

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_SUMMARY_H_
