// The report intervals in flight: how many intervals may be hashed at once, and where each
// one is kept until its report is printed.
//
// A report sees exactly the derivatives before its moment, so the increments of interval m
// reach the tables only once the report of m - 1 is printed. Until then they wait in room sets
// (engine/counting.h), each thread one set for every interval in flight, beside the report's
// bookkeeping of m (engine/reporting.h) and, across processes, what the others ship of m
// (mpi/link.h). With n intervals in flight the tours of m are hashed only once the report of
// m - n is printed, and everything of m is kept in slot m % n, which m - n has left by then.
// This is the one place that rule is written; the parts ask it.
//
// One process keeps two in flight: one interval is hashed while the report of the one before
// applies, scans and prints. Across processes a report is done only once the slowest process
// has shipped its part and every process has folded, so with two in flight a process that
// hashed its share of the next interval waits at every report; three let it hash on while the
// others catch up and the report before is still on the link.
#ifndef HOPPATH_ENGINE_IN_FLIGHT_H_
#define HOPPATH_ENGINE_IN_FLIGHT_H_

#include <cstdint>

namespace hoppath {

class intervals_in_flight {
 public:
  static constexpr int kOneProcess = 2;
  static constexpr int kAcross = 3;
  // The most any run keeps: the size of the arrays kept by slot.
  static constexpr int kMost = 3;

  explicit intervals_in_flight(int n = kOneProcess) : count_(n) {}

  int count() const { return count_; }
  // Where everything of interval m is kept.
  int slot(uint64_t m) const { return static_cast<int>(m % static_cast<uint64_t>(count_)); }
  // Whether interval m may be hashed while the report of `printed` is the next to print.
  bool may_hash(uint64_t m, uint64_t printed) const { return m < printed + uint64_t(count_); }
  // Whether the increments of interval m may reach the tables then: once the report before m
  // is printed.
  static bool may_apply(uint64_t m, uint64_t printed) { return m <= printed; }

 private:
  int count_;
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_IN_FLIGHT_H_
