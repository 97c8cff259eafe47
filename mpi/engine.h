// The engine of hoppath-mpi: one run spread over the ranks of MPI_COMM_WORLD, printing on
// rank 0 exactly what the fast engine prints in one process.
#ifndef HOPPATH_MPI_ENGINE_H_
#define HOPPATH_MPI_ENGINE_H_

#include <cstdint>
#include <functional>

#include "base/pool.h"
#include "driver/run.h"

namespace hoppath {

struct engine_hooks;
class mpi_link;

// Every rank runs the same program with the fast engine, linked (mpi/link.h); *threads threads
// on each, the link's among them, read when the search starts (after the options, which may
// set it). MPI must be initialised with at least MPI_THREAD_SERIALIZED: the calling thread calls
// it before and after the search, the link's thread while it runs.
// Its allocate agrees with the other ranks on every table, so that all ranks refuse the same
// one; its search returns on every rank with rank 0's result, jumps and tours set. `hooks`
// are for tests (engine/testing.h), on every rank.
class mpi_engine final : public engine {
 public:
  explicit mpi_engine(const int* threads, const engine_hooks* hooks = nullptr);

  bool allocate(slot_table& table) override;
  void start(const play_state& s, const tally& t) override;
  bool search(play_state& s, tally& t, int32_t start) override;
  bool resumes() const override { return true; }
  bool resume(play_state& s, tally& t, int32_t start, const int32_t* last) override;
  // Each rank's buffers beside the tables, as hoppath's.
  bool budgeted() const override { return true; }
  void set_budget(uint64_t bytes) override { memory_ = bytes; }

  // Runs f where MPI may be called while the search runs: on the link's thread where there is
  // one (several ranks), on the calling thread otherwise. Every rank calls it at the same
  // points.
  void on_mpi_thread(const std::function<void()>& f);

 private:
  bool walk(play_state& s, tally& t, int32_t start, const int32_t* last);
  void tick(uint64_t done);

  const int* const threads_;
  const engine_hooks* const hooks_;
  const int rank_, ranks_;
  uint64_t memory_ = 0;  // 0: the engine's default
  uint64_t ticked_ = 0;  // the tours tick last saw; the engine calls it one call at a time
  job_pool workers_;     // for the checksums of the saves
  // The link of the search under way, set before its threads start and cleared after they
  // have returned; the saves reach it from the thread that finishes a report.
  mpi_link* running_ = nullptr;
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_ENGINE_H_
