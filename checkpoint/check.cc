#include "checkpoint/check.h"

#include <cstring>
#include <string_view>

#include "board/board.h"
#include "collisions/packed.h"
#include "report/grouped.h"
#include "report/line.h"
#include "report/moment.h"
#include "search/split.h"
#include "search/tour_search.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

std::string grouped(uint64_t v) {
  char buf[kGroupedSize];
  return grouped_trimmed(v, buf);
}

std::string square_name(int32_t s) {
  if (s < 1 || s > 64) return "square number " + std::to_string(s);
  return {file_letter(s), rank_digit(s)};
}

std::string squares_named(const std::vector<int32_t>& squares) {
  std::string text;
  for (const int32_t s : squares) {
    if (!text.empty()) text += ' ';
    text += square_name(s);
  }
  return text.empty() ? "none" : text;
}

std::string names_of(const std::vector<checkpoint_key::function>& functions) {
  std::string text;
  for (const checkpoint_key::function& f : functions) {
    if (!text.empty()) text += ", ";
    text += f.name;
  }
  return text.empty() ? "none" : text;
}

// The saved text, shown on one line.
std::string shown(std::string text) {
  for (char& ch : text) {
    if (static_cast<unsigned char>(ch) < ' ' || ch == 127) ch = '?';
  }
  return text;
}

std::string blocks_text(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " report block" : " report blocks");
}

std::string target_text(uint64_t target) {
  return target == 0 ? "0 (none)" : grouped(target);
}

}  // namespace

// The build first, since another build may read its arguments otherwise, then the arguments in
// the order they are given.
check_result check_key(const checkpoint_key& saved, const checkpoint_key& want, std::string* why) {
  if (saved.program != want.program) {
    *why = "written by another build (" + shown(saved.program) + "), not by this one (" +
           want.program + ")";
    return check_result::other_build;
  }
  if (saved.start != want.start) {
    const bool one = saved.start.size() == 1 && want.start.size() == 1;
    *why = std::string(one ? "saved for the start square " : "saved for the start squares ") +
           squares_named(saved.start) + ", not " + squares_named(want.start);
    return check_result::other_run;
  }
  if (saved.target != want.target) {
    *why = "saved for another COUNT: its tour target is " + target_text(saved.target) +
           ", this run's " + target_text(want.target);
    return check_result::other_run;
  }
  if (saved.pairs != want.pairs) {
    *why = saved.pairs ? "saved with --pairs, which this run is without"
                       : "saved without --pairs, which this run has";
    return check_result::other_run;
  }
  if (saved.functions.size() != want.functions.size()) {
    *why = "saved with other added functions (then " + shown(names_of(saved.functions)) + "; now " +
           names_of(want.functions) + ")";
    return check_result::other_run;
  }
  for (size_t i = 0; i < want.functions.size(); ++i) {
    const checkpoint_key::function& a = saved.functions[i];
    const checkpoint_key::function& b = want.functions[i];
    if (a == b) continue;
    if (a.name != b.name) {
      *why = "saved with other added functions (then " + shown(names_of(saved.functions)) +
             "; now " + names_of(want.functions) + ")";
      return check_result::other_run;
    }
    *why = "the added function " + b.name + " is not the one it was saved with (then " +
           shown(a.what) + "; now " + b.what + ")";
    return check_result::other_run;
  }
  return check_result::same_run;
}

namespace {

// The last tour is one play hands out below the start squares: a knight's tour that begins
// with them. Play walks every knight's path from them in full, so it finds every such tour, and
// the pruning of the fast search and the splitter (search/prune.h) only leaves out subtrees
// that hold no tour. Their resume, which checks the same three things (squares once, knight's
// moves, the start), therefore finds it, and the engine goes on after it; it is asked here too,
// so that a tour it would not find cannot reach the engine, which would take the search for
// exhausted.
std::string tour_problem(const checkpoint& c, const std::vector<int32_t>& start) {
  const int32_t* t = c.last_tour;
  for (size_t i = 0; i < start.size(); ++i) {
    if (t[i] != start[i]) {
      return "its last tour does not begin at the run's start (" + squares_named(start) +
             "): square " + std::to_string(i + 1) + " is " + square_name(t[i]);
    }
  }
  uint64_t seen = 0;
  for (int i = 0; i < 64; ++i) {
    const int32_t s = t[i];
    if (s < 1 || s > 64) return "its last tour holds " + square_name(s);
    if ((seen >> (s - 1) & 1) != 0) return "its last tour holds " + square_name(s) + " twice";
    seen |= uint64_t{1} << (s - 1);
    if (i == 0) continue;
    bool knight = false;
    for (const int32_t* to = list[t[i - 1]]; *to != 0; ++to) knight = knight || *to == s;
    if (!knight) {
      return "its last tour steps from " + square_name(t[i - 1]) + " to " + square_name(s) +
             ", which is no knight's move";
    }
  }
  const auto n = static_cast<int32_t>(start.size());
  tour_search search(nullptr);
  splitter units;
  if (!search.resume(start.data(), n, t) || (n < kSplit && !units.resume(start.data(), n, t))) {
    return "the search cannot go on after its last tour";
  }
  return "";
}

const char* name_of(int f, const checkpoint_key& want) {
  return f < kFunctions ? kFunctionNames[f] : want.functions[f - kFunctions].name.c_str();
}

// Reads the saved output line by line.
class lines {
 public:
  explicit lines(std::string_view text) : text_(text) {}
  // The next line with its newline; false at the end or before a last line without one.
  bool next(std::string_view* line) {
    const size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) return false;
    *line = text_.substr(at_, end + 1 - at_);
    at_ = end + 1;
    return true;
  }
  size_t at() const { return at_; }
  bool done() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// A saved settings line that stands for this run's: the same, or the line of an added
// function from a library that names its file otherwise (the function is the same: its bytes
// are compared with the key).
bool same_setting(std::string_view saved, std::string_view now, const checkpoint_key& want) {
  if (saved == now) return true;
  for (const checkpoint_key::function& f : want.functions) {
    if (!f.from_file) continue;
    const std::string p = "Added hash: " + f.name + " = " + f.name + " of ";
    if (saved.starts_with(p) && now.starts_with(p) && saved.size() > p.size() + 1) return true;
  }
  return false;
}

// An earlier block's report line: the line its figures would give, but for the figures' own
// digits and commas, which the saved tables no longer show.
bool report_shape(std::string_view saved, const char* model) {
  if (saved.size() != std::strlen(model)) return false;
  const size_t figures = std::string_view(model).find("; ") + 2;
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == model[i]) continue;
    const bool digit = model[i] == ',' || (model[i] >= '0' && model[i] <= '9');
    if (i < figures || !digit || !(saved[i] == ',' || (saved[i] >= '0' && saved[i] <= '9'))) {
      return false;
    }
  }
  return true;
}

bool pairs_shape(std::string_view saved, const char* name) {
  char model[kReportLineSize];
  format_pairs_line(model, name, 0);
  const std::string_view head(model, std::strlen(model) - 2);  // without "0\n"
  if (!saved.starts_with(head) || saved.size() < head.size() + 2) return false;
  for (size_t i = head.size(); i + 1 < saved.size(); ++i) {
    if (saved[i] != ',' && (saved[i] < '0' || saved[i] > '9')) return false;
  }
  return true;
}

// Holds the saved output to the run; on success *head_size is the size of its settings and
// allocation lines.
std::string output_problem(const checkpoint& c, const checkpoint_key& want,
                           const slot_table* tables, int n, size_t* head_size) {
  lines out(c.output), now(want.head);
  std::string_view line, mine;
  for (int i = 1; now.next(&mine); ++i) {
    if (!out.next(&line) || !same_setting(line, mine, want)) {
      return "its output does not begin with this run's settings and allocation lines (line " +
             std::to_string(i) + " differs)";
    }
  }
  *head_size = out.at();
  tour_search first(nullptr);
  first.start(want.start.data(), static_cast<int32_t>(want.start.size()));
  if (!first.next()) return "it counted tours, and no tour begins at the run's start";
  const std::string block = first_tour_block(first.squares());
  if (std::string_view(c.output).substr(out.at(), block.size()) != block) {
    return "its output does not go on with the first-tour block of " + squares_named(want.start);
  }
  lines rest(std::string_view(c.output).substr(out.at() + block.size()));
  const uint64_t blocks = reports_within(c.tours);
  char model[kReportLineSize];
  for (uint64_t m = 0; m < blocks; ++m) {
    const bool last = m + 1 == blocks;
    const std::string which =
        last ? "its last report block" : "its report block " + std::to_string(m + 1);
    for (int f = 0; f < n; ++f) {
      const slot_table& t = tables[f];
      format_report_line(model, name_of(f, want), report_count(m),
                         {t.free_slots, t.max_collisions, t.slots_at_max});
      if (!rest.next(&line)) {
        return "its output holds " + blocks_text(m) + (f == 0 ? "" : " and part of one") +
               ", not the " + std::to_string(blocks) + " of its " + grouped(c.tours) + " tours";
      }
      if (last ? line != model : !report_shape(line, model)) {
        if (last && report_shape(line, model)) {
          return "its last report block disagrees with the report figures saved for " +
                 std::string(name_of(f, want));
        }
        return which + " is not the report of derivative " + grouped(report_count(m)) +
               " (the line of " + name_of(f, want) + ")";
      }
    }
    for (int f = 0; want.pairs && f < n; ++f) {
      if (!rest.next(&line) || !pairs_shape(line, name_of(f, want))) {
        return which + " lacks the pairs line of " + std::string(name_of(f, want));
      }
    }
  }
  if (!rest.done()) {
    return "its output goes on past the " + blocks_text(blocks) + " of its " + grouped(c.tours) +
           " tours";
  }
  return "";
}

}  // namespace

// Every derivative adds one to one counter of a table, so the counters sum to the derivatives
// counted. The counters wrap at 2^32 and so does this sum, which keeps the equality modulo
// 2^32 however full a slot gets. A packed counter is low | mid << 8 | top << 24, each part
// counted where its bucket's mark says it can be non-zero, as counter() reads them.
uint32_t counter_sum(const slot_table& t, int lo, int hi) {
  constexpr size_t kBucket = size_t{1} << kBucketBits;
  const size_t first = static_cast<size_t>(lo) * kBucket, end = static_cast<size_t>(hi) * kBucket;
  uint64_t sum = 0;
  if (!t.packed) {
    for (size_t i = first; i < end; ++i) sum += t.slots[i];
    return static_cast<uint32_t>(sum);
  }
  const uint8_t* low = low_part(t);
  for (size_t i = first; i < end; ++i) sum += low[i];
  for (int b = lo; b < hi; ++b) {
    if (t.carried[b] < kCarriedToMid) continue;
    uint64_t mid = 0, top = 0;
    for (size_t i = b * kBucket; i < (b + 1) * kBucket; ++i) mid += mid_part(t)[i];
    if (t.carried[b] == kCarriedToTop) {
      for (size_t i = b * kBucket; i < (b + 1) * kBucket; ++i) top += top_part(t)[i];
    }
    sum += (mid << 8) + (top << 24);
  }
  return static_cast<uint32_t>(sum);
}

uint32_t counter_sum(const slot_table& t) {
  return counter_sum(t, 0, kBuckets);
}

check_result check_checkpoint(checkpoint* c, const checkpoint_key& want, const slot_table* tables,
                              int n, std::string* reason) {
  return check_state(c, want, tables, nullptr, n, reason);
}

check_result check_state(checkpoint* c, const checkpoint_key& want, const slot_table* tables,
                         const uint32_t* sums, int n, std::string* reason) {
  if (const check_result r = check_key(*c, want, reason); r != check_result::same_run) return r;
  const auto fail = [&](const std::string& why) {
    *reason = why;
    return check_result::not_a_state;
  };
  if (c->table_count != static_cast<uint32_t>(n)) {
    return fail("it holds " + std::to_string(c->table_count) + " tables for its " +
                std::to_string(n) + " functions");
  }
  if (c->tours == 0 || c->tours % kToursPerReport != 0) {
    return fail("its tour count " + grouped(c->tours) +
                " is not that of a report moment, where saves come (a multiple of " +
                grouped(kToursPerReport) + ")");
  }
  if (want.target != 0 && c->tours >= want.target) {
    return fail("its tour count " + grouped(c->tours) + " is not below the run's target of " +
                grouped(want.target));
  }
  if (c->derivatives != c->tours * kTourDerivatives) {
    return fail("its derivative count " + grouped(c->derivatives) + " is not 64 for each of its " +
                grouped(c->tours) + " tours");
  }
  if (const std::string why = tour_problem(*c, want.start); !why.empty()) return fail(why);
  for (int f = 0; f < n; ++f) {
    const uint32_t sum = sums != nullptr ? sums[f] : counter_sum(tables[f]);
    if (sum != static_cast<uint32_t>(c->derivatives)) {
      return fail("the counters of the " + std::string(name_of(f, want)) + " table sum to " +
                  grouped(sum) + " (mod 2^32), not to its derivative count " +
                  grouped(c->derivatives));
    }
  }
  size_t head_size = 0;
  if (const std::string why = output_problem(*c, want, tables, n, &head_size); !why.empty()) {
    return fail(why);
  }
  c->output.replace(0, head_size, want.head);
  return check_result::same_run;
}

}  // namespace hoppath
