// Every exit status of the programs, in one place.
#ifndef HOPPATH_DRIVER_STATUS_H_
#define HOPPATH_DRIVER_STATUS_H_

namespace hoppath {

constexpr int kUsageStatus = 0;      // not exactly two arguments: the usage text
constexpr int kExhaustedStatus = 0;  // every tour from the square walked: the totals
constexpr int kStoppedStatus = 1;    // the tour target reached: the normal end of a run
constexpr int kNoMemoryStatus = 1;   // a slot table refused
constexpr int kBadSquareStatus = 13;
constexpr int kListStatus = 0;                   // --hash list: the catalogue
constexpr int kBadOptionStatus = 2;              // an option refused: one line on stderr
constexpr int kWriteFailedStatus = 74;           // standard output could not be written
constexpr int kRefusedCheckpointStatus = 65;     // a checkpoint that cannot be resumed from
constexpr int kUnwritableCheckpointStatus = 73;  // no checkpoint can be written there
constexpr int kBusyCheckpointStatus = 75;        // another live run saves to that checkpoint

// hoppath-mpi's own. mpirun takes a rank's non-zero status for a failure: it then prints that
// the job was aborted and waits before it ends. So a run of hoppath-mpi that met its target
// ends with 0; every other status is hoppath's.
constexpr int kMpiStoppedStatus = 0;
constexpr int kMpiFailedStatus = 70;  // MPI failed, or a peer went away

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_STATUS_H_
