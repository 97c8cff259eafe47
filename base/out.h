// The one owner of standard output.
//
// A run can last for days and its output is its only result, so the writer flushes at every
// block boundary (settings, first tour, each report) and turns any failed write into one clear
// error: a message on stderr and the status the program gave out_init. Nothing else in the
// program touches stdout.
#ifndef HOPPATH_BASE_OUT_H_
#define HOPPATH_BASE_OUT_H_

#include <cstddef>
#include <string>

namespace hoppath {

// Empties the writer's buffer, which holds any block whole, so that a block leaves the
// process in one write, and sets the exit status of a failed write. Call once before
// anything is printed.
void out_init(int failed_status);

// Registers a function to run before anything is written to stdout.
void out_before(void (*hook)());

// printf to stdout.
[[gnu::format(printf, 1, 2)]] void out(const char* format, ...);

// Bytes as they are, NULs included.
void out_write(const char* bytes, size_t n);

// Ends a block: everything written so far reaches the file descriptor.
void out_flush();

// While held, blocks that end collect in the writer instead of going out. out_take hands them
// over and forgets them: a resumed run prints its settings only once it knows what comes next.
void out_hold(bool on);
std::string out_take();

// Appends every byte that reaches stdout from now on to *copy (nullptr: no more).
void out_record(std::string* copy);

}  // namespace hoppath

#endif  // HOPPATH_BASE_OUT_H_
