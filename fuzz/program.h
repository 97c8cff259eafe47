// What the fuzz targets' start-up and inputs share: files read and written whole, little-endian
// fields, and a run of the program built beside them (HOPPATH_BINARY).
#ifndef HOPPATH_FUZZ_PROGRAM_H_
#define HOPPATH_FUZZ_PROGRAM_H_

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace hoppath::fuzz {

// A failure of the target itself: it stops, as a crash would, with why on stderr.
[[noreturn]] inline void fail(const char* target, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", target, why.c_str());
  std::abort();
}

inline std::string read_file(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    fail("fuzz", "cannot write " + path);
  }
  std::fclose(f);
}

inline uint64_t le(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return v;
}

inline void put_le(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

struct ran {
  int status = -1;  // -1: ended by a signal
  std::string out;
};

// The program with args and one more NAME=VALUE in its environment where env is given, stdout
// read whole; a run over a minute is a hang, which SIGALRM ends with the fuzzer.
inline ran run(std::vector<std::string> args, const char* env = nullptr) {
  int p[2];
  if (pipe(p) != 0) fail("fuzz", "pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  posix_spawn_file_actions_addclose(&fa, p[0]);
  args.insert(args.begin(), HOPPATH_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  std::string extra = env != nullptr ? env : "";
  if (env != nullptr) envp.push_back(extra.data());
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, HOPPATH_BINARY, &fa, nullptr, argv.data(), envp.data()) != 0) {
    fail("fuzz", "cannot start " HOPPATH_BINARY);
  }
  close(p[1]);
  alarm(60);
  ran r;
  char buf[1 << 16];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  alarm(0);
  posix_spawn_file_actions_destroy(&fa);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace hoppath::fuzz

#endif  // HOPPATH_FUZZ_PROGRAM_H_
