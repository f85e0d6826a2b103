// The files a run reads, which nothing of the run may write: the tables named on the command
// line with their memo files, and in the full screen every table, memo file and COLORS.MEM
// of its directory.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

// The tables of a batch or CSV run and their memo files, known by device and inode from
// before the first export on, so that no output of the run (nor standard output or error)
// goes into one of them, whatever name it is reached by.
class RunFiles {
 public:
  // `table_paths`: each table's path as its export opens it. A name that is no file adds
  // nothing; a memo file (.DBT and .FPT) is found without regard to case, as the export
  // finds it.
  explicit RunFiles(const std::vector<std::string>& table_paths);

  // The table or memo file that the file open at `fd` is: its path.
  std::optional<std::string> on_descriptor(int fd) const;
  // Why `output` may not be written: the file at that name, itself and not a link's
  // target (a link is replaced, never written through), is a table or memo file of the run.
  std::optional<std::string> refusal(const std::string& output) const;

 private:
  struct File {
    dev_t device;
    ino_t inode;
    std::string path;
    bool memo;
  };
  const File* find(dev_t device, ino_t inode) const;
  std::vector<File> files_;
};

// Whether standard error is a file the full screen reads in the current directory (a
// table, a memo file or COLORS.MEM, by any of its names there): the full screen then
// writes nothing to it.
bool standard_error_is_read_here();

}  // namespace quarnel
