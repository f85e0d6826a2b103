#include "app/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "data/file_name.h"
#include "platform/dir_search.h"
#include "platform/file_path.h"

namespace quarnel {

namespace {

std::string lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Calls `found(name, stat)` for each regular file of `directory` ("" for the current one)
// whose name `wanted` takes; the directory is read once.
template <class Wanted, class Found>
void regular_files_in(const std::string& directory, Wanted wanted, Found found) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
  if (!dir) return;
  while (const dirent* e = ::readdir(dir.get())) {
    struct stat entry;
    if (!wanted(std::string(e->d_name)) || ::fstatat(::dirfd(dir.get()), e->d_name, &entry, 0) != 0) continue;
    if (S_ISREG(entry.st_mode)) found(std::string(e->d_name), entry);
  }
}

}  // namespace

RunFiles::RunFiles(const std::vector<std::string>& table_paths) {
  // The memo names of the tables of each directory, in lower case.
  std::map<std::string, std::set<std::string>> memos_in;
  for (const std::string& path : table_paths) {
    struct stat table;
    if (::stat(path.c_str(), &table) == 0 && S_ISREG(table.st_mode))
      files_.push_back(File{table.st_dev, table.st_ino, path, false});
    std::set<std::string>& memos = memos_in[split_path(path).directory];
    for (const char* ext : {".dbt", ".fpt"}) memos.insert(lower(split_path(memo_file_name(path, ext)).name));
  }
  for (const auto& [directory, memos] : memos_in)
    regular_files_in(
        directory, [&memos = memos](const std::string& name) { return memos.count(lower(name)) > 0; },
        [&, &directory = directory](const std::string& name, const struct stat& memo) {
          if (!find(memo.st_dev, memo.st_ino)) files_.push_back(File{memo.st_dev, memo.st_ino, directory + name, true});
        });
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
  if (::lstat(output.c_str(), &here) != 0 || !S_ISREG(here.st_mode)) return std::nullopt;
  const File* f = find(here.st_dev, here.st_ino);
  if (!f) return std::nullopt;
  return f->memo ? "it is the memo file of a table of this run" : "it is a table of this run";
}

bool standard_error_is_read_here() {
  struct stat error;
  if (::fstat(STDERR_FILENO, &error) != 0 || !S_ISREG(error.st_mode)) return false;
  bool read_here = false;
  regular_files_in(
      "",
      [](const std::string& name) {
        for (const char* skeleton : {"*.DBF", "*.DBT", "*.FPT", "COLORS.MEM"})
          if (dos_wildcard_match(skeleton, name)) return true;
        return false;
      },
      [&](const std::string&, const struct stat& file) {
        read_here = read_here || (file.st_dev == error.st_dev && file.st_ino == error.st_ino);
      });
  return read_here;
}

}  // namespace quarnel
