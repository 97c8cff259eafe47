// The whole of hoppath-mpi on one rank: MPI started, the options, the run, MPI finished.
#ifndef HOPPATH_MPI_PROGRAM_H_
#define HOPPATH_MPI_PROGRAM_H_

namespace hoppath {

// Returns the rank's exit status: hoppath's for the same arguments, but kMpiStoppedStatus for
// a run that met its target (driver/status.h says why).
int mpi_main(int argc, char** argv);

}  // namespace hoppath

#endif  // HOPPATH_MPI_PROGRAM_H_
