// The directory search: find first / find next over the entries of one directory whose
// names match a DOS skeleton ("*.DBF", "SALES.?BF"), with a DOS attribute mask.
//
// Linux mapping: entries come sorted by name so lists are stable; wildcards match without
// regard to letter case; long names are matched and returned whole; a name starting with
// "." is hidden; special files (devices, pipes, sockets) count as system entries; a file
// is read-only when the user may not write it or no one has write permission.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// DOS attribute bits.
enum DosAttribute : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// What a found entry carries beyond its name (one stat of the entry).
struct DirEntryDetails {
  std::uint64_t size = 0;
  int year = 1980, month = 1, day = 1;   // date of last change, local time
  int hour = 0, minute = 0, second = 0;  // second is even, as DOS stores it
  std::uint8_t attributes = 0;           // DOS attribute bits
};

// Whether `name` matches the DOS skeleton `pattern` (the last path component only).
// The skeleton and the name are split at their last "." into a name and an extension
// part, each matched on its own: "*" matches any run, "?" any one character or nothing
// at the end of the part. A skeleton without "." matches names without an extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

class DirSearch {
 public:
  // Starts a search for `skeleton` (a path whose last component may hold wildcards; only
  // "/" separates directories; a leading drive "X:" is dropped). Ordinary files always match;
  // hidden, system and directory entries only when their bit is in `attributes`.
  // False when nothing matches or the directory cannot be read.
  bool find_first(const std::string& skeleton, std::uint8_t attributes);
  // Moves to the next entry; false when there are no more.
  bool find_next();
  // The number of entries a search would find (the order does not matter for it).
  static int count(const std::string& skeleton, std::uint8_t attributes);

  // The current entry (valid after a find that returned true).
  const std::string& name() const { return entries_[pos_].name; }
  DirEntryDetails details() const;

 private:
  struct Entry {
    std::string name;
    std::string key;  // upper-cased name, the sort key
  };
  // Reads the directory; `keep` false only counts.
  int scan(const std::string& skeleton, std::uint8_t attributes, bool keep);
  std::string directory_;  // "" for the current directory, else ending in "/"
  std::vector<Entry> entries_;
  std::size_t pos_ = 0;
};

}  // namespace quarnel
