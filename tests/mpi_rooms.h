// Coded records of rooms for the tests, from values in any order.
#ifndef HOPPATH_TESTS_MPI_ROOMS_H_
#define HOPPATH_TESTS_MPI_ROOMS_H_

#include <algorithm>
#include <utility>
#include <vector>

#include "mpi/coded.h"
#include "mpi/records.h"

namespace hoppath {

using test_room = std::pair<int, std::vector<uint16_t>>;  // bucket, values

// Appends a record of `rooms` (ascending buckets, none empty) to w; returns where it begins.
inline size_t put_rooms(std::vector<uint32_t>& w, record_kind kind, uint64_t m, int table,
                        const std::vector<test_room>& rooms) {
  const size_t at = begin_rooms(w, kind, m, table);
  room_writer out(&w);
  for (const test_room& r : rooms) {
    std::vector<uint16_t> sorted = r.second;
    std::sort(sorted.begin(), sorted.end());
    out.add(r.first, sorted.data(), static_cast<uint32_t>(sorted.size()));
  }
  out.finish();
  end_rooms(w, at, out.rooms(), out.values());
  return at;
}

}  // namespace hoppath

#endif  // HOPPATH_TESTS_MPI_ROOMS_H_
