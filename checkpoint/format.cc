/*
 * Assembles a save's state by copying everything handed in, so the result outlives its arguments.
 */
#include "checkpoint/format.h"

#include <cstring>

namespace hoppath {

checkpoint checkpoint_at(const checkpoint_key& key, uint64_t tours, uint64_t derivatives,
                         const int32_t* last_tour, const std::string& output) {
  checkpoint c;
  // Assigns the base part alone; table_count stays 0.
  static_cast<checkpoint_key&>(c) = key;
  c.tours = tours;
  c.derivatives = derivatives;
  std::memcpy(c.last_tour, last_tour, sizeof c.last_tour);
  c.output = output;
  return c;
}

}  // namespace hoppath
