// A live progress line on stderr, for people watching a long run in a terminal.
//
// Only when stderr is a terminal: one line that rewrites itself at most twice a second, with
// tours done, tours per second, the share of the target and the time to the next report and
// to the end. It is erased before anything goes to stdout, so a terminal showing both never
// mixes them, and stdout's bytes never change.
#ifndef HOPPATH_DRIVER_PROGRESS_H_
#define HOPPATH_DRIVER_PROGRESS_H_

#include <cstdint>

namespace hoppath {

// Tours between two looks at the clock: the check per tour is one mask test.
constexpr uint64_t kProgressEvery = 4096;

// Starts the clock. Does nothing unless stderr is a terminal (or `force` is set).
void progress_start(uint64_t target, bool force = false);

// Called every kProgressEvery tours with the tours done so far.
void progress_update(uint64_t tours);

// Erases the line if one is shown.
void progress_clear();

// The line for a state, without the terminal controls; empty until a rate is known.
void progress_text(char* line, int size, uint64_t tours, uint64_t target, double seconds);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_PROGRESS_H_
