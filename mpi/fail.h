// What hoppath-mpi does when MPI fails or a peer goes away: one line on stderr, then the
// whole job ends with a non-zero status, so no rank prints a block that the others did not
// agree on.
#ifndef HOPPATH_MPI_FAIL_H_
#define HOPPATH_MPI_FAIL_H_

#include <cstdio>

#include "driver/status.h"

namespace hoppath {

// Ends the job unless rc is MPI_SUCCESS, naming the call and MPI's reason.
void mpi_check(int rc, const char* what);

// Where the line goes; stderr unless set. Once, before any thread starts.
void set_fail_stream(std::FILE* stream);
// Where it goes: the real stderr, on every rank.
std::FILE* error_stream();

// Ends the job with a line on stderr, "hoppath-mpi: rank R: WHY".
[[noreturn]] void mpi_fail(const char* why);

// The same with "hoppath-mpi: WHAT", for a line that names its rank itself.
[[noreturn]] void mpi_fail_line(const char* what);

}  // namespace hoppath

#endif  // HOPPATH_MPI_FAIL_H_
