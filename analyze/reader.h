// Picks hoppath's report blocks out of its standard output, one line at a time so that a live
// pipe yields each block as soon as it is complete.
#ifndef HOPPATH_ANALYZE_READER_H_
#define HOPPATH_ANALYZE_READER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/report.h"

namespace hoppath {

// True when the line means to be a report line, well formed or not: it holds
// ": KT_derivatives", or it is a report line of one of `names` cut short. The settings list
// the CRCs under the same labels ("CRC32C1_8slice: 0x82F63B78 "), so a label alone does not
// make a report line.
bool looks_like_report(std::string_view line, const std::vector<std::string>& names);

// Parses a report line exactly as hoppath prints it, without the "\n".
bool parse_report_line(std::string_view line, report_line* r);

// True when the line means to be a pairs line of hoppath --pairs, well formed or not: a label,
// then ": CollidingPairs".
bool looks_like_pairs(std::string_view line);

// Parses a pairs line, "FNV1A_Vandrel : CollidingPairs = 33,554,431", without the "\n".
bool parse_pairs_line(std::string_view line, std::string* name, pair_count* pairs);

// True for a line that hoppath prints: a settings, allocation, first-tour, total or usage
// line, or one that looks like a report line. The 64 derivative lines and the tour itself
// are not needed: a first tour always comes with the lines around it.
bool is_hoppath_line(std::string_view line);

// A run's blocks all have the functions of its first block, in the same order. The first
// block's size is known from the settings, which list every function after FNV1A_Vandrel on
// a line of its own; output without settings ends the first block at the first line that
// does not continue it. A run with --pairs says so in its settings, and its blocks end with
// a pairs line per function, in the same order; without settings, the first block shows
// whether the run has them.
class reader {
 public:
  // Told of each line skipped or block dropped: the 1-based line number the trouble starts
  // at, and what it is.
  using problem_sink = std::function<void(uint64_t line, const std::string& what)>;

  explicit reader(problem_sink sink) : sink_(std::move(sink)) {}

  // Takes the next line without its "\n". Returns true, with *done filled, when a block is
  // complete: at its last line, or (a first block of unknown size) at the line after it.
  bool feed(std::string_view line, block* done);

  // The input has ended: a first block of unknown size is complete (true, *done filled); a
  // block still short of lines is dropped and reported.
  bool finish(block* done);

  uint64_t complete() const { return complete_; }
  uint64_t cut_short() const { return cut_short_; }
  uint64_t skipped() const { return skipped_; }  // malformed or stray report lines
  uint64_t hoppath_lines() const { return hoppath_lines_; }

 private:
  void settings(std::string_view line);
  bool open_ended() const;
  size_t due() const;
  bool close(block* done);
  void skip(const std::string& why);
  void drop(const std::string& how);
  bool pairs_line(std::string_view line, block* done);
  bool awaiting_pairs() const;

  problem_sink sink_;
  uint64_t line_ = 0;
  bool in_functions_ = false;       // between "Polynomials used:" and "KT to be hashed"
  size_t listed_ = 0;               // functions the settings listed so far
  size_t size_ = 0;                 // the run's block size; 0 until known
  std::vector<std::string> names_;  // the run's functions once its first block is read
  bool pairs_ = false;              // the run's blocks end with pairs lines
  block open_;                      // the block being read; no lines when none is open
  uint64_t complete_ = 0;
  uint64_t cut_short_ = 0;
  uint64_t skipped_ = 0;
  uint64_t hoppath_lines_ = 0;
};

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_READER_H_
