#include "driver/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/out.h"
#include "report/grouped.h"
#include "report/moment.h"

namespace hoppath {
namespace {



bool enabled = false;
bool shown = false;
uint64_t goal = 0;
double started = 0;
double last = 0;

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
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

std::string progress_text(uint64_t tours, uint64_t target, double seconds, int width) {
  if (seconds <= 0 || tours == 0) return "";
  const double rate = static_cast<double>(tours) / seconds;
  char buf[kGroupedSize], time[48];
  // Each field with the group it belongs to and its rank: on a narrow terminal the lowest
  // rank goes first. The time to the end and the share of the target tell most; the rate
  // least, since the times already follow from it.
  struct field {
    std::string text;
    int group;  // 0: "hoppath:", 1: counts, 2: times
    int rank;
  };
  std::vector<field> fields;
  fields.push_back({"hoppath:", 0, 2});
  fields.push_back({std::string(grouped_trimmed(tours, buf)) + " tours", 1, 4});
  fields.push_back(
      {std::string(grouped_trimmed(static_cast<uint64_t>(rate), buf)) + " tours/s", 1, 1});
  const bool ahead = target != 0 && target > tours;
  if (ahead) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f%% of the target",
                  100.0 * static_cast<double>(tours) / static_cast<double>(target));
    fields.push_back({percent, 1, 5});
  }
  // A report comes during the tour that completes each 1,048,576; after the last one before
  // the target there is none to announce.
  const uint64_t next = (tours / kToursPerReport + 1) * kToursPerReport;
  if (target == 0 || next <= target) {
    duration(time, sizeof time, static_cast<double>(next - tours) / rate);
    fields.push_back({std::string("next report in ") + time, 2, 3});
  }
  if (ahead) {
    duration(time, sizeof time, static_cast<double>(target - tours) / rate);
    fields.push_back({std::string("end in ") + time, 2, 6});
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

void progress_start(uint64_t target, bool force) {
  enabled = force || isatty(STDERR_FILENO) == 1;
  if (!enabled) return;
  goal = target;
  started = last = now();
  out_before(progress_clear);
}

void progress_update(uint64_t tours) {
  if (!enabled) return;
  const double t = now();
  if (t - last < 0.5) return;
  last = t;
  const std::string line = progress_text(tours, goal, t - started, terminal_width());
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  shown = true;
}

void progress_clear() {
  if (!shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown = false;
}

}  // namespace hoppath
