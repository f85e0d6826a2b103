/*
 * Finds the entries of one directory that match a DOS skeleton. One scan does the reading and
 * filtering both for find_first, which keeps and sorts the matches, and for count, which only
 * tallies them. find_next then walks the kept list by position without touching the directory,
 * while details asks the file system about the current entry at each call.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>

#include "platform/dos_file.h"
#include "platform/file_path.h"
#include "runtime/text.h"

namespace quarnel {

namespace {

// One part (name or extension): "*" any run, "?" one character or nothing once the part
// has ended (DOS pads its parts with blanks, which "?" matches).
bool match_part(std::string_view p, std::string_view s) {
  // star is the last "*" seen and mark the place in s where its run ends. On a mismatch the run
  // grows by one character and matching resumes after the star: "A*C" against "ABCC" first ends
  // the run before the first C, finds a C left over, and retries with the run "BC".
  std::size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  while (j < s.size()) {
    if (i < p.size() && (p[i] == '?' || ascii_upper(p[i]) == ascii_upper(s[j]))) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == '*') {
      star = i++;
      mark = j;
    } else if (star != std::string_view::npos) {
      i = star + 1;
      j = ++mark;
    } else {
      return false;
    }
  }
  while (i < p.size() && (p[i] == '*' || p[i] == '?')) ++i;
  return i == p.size();
}

// Name part and extension part, split at the last ".".
std::pair<std::string_view, std::string_view> split_extension(std::string_view s) {
  // A leading dot splits too: ".profile" has an empty name part and the extension "profile", so
  // "*" does not match it but "*.*" does.
  auto dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  auto [pn, pe] = split_extension(pattern);
  auto [nn, ne] = split_extension(name);
  return match_part(pn, nn) && match_part(pe, ne);
}

bool DirSearch::find_first(const std::string& skeleton, std::uint8_t attributes) {
  scan(skeleton, attributes, true);
  // Names that differ only in case share a key; comparing the names themselves keeps their order
  // independent of the order readdir gives.
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
  return !entries_.empty();
}

int DirSearch::count(const std::string& skeleton, std::uint8_t attributes) {
  DirSearch search;
  return search.scan(skeleton, attributes, false);
}

int DirSearch::scan(const std::string& skeleton, std::uint8_t attributes, bool keep) {
  entries_.clear();
  pos_ = 0;
  std::string path = skeleton;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
  PathParts parts = split_path(path);
  std::string pattern = parts.name;
  // "/" must keep its slash: stripped, it would become the empty string, which stands for the
  // current directory.
  if (parts.directory.size() <= 1) {
    directory_ = parts.directory;  // the current directory, or "/"
  } else {
    parts.directory.pop_back();
    directory_ = resolve_existing(parts.directory) + "/";
  }
  if (pattern.empty()) return 0;

  std::unique_ptr<DIR, DirCloser> dir(::opendir(directory_.empty() ? "." : directory_.c_str()));
  if (!dir) return 0;
  int found = 0;
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!dos_wildcard_match(pattern, name)) continue;
    bool is_dir = false, is_system = false;
    // The type from readdir saves a stat for most kinds; a link is judged by its target, and an
    // unknown type has to be looked up.
    if (e->d_type == DT_DIR) {
      is_dir = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::stat((directory_ + std::string(name)).c_str(), &st) != 0) continue;  // dangling link
      is_dir = S_ISDIR(st.st_mode);
      is_system = !is_dir && !S_ISREG(st.st_mode);
    } else if (e->d_type != DT_REG) {
      is_system = true;
    }
    // The three filters apply independently: a directory named ".git" needs both the hidden and
    // the directory bit, 0x12.
    if (name[0] == '.' && !(attributes & kAttrHidden)) continue;
    if (is_system && !(attributes & kAttrSystem)) continue;
    if (is_dir && !(attributes & kAttrDirectory)) continue;
    ++found;
    if (keep) entries_.push_back({std::string(name), ascii_upper(std::string(name))});
  }
  return found;
}

bool DirSearch::find_next() {
  if (pos_ >= entries_.size()) return false;
  return ++pos_ < entries_.size();
}

DirEntryDetails DirSearch::details() const {
  DirEntryDetails d;
  const std::string& name = entries_[pos_].name;
  if (name[0] == '.') d.attributes |= kAttrHidden;
  std::string path = directory_ + name;
  struct stat st;
  // An entry that has vanished since the scan, or whose stat fails, keeps the default date and
  // size 0, with at most the hidden bit.
  if (::stat(path.c_str(), &st) != 0) return d;
  if (S_ISDIR(st.st_mode)) {
    d.attributes |= kAttrDirectory;
  } else {
    if (!S_ISREG(st.st_mode)) d.attributes |= kAttrSystem;
    d.size = static_cast<std::uint64_t>(st.st_size);
  }
  // Both tests are needed: access succeeds for root even on a file without write bits, and the
  // write bits say nothing of a file system mounted read-only.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    d.attributes |= kAttrReadOnly;
  std::tm tm{};
  std::time_t t = st.st_mtime;
  if (::localtime_r(&t, &tm)) {
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    // 37 becomes 36; a leap second, 60, is first capped to 59 and becomes 58.
    d.second = std::min(tm.tm_sec, 59) / 2 * 2;  // DOS keeps two-second steps
  }
  return d;
}

}  // namespace quarnel
