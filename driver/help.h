// The short help for --help, -h and --version. These words alone are an argument count of one,
// so standard output gets the usage text as for any count but two, unchanged; the help goes to
// standard error.
#ifndef HOPPATH_DRIVER_HELP_H_
#define HOPPATH_DRIVER_HELP_H_

#include <string>

namespace hoppath {

// True when the only argument is --help, -h or --version.
bool help_asked(int count, char* const* args);

// The synopsis with every option, what COUNT means, when the first report comes, the exit
// statuses and the version, "\n" after each line.
std::string help_text();

// What every program's help shares, "\n" after each line: the first line, with `name` and the
// version; the lines of SQUARE, COUNT and the options all programs take, with the lines of the
// program's `own` options among them; when the reports come and what reads them.
std::string help_version(const char* name);
std::string help_arguments(const std::string& own);
std::string help_reports();

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_HELP_H_
