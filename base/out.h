// The one owner of standard output.
//
// A run can last for days and its output is its only result, so the writer flushes at every
// block boundary (settings, first tour, each report) and turns any failed write into one clear
// error: a message on stderr and the status it was made with. Nothing else in the program
// touches stdout: the run makes one writer and hands it to whatever prints.
//
// One thread at a time writes through it: the run's own, and the engine's threads each in
// their turn at a block (the first tour, a report), one after another.
#ifndef HOPPATH_BASE_OUT_H_
#define HOPPATH_BASE_OUT_H_

#include <cstddef>
#include <string>

namespace hoppath {

class out_writer {
 public:
  // `failed_status`: the exit status of a failed write.
  explicit out_writer(int failed_status) : failed_status_(failed_status) {}
  out_writer(const out_writer&) = delete;
  out_writer& operator=(const out_writer&) = delete;

  // A function to run before anything is written.
  void before(void (*hook)()) { before_ = hook; }

  // printf.
  [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);

  // Bytes as they are, NULs included.
  void write(const char* bytes, size_t n);

  // Ends a block: everything written so far reaches the file descriptor. The buffer holds any
  // block whole, so that a block leaves the process in one write.
  void flush();

  // While held, blocks that end collect in the writer instead of going out. take hands them
  // over and forgets them: a resumed run prints its settings only once it knows what comes
  // next.
  void hold(bool on) { holding_ = on; }
  std::string take();

  // Appends every byte that reaches stdout from now on to *copy (nullptr: no more).
  void record(std::string* copy) { record_ = copy; }

 private:
  [[noreturn]] void fail(int err);
  void emit(const char* p, size_t n);

  // A report block is five lines of about 140 bytes; the first-tour block about 8.5 KiB.
  char buffer_[1 << 16];
  size_t used_ = 0;
  const int failed_status_;
  void (*before_)() = nullptr;  // erases a progress line on a shared terminal
  bool holding_ = false;
  std::string held_;
  std::string* record_ = nullptr;
};

}  // namespace hoppath

#endif  // HOPPATH_BASE_OUT_H_
