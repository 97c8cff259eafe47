// A checkpoint of a run across the ranks of a job: one share of the tables per rank and a
// manifest that ties the shares of one save together.
//
// The files, for the FILE the user names:
//   FILE                    the manifest (checkpoint/manifest.h), on rank 0's machine;
//   FILE.save-K.rank-R      rank R's share of save K (checkpoint/buckets_file.h), on rank R's
//                           machine;
//                           K counts the run's saves from 1, across its jobs;
//   FILE.save-K.rank-R.tmp.XXXXXX, FILE.tmp.XXXXXX   the files of a save under way.
// Every name is FILE's with a fixed suffix of digits and letters, in FILE's folder: nothing
// in FILE is read as a pattern, and nothing is written or removed outside what it names.
// Where the ranks share no file system, FILE's folder is to be on every machine.
//
// A save, at a report moment every rank has reached, before any rank counts past it:
//   1. every rank writes its share and puts it in place (write_set_share, commit_checkpoint),
//      then hands rank 0 what it wrote (share_saved);
//   2. once it has every rank's, rank 0 writes the manifest and puts it in place
//      (write_set_manifest, commit_checkpoint): the rename is the save's commit point;
//   3. once rank 0 has said whether the manifest is in place, every rank removes its shares of
//      other saves (settle_shares), keeping the manifest's.
// A save's shares have names of their own, so until the manifest's rename the previous save is
// whole on every machine and the manifest names it; after the rename, the new one is. A job that
// dies at any instant leaves one whole save (or none, before the first) and perhaps shares no
// manifest names, which the next save's step 3 removes.
//
// A resume, before anything is counted:
//   1. rank 0 reads the manifest (read_set_manifest) and hands each rank what its share must
//      be (expected_share);
//   2. every rank reads its share into its buckets and holds it to that (load_set_share), and
//      hands rank 0 the outcome (share_status);
//   3. rank 0 holds the whole to the run (decide_set) and tells every rank whether it goes on.
// Nothing read is used before step 3 says so, and nothing on any disk changes: a refusal leaves
// every file as it was.
//
// What goes between ranks is the caller's to send (MPI, or a test's threads or loop): the
// records handed over are trivially copyable, of a fixed size, for a gather or a scatter.
#ifndef HOPPATH_CHECKPOINT_SET_H_
#define HOPPATH_CHECKPOINT_SET_H_

#include <cstdint>
#include <string>
#include <type_traits>

#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "checkpoint/manifest.h"
#include "checkpoint/recount.h"
#include "checkpoint/save.h"
#include "collisions/slot_table.h"
#include "report/names.h"

namespace hoppath {

// FILE.save-K.rank-R.
std::string share_path(const std::string& file, uint64_t save, int rank);

// What rank R locks with lock_checkpoint (checkpoint/lock.h) for the job's life, so that one
// job at a time saves to FILE on each machine: FILE on rank 0, FILE.rank-R on the others.
std::string share_lock_name(const std::string& file, int rank);

// A fresh id for a job's saves, from the kernel's random numbers: drawn by rank 0 and handed to
// every rank once, so that two jobs' saves of one number are told apart.
uint64_t new_job_id();

// This rank in the job.
struct set_rank {
  int ranks = 1;
  int rank = 0;
  int lo = 0, hi = kBuckets;  // the buckets it owns, of every table
  uint64_t job = 0;           // new_job_id() of rank 0, the same on every rank
};

// Save, step 1: writes this rank's share of save number `save` (the manifest's save plus one
// after a resume, one for a job's first save otherwise; the same on every rank), as
// write_checkpoint does. Once it returns the tables may change; commit_checkpoint then puts
// the share in place, on any thread.
bool write_set_share(const std::string& file, const checkpoint_key& key, const set_rank& me,
                     uint64_t save, uint64_t tours, uint64_t derivatives, const slot_table* tables,
                     int n, written_checkpoint* w, std::string* error);

// What rank 0 is handed from each rank at step 1. A share whose folder could not be flushed
// counts as not on the disk: a power loss could undo its rename after the manifest's.
struct share_saved {
  uint32_t on_disk = 0;  // 1: written and in place for good
  uint32_t lo = 0, hi = 0;
  uint32_t checksum = 0;
  uint64_t size = 0;
};
static_assert(std::is_trivially_copyable_v<share_saved>);
share_saved saved_share(const written_checkpoint& w, commit_result r, const set_rank& me);

// Save, step 2, on rank 0: the manifest of save `save` of the state c (its key, tours,
// derivatives, last tour and output) with the layouts and report figures of tables[0..n-1] and
// the ranks' shares[0..ranks-1], as write_checkpoint does; commit_checkpoint puts it in place.
// Refused with the reason in *error where a rank's share is not on the disk: the save is then
// abandoned, and the previous one stays.
bool write_set_manifest(const std::string& file, const checkpoint& c, const set_rank& me,
                        uint64_t save, const slot_table* tables, int n, const share_saved* shares,
                        written_checkpoint* w, std::string* error);

// Save, step 3, and a run's end: removes this rank's shares of every save but `keep` (the
// save now in place: the new one where the manifest's commit was done, the previous one where it
// failed), and the temporary files of its saves; 0 keeps none, once the run is over and rank 0
// has removed FILE. Where the manifest is in place but its folder could not be flushed, skip
// this step: a power loss could bring the previous manifest back, and its shares with it.
// Returns how many files it removed.
int settle_shares(const std::string& file, int rank, uint64_t keep);

// Resume, step 1, on rank 0: reads the manifest at FILE for a job of `ranks` ranks and holds it
// to the run that resumes (want) and to the job: missing where there is none (the run starts
// from the beginning), refused with the reason and what to do in *reason. The report figures
// go into tables[0..n-1], whose layouts must be the saved ones.
load_result read_set_manifest(const std::string& file, const checkpoint_key& want, int ranks,
                              manifest* m, slot_table* tables, int n, std::string* reason);

// What rank R is handed at step 1: what its share must be.
struct share_expected {
  uint64_t job = 0;
  uint64_t save = 0;
  uint64_t tours = 0;
  uint64_t derivatives = 0;
  uint64_t size = 0;
  uint32_t ranks = 0;
  uint32_t rank = 0;
  uint32_t lo = 0, hi = 0;
  uint32_t checksum = 0;
};
static_assert(std::is_trivially_copyable_v<share_expected>);
share_expected expected_share(const manifest& m, int rank);

// Resume, step 2, on every rank: reads its share into buckets [me.lo, me.hi) of
// tables[0..n-1], which are zero there, and holds it to e and to want. Where it is refused the
// tables are not to be used.
constexpr size_t kShareReasonSize = 1024;
struct share_status {
  uint32_t ok = 0;
  uint32_t missing = 0;                // there is no file
  table_count counts[kMaxFunctions];   // what its counters hold, per table
  char reason[kShareReasonSize] = {};  // where not ok: why, on one line
};
static_assert(std::is_trivially_copyable_v<share_status>);
share_status load_set_share(const std::string& file, const checkpoint_key& want,
                            const share_expected& e, const set_rank& me, slot_table* tables, int n);

// Resume, step 3, on rank 0: holds the ranks' statuses[0..ranks-1] and the manifest m read at
// step 1 to the run, as a checkpoint is held (checkpoint/check.h), the counters summed across
// the shares. Loaded: m->output is what this run prints up to the save, as for a checkpoint.
// Refused: *reason names the first share refused, in rank order, or what the whole is not, and
// what to do.
load_result decide_set(const std::string& file, const checkpoint_key& want, manifest* m,
                       const slot_table* tables, int n, const share_status* statuses,
                       std::string* reason);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_SET_H_
