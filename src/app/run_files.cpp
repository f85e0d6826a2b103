/*
 * Recognises files by device and inode, so that links and different spellings of a path lead to
 * the same answer. The RunFiles constructor records tables and memo files once, and
 * on_descriptor() and refusal() look up an open file or an output name in that record.
 * standard_error_is_read_here() keeps no record and scans the current directory at each call.
 */
#include "app/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "data/file_name.h"
#include "platform/dir_search.h"
#include "platform/file_path.h"

namespace quarnel {

namespace {

// Calls `found(stat)` for each regular file of the current directory whose name
// `wanted` takes; the directory is read once.
template <class Wanted, class Found>
void regular_files_here(Wanted wanted, Found found) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
  if (!dir) return;
  while (const dirent* e = ::readdir(dir.get())) {
    struct stat entry;
    // The name is tested first, so only matching entries cost a stat. Flags of 0 follow links: a
    // link to a table yields the table's own device and inode.
    if (!wanted(std::string(e->d_name)) || ::fstatat(::dirfd(dir.get()), e->d_name, &entry, 0) != 0) continue;
    if (S_ISREG(entry.st_mode)) found(entry);
  }
}

}  // namespace

RunFiles::RunFiles(const std::vector<std::string>& table_paths) {
  const auto add = [this](const std::string& path, bool memo) {
    struct stat file;
    // A file reached twice is kept once, with the path and memo flag of its first entry.
    if (::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && !find(file.st_dev, file.st_ino))
      files_.push_back(File{file.st_dev, file.st_ino, path, memo});
  };
  for (const std::string& path : table_paths) {
    add(path, false);
    // Each memo file found as the table's export finds it.
    for (const char* ext : {".DBT", ".FPT"}) add(resolve_existing(memo_file_name(path, ext)), true);
  }
}

const RunFiles::File* RunFiles::find(dev_t device, ino_t inode) const {
  for (const File& f : files_)
    if (f.device == device && f.inode == inode) return &f;
  return nullptr;
}

std::optional<std::string> RunFiles::on_descriptor(int fd) const {
  struct stat open;
  if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode)) return std::nullopt;
  if (const File* f = find(open.st_dev, open.st_ino)) return f->path;
  return std::nullopt;
}

std::optional<std::string> RunFiles::refusal(const std::string& output) const {
  struct stat here;
  // An output that does not exist yet fails here and is not refused.
  if (::lstat(output.c_str(), &here) != 0 || !S_ISREG(here.st_mode)) return std::nullopt;
  const File* f = find(here.st_dev, here.st_ino);
  if (!f) return std::nullopt;
  return f->memo ? "it is the memo file of a table of this run" : "it is a table of this run";
}

bool standard_error_is_read_here() {
  struct stat error;
  if (::fstat(STDERR_FILENO, &error) != 0 || !S_ISREG(error.st_mode)) return false;
  bool read_here = false;
  regular_files_here(
      [](const std::string& name) {
        for (const char* skeleton : {"*.DBF", "*.DBT", "*.FPT", "COLORS.MEM"})
          if (dos_wildcard_match(skeleton, name)) return true;
        return false;
      },
      [&](const struct stat& file) {
        // The scan cannot be stopped early, so a match is kept by the "or" while later files pass.
        read_here = read_here || (file.st_dev == error.st_dev && file.st_ino == error.st_ino);
      });
  return read_here;
}

}  // namespace quarnel
