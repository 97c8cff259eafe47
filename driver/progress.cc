#include "driver/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/clock.h"
#include "base/out.h"
#include "base/signals.h"
#include "driver/stop_note.h"
#include "report/grouped.h"
#include "report/moment.h"

namespace hoppath {
namespace {

// Whoever shows the line may be any thread; the signal handler that erases it may run on any
// other. The erasing must be async-signal-safe, so the state is lock-free atomics and every
// byte goes out with write(2).
enum class form { none, live, lines };

double monotonic(uint64_t) {
  return monotonic_seconds();
}

// The progress of this process, one line for the whole program: the ending signals' handler
// (erase_on_signal) and the writer's hook before stdout (progress_clear) must reach it, so it
// lives at namespace scope.
struct line_state {
  form shows = form::none;
  progress_settings settings;
  std::atomic<bool> shown{false};
  // Set once an ending signal erased the line: nothing shows it again.
  std::atomic<bool> ended{false};
  // The thread writing a line, 0 when none is: the handler waits for that write to finish,
  // unless it interrupted that very thread.
  std::atomic<pid_t> writing{0};
  uint64_t goal = 0;
  uint64_t first = 0;  // tours done before this process started
  double started = 0;
  double last = 0;  // the clock at the last live line
  uint64_t lines_written =
      0;  // plain lines so far: the next is due at started + every x (this + 1)
  double (*clock_now)(uint64_t tours) = monotonic;
  int relayed = -1;  // the terminal stderr reaches through another process (progress_terminal)
  bool registered = false;  // erase_on_signal, with the ending signals
};
constinit line_state state;

void put(const char* p, size_t n) {
  while (n != 0) {
    const ssize_t w = write(STDERR_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a terminal that went away takes no line
    p += w;
    n -= static_cast<size_t>(w);
  }
}

constexpr char kErase[] = "\r\033[K";

void erase_on_signal() {
  state.ended.store(true);
  const pid_t self = gettid();
  // A write under way on another thread takes microseconds; a bound all the same, since the
  // thread may be stopped in a debugger.
  for (int i = 0; i < 1000; ++i) {
    const pid_t w = state.writing.load();
    if (w == 0 || w == self) break;
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  progress_clear();
}

// "1:02:03" or "2:03".
void duration(char* out, int size, double seconds) {
  const auto s = static_cast<uint64_t>(seconds + 0.5);
  if (s >= 3600) {
    std::snprintf(out, size, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60),
                  static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(out, size, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  }
}

// Columns of the terminal on stderr, asked at each update so that a resized window is followed;
// 80 when it does not say.

int terminal_width() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  if (state.relayed >= 0 && ioctl(state.relayed, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return ws.ws_col;
  return 80;
}

// The fields of a line, in the order they are shown.
enum { kName, kResume, kDone, kShare, kRate, kEnd, kReports, kFields };

struct fields {
  std::string text[kFields];  // empty: not shown
  // The shorter forms a narrow line takes first: the resume without its tour, the rate
  // without its unit.
  std::string resume_short, rate_short;
};

fields fields_of(uint64_t tours, uint64_t target, double seconds, uint64_t resumed_after,
                 const char* program) {
  fields f;
  char buf[kGroupedSize], time[48];
  f.text[kName] = std::string(program) + ":";
  if (resumed_after != 0) {
    f.text[kResume] = std::string("resumed after tour ") + grouped_trimmed(resumed_after, buf);
    f.resume_short = "resumed";
  }
  const bool ahead = target != 0 && target > tours;
  f.text[kDone] = grouped_trimmed(tours, buf);
  if (ahead) {
    f.text[kDone] += std::string(" of ") + grouped_trimmed(target, buf);
    char share[32];
    std::snprintf(share, sizeof share, "(%.1f%%)",
                  100.0 * static_cast<double>(tours) / static_cast<double>(target));
    f.text[kShare] = share;
  }
  f.text[kDone] += " tours";
  if (seconds <= 0 || tours <= resumed_after) return f;
  const double rate = static_cast<double>(tours - resumed_after) / seconds;
  const std::string per_second = grouped_trimmed(static_cast<uint64_t>(rate), buf);
  f.text[kRate] = per_second + " tours/s";
  f.rate_short = per_second + "/s";
  if (ahead) {
    duration(time, sizeof time, static_cast<double>(target - tours) / rate);
    f.text[kEnd] = std::string("end in ") + time;
  }
  // A report comes during the tour that completes each 1,048,576. Where they come seconds
  // apart, a countdown to the next shows 0:00 nearly always: their count says more then.
  const uint64_t next = (tours / kToursPerReport + 1) * kToursPerReport;
  if (static_cast<double>(kToursPerReport) / rate >= kCountdownAtLeast) {
    // After the last one before the target there is none to announce.
    if (target == 0 || next <= target) {
      duration(time, sizeof time, static_cast<double>(next - tours) / rate);
      f.text[kReports] = std::string("next report in ") + time;
    }
  } else if (target == 0 || reports_within(target) != 0) {
    // "reports: 12 of 15,258", "reports: 12" without a target.
    f.text[kReports] = std::string("reports: ") + grouped_trimmed(reports_within(tours), buf);
    if (target != 0) {
      f.text[kReports] += std::string(" of ") + grouped_trimmed(reports_within(target), buf);
    }
  }
  return f;
}

// "hoppath: resumed after tour 4,194,304; 5,242,880 of 8,388,608 tours (62.5%), ...".
std::string compose(const std::string (&text)[kFields]) {
  std::string line;
  int last = -1;
  for (int i = 0; i < kFields; ++i) {
    if (text[i].empty()) continue;
    if (last >= 0) line += last == kName || i == kShare ? " " : last == kResume ? "; " : ", ";
    line += text[i];
    last = i;
  }
  return line;
}

}  // namespace

std::string progress_text(uint64_t tours, uint64_t target, double seconds, int width,
                          uint64_t resumed_after, const char* program) {
  if (seconds <= 0 || tours <= resumed_after) return "";
  const fields all = fields_of(tours, target, seconds, resumed_after, program);
  if (width <= 0) return compose(all.text);
  // Writing into the last column would leave the cursor waiting to wrap: one column less.
  const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 1;
  // Each field, or its shorter form, in the order of what matters most on a narrow terminal;
  // a later entry for a field that is in already puts its longer form in its place. Each is
  // taken only where the line still fits, so a field too long for what is left does not keep
  // a shorter one after it out.
  const struct {
    int field;
    const std::string& text;
  } order[] = {
      {kDone, all.text[kDone]}, {kEnd, all.text[kEnd]},     {kResume, all.resume_short},
      {kRate, all.rate_short},  {kName, all.text[kName]},   {kResume, all.text[kResume]},
      {kRate, all.text[kRate]}, {kShare, all.text[kShare]}, {kReports, all.text[kReports]},
  };
  std::string shown[kFields];
  std::string line = all.text[kDone].substr(0, room);
  shown[kDone] = line;
  for (const auto& o : order) {
    if (o.field == kDone || o.text.empty()) continue;
    const std::string before = shown[o.field];
    shown[o.field] = o.text;
    const std::string longer = compose(shown);
    if (longer.size() <= room) {
      line = longer;
    } else {
      shown[o.field] = before;
    }
  }
  return line;
}

std::string progress_log_text(uint64_t tours, uint64_t target, double seconds,
                              uint64_t resumed_after, const char* program) {
  fields f = fields_of(tours, target, seconds, resumed_after, program);
  char time[48];
  // The whole seconds gone, not rounded: a line due every 2 s never reads as an earlier one.
  duration(time, sizeof time, std::floor(seconds));
  f.text[kName] += std::string(" at ") + time + ",";
  return compose(f.text);
}

void progress_set(const progress_settings& s) {
  state.settings = s;
}

void progress_terminal(int fd) {
  state.relayed = fd;
}

void progress_start(uint64_t target, uint64_t done, out_writer& out) {
  state.shows = state.settings.lines ? (state.settings.every != 0 ? form::lines : form::none)
                                     : (isatty(STDERR_FILENO) == 1 ||
                                                (state.relayed >= 0 && isatty(state.relayed) == 1)
                                            ? form::live
                                            : form::none);
  if (state.shows == form::none) return;
  state.goal = target;
  state.first = done;
  state.started = state.last = state.clock_now(done);
  state.lines_written = 0;
  if (state.shows == form::lines)
    return;  // whole lines: nothing to erase before stdout or at the end
  out.before(progress_clear);
  if (!state.registered) on_signal_exit(erase_on_signal);
  state.registered = true;
}

void progress_update(uint64_t tours) {
  stop_note_counted(tours);
  // At the target the run is ending: a line then would only flicker, or say nothing new.
  if (state.shows == form::none || (state.goal != 0 && tours >= state.goal)) return;
  const double t = state.clock_now(tours);
  if (state.shows == form::lines) {
    // On a grid from the start, so that the lines do not drift later one update at a time;
    // after a stall, one line and the grid's next point after it, not a burst.
    const double every = static_cast<double>(state.settings.every);
    if (t - state.started < every * static_cast<double>(state.lines_written + 1)) return;
    state.lines_written = static_cast<uint64_t>((t - state.started) / every);
    const std::string line = progress_log_text(tours, state.goal, t - state.started, state.first,
                                               state.settings.program) +
                             "\n";
    put(line.data(), line.size());
    return;
  }
  if (t - state.last < 0.5) return;
  state.last = t;
  std::string line = "\r";
  line += progress_text(tours, state.goal, t - state.started, terminal_width(), state.first,
                        state.settings.program);
  line += "\033[K";
  // Claimed before `ended` is read, and `ended` set before the handler reads the claim: either
  // the handler waits for this write, or this write sees `ended` and does not happen.
  state.writing.store(gettid());
  if (!state.ended.load()) {
    state.shown.store(true);
    put(line.data(), line.size());
  }
  state.writing.store(0);
}

void progress_clear() {
  if (!state.shown.exchange(false)) return;
  put(kErase, sizeof kErase - 1);
}

void progress_clock(double (*clock)(uint64_t tours)) {
  state.clock_now = clock != nullptr ? clock : monotonic;
}

}  // namespace hoppath
