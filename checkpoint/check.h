// Holding a checkpoint that reads back whole to what a run's state must be.
//
// A checksum anyone can recompute says nothing of what the bytes mean, and the engine trusts
// what it resumes from: a last tour the search does not find makes it take the search for
// exhausted, a tour count past the target never meets it, and counters or output that are not
// the run's print other bytes than the run would have. So every field is held to the others
// and to the run resuming (the ties are listed in checkpoint/format.h) before any is used.
#ifndef HOPPATH_CHECKPOINT_CHECK_H_
#define HOPPATH_CHECKPOINT_CHECK_H_

#include <string>

#include "checkpoint/format.h"
#include "checkpoint/recount.h"
#include "collisions/slot_table.h"

namespace hoppath {

enum class check_result {
  same_run,     // c is this run's state
  other_build,  // written by another build of the program
  other_run,    // saved for a run whose arguments mean something else: *reason names which
  not_a_state,  // no run's state: *reason names the field and what it disagrees with
};

// Holds c, read back whole with its tables[0..n-1], to want: the run that resumes. For
// same_run, c->output becomes what this run prints up to the save: want.settings_lines in place of
// the saved settings and allocation lines, which may differ only in the file names of libraries.
// Otherwise *reason says why, on one line.
check_result check_checkpoint(checkpoint* c, const checkpoint_key& want, const slot_table* tables,
                              int n, std::string* reason);

// The same where the counters lie in several files (checkpoint/set.h): counts[f] is what table
// f's counters hold, counted across the files, and tables[f] gives only its layout and report
// figures. With counts null, they are counted from tables[f]'s counters.
check_result check_state(checkpoint* c, const checkpoint_key& want, const slot_table* tables,
                         const table_count* counts, int n, std::string* reason);

// Why the saved key is not the one wanted, on one line in *why, or same_run where it is.
check_result check_key(const checkpoint_key& saved, const checkpoint_key& want, std::string* why);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_CHECK_H_
