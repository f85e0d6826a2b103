// Paths as the program sees them on Linux: "/" is the only directory separator, and "\"
// is an ordinary character of a file name. An existing file is found without regard to
// the case of its name, by reading its directory; a batch run reads each directory once.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

struct PathParts {
  std::string directory;  // up to and including the last "/"; empty for none
  std::string name;       // what follows it
};

// directory + name gives the path back.
PathParts split_path(std::string_view path);

// The path of an existing file: `path` itself when it exists, else the entry of its
// directory whose name matches its last component without regard to case (the first in
// name order when several do); `path` unchanged when neither exists.
std::string resolve_existing(const std::string& path);
// Anything at all at that name: a file, a directory, a link.
bool something_at(const std::string& path);
bool file_exists(const std::string& path);
// Something is there that is not a regular file: a directory, a FIFO, a device, a socket.
bool is_special_file(const std::string& path);

// While one lives, resolve_existing reads each directory once, when a name in it is first
// looked for, and answers from that reading afterwards, which the replacements it puts in
// place keep up to date: a run over many tables of one directory then costs a reading of
// the directory, not one for each table. A file that another program creates meanwhile
// is not seen; one it removes is looked for in vain, as after any race. For a run that
// works on a fixed set of names (the batch); at most one at a time, made on the main
// thread before any worker starts.
class DirectoryReadings {
 public:
  DirectoryReadings();
  ~DirectoryReadings();
  DirectoryReadings(const DirectoryReadings&) = delete;
  DirectoryReadings& operator=(const DirectoryReadings&) = delete;

  // How many directories were read, for the tests.
  int readings() const;

 private:
  friend std::string resolve_existing(const std::string& path);
  friend void note_created(const std::string& path);
  using Id = std::pair<dev_t, ino_t>;
  // Each name by its key (in lower case): the first in name order.
  using Names = std::map<std::string, std::string>;

  std::optional<std::string> find(const std::string& directory, const std::string& name);
  void add(const std::string& directory, const std::string& name);

  mutable std::mutex lock_;
  std::map<Id, Names> names_;
  int readings_ = 0;
};

// Says that a file now exists at `path` (a replacement put in place), for the reading of
// its directory.
void note_created(const std::string& path);

}  // namespace quarnel
