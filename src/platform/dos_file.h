// DOS-style file services over POSIX: opens with access and sharing modes, create,
// read, write, seek and close, with failures given as DOS error codes.
#pragma once

#include <cstddef>
#include <string>

namespace quarnel {

enum DosCode : int {
  kDosOk = 0,
  kDosNotFound = 2,
  kDosPathNotFound = 3,
  kDosNoHandles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosSharingViolation = 32,
  kDosDiskFull = 39,  // reported for short writes
};

// The DOS code for an errno value.
int dos_code_from_errno(int err);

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

  // Opens an existing file (case-insensitive fallback, see resolve_existing).
  // On failure the result is closed and `dos_error` holds the code; 0 on success.
  static DosFile open(const std::string& path, Access access, Sharing sharing, int& dos_error);
  // Creates a file with normal attributes, truncating an existing one (a case-insensitive
  // match of the name counts as existing). A file locked exclusively, such as an open
  // table, is refused with a sharing violation and left as it is. The new file is held
  // under an exclusive lock until it is closed.
  static DosFile create(const std::string& path, int& dos_error);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int last_error() const { return error_; }  // DOS code of the last failed call

  // Bytes read (0 at the end), or -1 with last_error() set. Retries on EINTR and reads
  // until `n` bytes or the end of the file.
  long long read(void* buf, std::size_t n);
  // Bytes written, or -1 with last_error() set; fewer than `n` means the disk is full.
  // Writing 0 bytes cuts the file at the current position.
  long long write(const void* buf, std::size_t n);
  // whence 0 start, 1 current, 2 end. The new position, or -1 with last_error() set.
  long long seek(long long offset, int whence);
  long long size() const;
  void close();

 private:
  explicit DosFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  int error_ = 0;
};

// The path of an existing file: `path` itself when it exists, else the entry of its
// directory whose name matches its last component without regard to case; `path`
// unchanged when neither exists. "\" counts as a directory separator.
std::string resolve_existing(const std::string& path);
bool file_exists(const std::string& path);
// "\" turned into "/".
std::string native_path(const std::string& path);

}  // namespace quarnel
