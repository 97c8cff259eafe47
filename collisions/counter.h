// The increments of the slot tables, batched and applied off the search's thread.
//
// Each increment is a read-modify-write of a random cache line in 1.25 GiB: on these machines
// about 350 ns of latency, of which one core overlaps only a dozen. The search thread
// therefore only writes slot indices into a batch, and the pool's workers apply a whole batch
// while the next one fills. Counting is commutative, so the order in which workers apply
// increments does not matter; what matters is when the tables are read, and counter_flush
// marks that. Without workers the batches are applied on the calling thread.
#ifndef HOPPATH_COLLISIONS_COUNTER_H_
#define HOPPATH_COLLISIONS_COUNTER_H_

#include <cstdint>

#include "collisions/slot_table.h"

namespace hoppath {

// Queues the increments of derivatives [from, to) of one tour: slots[f][i] in table f.
void count(const uint32_t (*slots)[64], int from, int to);

// Applies every queued increment; on return the tables are complete.
void counter_flush();

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_COUNTER_H_
