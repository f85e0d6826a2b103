#include "platform/dos_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "runtime/runtime.h"

namespace quarnel {

DosFile::~DosFile() { close(); }

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      system_error_(other.system_error_),
      calls_(std::move(other.calls_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    system_error_ = other.system_error_;
    calls_ = std::move(other.calls_);
  }
  return *this;
}

DosFile DosFile::open(const std::string& path, Access access, Sharing sharing, int& dos_error, int* system_error) {
  int unused = 0;
  int& err_out = system_error ? *system_error : unused;
  err_out = 0;
  std::string p = resolve_existing(path);
  int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  // Without O_NONBLOCK the open of a FIFO waits for its other end, for ever.
  int fd = system_calls().open(p.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err_out = errno;
    dos_error = open_failure_code(err_out, p);
    return DosFile();
  }
  struct stat st;
  if (system_calls().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    system_calls().close(fd);
    dos_error = kDosAccessDenied;
    return DosFile();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int lock = sharing == Sharing::DenyAll ? LOCK_EX : sharing == Sharing::DenyWrite ? LOCK_SH : 0;
  if (lock && system_calls().flock(fd, lock | LOCK_NB) != 0) {
    int err = errno;
    err_out = err;
    system_calls().close(fd);
    dos_error = err == EWOULDBLOCK ? kDosSharingViolation : dos_code_from_errno(err);
    return DosFile();
  }
  dos_error = 0;
  return DosFile(fd);
}

long long DosFile::read(void* buf, std::size_t n) {
  if (fd_ < 0) {
    error_ = kDosInvalidHandle;
    return -1;
  }
  system_error_ = 0;
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = calls().read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      failed_with(errno);
      return done > 0 ? static_cast<long long>(done) : -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(done);
}

long long DosFile::read_at(long long offset, void* buf, std::size_t n) const {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    const auto at = static_cast<off_t>(offset + static_cast<long long>(done));
    ssize_t r = calls().pread(fd_, p + done, n - done, at);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;  // what was read is not to be used; errno says why
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(done);
}

long long DosFile::write(const void* buf, std::size_t n) {
  if (fd_ >= 0 && n == 0) {
    off_t pos = system_calls().lseek(fd_, 0, SEEK_CUR);
    if (pos < 0 || system_calls().ftruncate(fd_, pos) != 0) {
      failed_with(errno);
      return -1;
    }
    return 0;
  }
  const std::string_view piece(static_cast<const char*>(buf), n);
  return write(std::span(&piece, 1));
}

std::span<std::string_view> drop_written(std::span<std::string_view> pieces, std::size_t bytes) {
  while (!pieces.empty() && bytes >= pieces.front().size()) {
    bytes -= pieces.front().size();
    pieces = pieces.subspan(1);
  }
  if (!pieces.empty()) pieces.front().remove_prefix(bytes);
  return pieces;
}

namespace {

// A write to a pipe, a socket or a terminal may wait for a reader for ever: it waits in
// slices of this length, looking for a termination request between them.
constexpr int kWaitSliceMs = 20;

// Whether writes to `fd` may wait for another process: anything but a file on a disk.
bool writes_may_wait(int fd) {
  struct stat st;
  if (system_calls().fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return false;
  return !(S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3));  // /dev/null takes all at once
}

// One write of the pieces that does not wait for the descriptor: a write that would wait
// takes nothing (EAGAIN). Where the system cannot write without waiting (a terminal), at
// most PIPE_BUF bytes, which a descriptor that polled writable takes at once.
ssize_t write_without_waiting(int fd, std::vector<iovec>& io, bool& nowait) {
  if (nowait) {
    const ssize_t w = system_calls().pwritev2(fd, io.data(), static_cast<int>(io.size()), -1, RWF_NOWAIT);
    if (w >= 0 || errno != EOPNOTSUPP) return w;
    nowait = false;
  }
  std::size_t room = PIPE_BUF, count = 0;
  while (count < io.size() && room > 0) {
    io[count].iov_len = std::min(io[count].iov_len, room);
    room -= io[count++].iov_len;
  }
  return system_calls().writev(fd, io.data(), static_cast<int>(count));
}

}  // namespace

long long write_descriptor(int fd, std::span<const std::string_view> pieces, int& dos_error, int* system_error) {
  std::vector<std::string_view> left(pieces.begin(), pieces.end());
  std::span<std::string_view> rest = drop_written(left, 0);
  std::vector<iovec> io;
  std::size_t done = 0;
  const bool may_wait = !rest.empty() && writes_may_wait(fd);
  bool nowait = true;  // until the descriptor says it cannot
  auto failed = [&](int code, int err) {
    dos_error = code;
    if (system_error) *system_error = err;
    return done > 0 ? static_cast<long long>(done) : -1LL;
  };
  while (!rest.empty()) {
    io.clear();
    for (std::string_view piece : rest.first(std::min<std::size_t>(rest.size(), IOV_MAX)))
      io.push_back({const_cast<char*>(piece.data()), piece.size()});
    ssize_t w;
    if (may_wait) {
      // A partial write goes on from where it stopped, unless the program is to end.
      if (Runtime::termination_requested()) return failed(kDosWriteFault, EINTR);
      pollfd p{fd, POLLOUT, 0};
      const int ready = system_calls().poll(&p, 1, kWaitSliceMs);
      if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
      if (ready < 0) return failed(dos_code_from_errno(errno), errno);
      w = write_without_waiting(fd, io, nowait);
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    } else {
      w = system_calls().writev(fd, io.data(), static_cast<int>(io.size()));
    }
    if (w < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return failed(dos_code_from_errno(err), err);
    }
    if (w == 0) break;
    done += static_cast<std::size_t>(w);
    rest = drop_written(rest, static_cast<std::size_t>(w));
  }
  return static_cast<long long>(done);
}

long long DosFile::write(std::span<const std::string_view> pieces) {
  if (fd_ < 0) {
    error_ = kDosInvalidHandle;
    return -1;
  }
  system_error_ = 0;
  return write_descriptor(fd_, pieces, error_, &system_error_);
}

long long DosFile::seek(long long offset, int whence) {
  if (fd_ < 0) {
    error_ = kDosInvalidHandle;
    return -1;
  }
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  off_t r = system_calls().lseek(fd_, static_cast<off_t>(offset), w);
  if (r < 0) {
    failed_with(errno);
    return -1;
  }
  return r;
}

long long DosFile::size() const {
  struct stat st;
  if (fd_ < 0 || system_calls().fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void DosFile::close() {
  if (fd_ >= 0) {
    system_calls().close(fd_);
    fd_ = -1;
  }
}

bool DosFile::close_checked() {
  if (fd_ < 0) return true;
  int r = system_calls().close(std::exchange(fd_, -1));
  if (r != 0 && errno != EINTR) {
    failed_with(errno);
    return false;
  }
  return true;
}

void DosFile::failed_with(int err) {
  error_ = dos_code_from_errno(err);
  system_error_ = err;
}

}  // namespace quarnel
