#include "driver/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/out.h"
#include "base/signals.h"
#include "report/grouped.h"
#include "report/moment.h"

namespace hoppath {
namespace {

// Whoever shows the line may be any thread; the signal handler that erases it may run on any
// other. The erasing must be async-signal-safe, so the state is lock-free atomics and every
// byte goes out with write(2).
bool enabled = false;
std::atomic<bool> shown{false};
// Set once an ending signal erased the line: nothing shows it again.
std::atomic<bool> ended{false};
// The thread writing a line, 0 when none is: the handler waits for that write to finish, unless
// it interrupted that very thread.
std::atomic<pid_t> writing{0};
uint64_t goal = 0;
uint64_t first = 0;  // tours done before this process started
double started = 0;
double last = 0;

double monotonic(uint64_t) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double (*clock_now)(uint64_t tours) = monotonic;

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
  ended.store(true);
  const pid_t self = gettid();
  // A write under way on another thread takes microseconds; a bound all the same, since the
  // thread may be stopped in a debugger.
  for (int i = 0; i < 1000; ++i) {
    const pid_t w = writing.load();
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
  return 80;
}

}  // namespace

std::string progress_text(uint64_t tours, uint64_t target, double seconds, int width,
                          uint64_t resumed_after) {
  if (seconds <= 0 || tours <= resumed_after) return "";
  const double rate = static_cast<double>(tours - resumed_after) / seconds;
  char buf[kGroupedSize], time[48];
  // Each field with the group it belongs to and its rank: on a narrow terminal the lowest
  // rank goes first. The time to the end and the share of the target tell most; the rate
  // least, since the times already follow from it.
  struct field {
    std::string text;
    int group;  // 0: "hoppath:", 3: the resume, 1: counts, 2: times
    int rank;
  };
  std::vector<field> fields;
  fields.push_back({"hoppath:", 0, 3});
  if (resumed_after != 0) {
    fields.push_back(
        {std::string("resumed after tour ") + grouped_trimmed(resumed_after, buf), 3, 2});
  }
  fields.push_back({std::string(grouped_trimmed(tours, buf)) + " tours", 1, 5});
  fields.push_back(
      {std::string(grouped_trimmed(static_cast<uint64_t>(rate), buf)) + " tours/s", 1, 1});
  const bool ahead = target != 0 && target > tours;
  if (ahead) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f%% of the target",
                  100.0 * static_cast<double>(tours) / static_cast<double>(target));
    fields.push_back({percent, 1, 6});
  }
  // A report comes during the tour that completes each 1,048,576; after the last one before
  // the target there is none to announce.
  const uint64_t next = (tours / kToursPerReport + 1) * kToursPerReport;
  if (target == 0 || next <= target) {
    duration(time, sizeof time, static_cast<double>(next - tours) / rate);
    fields.push_back({std::string("next report in ") + time, 2, 4});
  }
  if (ahead) {
    duration(time, sizeof time, static_cast<double>(target - tours) / rate);
    fields.push_back({std::string("end in ") + time, 2, 7});
  }

  auto compose = [&fields]() {
    std::string line;
    int group = -1;
    for (const field& f : fields) {
      if (!line.empty()) line += group == f.group ? ", " : group == 0 ? " " : "; ";
      line += f.text;
      group = f.group;
    }
    return line;
  };
  // Writing into the last column would leave the cursor waiting to wrap: one column less.
  const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 1;
  std::string line = compose();
  while (line.size() > room && fields.size() > 1) {
    fields.erase(std::min_element(fields.begin(), fields.end(),
                                  [](const field& a, const field& b) { return a.rank < b.rank; }));
    line = compose();
  }
  if (line.size() > room) line.resize(room);
  return line;
}

void progress_start(uint64_t target, uint64_t done) {
  enabled = isatty(STDERR_FILENO) == 1;
  if (!enabled) return;
  goal = target;
  first = done;
  started = last = clock_now(done);
  out_before(progress_clear);
  static bool registered = false;
  if (!registered) on_signal_exit(erase_on_signal);
  registered = true;
}

void progress_update(uint64_t tours) {
  // At the target the run is ending: a line then would only flicker.
  if (!enabled || (goal != 0 && tours >= goal)) return;
  const double t = clock_now(tours);
  if (t - last < 0.5) return;
  last = t;
  std::string line = "\r";
  line += progress_text(tours, goal, t - started, terminal_width(), first);
  line += "\033[K";
  // Claimed before `ended` is read, and `ended` set before the handler reads the claim: either
  // the handler waits for this write, or this write sees `ended` and does not happen.
  writing.store(gettid());
  if (!ended.load()) {
    shown.store(true);
    put(line.data(), line.size());
  }
  writing.store(0);
}

void progress_clear() {
  if (!shown.exchange(false)) return;
  put(kErase, sizeof kErase - 1);
}

void progress_clock(double (*clock)(uint64_t tours)) {
  clock_now = clock != nullptr ? clock : monotonic;
}

}  // namespace hoppath
