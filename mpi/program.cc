#include "mpi/program.h"

#include <fcntl.h>
#include <mpi.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/thread.h"
#include "checkpoint/save.h"
#include "checkpoint/temp.h"
#include "driver/progress.h"
#include "driver/run.h"
#include "driver/status.h"
#include "mpi/engine.h"
#include "mpi/fail.h"
#include "mpi/help.h"
#include "mpi/saves.h"

namespace hoppath {
namespace {

// mpirun ends every rank with SIGTERM when one of them dies or cannot start. Rank 0 says so
// in one line; what it printed before is whole blocks, since a block leaves in one write.
void on_term(int) {
  remove_pending_temp();  // of a save under way, if any
  static const char kLine[] =
      "hoppath-mpi: the run stopped before its end: a rank died or could not start, or the "
      "job was ended\n";
  ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(kMpiFailedStatus);
}

// Where every rank of the job is on this machine, the ranks talk through shared memory, and
// Open MPI's own messaging over it (ob1) is all they need. Its default first probes for the
// fabrics of clusters (PSM, OFI), which takes a fifth of a second of every start here only to
// choose ob1 in the end. Every rank sees the same sizes, so all choose alike; a choice made
// with mpirun --mca pml, or in the environment, stands.
void one_machine_messaging() {
  const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
  const char* local = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE");
  if (size == nullptr || local == nullptr || std::strcmp(size, local) != 0) return;
  setenv("OMPI_MCA_pml", "ob1", 0);
}

// Taking a checkpoint's lock sets the ending signals to remove its files and end the rank by
// the signal; rank 0 still says in its one line why the job stopped.
void term_again() {
  signal(SIGTERM, on_term);
}

}  // namespace

int mpi_main(int argc, char** argv, const engine_hooks* hooks, engine& (*wrap)(mpi_engine&)) {
  // A rank that cannot start makes mpirun end the others while they are still in MPI_Init, so
  // rank 0, as the launcher numbers it, listens for the end from the start.
  const char* launched_as = std::getenv("OMPI_COMM_WORLD_RANK");
  if (launched_as == nullptr) launched_as = std::getenv("PMIX_RANK");
  if (launched_as == nullptr || std::strcmp(launched_as, "0") == 0) signal(SIGTERM, on_term);
  one_machine_messaging();
  int provided = 0;
  if (MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
    std::fputs("hoppath-mpi: MPI could not start\n", stderr);
    return kMpiFailedStatus;
  }
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  if (provided < MPI_THREAD_SERIALIZED) mpi_fail("MPI without thread support");
  int rank = 0;
  mpi_check(MPI_Comm_rank(MPI_COMM_WORLD, &rank), "MPI_Comm_rank");
  if (rank == 0) {
    signal(SIGTERM, on_term);
    // mpirun gives a rank's stderr a pipe whatever its own is; where mpirun's is a terminal
    // (its fd 2, seen from a rank it started on this machine), the progress is that of
    // hoppath on a terminal.
    const std::string parent = "/proc/" + std::to_string(getppid()) + "/fd/2";
    const int tty = open(parent.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && isatty(tty) == 1) {
      progress_terminal(tty);
    } else if (tty >= 0) {
      close(tty);
    }
  } else {
    signal(SIGTERM, SIG_DFL);
    // The other ranks print nothing: their stdout, and the notes and help that the driver
    // writes to stderr, go nowhere; a failure still reaches the real stderr.
    const int null = open("/dev/null", O_WRONLY);
    const int err = dup(STDERR_FILENO);
    if (null < 0 || err < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
      mpi_fail("cannot silence stdout");
    close(null);
    set_fail_stream(fdopen(err, "w"));
  }
  int threads = available_cpus();
  mpi_engine linked(&threads, hooks);
  rank_saves saves(linked, rank == 0 ? term_again : nullptr);
  const program hoppath_mpi = {"hoppath-mpi", mpi_help_text, kMpiStoppedStatus, &threads, &saves};
  const int status = run(argc, argv, wrap != nullptr ? wrap(linked) : linked, hoppath_mpi);
  progress_clear();
  MPI_Finalize();
  return status;
}

}  // namespace hoppath
