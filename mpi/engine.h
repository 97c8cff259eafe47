// The engine of hoppath-mpi: one run spread over the ranks of MPI_COMM_WORLD, printing on
// rank 0 exactly what the fast engine prints in one process.
#ifndef HOPPATH_MPI_ENGINE_H_
#define HOPPATH_MPI_ENGINE_H_

#include <functional>

#include "driver/run.h"

namespace hoppath {

// Every rank runs the same program with the fast engine, linked (mpi/link.h); *threads threads
// on each, the link's among them, read when the search starts (after the options, which may
// set it). MPI must be initialised with at least MPI_THREAD_SERIALIZED: the calling thread calls
// it before and after the search, the link's thread while it runs.
// The engine's allocate agrees with the other ranks on every table, so that all ranks refuse
// the same one; its search returns on every rank with rank 0's result, jumps and tours set.
engine mpi_engine(const int* threads);

// The same with `hooks`, for tests (engine/testing.h), on every rank.
struct engine_hooks;
engine mpi_engine(const int* threads, const engine_hooks* hooks);

// Runs f where MPI may be called while the search runs: on the link's thread where there is one
// (several ranks), on the calling thread otherwise. Every rank calls it at the same points.
void on_mpi_thread(const std::function<void()>& f);

}  // namespace hoppath

#endif  // HOPPATH_MPI_ENGINE_H_
