// Which rank owns which buckets of every table, and where a tour's increments go.
//
// Rank r of n owns buckets [r * kBuckets / n, (r + 1) * kBuckets / n) of every table, so
// a report's scan splits into contiguous stretches that fold in rank order. An FNV1A_Vandrel
// slot goes to the owner of its bucket. A CRC key stands for 64 slots, key ^ offset(i), in up
// to 64 buckets, so it goes once to every rank that owns one of them.
#ifndef HOPPATH_MPI_OWNERS_H_
#define HOPPATH_MPI_OWNERS_H_

#include <cstdint>
#include <vector>

namespace hoppath {

struct bucket_owners {
  int ranks = 0;
  int rank = 0;
  int lo = 0, hi = 0;         // this rank's buckets
  std::vector<int> owner;     // [kBuckets]
  std::vector<int> reach[4];  // per CRC, [kBuckets] offsets into reached
  std::vector<int> reach_end[4];
  std::vector<int> reached;  // ranks, ascending, per CRC and key bucket
};

// The owners of the buckets for `ranks` ranks, seen from `rank`; offsets[f][i] is the slot offset
// of derivative i under CRC f (crc_offset).
bucket_owners make_owners(int ranks, int rank, const uint32_t (*offsets)[64]);

// The first bucket rank r owns.
inline int first_bucket(int ranks, int r, int buckets) {
  return static_cast<int>(int64_t{buckets} * r / ranks);
}

}  // namespace hoppath

#endif  // HOPPATH_MPI_OWNERS_H_
