// hoppath-mpi's short help, for --help, -h and --version.
#ifndef HOPPATH_MPI_HELP_H_
#define HOPPATH_MPI_HELP_H_

#include <string>

namespace hoppath {

// As hoppath's (driver/help.h), with --threads, without the checkpoint options, and with the
// exit statuses of a program run by mpirun.
std::string mpi_help_text();

}  // namespace hoppath

#endif  // HOPPATH_MPI_HELP_H_
