// The whole of hoppath-mpi on one rank: MPI started, the options, the run, MPI finished.
#ifndef HOPPATH_MPI_PROGRAM_H_
#define HOPPATH_MPI_PROGRAM_H_

#include "driver/run.h"
#include "mpi/engine.h"

namespace hoppath {

// Returns the rank's exit status: hoppath's for the same arguments, but kMpiStoppedStatus for
// a run that met its target (driver/status.h says why). For tests: `hooks` go to the engine
// (engine/testing.h), and the run's engine is wrap(the mpi_engine) where wrap is given.
struct engine_hooks;
int mpi_main(int argc, char** argv, const engine_hooks* hooks = nullptr,
             engine& (*wrap)(mpi_engine& inner) = nullptr);

}  // namespace hoppath

#endif  // HOPPATH_MPI_PROGRAM_H_
