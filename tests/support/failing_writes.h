// Writes that fail as a full disk fails them, through the file services' system calls:
// each file takes `bytes` bytes, a write that would go past them takes what fits, and
// the next fails with `error` (ENOSPC, or EFBIG as a file size limit gives). Set with
// InjectedCalls for the life of a test's step.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/system_calls.h"

namespace quarnel::testing {

class WriteLimit : public SystemCalls {
 public:
  explicit WriteLimit(off_t bytes, int error = ENOSPC) : bytes_(bytes), error_(error) {}

  // Writes take everything from now on: room made on the disk.
  void lift() { bytes_ = -1; }

  ssize_t writev(int fd, const iovec* io, int count) override {
    std::vector<iovec> fitting(io, io + count);
    if (!fit(fd, fitting)) return -1;
    return SystemCalls::writev(fd, fitting.data(), static_cast<int>(fitting.size()));
  }
  ssize_t pwritev2(int fd, const iovec* io, int count, off_t offset, int flags) override {
    std::vector<iovec> fitting(io, io + count);
    if (!fit(fd, fitting)) return -1;
    return SystemCalls::pwritev2(fd, fitting.data(), static_cast<int>(fitting.size()), offset, flags);
  }

 private:
  // Cuts the pieces to the room left in a regular file; false, errno set, for none.
  bool fit(int fd, std::vector<iovec>& io) const {
    const off_t bytes = bytes_;
    struct stat st;
    if (bytes < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    off_t room = bytes - ::lseek(fd, 0, SEEK_CUR);
    if (room <= 0) {
      errno = error_;
      return false;
    }
    for (iovec& piece : io) {
      piece.iov_len = std::min<std::size_t>(piece.iov_len, static_cast<std::size_t>(room));
      room -= static_cast<off_t>(piece.iov_len);
    }
    return true;
  }

  std::atomic<off_t> bytes_;
  const int error_;
};

// `calls` are the file services' calls while this lives.
class InjectedCalls {
 public:
  explicit InjectedCalls(SystemCalls& calls) { set_system_calls(&calls); }
  ~InjectedCalls() { set_system_calls(nullptr); }
  InjectedCalls(const InjectedCalls&) = delete;
  InjectedCalls& operator=(const InjectedCalls&) = delete;
};

}  // namespace quarnel::testing
