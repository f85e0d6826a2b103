// DOS-style file services over POSIX: an existing file opened with access and sharing
// modes, read, written, sought and closed, with failures given as DOS error codes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/file_path.h"
#include "platform/system_calls.h"

namespace quarnel {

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
  int last_error() const { return error_; }                // DOS code of the last failed call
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
}  // namespace quarnel
