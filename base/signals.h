// Cleanup on the signals that end a program run from a terminal or by a job's manager.
//
// A progress line on the screen or a temporary file beside the real one is left behind when
// SIGINT, SIGTERM or SIGHUP ends the process by default. These functions run first; then the
// signal ends the process as it would have without them, so whoever started it sees the same
// status (and a signal the process ignores, as under nohup, stays ignored).
#ifndef HOPPATH_BASE_SIGNALS_H_
#define HOPPATH_BASE_SIGNALS_H_

namespace hoppath {

// Runs fn, which must be async-signal-safe, when SIGINT, SIGTERM or SIGHUP arrives, before the
// process ends by that signal (status and core as the default action gives). Up to 8
// functions, run in the reverse order of registration.
void on_signal_exit(void (*fn)());

// The signal whose handler is running those functions, for them to read; 0 before one arrives.
// Async-signal-safe.
int signal_ending();

}  // namespace hoppath

#endif  // HOPPATH_BASE_SIGNALS_H_
