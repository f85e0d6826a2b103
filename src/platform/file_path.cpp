/*
 * Looks up existing files without regard to case and tells what kind of thing a path names.
 * resolve_existing tries the exact path first, then searches the directory by lower-case key,
 * through the DirectoryReadings object published in g_readings or, when there is none, by a fresh
 * reading. That object keeps its maps under a mutex, and note_created adds new names to them.
 */
#include "platform/file_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "platform/system_calls.h"

namespace quarnel {

// "a/b.txt" gives "a/" and "b.txt", "b.txt" gives an empty directory, and "a/" gives an empty
// name, which callers here check for.
PathParts split_path(std::string_view path) {
  auto slash = path.rfind('/');
  std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  return {std::string(path.substr(0, start)), std::string(path.substr(start))};
}

namespace {

std::atomic<DirectoryReadings*> g_readings{nullptr};

std::string lower_case(std::string name) {
  // Only ASCII letters are folded, whatever the locale; the bytes of other characters must match
  // exactly.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// Keeps `name` under its key unless a name before it in name order is there.
void keep_first(std::map<std::string, std::string>& names, const std::string& name) {
  // try_emplace leaves an entry that is there alone, so "Data" and "DATA" end as "DATA" in
  // whichever order readdir gives them.
  auto [at, fresh] = names.try_emplace(lower_case(name), name);
  if (!fresh && name < at->second) at->second = name;
}

// The names of the directory, by key; nothing when it cannot be read.
std::optional<std::map<std::string, std::string>> read_directory(const std::string& directory) {
  SystemCalls& calls = system_calls();
  DIR* dir = calls.opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return std::nullopt;
  std::map<std::string, std::string> names;
  while (const dirent* e = calls.readdir(dir)) keep_first(names, e->d_name);
  calls.closedir(dir);
  return names;
}

}  // namespace

DirectoryReadings::DirectoryReadings() { g_readings.store(this, std::memory_order_release); }

DirectoryReadings::~DirectoryReadings() {
  // A failed exchange overwrites its expected value, hence the local copy; the pointer is cleared
  // only while it still names this object.
  DirectoryReadings* self = this;
  g_readings.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

int DirectoryReadings::readings() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return readings_;
}

std::optional<std::string> DirectoryReadings::find(const std::string& directory, const std::string& name) {
  struct stat st;
  if (system_calls().stat(directory.empty() ? "." : directory.c_str(), &st) != 0) return std::nullopt;
  // Held while the directory is read, so that two threads asking for the same one do not both read
  // it.
  const std::lock_guard<std::mutex> hold(lock_);
  // Device and inode identify the directory, so "a/" and "./a/" share one reading.
  auto at = names_.find({st.st_dev, st.st_ino});
  if (at == names_.end()) {
    std::optional<Names> names = read_directory(directory);
    ++readings_;
    if (!names) return std::nullopt;  // read again when asked again: it may be readable then
    at = names_.emplace(Id{st.st_dev, st.st_ino}, std::move(*names)).first;
  }
  const auto found = at->second.find(lower_case(name));
  if (found == at->second.end()) return std::nullopt;
  return found->second;
}

void DirectoryReadings::add(const std::string& directory, const std::string& name) {
  struct stat st;
  if (system_calls().stat(directory.empty() ? "." : directory.c_str(), &st) != 0) return;
  const std::lock_guard<std::mutex> hold(lock_);
  // A directory not read yet shows the name when it is.
  if (auto at = names_.find({st.st_dev, st.st_ino}); at != names_.end()) keep_first(at->second, name);
}

void note_created(const std::string& path) {
  if (DirectoryReadings* readings = g_readings.load(std::memory_order_acquire)) {
    const PathParts parts = split_path(path);
    if (!parts.name.empty()) readings->add(parts.directory, parts.name);
  }
}

std::string resolve_existing(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link goes on to the search as a missing file does.
  if (path.empty() || system_calls().stat(path.c_str(), &st) == 0) return path;
  const PathParts parts = split_path(path);
  if (parts.name.empty()) return path;
  std::optional<std::string> found;
  if (DirectoryReadings* readings = g_readings.load(std::memory_order_acquire)) {
    found = readings->find(parts.directory, parts.name);
  } else if (const std::optional<std::map<std::string, std::string>> names = read_directory(parts.directory)) {
    if (const auto at = names->find(lower_case(parts.name)); at != names->end()) found = at->second;
  }
  // Only the last component is matched without case: "in/DATA.TXT" can become "in/data.txt", but
  // "in/" stays as given.
  return found ? parts.directory + *found : path;
}

bool something_at(const std::string& path) {
  struct stat st;
  // lstat also sees a dangling link. An error such as EACCES does not prove the name free, so it
  // counts as something there.
  return system_calls().lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return system_calls().stat(resolve_existing(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_special_file(const std::string& path) {
  struct stat st;
  return system_calls().stat(resolve_existing(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace quarnel
