// Reading a checkpoint back, all of it checked before any of it is used.
#ifndef HOPPATH_CHECKPOINT_LOAD_H_
#define HOPPATH_CHECKPOINT_LOAD_H_

#include <string>

#include "checkpoint/check.h"
#include "checkpoint/format.h"
#include "checkpoint/result.h"
#include "collisions/slot_table.h"

namespace hoppath {

// Reads the checkpoint at path into c and tables[0..n-1], whose counters must be zero and
// whose layouts must be the saved ones, and holds it to a file as a save writes it: refused if
// it does not begin as a checkpoint, if it is truncated or longer than it says, if any byte
// differs from what was saved (the checksum), if it is of another format version, or if its
// tables are laid out for the other engine. Nothing in it is held to anything else yet. On
// refusal the tables may hold part of the file and are not to be used.
load_result read_checkpoint(const std::string& path, checkpoint* c, slot_table* tables, int n,
                            std::string* reason);

// read_checkpoint, then check_checkpoint (checkpoint/check.h) against want: what a resume
// loads. A refusal for damage, a format or a build says what the user can do next.
load_result load_checkpoint(const std::string& path, const checkpoint_key& want, checkpoint* c,
                            slot_table* tables, int n, std::string* reason);

// What a refusal goes on to say the user can do, after a reason for damage, for no run's
// state, or for another build or format version, for the file at path.
std::string damaged_advice(const std::string& path);
std::string state_advice(const std::string& path);
std::string other_build_advice(const std::string& path);
// The advice after a reader's refusal of the file at path: for damage or a format version.
void advise_unread(const std::string& path, std::string* reason);
// After a check of it: loaded where it is the run's state, refused otherwise, with the advice
// its kind of refusal calls for.
load_result advise_checked(check_result r, const std::string& path, std::string* reason);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_LOAD_H_
