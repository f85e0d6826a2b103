// DOS-style file services over POSIX: opens with access and sharing modes, create,
// read, write, seek and close, with failures given as DOS error codes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_path.h"
#include "platform/system_calls.h"

namespace quarnel {

enum DosCode : int {
  kDosOk = 0,
  kDosNotFound = 2,
  kDosPathNotFound = 3,
  kDosNoHandles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosWriteFault = 29,  // a write given up because the program is to end
  kDosReadFault = 30,   // a read that failed, or found the file shorter than it was
  kDosSharingViolation = 32,
  kDosDiskFull = 39,  // reported for short writes
};

// The DOS code for an errno value.
int dos_code_from_errno(int err);
// A DOS code in words for a message, the number after them: "access denied (DOS error 5)".
std::string dos_error_words(int code);
// A failure in the system's own words, as the C locale gives them whatever the user's
// locale is: "No such file or directory" for ENOENT. Without an errno value (0), the
// words of the DOS code instead ("No space left on device" for a short write).
std::string system_error_words(int system_error, int dos_code = 0);

// The pieces after their first `bytes` bytes: the pieces written whole dropped, the next
// one shortened, and empty pieces at the front dropped too.
std::span<std::string_view> drop_written(std::span<std::string_view> pieces, std::size_t bytes);

enum class Access { Read, Write, ReadWrite };
// DenyAll takes an exclusive advisory lock, DenyWrite a shared one; the others none.
enum class Sharing { Compatible, DenyAll, DenyWrite, DenyRead, DenyNone };

// An open file; closed by the destructor.
class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Opens an existing regular file (case-insensitive fallback, see resolve_existing).
  // Anything else (a directory, a FIFO, a device, a socket) is refused with access denied,
  // and the open never waits, not even for the other end of a FIFO. On failure the result
  // is closed and `dos_error` holds the code; 0 on success. `system_error`, when given,
  // gets the errno value of the failure (0 when there is none, as for a FIFO).
  static DosFile open(const std::string& path, Access access, Sharing sharing, int& dos_error,
                      int* system_error = nullptr);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int last_error() const { return error_; }  // DOS code of the last failed call
  int last_system_error() const { return system_error_; }  // its errno value (0: none)

  // Bytes read (0 at the end), or -1 with last_error() set. Retries on EINTR and reads
  // until `n` bytes or the end of the file.
  long long read(void* buf, std::size_t n);
  // As read(), from `offset` on, leaving the position as it was; -1 on a failure, even
  // after some bytes, with errno set and without setting last_error(), so that any number
  // of threads may read at once.
  long long read_at(long long offset, void* buf, std::size_t n) const;
  // Bytes written, or -1 with last_error() set; fewer than `n` means the disk is full, or
  // (last_error() kDosWriteFault) that a termination request came while a pipe, socket
  // or terminal would not take the bytes: such a write waits in short slices, looking at
  // Runtime::termination_requested() between them, never changing the descriptor's
  // flags. Writing 0 bytes cuts the file at the current position.
  long long write(const void* buf, std::size_t n);
  // The pieces one after another, in as few calls as the system allows; as write() (of at
  // least one byte).
  long long write(std::span<const std::string_view> pieces);
  // whence 0 start, 1 current, 2 end. The new position, or -1 with last_error() set.
  long long seek(long long offset, int whence);
  long long size() const;
  void close();
  // Closes and says whether the file system took every byte (it may report a failed
  // write only now); false with last_error() set.
  bool close_checked();
  // Takes over an open descriptor.
  static DosFile adopt(int fd) { return DosFile(fd); }
  // The reads of this file go through `calls` from now on (a test's failing reads of one
  // file), not through system_calls().
  void set_calls(std::shared_ptr<SystemCalls> calls) { calls_ = std::move(calls); }

 private:
  explicit DosFile(int fd) : fd_(fd) {}
  void failed_with(int err);
  SystemCalls& calls() const { return calls_ ? *calls_ : system_calls(); }

  int fd_ = -1;
  int error_ = 0;
  int system_error_ = 0;
  std::shared_ptr<SystemCalls> calls_;
};

// What DosFile::write does, for any open descriptor: the pieces one after another, a
// descriptor that may wait written in short slices; `dos_error` gets the code of a
// failure, `system_error` (when given) its errno value.
long long write_descriptor(int fd, std::span<const std::string_view> pieces, int& dos_error,
                           int* system_error = nullptr);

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
  long long size_ = 0;         // bytes written
  long long written_back_ = -1;  // bytes whose write-back was started; -1: none is started early
  std::string path_;
  std::string temp_;  // empty once committed or abandoned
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
