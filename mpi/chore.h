// Work of its own that the thread which owns MPI does beside the link's: the collectives of a
// save across ranks whose files are flushed and renamed in the background (mpi/saves.h).
//
// MPI is started with MPI_THREAD_SERIALIZED, and while a search runs the link's thread is the
// one that calls it: it steps the chore between its polls. Once the link has ended, the thread
// that ran the search finishes it.
#ifndef HOPPATH_MPI_CHORE_H_
#define HOPPATH_MPI_CHORE_H_

namespace hoppath {

class mpi_chore {
 public:
  virtual ~mpi_chore() = default;

  // On the thread that owns MPI: one step if one is due (starting or testing a non-blocking
  // collective), and whether it took one.
  virtual bool step() = 0;

  // On the thread that owns MPI: steps until nothing is under way.
  virtual void finish() = 0;
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_CHORE_H_
