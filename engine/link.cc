/*
 * Makes the one-process link rank 0 of 1, owning buckets [0, kBuckets).
 */
#include "engine/link.h"

#include "collisions/slot_table.h"

namespace hoppath {

solo_link::solo_link() : process_link(0, 1, 0, kBuckets) {}

}  // namespace hoppath
