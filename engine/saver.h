// Where a run's counts go at its report moments: a checkpoint of one process
// (engine/checkpoints.h) or a rank's part of a save across processes (mpi/saves.h).
#ifndef HOPPATH_ENGINE_SAVER_H_
#define HOPPATH_ENGINE_SAVER_H_

#include <cstdint>

namespace hoppath {

class job_pool;

class saver {
 public:
  virtual ~saver() = default;

  // The workers that checksum its files beside the thread that writes them, started by the
  // engine before the run; until given, that thread checksums them too.
  virtual void checksum_with(job_pool* workers) = 0;

  // Whether the report moment at which `tours` tours are counted saves, in a run that ends at
  // `target` tours: every process of a run gets the same answer, once each at every report,
  // one report after another.
  virtual bool due(uint64_t tours, uint64_t target) = 0;

  // Where due said so: the tour in squares[0..63], which held a report moment, is counted, and with
  // it `tours` tours and `derivatives` derivatives; the tables hold exactly those (in a run across
  // processes, this process's buckets), the report is printed, and the run ends at `target`
  // tours. Called by the thread that finishes a report; no other thread touches the tables
  // until it returns.
  virtual void after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                            uint64_t target) = 0;
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_SAVER_H_
