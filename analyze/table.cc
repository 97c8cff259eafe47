#include "analyze/table.h"

#include "analyze/format.h"

namespace hoppath {

namespace {

std::string count(uint64_t v) {
  return grouped_fixed(static_cast<double>(v), 0);
}

// A name in quotes, its quotes doubled, if it holds a comma or a quote; as it is otherwise.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string block_table(const block& b, const std::vector<assessment>& a, uint64_t slots) {
  const uint64_t n = b.lines.front().derivatives;
  std::string out =
      printf_text("KT_derivatives = %s (%.3f keys a slot), block at line %llu\n", count(n).c_str(),
                  static_cast<double>(n) / static_cast<double>(slots),
                  static_cast<unsigned long long>(b.first_line));
  out +=
      printf_text("%-14s %5s %11s %12s %10s %12s %14s %9s %8s  %s\n", "function", "max", "at max",
                  "ideal at max", "p(max>=)", "free", "ideal free", "sd", "z", "verdict");
  for (size_t f = 0; f < b.lines.size(); ++f) {
    const report_line& r = b.lines[f];
    const assessment& s = a[f];
    out += printf_text("%-14s %5llu %11s %12.3g %10s %12s %14s %9s %+8.2f  %s\n", r.name.c_str(),
                       static_cast<unsigned long long>(r.max), count(r.slots_at_max).c_str(),
                       s.expected_at_max, probability_text(s.p_max_at_least).c_str(),
                       count(r.free).c_str(), grouped_fixed(s.expected_free, 1).c_str(),
                       grouped_fixed(s.sd_free, 1).c_str(), s.z_free, verdict_text(s.v));
  }
  out += "ranking, closest to random first:";
  const std::vector<int> order = rank(a);
  for (size_t i = 0; i < order.size(); ++i) {
    out += printf_text(" %zu. %s", i + 1, b.lines[order[i]].name.c_str());
  }
  return out + "\n\n";
}

std::string csv_header() {
  return "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
         "p_max_at_least,expected_at_max,verdict\n";
}

std::string csv_rows(const block& b, const std::vector<assessment>& a) {
  std::string out;
  for (size_t f = 0; f < b.lines.size(); ++f) {
    const report_line& r = b.lines[f];
    const assessment& s = a[f];
    out += printf_text("%llu,%s,%llu,%llu,%llu,%.3f,%.3f,%.4f,%.6e,%.6e,%s\n",
                       static_cast<unsigned long long>(r.derivatives), csv_field(r.name).c_str(),
                       static_cast<unsigned long long>(r.max),
                       static_cast<unsigned long long>(r.slots_at_max),
                       static_cast<unsigned long long>(r.free), s.expected_free, s.sd_free,
                       s.z_free, s.p_max_at_least, s.expected_at_max, verdict_text(s.v));
  }
  return out;
}

}  // namespace hoppath
