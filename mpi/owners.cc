/*
 * Builds the tables that route a shipment: an owner for each bucket, and one flat list of ranks
 * cut into a stretch per CRC and key bucket.
 */
#include "mpi/owners.h"

#include <algorithm>

#include "collisions/slot_table.h"

namespace hoppath {

bucket_owners make_owners(int ranks, int rank, const uint32_t (*offsets)[64]) {
  bucket_owners s;
  s.ranks = ranks;
  s.rank = rank;
  s.lo = first_bucket(ranks, rank, kBuckets);
  s.hi = first_bucket(ranks, rank + 1, kBuckets);
  s.owner.resize(kBuckets);
  for (int r = 0; r < ranks; ++r) {
    // Neighbours share a bound, so no bucket is missed or owned twice: 8 buckets on 3 ranks split
    // at 2 and 5.
    for (int b = first_bucket(ranks, r, kBuckets); b < first_bucket(ranks, r + 1, kBuckets); ++b)
      s.owner[b] = r;
  }
  std::vector<char> hit(ranks);
  for (int f = 0; f < 4; ++f) {
    s.reach[f].resize(kBuckets);
    s.reach_end[f].resize(kBuckets);
    for (int q = 0; q < kBuckets; ++q) {
      std::fill(hit.begin(), hit.end(), 0);
      // XOR carries nothing between bits, so q alone fixes each derivative's bucket, whatever the
      // key's low bits.
      for (int i = 0; i < 64; ++i) hit[s.owner[q ^ (offsets[f][i] >> kBucketBits)]] = 1;
      s.reach[f][q] = static_cast<int>(s.reached.size());
      // This rank is listed too if hit; ship_keys skips it.
      for (int r = 0; r < ranks; ++r) {
        if (hit[r]) s.reached.push_back(r);
      }
      s.reach_end[f][q] = static_cast<int>(s.reached.size());
    }
  }
  return s;
}

}  // namespace hoppath
