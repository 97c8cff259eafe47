// A checkpoint the program cannot open, read or remove, and the spellings of one run that
// resume it. Permissions bind only a user that is not root: run as root, the program is run
// as nobody (its folders given to nobody), so that they bind it too.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace hoppath {
namespace {

constexpr uid_t kNobody = 65534;

struct result {
  std::string out, err;
  int status = -1;  // -1: ended by a signal
};

struct how {
  std::string cwd;
  std::vector<std::string> env;
  // Called once the first byte of stdout has been read; stdout is a one-page pipe, so the
  // program is then still writing the rest of its output, before anything after it.
  std::function<void()> first_byte;
};

how in_dir(const std::string& d) {
  how h;
  h.cwd = d;
  return h;
}
how with_env(const std::string& e) {
  how h;
  h.env = {e};
  return h;
}
how on_first_byte(std::function<void()> f) {
  how h;
  h.first_byte = std::move(f);
  return h;
}

std::string drain(int fd) {
  std::string s;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  return s;
}

result run(std::vector<std::string> args, const how& h = {}) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (getuid() == 0) {
      setgroups(0, nullptr);
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(120);
    }
    if (!h.cwd.empty() && chdir(h.cwd.c_str()) != 0) _exit(121);
    for (const std::string& e : h.env) putenv(const_cast<char*>(e.c_str()));
    args.insert(args.begin(), HOPPATH_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(HOPPATH_BINARY, argv.data());
    _exit(122);
  }
  close(out[1]);
  close(err[1]);
  result r;
  char first;
  if (read(out[0], &first, 1) == 1) {
    r.out = first;
    if (h.first_byte) h.first_byte();
  }
  r.out += drain(out[0]);
  r.err = drain(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

// A folder of the test's own, the program's user's.
std::string folder(const std::string& name) {
  const std::string d =
      ::testing::TempDir() + "hoppath_access_" + std::to_string(getpid()) + "_" + name;
  EXPECT_EQ(mkdir(d.c_str(), 0755), 0);
  if (getuid() == 0) {
    EXPECT_EQ(chown(d.c_str(), kNobody, kNobody), 0);
  }
  return d;
}

std::vector<std::string> with(const std::string& file, std::vector<std::string> args) {
  args.insert(args.begin(), {"--checkpoint", file, "--every", "0"});
  return args;
}

// A checkpoint of a8 32768 at its first report: the run is killed once it is saved.
void first_checkpoint(const std::string& file, std::vector<std::string> args = {"a8", "32768"},
                      const how& h = {}) {
  how k = h;
  k.env.push_back("HOPPATH_TEST_KILL_AFTER_SAVE=1");
  const result r = run(with(file, args), k);
  ASSERT_EQ(r.status, -1) << r.err;
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
}

// The line a run resumed from first_checkpoint's save starts its stderr with: the first save
// holds the first report, at tour 1,048,576, of the 2 of 32768 x 64 tours.
std::string going_on(const std::string& file) {
  return "hoppath: going on from checkpoint " + file +
         ", which holds report 1 of 2 (tour 1,048,576 of 2,097,152)\n";
}

void remove_folder(const std::string& d) {
  chmod(d.c_str(), 0755);
  ASSERT_EQ(std::system(("rm -rf " + d).c_str()), 0);
}

TEST(CheckpointAccess, CannotOpenOrReadIt) {
  const std::string d = folder("open");
  const std::string file = d + "/run.ckpt";
  const std::string refused = "hoppath: checkpoint " + file + " refused: ";

  // Unreadable: the file's rights.
  first_checkpoint(file);
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  result r = run(with(file, {"a8", "32768"}));
  EXPECT_EQ(r.status, 65);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, refused + "cannot open it: Permission denied\n");
  ASSERT_EQ(unlink(file.c_str()), 0);

  // A FIFO: refused at once, without waiting for a writer.
  ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
  if (getuid() == 0) {
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
  }
  r = run(with(file, {"a8", "32768"}));
  EXPECT_EQ(r.status, 65);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, refused + "not a regular file\n");
  ASSERT_EQ(unlink(file.c_str()), 0);

  // A read that fails (tests/fail_checkpoint_read.c), after the file opened.
  const std::string eio = d + "/run.eio";
  first_checkpoint(eio);
  r = run(with(eio, {"a8", "32768"}), with_env("LD_PRELOAD=" HOPPATH_FAIL_READ));
  EXPECT_EQ(r.status, 65);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hoppath: checkpoint " + eio + " refused: cannot read it: Input/output error\n");

  // A folder without rights: the run cannot take the checkpoint's lock beside it.
  ASSERT_EQ(chmod(d.c_str(), 0), 0);
  r = run(with(eio, {"a8", "32768"}));
  EXPECT_EQ(r.status, 73);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hoppath: cannot write checkpoint " + eio + ": cannot create " + eio +
                       ".lock: Permission denied\n");
  remove_folder(d);
}

// The folder made read-only while the resumed run prints its saved output: the run ends as
// the uninterrupted one, says it cannot remove the checkpoint, and the checkpoint stays.
TEST(CheckpointAccess, CannotRemoveItAtTheEnd) {
  const std::string d = folder("remove");
  const std::string file = d + "/run.ckpt";
  const result whole = run({"a8", "32768"});
  ASSERT_EQ(whole.status, 1);
  first_checkpoint(file);
  const result r = run(with(file, {"a8", "32768"}),
                       on_first_byte([&] { ASSERT_EQ(chmod(d.c_str(), 0555), 0); }));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out == whole.out);
  EXPECT_EQ(r.err,
            going_on(file) + "hoppath: cannot remove checkpoint " + file + ": Permission denied\n");
  struct stat st;
  EXPECT_EQ(stat(file.c_str(), &st), 0);
  remove_folder(d);
}

// Spellings the program reads as the same run resume, to the bytes the uninterrupted run of
// those very arguments prints; a library by any name of its file. What means another run is
// refused, naming what differs.
TEST(CheckpointAccess, ArgumentsAreComparedByWhatTheyMean) {
  const std::string d = folder("spellings");
  const std::string file = d + "/run.ckpt";
  ASSERT_EQ(std::system(("cp " HOPPATH_USER_HASH " " + d + "/libmine.so").c_str()), 0);
  const std::string lib = "libmine.so:fnv1a_32";
  const struct {
    std::vector<std::string> saved, resumed;
  } same[] = {
      {{"a8", "32768"}, {"A8", "32768"}},
      {{"a8", "32768"}, {"a8x", "032768"}},
      {{"A8", "+32768"}, {"a8", "32768"}},
      {{"--hash-lib", "./" + lib, "a8", "32768"}, {"--hash-lib", lib, "a8", "32768"}},
      {{"--hash-lib", lib, "a8", "32768"}, {"--hash-lib", d + "/" + lib, "a8", "32768"}},
  };
  for (const auto& c : same) {
    first_checkpoint(file, c.saved, in_dir(d));
    const result want = run(c.resumed, in_dir(d));
    ASSERT_EQ(want.status, 1) << want.err;
    const result r = run(with(file, c.resumed), in_dir(d));
    EXPECT_EQ(r.status, 1) << c.resumed[0] << " " << r.err;
    EXPECT_TRUE(r.out == want.out) << c.resumed[0];
    // The notes on the arguments come first, as in the run without a checkpoint.
    EXPECT_EQ(r.err, want.err + going_on(file)) << c.resumed[0];
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0) << "a finished run removes its checkpoint";
  }
  const std::string refused = "hoppath: checkpoint " + file + " refused: ";
  const struct {
    std::vector<std::string> resumed;
    std::string err;
  } other[] = {
      {{"b6", "32768"}, refused + "saved for the start square A8, not B6\n"},
      {{"a8", "32769"},
       refused + "saved for another COUNT: its tour target is 2,097,152, this run's 2,097,216\n"},
      {{"--pairs", "a8", "32768"}, refused + "saved without --pairs, which this run has\n"},
      {{"--hash", "xxh32", "a8", "32768"},
       refused + "saved with other added functions (then none; now xxh32)\n"},
  };
  first_checkpoint(file, {"a8", "32768"}, in_dir(d));
  for (const auto& c : other) {
    const result r = run(with(file, c.resumed), in_dir(d));
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  remove_folder(d);
}

}  // namespace
}  // namespace hoppath
