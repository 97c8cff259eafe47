#include "mpi/fail.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>

namespace hoppath {
namespace {

// At namespace scope because a failure on any thread, deep in any MPI call, writes its last
// line there; set once, before any thread starts (mpi/program.cc), and only read after.
std::FILE* fail_stream = nullptr;

}  // namespace

void set_fail_stream(std::FILE* stream) {
  fail_stream = stream;
}

std::FILE* error_stream() {
  return fail_stream != nullptr ? fail_stream : stderr;
}

void mpi_fail_line(const char* what) {
  std::FILE* to = error_stream();
  std::fprintf(to, "hoppath-mpi: %s\n", what);
  std::fflush(to);
  MPI_Abort(MPI_COMM_WORLD, kMpiFailedStatus);
  std::_Exit(kMpiFailedStatus);
}

void mpi_fail(const char* why) {
  int rank = -1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  char line[1024];
  std::snprintf(line, sizeof line, "rank %d: %s", rank, why);
  mpi_fail_line(line);
}

void mpi_check(int rc, const char* what) {
  if (rc == MPI_SUCCESS) return;
  char reason[MPI_MAX_ERROR_STRING];
  int n = 0;
  MPI_Error_string(rc, reason, &n);
  // The extra 128 bytes hold what and the fixed words; snprintf truncates longer text.
  char line[MPI_MAX_ERROR_STRING + 128];
  std::snprintf(line, sizeof line, "%s failed: %.*s", what, n, reason);
  mpi_fail(line);
}

}  // namespace hoppath
