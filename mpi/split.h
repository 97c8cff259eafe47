// The splitter: the search tree cut into units, in play's order.
#ifndef HOPPATH_MPI_SPLIT_H_
#define HOPPATH_MPI_SPLIT_H_

#include <cstdint>

namespace hoppath {

constexpr int kSplit = 44;

struct splitter {
  int32_t path[kSplit];
  int next[kSplit];
  uint64_t used;
  int depth;
  int base;
  uint64_t calls;
  bool done;
};

void split_begin(splitter& s, const int32_t* path, int32_t k, int32_t start);
bool next_unit(splitter& s, int32_t* path);

}  // namespace hoppath

#endif  // HOPPATH_MPI_SPLIT_H_
