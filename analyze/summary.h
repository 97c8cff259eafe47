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
  uint64_t block;        // the report's number in the run, from 1: n / m, rounded
  double keys_per_slot;  // n / m
  double z_free;
  verdict v;
  bool weak = false;       // the verdict rests on the free-slot test past its power
  bool free_weak = false;  // fewer than kWeakFreeSlots expected free: z_free says nothing
  bool has_pairs = false;  // the verdict rests on the pairs test
  double z_pairs = 0;

  double z() const { return has_pairs ? z_pairs : z_free; }
};

struct function_record {
  std::string name;
  uint64_t consistent = 0, too_even = 0, worse = 0;  // blocks judged so, weak ones aside
  uint64_t weak = 0;                                 // blocks whose verdict is weak
  std::vector<point> points;                         // one a block, in input order

  // The last block whose verdict is not weak and whose z says something: the pairs', or the
  // free slots' where at least kWeakFreeSlots were expected free (past that, a verdict of
  // the fullest slot stands, but not its block's z). nullptr if none is.
  const point* last_standing() const;

  // The last block whose free slots' z says something; nullptr if none.
  const point* last_free() const;

  // Where the verdict of the last block that is not weak, `settled`, held from: the first
  // block of the run of such blocks with that verdict that ends the run. 0 if no block is.
  uint64_t settled_from(verdict* settled) const;

  // The stretches of consecutive blocks outside the band (worse or too even, not weak), each
  // of one verdict, in order.
  struct stretch {
    uint64_t first, last;  // block numbers
    verdict v;
  };
  std::vector<stretch> outside() const;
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
  // unless `wide`, as the tables. A screenful however long the run: the counts and last z
  // of each function, what changed over the run (the block from which its verdict held, the
  // stretches it spent outside the band), the weak blocks, the ranking.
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
