// Writes a file whole or not at all: the text goes to a temporary file beside the target and
// is renamed over it only once it is complete, so a run cut short, a full disk or a refused
// write leaves the old file as it was.
#ifndef HOPPATH_ANALYZE_REPLACE_H_
#define HOPPATH_ANALYZE_REPLACE_H_

#include <sys/stat.h>

#include <string>

namespace hoppath {

class replacement {
 public:
  replacement() = default;
  replacement(const replacement&) = delete;
  replacement& operator=(const replacement&) = delete;
  ~replacement() { discard(); }

  // Checks the target before anything is read and creates the temporary file. Refuses, with
  // status 2 (the command line is wrong), a target that is the input file (`input`, when not
  // null, as fstat gave it), a directory or another file that is not a regular one, or a
  // file that already holds something other than an SVG document; with status 1, a target
  // that cannot be written. On refusal returns false with *why and *status set.
  bool open(const std::string& target, const struct stat* input, std::string* why, int* status);

  // Writes text to the temporary file, flushes it to the disk and renames it over the
  // target. Returns false with *why set if any step fails; the target is then untouched.
  // While a temporary file exists, SIGINT, SIGTERM, SIGHUP and SIGPIPE remove it before they
  // end the program. One replacement at a time.
  bool commit(const std::string& text, std::string* why);

  // Removes the temporary file, if any. The target is untouched.
  void discard();

 private:
  std::string path_;  // the file renamed over: the target, or the file its link names
  std::string temp_;
  int fd_ = -1;
};

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_REPLACE_H_
