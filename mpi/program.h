// The whole of hoppath-mpi on one rank: MPI started, the options, the run, MPI finished.
#ifndef HOPPATH_MPI_PROGRAM_H_
#define HOPPATH_MPI_PROGRAM_H_

#include "driver/run.h"
#include "mpi/engine.h"

namespace hoppath {

// Returns the rank's exit status: hoppath's for the same arguments, but kMpiStoppedStatus for
// a run that met its target (driver/status.h says why). The run's engine is
// make_engine(threads), as mpi_engine takes it; a test may put one around mpi_engine's.
int mpi_main(int argc, char** argv, engine (*make_engine)(const int* threads) = mpi_engine);

}  // namespace hoppath

#endif  // HOPPATH_MPI_PROGRAM_H_
