// hoppath-mpi: the program across the ranks of an MPI job,
//   mpirun -np N hoppath-mpi [--threads T] [--hash NAME]... [--hash-lib FILE:SYMBOL]... SQUARE
//   COUNT
// Rank 0 prints what hoppath prints for the same arguments; the other ranks print nothing on
// stdout. T search threads a rank (default: its processors).
#include <cstdlib>

#include "mpi/program.h"

int main(int argc, char** argv) {
  // As in hoppath: a run that met its target leaves its threads where they are, and ending
  // without exit's destructors keeps those from running under them.
  std::_Exit(hoppath::mpi_main(argc, argv));
}
