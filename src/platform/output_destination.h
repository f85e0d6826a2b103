// Where an output may go, and the standard streams that must not be written into: the
// checks made before an output is created.
#pragma once

#include <optional>
#include <string>

namespace quarnel {

// Where an output named by the user or derived from a table goes. Standard output: "-",
// or any name of standard output's own file (/dev/stdout, /proc/self/fd/1 ...). Discard:
// /dev/null. File: a regular file to replace, or a new one; a symbolic link there that
// leads to a regular file or nowhere is replaced itself. Refused: anything else, with the
// reason ("not a regular file", "a link to something that is not a regular file", "under
// /proc").
struct OutputDestination {
  enum class Kind { StandardOutput, Discard, File, Refused };
  Kind kind = Kind::File;
  std::string path;    // the file, found without regard to case as resolve_existing does
  std::string reason;  // why it is refused
};
OutputDestination output_destination(const std::string& path);

// Standard input, output and error that are closed get /dev/null, opened for reading
// only: no file the program opens takes their numbers, and a write to a closed standard
// output still fails (EBADF) instead of going into that file. For the start of main().
void hold_closed_standard_streams();

// "standard output" or "standard error" when that stream is the open file `fd` itself,
// which the program then must not write into; nothing otherwise.
std::optional<std::string> standard_stream_on(int fd);
// Whether the file at `path` is the one open at `fd`.
bool is_open_file(int fd, const std::string& path);

}  // namespace quarnel
