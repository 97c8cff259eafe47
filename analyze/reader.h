// Picks hoppath's report blocks out of its standard output, one line at a
// time so that a live pipe yields each block as soon as it is complete.

#ifndef HOPPATH_ANALYZE_READER_H_
#define HOPPATH_ANALYZE_READER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analyze/report.h"

namespace analyze {

// True when line begins with a hash function's name, i.e. it means to be a
// report line; everything else hoppath prints is of no interest here.
bool LooksLikeReport(std::string_view line);

// Parses a report line exactly as hoppath prints it, without the "\n".
bool ParseReportLine(std::string_view line, Report* report);

class Reader {
 public:
  // Told of each line skipped or block dropped: the 1-based line number the
  // trouble starts at, and what it is.
  using ProblemSink = std::function<void(uint64_t line, const std::string& what)>;

  explicit Reader(ProblemSink sink) : sink_(std::move(sink)) {}

  // Takes the next line without its "\n". Returns true, with *block filled,
  // when the line completes a block.
  bool Feed(std::string_view line, Block* block);

  // The input has ended: a block still open is dropped and reported.
  void Finish();

  uint64_t complete() const { return complete_; }
  uint64_t cut_short() const { return cut_short_; }
  uint64_t skipped() const { return skipped_; }  // malformed or stray lines

 private:
  void Skip(const std::string& why);
  void CutShort(const std::string& how);

  ProblemSink sink_;
  uint64_t line_ = 0;
  Block block_;
  int have_ = 0;  // lines of block_ read so far; 0 when no block is open
  uint64_t complete_ = 0;
  uint64_t cut_short_ = 0;
  uint64_t skipped_ = 0;
};

}  // namespace analyze

#endif  // HOPPATH_ANALYZE_READER_H_
