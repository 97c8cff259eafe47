#include "analyze/reader.h"

#include <utility>

namespace hoppath {

namespace {

// hoppath prints each number as the last `width` characters of a zero-padded form with a
// comma before every third digit from the right, "00,000,000,000,067,108,863", so counted
// from the right end of the field every fourth character is a comma.
class cursor {
 public:
  explicit cursor(std::string_view s) : s_(s) {}

  bool literal(std::string_view lit) {
    if (!s_.starts_with(lit)) return false;
    s_.remove_prefix(lit.size());
    return true;
  }

  bool grouped(size_t width, uint64_t* value) {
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

  bool at_end() const { return s_.empty(); }

 private:
  std::string_view s_;
};

constexpr size_t kLabel = kLabelWidth;
constexpr std::string_view kAfterLabel = ": KT_derivatives = ";
constexpr std::string_view kPairsAfterLabel = ": CollidingPairs = ";
constexpr std::string_view kPairsSetting = "Also reported: CollidingPairs";

// The lines hoppath prints besides the reports and the tours, by their beginnings.
constexpr std::string_view kHoppathLines[] = {
    "Hoppath",  // the first settings line, the usage text, the refusals
    "Purpose: to compare FNV1A_Vandrel",
    "Note: In this subrevision",
    "      thus excluding the original KT",
    "Polynomials used:",
    "Added hash: ",
    "KT to be hashed = ",
    "HashSizeInBits = ",
    "ReportAtEvery = ",
    kPairsSetting,
    "Allocating HASH memory ",
    "The first KT:",
    "gives following 64 UNIQUE derivatives:",
    "Total recursions(jumps",
    "Total solutions(tours)",
    "Example: D:\\>Hoppath",
    "Note: In above example",
};

std::string label(std::string_view name) {
  std::string s(name);
  if (s.size() < kLabel) s.resize(kLabel, ' ');
  return s;
}

}  // namespace

bool looks_like_report(std::string_view line, const std::vector<std::string>& names) {
  if (line.find(kAfterLabel.substr(0, 16)) != std::string_view::npos) return true;
  // A line cut short: a known name, then part of its label and what follows it.
  auto cut_from = [line](std::string_view name) {
    if (line.size() < name.size()) return false;
    return std::string_view(label(name) + std::string(kAfterLabel)).starts_with(line);
  };
  for (const char* name : kFunctionNames) {
    if (cut_from(name)) return true;
  }
  for (const std::string& name : names) {
    if (cut_from(name)) return true;
  }
  // Or any label, cut after its colon.
  return line.size() > kLabel && line[0] != ' ' && line[kLabel] == ':' &&
         kAfterLabel.starts_with(line.substr(kLabel));
}

bool parse_report_line(std::string_view line, report_line* r) {
  if (line.size() < kLabel || line[0] == ' ') return false;
  std::string_view name = line.substr(0, kLabel);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  cursor c(line.substr(kLabel));
  report_line got;
  got.name = name;
  uint64_t utilization = 0;
  if (c.literal(kAfterLabel) && c.grouped(18, &got.derivatives) && c.literal("; ") &&
      c.grouped(11, &got.slots_at_max) && c.literal(" x MAXcollisionsAtSomeSlots = ") &&
      c.grouped(7, &got.max) && c.literal("; HASHfreeSLOTS = ") && c.grouped(13, &got.free) &&
      c.literal("; HashUtilization = ") && c.grouped(3, &utilization) && c.literal("%") &&
      c.at_end() && utilization <= 100) {
    got.utilization = static_cast<int>(utilization);
    *r = std::move(got);
    return true;
  }
  return false;
}

bool looks_like_pairs(std::string_view line) {
  return line.size() > kLabel && line[0] != ' ' &&
         line.substr(kLabel).starts_with(kPairsAfterLabel.substr(0, 16));
}

bool parse_pairs_line(std::string_view line, std::string* name, pair_count* pairs) {
  if (!looks_like_pairs(line) || !line.substr(kLabel).starts_with(kPairsAfterLabel)) return false;
  std::string_view n = line.substr(0, kLabel);
  n = n.substr(0, n.find_last_not_of(' ') + 1);
  const std::string_view value = line.substr(kLabel + kPairsAfterLabel.size());
  pair_count v;
  if (!parse_pair_text(value.data(), value.size(), true, &v)) return false;
  *name = n;
  *pairs = v;
  return true;
}

bool is_hoppath_line(std::string_view line) {
  for (std::string_view start : kHoppathLines) {
    if (line.starts_with(start)) return true;
  }
  if (line.size() > kLabel && line.substr(kLabel).starts_with(": 0x")) {
    return true;  // a CRC's polynomial
  }
  return looks_like_report(line, {}) || looks_like_pairs(line);
}

void reader::settings(std::string_view line) {
  if (line == "Polynomials used:") {
    // A new run: its functions are FNV1A_Vandrel and one a line from here on.
    in_functions_ = true;
    listed_ = 1;
    size_ = 0;
    names_.clear();
    pairs_ = false;
  } else if (line.starts_with(kPairsSetting)) {
    pairs_ = true;
  } else if (in_functions_ && line.starts_with("KT to be hashed = ")) {
    in_functions_ = false;
    size_ = listed_;
  } else if (in_functions_ && !line.ends_with(":")) {
    ++listed_;  // a function's line; a heading would end with its colon
  }
}

// A first block with the five and no known size ends at the first line that does not
// continue it, unless that comes halfway through its pairs lines.
bool reader::open_ended() const {
  return size_ == 0 && open_.lines.size() >= kFunctions && open_.pairs.empty();
}

// A block whose report lines are all in, and whose pairs lines are due.
bool reader::awaiting_pairs() const {
  if (open_.lines.empty()) return false;
  if (size_ == 0) return open_.lines.size() >= kFunctions;
  return pairs_ && open_.lines.size() == size_;
}

bool reader::pairs_line(std::string_view line, block* done) {
  std::string name;
  pair_count pairs;
  if (!parse_pairs_line(line, &name, &pairs)) {
    skip("malformed pairs line");
    if (!open_.lines.empty()) drop("by the malformed line " + std::to_string(line_));
    return false;
  }
  if (!awaiting_pairs()) {
    if (!open_.lines.empty()) {
      drop("by line " + std::to_string(line_) +
           ", a pairs line before the block's report lines "
           "were all in");
    }
    skip(name + " pairs line outside a block");
    return false;
  }
  const std::string& wanted = open_.lines[open_.pairs.size()].name;
  if (name != wanted) {
    drop("by line " + std::to_string(line_) + ", a " + name + " pairs line where " + wanted +
         "'s was due");
    return false;
  }
  open_.pairs.push_back(pairs);
  if (open_.pairs.size() < open_.lines.size()) return false;
  pairs_ = true;
  return close(done);
}

// The size of a complete block, as far as it is known.
size_t reader::due() const {
  return size_ != 0 ? size_ : kFunctions;
}

bool reader::feed(std::string_view line, block* done) {
  ++line_;
  if (is_hoppath_line(line)) ++hoppath_lines_;
  if (looks_like_pairs(line)) return pairs_line(line, done);
  if (!looks_like_report(line, names_)) {
    bool closed = false;
    if (open_ended()) {
      closed = close(done);
    } else if (!open_.lines.empty()) {
      drop("by line " + std::to_string(line_) + ", which is not a report line");
    }
    settings(line);
    return closed;
  }
  report_line r;
  if (!parse_report_line(line, &r)) {
    skip("malformed report line");
    if (!open_.lines.empty()) drop("by the malformed line " + std::to_string(line_));
    return false;
  }

  bool closed = false;
  if (!open_.pairs.empty() || (size_ != 0 && awaiting_pairs())) {
    drop("by line " + std::to_string(line_) + ", a report line where a pairs line was due");
  }
  if (!open_.lines.empty()) {
    const size_t have = open_.lines.size();
    const report_line& first = open_.lines.front();
    bool repeated = false;
    for (const report_line& l : open_.lines) repeated = repeated || l.name == r.name;
    std::string wanted;  // the function whose line is due, where it is known
    if (!names_.empty()) {
      wanted = names_[have];
    } else if (have < kFunctions) {
      wanted = kFunctionNames[have];
    }
    if (open_ended() && (repeated || r.derivatives != first.derivatives)) {
      closed = close(done);  // and r begins the next block
    } else if (!wanted.empty() && r.name != wanted) {
      drop("by line " + std::to_string(line_) + ", a " + r.name + " line where " + wanted +
           " was due");
    } else if (repeated) {
      drop("by line " + std::to_string(line_) + ", a second " + r.name + " line");
    } else if (r.derivatives != first.derivatives) {
      drop("by line " + std::to_string(line_) + ", whose KT_derivatives differ");
    } else {
      open_.lines.push_back(std::move(r));
      return open_.lines.size() == size_ && !pairs_ && close(done);
    }
  }

  const std::string& opener = names_.empty() ? std::string(kFunctionNames[0]) : names_[0];
  if (r.name != opener) {
    skip(r.name + " line outside a block (a block begins with " + opener + ")");
    return closed;
  }
  open_.first_line = line_;
  open_.lines.push_back(std::move(r));
  return closed;
}

bool reader::finish(block* done) {
  if (open_ended()) return close(done);
  if (!open_.lines.empty()) drop("by the end of the input");
  return false;
}

bool reader::close(block* done) {
  if (names_.empty()) {
    for (const report_line& l : open_.lines) names_.push_back(l.name);
    size_ = names_.size();
  }
  *done = std::move(open_);
  open_ = block();
  ++complete_;
  return true;
}

void reader::skip(const std::string& why) {
  ++skipped_;
  sink_(line_, why + "; skipped");
}

void reader::drop(const std::string& how) {
  const size_t have = open_.lines.size();
  const std::string of = have < due() ? " of " + std::to_string(due()) : "";
  const std::string pairs = awaiting_pairs()
                                ? " and " + std::to_string(open_.pairs.size()) + " of its " +
                                      std::to_string(have) + " pairs lines"
                                : "";
  ++cut_short_;
  sink_(open_.first_line, "report block cut short after " + std::to_string(have) + of + " lines" +
                              pairs + ", " + how + "; not counted");
  open_ = block();
}

}  // namespace hoppath
