// What a checkpoint is bound to besides the arguments: the build of the program that wrote it
// and what each added function computes. The same arguments with another build, or with a
// library rebuilt at the same path, would mix two different computations in one table.
#ifndef HOPPATH_CHECKPOINT_IDENTITY_H_
#define HOPPATH_CHECKPOINT_IDENTITY_H_

#include <string>

namespace hoppath {

// "hoppath VERSION, build ID HEX": the GNU build ID of the running program, which changes
// with every build that changes a byte of it; where the program has none, the crc32 and size
// of its file instead.
std::string program_identity();

// The shared library whose code holds `code`: its file's name, which carries its version on
// Debian (libxxhash.so.0.8.1), and its build ID, as "FILE, build ID HEX".
std::string library_identity(const void* code);

// The crc32 and size of the file at path, as "crc32 0x1234abcd of 15,992 bytes"; false with
// the reason in *error when it cannot be read.
bool file_identity(const std::string& path, std::string* what, std::string* error);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_IDENTITY_H_
