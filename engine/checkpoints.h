// A run's checkpoints: when they are saved and what goes in.
//
// A save comes at a report moment, once the tour that holds it is counted whole and every
// increment is applied, so that the state saved ends at a tour: the counters, that tour, the
// tables and the standard output up to and including the report. The first report moment of a
// run saves, and after that the first report moment at least `every` seconds after the last
// save. The file is written before the run goes on, and flushed to the disk and renamed into
// place by a thread of its own while it does. A save that fails says so on stderr and the run goes
// on: its output is its result, and the previous checkpoint stays for a crash before the next save,
// which tries again.
#ifndef HOPPATH_ENGINE_CHECKPOINTS_H_
#define HOPPATH_ENGINE_CHECKPOINTS_H_

#include <cstdint>
#include <string>

#include "checkpoint/format.h"

namespace hoppath {

// Saves to `path` from now on, bound to `key`; records standard output from here.
void checkpoints_start(const std::string& path, const checkpoint_key& key, uint64_t every);

// Whether checkpoints_start was called.
bool checkpoints_on();

// For the engines: the tour in squares[0..63], which held a report moment, is counted, and
// with it `tours` tours and `derivatives` derivatives; the tables hold exactly those, and the
// run ends at `target` tours.
void checkpoint_after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                             uint64_t target);

// Waits until the last save is on the disk, or has failed and said so.
void checkpoints_finish();

// The run is over and its output out whole: waits for the last save and removes the
// checkpoint, which holds nothing the output does not (and 320 MiB or more of tables). The
// same command then starts the run again from the beginning.
void checkpoints_end();

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_CHECKPOINTS_H_
