// The line on stderr that says what a run ended by SIGINT, SIGTERM or SIGHUP leaves: the
// report its checkpoint holds and that the same command goes on from there, or, without a
// checkpoint, how far it got and that one would have kept it. A batch job's log shows it as a
// terminal does; the status stays the signal's (base/signals.h).
#ifndef HOPPATH_DRIVER_STOP_NOTE_H_
#define HOPPATH_DRIVER_STOP_NOTE_H_

#include <cstdint>
#include <string>

namespace hoppath {

// From here on a signal ends the run with the line, in `program`'s name. `checkpoint` is the
// file of --checkpoint, empty without one; `target` the tours the run stops at (0: none).
void stop_note_start(const char* program, const std::string& checkpoint, uint64_t target);

// The checkpoint holds the run up to and including tour `tours`, a report's: after a save is
// in place, or a resume has read one. From any thread.
void stop_note_kept(uint64_t tours);

// The tours counted so far, at least: the progress passes them on every few thousand tours.
void stop_note_counted(uint64_t tours);

// "report 3 of 15,258 (tour 3,145,728 of 16,000,000,000)": where a run that holds `tours` of
// `target` (0: none) stands, as the line says it.
std::string stop_note_place(uint64_t tours, uint64_t target);

// The line, for a run ended by `sig`, as stop_note_start and the calls since describe it.
// Async-signal-safe: it fills `buf` of `size` bytes (at least 512) and returns its length.
size_t stop_note_text(int sig, char* buf, size_t size);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_STOP_NOTE_H_
