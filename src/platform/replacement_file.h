// The new contents of an output, put in place of the old file only once complete.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

namespace quarnel {

// The new contents of a file, written under a unique temporary name in its directory and
// put in place of the old file only by commit(): until then an existing file stays as it
// was, and a replacement dropped without commit() is removed. A symbolic link at the path
// is replaced by the new file, never written through.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() { abandon(); }
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Starts the replacement of `path` (a case-insensitive match of an existing name counts
  // as that file). Refused, with the DOS code in `dos_error`, when the path names
  // something other than a regular file or a symbolic link, a file the user may not write,
  // or a file held exclusively (such as an open table), or when the directory takes no new
  // file. The new file gets the old one's permission bits (0777, never set-user-ID,
  // set-group-ID or sticky) and, where the process may, its owner and group; a new output
  // gets 0666 less the umask. `system_error`, when given, gets the
  // errno value of the failure (0 when the refusal is the program's own).
  static ReplacementFile create(const std::string& path, int& dos_error, int* system_error = nullptr);
  // The errno value of the last write or commit that failed (0: none, or a short write).
  int last_system_error() const { return commit_error_ != 0 ? commit_error_ : file_.last_system_error(); }

  bool is_open() const { return file_.is_open(); }
  // As DosFile::write. When the new file replaces one, the write-back of each whole page
  // written is started at once (without waiting for it to finish), so that putting the new
  // file in place does not start it for the whole file then.
  long long write(const void* buf, std::size_t n) { return written(file_.write(buf, n)); }
  long long write(std::span<const std::string_view> pieces) { return written(file_.write(pieces)); }
  // Closes the new file and renames it over the old one, whose space is given back
  // afterwards, on a thread of its own. 0, or the DOS code of the
  // failure. After a failed rename the new file is kept and can_retry() says so; a failed
  // close may have lost bytes, so the new file is removed and nothing is left to retry.
  int commit();
  bool can_retry() const { return !temp_.empty(); }
  // Closes and removes the new file.
  void abandon();
  // When the new file could not be removed: its name and why, for the failure's line
  // (".T.ASC.x7Qz3k.tmp left behind: Permission denied"); empty otherwise.
  const std::string& left_behind() const { return left_behind_; }

 private:
  long long written(long long bytes);

  DosFile file_;
  long long size_ = 0;           // bytes written
  long long written_back_ = -1;  // bytes whose write-back was started; -1: none is started early
  std::string path_;
  std::string temp_;      // empty once committed or abandoned
  int commit_error_ = 0;  // errno of a failed commit
  std::string left_behind_;
  // temp_ as the crash handler sees it, at an address that moves of this object keep.
  std::unique_ptr<char[]> published_;
};

// The left_behind() words of the last new file, of any replacement, that could not be
// removed since the last call, for the line of an export that ended the system; empty
// when none was.
std::string take_left_behind();

// Removes the new file of the replacement being written, if there is one. Only
// async-signal-safe calls: for the handler of a signal that ends the program at once.
void remove_unfinished_replacement() noexcept;

}  // namespace quarnel
