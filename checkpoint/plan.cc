/*
 * Plans a checkpoint's body in one place, so that checkpoint_size measures the very layout
 * plan_checkpoint gives.
 */
#include "checkpoint/plan.h"

namespace hoppath {

void plan_checkpoint(file_plan& s, const checkpoint& c, const slot_table* tables, int n) {
  s.put_key(c);
  s.put64(c.tours);
  s.put64(c.derivatives);
  for (int i = 0; i < 64; ++i) s.put8(static_cast<uint8_t>(c.last_tour[i]));
  s.put32(static_cast<uint32_t>(n));
  for (int f = 0; f < n; ++f) s.put_table(tables[f], kWholeTable);
  s.put64(c.output.size());
  s.put(c.output.data(), c.output.size());
}

uint64_t checkpoint_size(const checkpoint& c, const slot_table* tables, int n) {
  file_plan body;
  // Large pieces are only referred to, so measuring copies no counters of a large table.
  plan_checkpoint(body, c, tables, n);
  return saved_size(body);
}

}  // namespace hoppath
