#include "base/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace hoppath {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kMost = 8;

// The functions to run on an ending signal. At namespace scope because the handler reaches
// it. A slot is written before `count` publishes it, so the handler, which reads `count` first,
// never sees a slot that is not yet whole.
struct registry {
  std::atomic<void (*)()> slots[kMost] = {};
  std::atomic<int> count{0};
  // The first of the signals to arrive runs the functions; another one, arriving meanwhile on
  // another thread, waits for it to end the process rather than ending it half cleaned.
  std::atomic_flag running = ATOMIC_FLAG_INIT;
  std::atomic<int> ending_signal{0};
  std::mutex registering;  // on_signal_exit's, one at a time; the handler takes no lock
};
static_assert(std::atomic<void (*)()>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler reads them");
constinit registry on_end;

void ending(int sig) {
  if (on_end.running.test_and_set()) {
    for (;;) pause();
  }
  on_end.ending_signal.store(sig);
  for (int i = on_end.count.load(std::memory_order_acquire); i-- > 0;) {
    void (*fn)() = on_end.slots[i].load(std::memory_order_relaxed);
    if (fn != nullptr) fn();
  }
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its handler runs: unblocked, the raised one ends the process
  // at once.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of these three ends the process
}

void install() {
  struct sigaction act = {};
  act.sa_handler = ending;
  sigemptyset(&act.sa_mask);
  // None of the others interrupts the functions on this thread either.
  for (int sig : kSignals) sigaddset(&act.sa_mask, sig);
  for (int sig : kSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &act, nullptr);
  }
}

}  // namespace

int signal_ending() {
  return on_end.ending_signal.load();
}

void on_signal_exit(void (*fn)()) {
  std::lock_guard<std::mutex> lock(on_end.registering);
  const int n = on_end.count.load(std::memory_order_relaxed);
  if (n == kMost) {
    // A programming error, and one that would otherwise surface only when a signal is missed.
    static const char kLine[] = "hoppath: more than 8 functions for the ending signals\n";
    ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)ignored;
    std::abort();
  }
  on_end.slots[n].store(fn, std::memory_order_relaxed);
  on_end.count.store(n + 1, std::memory_order_release);
  if (n == 0) install();
}

}  // namespace hoppath
