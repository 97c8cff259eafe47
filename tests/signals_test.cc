// on_signal_exit, in a child process for each case: the functions run newest first, then the
// signal ends the child as its default action would.
#include "base/signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace hoppath {
namespace {

int pipe_in = -1;  // the child's end of the pipe the functions write their letter to

void put(char c) {
  ssize_t ignored = write(pipe_in, &c, 1);
  (void)ignored;
}
void a() {
  put('a');
}
void b() {
  put('b');
}
void c() {
  put('c');
}
// The signal being handled, as the letter of its number.
void which() {
  put(static_cast<char>('A' + signal_ending()));
}

struct Ending {
  std::string letters;  // what the functions wrote, in order
  int signal = 0;       // the signal that ended the child, 0 if it exited
  int status = -1;      // its exit status if it exited
  bool core = false;
};

// Runs body in a child whose functions write to a pipe, and reads what they wrote.
template <typename Body>
Ending in_child(Body body) {
  int fds[2];
  if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    pipe_in = fds[1];
    body();
    _exit(0);
  }
  close(fds[1]);
  Ending e;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) e.letters.append(buf, n);
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFSIGNALED(st)) {
    e.signal = WTERMSIG(st);
    e.core = WCOREDUMP(st);
  } else if (WIFEXITED(st)) {
    e.status = WEXITSTATUS(st);
  }
  return e;
}

TEST(Signals, FunctionsRunNewestFirstThenTheSignalEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const Ending e = in_child([sig] {
      on_signal_exit(a);
      on_signal_exit(b);
      on_signal_exit(c);
      kill(getpid(), sig);
      put('!');  // not reached
    });
    EXPECT_EQ(e.letters, "cba") << strsignal(sig);
    EXPECT_EQ(e.signal, sig) << strsignal(sig) << "; status " << e.status;
    EXPECT_FALSE(e.core) << strsignal(sig);
  }
}

// The functions can tell which signal ends the process, and none before one has come.
TEST(Signals, TheFunctionsKnowTheSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const Ending e = in_child([sig] {
      on_signal_exit(which);
      put(static_cast<char>('A' + signal_ending()));
      kill(getpid(), sig);
    });
    EXPECT_EQ(e.letters, std::string(1, 'A') + static_cast<char>('A' + sig)) << strsignal(sig);
    EXPECT_EQ(e.signal, sig) << strsignal(sig);
  }
}

// The signal goes to the process while the main thread waits; a thread other than the one
// that registered may be the one that runs the functions.
TEST(Signals, ASignalTakenOnAnotherThread) {
  const Ending e = in_child([] {
    on_signal_exit(a);
    on_signal_exit(b);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_t t;
    pthread_create(
        &t, nullptr,
        [](void*) -> void* {
          for (;;) pause();
        },
        nullptr);
    // Only the other thread can take it.
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    kill(getpid(), SIGTERM);
    for (;;) pause();
  });
  EXPECT_EQ(e.letters, "ba");
  EXPECT_EQ(e.signal, SIGTERM) << "status " << e.status;
}

// As under nohup: an ignored SIGHUP is neither caught nor un-ignored; SIGTERM still is.
TEST(Signals, AnIgnoredSignalStaysIgnored) {
  const Ending e = in_child([] {
    signal(SIGHUP, SIG_IGN);
    on_signal_exit(a);
    kill(getpid(), SIGHUP);
    put('-');
    kill(getpid(), SIGTERM);
  });
  EXPECT_EQ(e.letters, "-a");
  EXPECT_EQ(e.signal, SIGTERM) << "status " << e.status;
}

TEST(SignalsDeathTest, ANinthFunctionIsRefused) {
  EXPECT_DEATH(
      {
        for (int i = 0; i < 9; ++i) on_signal_exit(a);
      },
      "more than 8 functions");
}

}  // namespace
}  // namespace hoppath
