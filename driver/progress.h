// Progress on stderr, for people watching a long run and for the logs of runs nobody watches.
//
// Two forms. On a terminal, one live line that rewrites itself at most twice a second, fitted
// to the terminal's width so that it never wraps, and erased before anything goes to stdout,
// so a terminal showing both never mixes them. Elsewhere (a file, a pipe, a batch system's
// log), nothing unless asked with --progress SECONDS: then one plain line every SECONDS, each
// ending in a newline, without carriage returns or terminal controls. --progress on a terminal
// gives the plain lines there too, in place of the live line; --progress 0 shows nothing at
// all. Neither form ever writes to stdout, whose bytes never change.
#ifndef HOPPATH_DRIVER_PROGRESS_H_
#define HOPPATH_DRIVER_PROGRESS_H_

#include <cstdint>
#include <string>

namespace hoppath {

class out_writer;

// Tours between two looks at the clock: the check per tour is one mask test.
constexpr uint64_t kProgressEvery = 4096;

// What --progress asked for, and the program's name the lines begin with. Before
// progress_start; without it, the live line on a terminal and nothing elsewhere, as "hoppath".
struct progress_settings {
  const char* program = "hoppath";
  bool lines = false;  // --progress given
  uint64_t every = 0;  // its SECONDS; 0: no progress at all
};
void progress_set(const progress_settings& s);

// Starts the clock, `done` tours being counted already (those a resumed run starts from).
// Does nothing where nothing is to be shown. A live line is erased before `out` writes.
void progress_start(uint64_t target, uint64_t done, out_writer& out);

// Called with the tours done so far, every kProgressEvery tours or so; from any thread, one call
// at a time.
void progress_update(uint64_t tours);

// Where stderr is a pipe to another process that writes what comes through it to a terminal
// (mpirun's, for rank 0 of hoppath-mpi), a descriptor of that terminal: the live line then shows
// as on a terminal, fitted to that one's width. Before progress_start; -1: none.
void progress_terminal(int fd);

// Erases the live line if one is shown. Async-signal-safe. SIGINT, SIGTERM and SIGHUP erase it
// too (base/signals.h), once the line has been started.
void progress_clear();

// The clock the progress reads, in seconds, given the tours done; nullptr for the monotonic
// clock, which ignores them. For tests whose lines must not depend on the engine's speed.
void progress_clock(double (*clock)(uint64_t tours));

// Seconds between two reports, at the run's rate, below which "next report in" would read
// 0:00 nearly always: the line then counts the reports instead.
constexpr double kCountdownAtLeast = 10;

// The live line for a state, without the terminal controls; empty until a rate is known. A run
// resumed after tour `resumed_after` says so, and its rate and times count only the tours
// after it, which this process counted in `seconds`. It fits in width - 1 columns; a width of 0
// sets no bound. Its fields, in the order they are kept as the columns run out: the tours done
// of the target, the time to the end, that the run resumed, the rate, the program's name, the
// tour it resumed after, the rate's unit, the share of the target, then the reports: the time
// to the next, or, where reports come less than kCountdownAtLeast seconds apart, how many of
// how many have come. Each is kept only if it still fits; the first is cut if it alone does
// not. No next report is announced after the last one before the target.
std::string progress_text(uint64_t tours, uint64_t target, double seconds, int width,
                          uint64_t resumed_after = 0, const char* program = "hoppath");

// A plain line: every field, after the time this process has run,
// "hoppath: at 1:02:03, 524,288 of 2,097,152 tours (25.0%), ...".
std::string progress_log_text(uint64_t tours, uint64_t target, double seconds,
                              uint64_t resumed_after = 0, const char* program = "hoppath");

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_PROGRESS_H_
