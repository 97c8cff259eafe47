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

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_HELP_H_
