// hoppath-analyze: reads hoppath's standard output and holds every report block against an
// ideal random function.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyze/assess.h"
#include "analyze/format.h"
#include "analyze/reader.h"
#include "analyze/replace.h"
#include "analyze/summary.h"
#include "analyze/svg.h"
#include "analyze/table.h"

namespace hoppath {
namespace {

constexpr const char* kProgram = "hoppath-analyze";
constexpr int kFailedStatus = 1;
constexpr int kUsageStatus = 2;

// An input of "-" means standard input, and an empty svg means no plot.
struct options {
  std::string input = "-";
  bool csv = false;
  bool wide = false;
  std::string svg;
};

void complain(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

// Opens the input, then the plot's target, then reads line by line, showing each block as soon as
// the reader completes it. The summary and the plot come last, from what every shown block added.
// Returns the process's exit status.
int run(const options& opt) {
  const bool from_stdin = opt.input == "-";
  const std::string name = from_stdin ? "<stdin>" : opt.input;
  FILE* in = from_stdin ? stdin : std::fopen(opt.input.c_str(), "r");
  if (in == nullptr) {
    complain("cannot open " + name + ": " + std::strerror(errno));
    return kFailedStatus;
  }
  struct stat input;
  // fopen can succeed on a directory, where only the first read would fail, so the type is checked
  // here. Where fstat fails, the plot is opened with a null pointer in place of the input's
  // details.
  const bool input_known = fstat(fileno(in), &input) == 0;
  if (input_known && S_ISDIR(input.st_mode)) {
    complain(name + " is a directory, not hoppath output");
    return kFailedStatus;
  }
  // Checked before reading, so that a wrong path fails now and not after a long live run.
  replacement plot;
  if (!opt.svg.empty()) {
    std::string why;
    int status = 0;
    if (!plot.open(opt.svg, input_known ? &input : nullptr, &why, &status)) {
      complain("will not write the plot to " + opt.svg + ": " + why);
      return status;
    }
  }
  // Without this a run started with no arguments would wait in silence. It goes to stderr, as all
  // of complain's messages do, so standard output holds results only.
  if (from_stdin && isatty(STDIN_FILENO)) {
    complain("reading hoppath's output from standard input (Ctrl-D ends it)");
  }

  reader blocks([&name](uint64_t line, const std::string& what) {
    complain(name + ":" + std::to_string(line) + ": " + what);
  });
  // Hides the function's own name from here on.
  summary run(kSlots);
  // Written before any block is seen, so input without a report still yields a header.
  if (opt.csv) std::fputs(csv_header().c_str(), stdout);
  bool weak_noted = false, shown = false;
  // Text is put together back to front: the table first, then the weak note before it, then the
  // legend before both. Legend and note are each printed once at most.
  auto show = [&opt, &run, &weak_noted, &shown](const block& b) {
    const std::vector<assessment> a = assess_block(b, kSlots);
    std::string text = opt.csv ? csv_rows(b, a) : block_table(b, a, kSlots, opt.wide);
    // The first assessment speaks for all: the lines of a block share one KT_derivatives, so their
    // expected_free is equal, and has_pairs is set for the block as a whole.
    if (!weak_noted && !a.empty() && !a.front().has_pairs &&
        a.front().expected_free < kWeakFreeSlots) {
      weak_noted = true;
      // The CSV holds only its header and rows: the note goes to stderr there, on one line.
      if (opt.csv) {
        const std::string note = weak_note(b, a.front(), kSlots, true);
        // complain ends the line itself, so the note's last character is dropped.
        complain(note.substr(0, note.size() - 1));
      } else {
        text = weak_note(b, a.front(), kSlots, opt.wide) + text;
      }
    }
    if (!opt.csv && !shown) text = legend(opt.wide) + text;
    shown = true;
    std::fputs(text.c_str(), stdout);
    // Flushed per block, so that a live run piped in shows each table when it is due and not when
    // the buffer fills.
    std::fflush(stdout);
    run.add(b, a);
  };
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  uint64_t lines = 0;
  block b;
  // getline reuses and grows buf, so the view passed to feed holds only until the next call. It
  // returns -1 at the end and on an error alike; ferror tells them apart below.
  while ((len = getline(&buf, &cap, in)) >= 0) {
    ++lines;
    std::string_view line(buf, static_cast<size_t>(len));
    // The last line may lack its newline. Where there is one it has to go, since a report line
    // must end right after its "%".
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (blocks.feed(line, &b)) show(b);
  }
  std::free(buf);
  const bool read_failed = std::ferror(in) != 0;
  // Saved before fclose, which may overwrite errno.
  const int read_errno = errno;
  if (!from_stdin) std::fclose(in);
  // Leaves before finish, the summary and the commit, so a partial read produces neither totals
  // nor a plot.
  if (read_failed) {
    complain("cannot read " + name + ": " + std::strerror(read_errno));
    return kFailedStatus;
  }
  // A first block whose size is not yet known may be ended only by the end of the input; it comes
  // out here.
  if (blocks.finish(&b)) show(b);

  // No line was recognised at all, which points to a wrong file and counts as a failure.
  // Recognised lines without any report block get only a message below, and the status stays 0.
  if (blocks.hoppath_lines() == 0) {
    complain(name + ": not hoppath output: " +
             (lines == 0 ? std::string("it is empty")
                         : "none of its " + std::to_string(lines) +
                               (lines == 1 ? " line is" : " lines is") + " one hoppath prints"));
    return kFailedStatus;
  }
  if (blocks.complete() == 0 && blocks.cut_short() == 0 && blocks.skipped() == 0) {
    complain(name + ": no report yet: " + first_report_text());
  }
  if (!opt.csv) {
    std::fputs(run.text(opt.wide).c_str(), stdout);
    std::printf("blocks: %llu complete, %llu cut short; lines skipped: %llu\n",
                static_cast<unsigned long long>(blocks.complete()),
                static_cast<unsigned long long>(blocks.cut_short()),
                static_cast<unsigned long long>(blocks.skipped()));
  }
  int status = 0;
  // A failed commit does not return at once, so the check of standard output still runs and can
  // report its own error.
  if (!opt.svg.empty()) {
    std::string why;
    if (!plot.commit(svg_plot(run), &why)) {
      complain("cannot write " + opt.svg + ": " + why);
      status = kFailedStatus;
    }
  }
  // The flush catches what is still buffered, such as a write to a full disk; ferror catches a
  // failure of any earlier write, whose result was not looked at.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    complain("cannot write standard output");
    status = kFailedStatus;
  }
  return status;
}

}  // namespace
}  // namespace hoppath

int main(int argc, char** argv) {
  CLI::App app("Holds each report block of hoppath's output against an ideal random function.",
               hoppath::kProgram);
  hoppath::options opt;
  // CLI11 does not wrap descriptions (it indents the lines after a newline in one): broken
  // by hand, and a narrower first column, keep the help within 80 columns.
  app.get_formatter()->column_width(22);
  app.add_option("FILE", opt.input, "hoppath's output (default, or -: standard input)");
  app.add_flag("--csv", opt.csv, "print CSV rows instead of tables");
  app.add_flag("--wide", opt.wide,
               "print every column of the tables, not only those that\n"
               "decide (wider than 80 columns)");
  app.add_option("--svg", opt.svg,
                 "also write a plot of each function's z against keys per\n"
                 "slot to FILE, replacing it once the input has ended")
      ->type_name("FILE");
  app.set_version_flag("--version", std::string(hoppath::kProgram) + " " + HOPPATH_VERSION);
  // One line that says whose message it is, as every other one does.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    std::string what = e.what();
    // An error text of several lines is flattened to one.
    for (char& c : what) {
      if (c == '\n') c = ' ';
    }
    return std::string(hoppath::kProgram) + ": " + what + "; " + hoppath::kProgram +
           " --help lists the options\n";
  });
  try {
    // CLI11 has a separate exit code for each kind of error; exit prints the message, and every
    // nonzero code becomes kUsageStatus.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version land here too, with status 0.
    return app.exit(e) == 0 ? 0 : hoppath::kUsageStatus;
  }
  return hoppath::run(opt);
}
