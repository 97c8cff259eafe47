// What an ideal random function does when n keys land in m slots, each key in a slot chosen
// uniformly and independently of all others. These are the yardsticks a report line is held
// against.
#ifndef HOPPATH_ANALYZE_OCCUPANCY_H_
#define HOPPATH_ANALYZE_OCCUPANCY_H_

#include <cstdint>

namespace hoppath {

// Number of slots left empty. Requires m >= 2.
struct free_slots {
  double mean;
  double sd;
};
free_slots ideal_free_slots(uint64_t n, uint64_t m);

// The fullest slot. A single slot's count is Binomial(n, 1/m).
struct max_load {
  double p_slot;          // P(one given slot holds >= k keys)
  double p_max_at_least;  // P(some slot holds >= k keys)
  double expected_at;     // expected number of slots holding exactly k keys
};
max_load ideal_max_load(uint64_t n, uint64_t m, uint64_t k);

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_OCCUPANCY_H_
