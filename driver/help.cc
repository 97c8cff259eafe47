/*
 * Recognises a lone request for help and assembles the help text from shared pieces. help_text
 * joins the version line, its synopsis, the shared argument lines with hoppath's own options
 * passed in, the report lines and the exit statuses, in that order. Each piece ends in a newline,
 * so they are joined with nothing between them.
 */
#include "driver/help.h"

#include <cstdint>
#include <cstring>

#include "report/grouped.h"
#include "report/moment.h"
#include "report/names.h"

namespace hoppath {

bool help_asked(int count, char* const* args) {
  // The count is tested first, so args[0] is read only when there is an argument.
  if (count != 1) return false;
  for (const char* word : {"--help", "-h", "--version"}) {
    if (std::strcmp(args[0], word) == 0) return true;
  }
  return false;
}

std::string help_version(const char* name) {
  return std::string(name) + " " HOPPATH_VERSION "\n";
}

// `own` lands unaltered between --hash-lib and --progress, so it must bring its own indent, column
// alignment and final newline; without that newline --progress would run on from its last line.
std::string help_arguments(const std::string& own) {
  return "  SQUARE                  the start square, a1 to h8\n"
         "  COUNT                   the run stops after COUNT x 64 tours; 0 walks every\n"
         "                          tour from SQUARE, which does not end in a lifetime\n"
         "  --hash NAME             also hash with NAME from the catalogue\n"
         "                          (--hash list a8 1 lists it)\n"
         "  --hash-lib FILE:SYMBOL  also hash with uint32_t SYMBOL(const void*, size_t)\n"
         "                          from the shared library FILE\n" +
         own +
         "  --progress SECONDS      a progress line on stderr every SECONDS, for a log;\n"
         "                          on a terminal too, instead of the live line; 0: none\n"
         "  --pairs                 each report also gives, per function, the pairs of\n"
         "                          texts that share a slot\n";
}

std::string help_reports() {
  char buf[kGroupedSize];
  const std::string tours = grouped_trimmed(kToursPerReport, buf);
  // COUNT is in units of 64 tours, hence the division. It is exact only while kToursPerReport is a
  // multiple of 64: a spacing of 1000 would show 15, and 15 x 64 = 960 tours end before the first
  // report.
  return "Each tour gives 64 texts, each hashed by every function. The first report comes\n"
         "after " +
         tours + " tours (a COUNT of at least " + std::to_string(kToursPerReport / 64) +
         "), then one every " + tours +
         "\ntours.\n"
         "Read the output with hoppath-analyze(1).\n";
}

// The exit statuses and the defaults (600 seconds, 1G) are typed here as text, not taken from
// constants, so a change to them in the code needs a change here too.
std::string help_text() {
  return help_version("hoppath") +
         "usage: hoppath [--checkpoint FILE [--every SECONDS]] [--hash NAME]...\n"
         "       [--hash-lib FILE:SYMBOL]... [--memory SIZE] [--pairs]\n"
         "       [--progress SECONDS] SQUARE COUNT\n" +
         help_arguments(
             "  --checkpoint FILE       save the run to FILE as it goes, resume from it if it\n"
             "                          exists (with the same build of hoppath), remove it at\n"
             "                          the end\n"
             "  --every SECONDS         between saves (600 unless given)\n"
             "  --memory SIZE           for the engine's buffers beside the tables, as 512M or\n"
             "                          2G (1G unless given)\n") +
         help_reports() +
         "Exit statuses: 0 usage text, --hash list or every tour walked; 1 target reached\n"
         "or a table refused; 2 an option refused; 13 not a square; 65 a checkpoint\n"
         "refused; 73 no checkpoint can be written; 74 standard output cannot be written;\n"
         "75 another run holds the checkpoint; 128 + the signal for a run a signal ended\n"
         "(130 Ctrl-C, 143 SIGTERM), which says on stderr how far it got.\n";
}

}  // namespace hoppath
