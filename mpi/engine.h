// The engine of hoppath-mpi: one run spread over the ranks of MPI_COMM_WORLD, printing on
// rank 0 exactly what the fast engine prints in one process.
#ifndef HOPPATH_MPI_ENGINE_H_
#define HOPPATH_MPI_ENGINE_H_

#include <cstdint>
#include <functional>

#include "driver/walking_engine.h"

namespace hoppath {

struct engine_hooks;
class mpi_chore;
class mpi_link;

// Every rank runs the same program with the fast engine, linked (mpi/link.h); *threads threads
// on each, the link's among them, read when the search starts (after the options, which may
// set it). MPI must be initialised with at least MPI_THREAD_SERIALIZED: the calling thread calls
// it before and after the search, the link's thread while it runs.
// Its allocate agrees with the other ranks on every table, so that all ranks refuse the same
// one; its search returns on every rank with rank 0's result, jumps and tours set. `hooks`
// are for tests (engine/testing.h), on every rank.
class mpi_engine final : public walking_engine {
 public:
  explicit mpi_engine(const int* threads, const engine_hooks* hooks = nullptr);

  bool allocate(slot_table& table) override;

  // Runs f where MPI may be called while the search runs: on the link's thread where there is
  // one (several ranks), on the calling thread otherwise. Every rank calls it at the same
  // points.
  void on_mpi_thread(const std::function<void()>& f);
  // Whether the calling thread is that one: the link's while a search runs across ranks, the
  // caller at any other time.
  bool owns_mpi() const;

  // What the thread that owns MPI steps beside the link's work while a search runs, and
  // finishes once the link has ended: a save in the background. Set before the search.
  void beside_link(mpi_chore* chore) { chore_ = chore; }

 private:
  int threads() const override;
  // Rank 0 shows the progress, as it prints the output.
  bool shows_progress() const override { return rank_ == 0; }
  bool walk(play_state& s, tally& t, int32_t start, const int32_t* last) override;

  const int* const threads_;
  const int rank_, ranks_;
  // The link of the search under way, set before its threads start and cleared after they
  // have returned; the saves reach it from the thread that finishes a report.
  mpi_link* running_ = nullptr;
  mpi_chore* chore_ = nullptr;
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_ENGINE_H_
