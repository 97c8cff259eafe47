// One run at a time per checkpoint, and the temporary files a killed run leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "checkpoint/lock.h"
#include "checkpoint/plan.h"
#include "checkpoint/save.h"

namespace hoppath {
namespace {

std::string temp(const std::string& name) {
  return ::testing::TempDir() + "checkpoint_lock_" + std::to_string(getpid()) + "_" + name;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void touch(const std::string& path) {
  std::ofstream(path) << "x";
}

// A child that takes the lock, says so through a pipe and waits to be killed.
pid_t holder_of(const std::string& path) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    std::string error;
    const char c = lock_checkpoint(path, &error) == lock_result::taken ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(c, 'y');
  return pid;
}

void end(pid_t pid, int sig) {
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The lock is the kernel's: a second process is refused at once, naming the holder, and the
// lock goes with the holder however it ends.
TEST(CheckpointLock, OneProcessAtATime) {
  const std::string path = temp("run.ckpt");
  const pid_t first = holder_of(path);
  std::string error;
  EXPECT_EQ(lock_checkpoint(path, &error), lock_result::busy);
  EXPECT_EQ(error, "process " + std::to_string(first));
  EXPECT_TRUE(exists(lock_path(path)));
  // Killed outright, it leaves its lock file behind, unlocked: the next process takes it.
  end(first, SIGKILL);
  EXPECT_TRUE(exists(lock_path(path)));
  ASSERT_EQ(lock_checkpoint(path, &error), lock_result::taken) << error;
  // This process holds it now: a child is refused, naming this process.
  const pid_t child = fork();
  if (child == 0) {
    std::string e;
    const bool busy = lock_checkpoint(path, &e) == lock_result::busy &&
                      e == "process " + std::to_string(getppid());
    _exit(busy ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  unlock_checkpoint();
  EXPECT_FALSE(exists(lock_path(path)));
}

// A child that takes the lock of path and then, each time it is asked through `asks`, saves
// a small file to path as a save does (a temporary file renamed over it), and says so.
struct saver_child {
  pid_t pid = 0;
  int ask = -1, done = -1;
  void save() {
    char c = 's';
    ASSERT_EQ(write(ask, &c, 1), 1);
    ASSERT_EQ(read(done, &c, 1), 1);
    ASSERT_EQ(c, 'd');
  }
  ~saver_child() {
    end(pid, SIGKILL);
    close(ask);
    close(done);
  }
};
void start_saver(const std::string& path, saver_child* child) {
  int asks[2], dones[2];
  ASSERT_EQ(pipe(asks), 0);
  ASSERT_EQ(pipe(dones), 0);
  child->pid = fork();
  if (child->pid == 0) {
    std::string error;
    char c = lock_checkpoint(path, &error) == lock_result::taken ? 'y' : 'n';
    if (write(dones[1], &c, 1) != 1) _exit(1);
    while (read(asks[0], &c, 1) == 1) {
      file_plan plan;
      plan.put("saved\n", 6);
      written_checkpoint w;
      const bool saved = write_planned(path, plan, &w, &error) &&
                         commit_checkpoint(w, &error) == commit_result::done;
      c = saved ? 'd' : 'f';
      if (write(dones[1], &c, 1) != 1) _exit(1);
    }
    _exit(0);
  }
  close(asks[0]);
  close(dones[1]);
  child->ask = asks[1];
  child->done = dones[0];
  char c = 0;
  ASSERT_EQ(read(child->done, &c, 1), 1);
  ASSERT_EQ(c, 'y');
}

// The lock is on the checkpoint, not on the name: through a hard link, a symbolic link or
// another spelling of its folder, a second process is refused, naming the holder; and so it
// is before the checkpoint exists (a link that leads to where it will be). A save replaces
// the file with a new one: the lock goes with it to the new file, and the old one, still
// there under a hard link made before the save, is a file of its own.
TEST(CheckpointLock, EveryNameOfTheCheckpointIsOneCheckpoint) {
  const std::string dir = temp("names");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string path = dir + "/run.ckpt";
  const std::string hard = dir + "/hard.ckpt", soft = dir + "/soft.ckpt";
  const std::string spelt = dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/./run.ckpt";
  ASSERT_EQ(symlink("run.ckpt", soft.c_str()), 0);
  std::string error;
  {
    // No checkpoint yet: the symbolic link leads to where it will be.
    saver_child child;
    start_saver(path, &child);
    const std::string holder = "process " + std::to_string(child.pid);
    for (const std::string& name : {soft, spelt}) {
      EXPECT_EQ(lock_checkpoint(name, &error), lock_result::busy) << name;
      EXPECT_EQ(error, holder) << name;
    }
    // Its first save: the file is there now, locked, under every name.
    child.save();
    ASSERT_TRUE(exists(path));
    ASSERT_EQ(link(path.c_str(), hard.c_str()), 0);
    for (const std::string& name : {hard, soft, spelt}) {
      EXPECT_EQ(lock_checkpoint(name, &error), lock_result::busy) << name;
      EXPECT_EQ(error, holder) << name;
    }
    // The next save puts a new file in place: hard.ckpt keeps the old one, which no run saves
    // to any more, and the lock is the new file's.
    child.save();
    struct stat a, b;
    ASSERT_EQ(stat(path.c_str(), &a), 0);
    ASSERT_EQ(stat(hard.c_str(), &b), 0);
    ASSERT_NE(a.st_ino, b.st_ino);
    const std::string again = dir + "/again.ckpt";
    ASSERT_EQ(link(path.c_str(), again.c_str()), 0);
    EXPECT_EQ(lock_checkpoint(again, &error), lock_result::busy);
    EXPECT_EQ(error, holder);
    ASSERT_EQ(lock_checkpoint(hard, &error), lock_result::taken) << error;
    unlock_checkpoint();
    EXPECT_FALSE(exists(lock_path(hard)));
    unlink(again.c_str());
    // A symbolic link stays one: the saves wrote where it leads.
    struct stat l;
    ASSERT_EQ(lstat(soft.c_str(), &l), 0);
    EXPECT_TRUE(S_ISLNK(l.st_mode));
  }
  // Once the holder is gone, any name takes it.
  ASSERT_EQ(lock_checkpoint(soft, &error), lock_result::taken) << error;
  EXPECT_EQ(lock_path(soft), path + ".lock");
  unlock_checkpoint();
  for (const std::string& name : {path, hard, soft, path + ".lock"}) unlink(name.c_str());
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

TEST(CheckpointLock, ALockFileThatCannotBeMade) {
  const std::string path = temp("no_such_folder") + "/run.ckpt";
  std::string error;
  EXPECT_EQ(lock_checkpoint(path, &error), lock_result::failed);
  EXPECT_EQ(error, "cannot create " + path + ".lock: No such file or directory");
}

// Ended by one of the signals a user sends, the holder removes its lock file on the way out.
TEST(CheckpointLock, ASignalRemovesTheLockFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string path = temp("signalled.ckpt");
    const pid_t pid = holder_of(path);
    ASSERT_TRUE(exists(lock_path(path)));
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_FALSE(exists(lock_path(path))) << sig;
  }
}

// Taking the lock removes what killed saves to the same FILE left, and nothing else: names
// that only look alike, and a live run's checkpoint whose name has the same shape.
TEST(CheckpointLock, StaleTemporaryFilesOfThisCheckpointAreRemoved) {
  const std::string dir = temp("folder");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string path = dir + "/run.ckpt";
  const struct {
    std::string name;
    bool removed;
  } files[] = {
      {"run.ckpt.tmp.a1B2c3", true},
      {"run.ckpt.tmp.ZZZZZZ", true},
      {"run.ckpt.tmp", false},                    // no unique part
      {"run.ckpt.tmp.abcde", false},              // five characters, not mkstemp's six
      {"run.ckpt.tmp.abcdefg", false},            // seven
      {"run.ckpt.tmp.abc-ef", false},             // not mkstemp's letters
      {"xrun.ckpt.tmp.abcdef", false},            // another checkpoint's
      {"run.ckpt.tmp.abcdef.tmp.ghijkl", false},  // the temporary file of run.ckpt.tmp.abcdef
      {"run.ckpt", false},                        // the checkpoint itself
      {"other.ckpt.tmp.abcdef", false},
  };
  for (const auto& f : files) touch(dir + "/" + f.name);
  // A live run's checkpoint named as a temporary file of run.ckpt would be: its lock is held.
  const std::string live = dir + "/run.ckpt.tmp.L1v3r5";
  touch(live);
  const pid_t holder = holder_of(live);
  ASSERT_TRUE(exists(live));
  // A link of the right name is not followed, nor removed: only regular files are a save's.
  ASSERT_EQ(symlink("run.ckpt", (dir + "/run.ckpt.tmp.link00").c_str()), 0);

  std::string error;
  ASSERT_EQ(lock_checkpoint(path, &error), lock_result::taken) << error;
  for (const auto& f : files) {
    EXPECT_EQ(exists(dir + "/" + f.name), !f.removed) << f.name;
  }
  EXPECT_TRUE(exists(live));
  EXPECT_TRUE(exists(dir + "/run.ckpt.tmp.link00"));
  unlock_checkpoint();
  end(holder, SIGKILL);
  for (const auto& f : files) unlink((dir + "/" + f.name).c_str());
  for (const char* name :
       {"run.ckpt.tmp.L1v3r5", "run.ckpt.tmp.L1v3r5.lock", "run.ckpt.tmp.link00"}) {
    unlink((dir + "/" + name).c_str());
  }
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
}  // namespace hoppath
