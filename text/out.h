// The one owner of standard output.
//
// A run can last for days and its output is its only result, so the writer flushes at every
// block boundary (settings, first tour, each report) and turns any failed write into one clear
// error: a message on stderr and exit status 74. Nothing else in the program touches stdout.
#ifndef HOPPATH_TEXT_OUT_H_
#define HOPPATH_TEXT_OUT_H_

namespace hoppath {

constexpr int kWriteFailedStatus = 74;

// Empties the writer's buffer, which holds any block whole, so that a block leaves the
// process in one write. Call once before anything is printed.
void out_init();

// Registers a function to run before anything is written to stdout.
void out_before(void (*hook)());

// printf to stdout.
[[gnu::format(printf, 1, 2)]] void out(const char* format, ...);

// Ends a block: everything written so far reaches the file descriptor.
void out_flush();

// Flushes and ends the process with the given status.
[[noreturn]] void out_exit(int status);

}  // namespace hoppath

#endif  // HOPPATH_TEXT_OUT_H_
