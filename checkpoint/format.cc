#include "checkpoint/format.h"

#include <cstring>

namespace hoppath {

uint64_t checkpoint_size(const checkpoint& c, const slot_table* tables, int n) {
  uint64_t size = sizeof kCheckpointMagic + 4 + 8;
  size += 1 + c.start.size() + 8 + 1 + 4 + c.program.size() + 4;
  for (const checkpoint_key::function& f : c.functions)
    size += 4 + f.name.size() + 4 + f.what.size();
  size += 8 + 8 + 64 + 4;
  for (int f = 0; f < n; ++f) {
    size += 1 + 3 * 4;
    if (tables[f].packed) size += kBuckets;
    for_each_part(tables[f], [&](uint8_t*, size_t bytes) { size += bytes; });
  }
  size += 8 + c.output.size() + 4;
  return size;
}

checkpoint checkpoint_at(const checkpoint_key& key, uint64_t tours, uint64_t derivatives,
                         const int32_t* last_tour, const std::string& output) {
  checkpoint c;
  static_cast<checkpoint_key&>(c) = key;
  c.tours = tours;
  c.derivatives = derivatives;
  std::memcpy(c.last_tour, last_tour, sizeof c.last_tour);
  c.output = output;
  return c;
}

}  // namespace hoppath
