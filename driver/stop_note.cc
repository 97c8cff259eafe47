#include "driver/stop_note.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "base/signals.h"
#include "report/grouped.h"
#include "report/moment.h"

namespace hoppath {
namespace {

constexpr uint64_t kNone = UINT64_MAX;

// What the stop line says. At namespace scope because the signal handler reads it, and it may
// run on any thread at any moment: the texts are set once, before it is registered, and the
// counts are single atomic words, so that it never sees half of either.
struct stop_state {
  char program[64] = {};
  char checkpoint[4096] = {};
  uint64_t goal = 0;
  std::atomic<uint64_t> kept{kNone};
  std::atomic<uint64_t> counted{0};
  bool registered = false;  // say_on_signal, with the ending signals
};
constinit stop_state note;
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the handler reads them");

// Appends to a buffer without ever running past its end; all of it async-signal-safe.
class line {
 public:
  line(char* buf, size_t size) : buf_(buf), size_(size) {}
  line& operator<<(const char* text) {
    for (; *text != '\0' && used_ + 1 < size_; ++text) buf_[used_++] = *text;
    buf_[used_] = '\0';
    return *this;
  }
  line& operator<<(uint64_t n) {
    char digits[kGroupedSize];
    return *this << grouped_trimmed(n, digits);
  }
  size_t size() const { return used_; }

 private:
  char* buf_;
  size_t size_;
  size_t used_ = 0;
};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

// "tour 5,246,976 of 16,000,000,000", or "tour 5,246,976" without a target.
line& tours_of(line& l, uint64_t tours, uint64_t target) {
  l << "tour " << tours;
  if (target != 0) l << " of " << target;
  return l;
}

// "report 3 of 15,258 (tour 3,145,728 of 16,000,000,000)".
line& place(line& l, uint64_t tours, uint64_t target) {
  l << "report " << reports_within(tours);
  if (target != 0) l << " of " << reports_within(target);
  l << " (";
  return tours_of(l, tours, target) << ")";
}

void say_on_signal() {
  char buf[sizeof note.checkpoint + 512];
  const size_t n = stop_note_text(signal_ending(), buf, sizeof buf);
  ssize_t ignored = write(STDERR_FILENO, buf, n);
  (void)ignored;
}

// Terminal controls in a path show as '?', as in every other line on stderr.
void copy(char* to, size_t size, const std::string& from) {
  std::strncpy(to, from.c_str(), size - 1);
  to[size - 1] = '\0';
  for (char* c = to; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = '?';
  }
}

}  // namespace

size_t stop_note_text(int sig, char* buf, size_t size) {
  line l(buf, size);
  l << note.program << ": stopped by " << signal_name(sig);
  const uint64_t at = note.kept.load();
  const uint64_t done = note.counted.load();
  const uint64_t goal = note.goal;
  if (note.checkpoint[0] != '\0' && at != kNone) {
    l << "; checkpoint " << note.checkpoint << " holds ";
    place(l, at, goal) << ": the same command goes on from there\n";
  } else if (note.checkpoint[0] != '\0') {
    l << " after ";
    tours_of(l, done, goal) << ", before its first save to checkpoint " << note.checkpoint
                            << " was in place: the same command starts the run again\n";
  } else {
    l << " after ";
    tours_of(l, done, goal) << " (" << reports_within(done);
    if (goal != 0) l << " of " << reports_within(goal);
    l << " reports); no checkpoint kept it: with --checkpoint FILE, the same command goes on "
         "from the last save\n";
  }
  return l.size();
}

std::string stop_note_place(uint64_t tours, uint64_t target) {
  char buf[128];
  line l(buf, sizeof buf);
  place(l, tours, target);
  return buf;
}

void stop_note_start(const char* program, const std::string& checkpoint, uint64_t target) {
  copy(note.program, sizeof note.program, program);
  copy(note.checkpoint, sizeof note.checkpoint, checkpoint);
  note.goal = target;
  note.kept.store(kNone);
  note.counted.store(0);
  if (!note.registered) on_signal_exit(say_on_signal);
  note.registered = true;
}

void stop_note_kept(uint64_t tours) {
  note.kept.store(tours);
}

void stop_note_counted(uint64_t tours) {
  note.counted.store(tours, std::memory_order_relaxed);
}

}  // namespace hoppath
