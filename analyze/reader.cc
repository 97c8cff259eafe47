#include "analyze/reader.h"

#include <cstring>
#include <utility>

namespace analyze {

namespace {

// hoppath prints each number as the last `width` characters of a zero-padded
// form with a comma before every third digit from the right,
// "00,000,000,000,067,108,863", so counted from the right end of the field
// every fourth character is a comma.

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  bool Literal(std::string_view lit) {
    if (s_.substr(0, lit.size()) != lit) return false;
    s_.remove_prefix(lit.size());
    return true;
  }

  bool Grouped(size_t width, uint64_t* value) {
    if (s_.size() < width) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
      const char c = s_[i];
      if ((width - i) % 4 == 0) {
        if (c != ',') return false;
      } else {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
      }
    }
    s_.remove_prefix(width);
    *value = v;
    return true;
  }

  bool AtEnd() const { return s_.empty(); }

 private:
  std::string_view s_;
};

constexpr size_t kLabelWidth = 14;

}  // namespace

// The settings list the CRC polynomials under the same labels ("CRC32C1_8slice: 0x82F63B78 "),
// so a label alone does not make a report line.
bool LooksLikeReport(std::string_view line) {
  for (const char* name : kFunctionNames) {
    const size_t n = std::strlen(name);
    if (line.substr(0, n) != name) continue;
    return line.substr(n).find_first_not_of(' ') == std::string_view::npos ||
           line.substr(line.find_first_not_of(' ', n)).substr(0, 4) != ": 0x";
  }
  return false;
}

bool ParseReportLine(std::string_view line, Report* report) {
  for (int f = 0; f < kFunctions; ++f) {
    std::string label = kFunctionNames[f];
    label.resize(kLabelWidth, ' ');
    Cursor c(line);
    Report r;
    r.function = f;
    uint64_t utilization = 0;
    if (c.Literal(label) && c.Literal(": KT_derivatives = ") && c.Grouped(18, &r.derivatives) &&
        c.Literal("; ") && c.Grouped(11, &r.slots_at_max) &&
        c.Literal(" x MAXcollisionsAtSomeSlots = ") && c.Grouped(7, &r.max) &&
        c.Literal("; HASHfreeSLOTS = ") && c.Grouped(13, &r.free) &&
        c.Literal("; HashUtilization = ") && c.Grouped(3, &utilization) && c.Literal("%") &&
        c.AtEnd() && utilization <= 100) {
      r.utilization = static_cast<int>(utilization);
      *report = r;
      return true;
    }
  }
  return false;
}

bool Reader::Feed(std::string_view line, Block* block) {
  ++line_;
  if (!LooksLikeReport(line)) {
    if (have_ > 0) CutShort("by line " + std::to_string(line_) + ", which is not a report line");
    return false;
  }
  Report r;
  if (!ParseReportLine(line, &r)) {
    Skip("malformed report line");
    if (have_ > 0) CutShort("by the malformed line " + std::to_string(line_));
    return false;
  }
  if (have_ > 0 && r.function != have_) {
    CutShort("by line " + std::to_string(line_) + ", a " + kFunctionNames[r.function] +
             " line where " + kFunctionNames[have_] + " was due");
  } else if (have_ > 0 && r.derivatives != block_.reports[0].derivatives) {
    CutShort("by line " + std::to_string(line_) + ", whose KT_derivatives differ");
  }
  if (have_ == 0) {
    if (r.function != 0) {
      Skip(std::string(kFunctionNames[r.function]) + " line outside a block (a block begins with " +
           kFunctionNames[0] + ")");
      return false;
    }
    block_.first_line = line_;
  }
  block_.reports[have_++] = r;
  if (have_ < kFunctions) return false;
  have_ = 0;
  ++complete_;
  *block = block_;
  return true;
}

void Reader::Finish() {
  if (have_ > 0) CutShort("by the end of the input");
}

void Reader::Skip(const std::string& why) {
  ++skipped_;
  sink_(line_, why + "; skipped");
}

void Reader::CutShort(const std::string& how) {
  ++cut_short_;
  sink_(block_.first_line, "report block cut short after " + std::to_string(have_) + " of " +
                               std::to_string(kFunctions) + " lines, " + how + "; not counted");
  have_ = 0;
}

}  // namespace analyze
