#include "driver/progress.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "base/out.h"
#include "report/grouped.h"

namespace hoppath {
namespace {

constexpr uint64_t kToursPerReport = uint64_t{1} << 20;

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

}  // namespace

void progress_text(char* line, int size, uint64_t tours, uint64_t target, double seconds) {
  line[0] = '\0';
  if (seconds <= 0 || tours == 0) return;
  const double rate = static_cast<double>(tours) / seconds;
  char done[kGroupedSize], per_s[kGroupedSize], to_report[48];
  const uint64_t next = (tours / kToursPerReport + 1) * kToursPerReport;
  duration(to_report, sizeof to_report, static_cast<double>(next - tours) / rate);
  int n = std::snprintf(line, size, "%s tours, %s tours/s", grouped_trimmed(tours, done),
                        grouped_trimmed(static_cast<uint64_t>(rate), per_s));
  if (n < 0 || n >= size) return;
  if (target != 0 && target > tours) {
    char to_end[48];
    duration(to_end, sizeof to_end, static_cast<double>(target - tours) / rate);
    const double percent = 100.0 * static_cast<double>(tours) / static_cast<double>(target);
    std::snprintf(line + n, size - n, ", %.1f%% of the target; next report in %s, end in %s",
                  percent, to_report, to_end);
  } else {
    std::snprintf(line + n, size - n, "; next report in %s", to_report);
  }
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
  char line[200];
  progress_text(line, sizeof line, tours, goal, t - started);
  std::fprintf(stderr, "\rhoppath: %s\033[K", line);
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
