// A live progress line on stderr, for people watching a long run in a terminal.
//
// Only when stderr is a terminal: one line that rewrites itself at most twice a second, with
// tours done, tours per second, the share of the target and the time to the next report and
// to the end, fitted to the terminal's width so that it never wraps. It is erased before anything
// goes to stdout, so a terminal showing both never mixes them, and stdout's bytes never change.
#ifndef HOPPATH_DRIVER_PROGRESS_H_
#define HOPPATH_DRIVER_PROGRESS_H_

#include <cstdint>
#include <string>

namespace hoppath {

// Tours between two looks at the clock: the check per tour is one mask test.
constexpr uint64_t kProgressEvery = 4096;

// Starts the clock, `done` tours being counted already (those a resumed run starts from).
// Does nothing unless stderr is a terminal.
void progress_start(uint64_t target, uint64_t done = 0);

// Called with the tours done so far, every kProgressEvery tours or so; from any thread, one call
// at a time.
void progress_update(uint64_t tours);

// Erases the line if one is shown. Async-signal-safe. SIGINT, SIGTERM and SIGHUP erase it too
// (base/signals.h), once the line has been started.
void progress_clear();

// The clock the line reads, in seconds, given the tours done; nullptr for the monotonic clock,
// which ignores them. For tests whose lines must not depend on the engine's speed.
void progress_clock(double (*clock)(uint64_t tours));

// The line for a state, without the terminal controls; empty until a rate is known. A run
// resumed after tour `resumed_after` says so, and its rate and times count only the tours
// after it, which this process counted in `seconds`. It fits in width - 1 columns: the least
// useful fields are left out first (the rate, the resume, the program's name, the time to the
// next report, the tours done, the share of the target), and what still does not fit is cut.
// No next report is announced after the last one before the target.
std::string progress_text(uint64_t tours, uint64_t target, double seconds, int width,
                          uint64_t resumed_after = 0);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_PROGRESS_H_
