#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quarnel {

int dos_code_from_errno(int err) {
  switch (err) {
    case ENOENT: return kDosNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kDosPathNotFound;
    case EMFILE: case ENFILE: return kDosNoHandles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case EWOULDBLOCK: return kDosSharingViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return kDosDiskFull;
    default: return kDosAccessDenied;
  }
}

std::string native_path(const std::string& path) {
  std::string p = path;
  for (auto& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string resolve_existing(const std::string& path) {
  std::string p = native_path(path);
  struct stat st;
  if (p.empty() || ::stat(p.c_str(), &st) == 0) return p;
  auto slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  if (base.empty()) return p;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return p;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, base.c_str()) == 0) {
      // several spellings: take the first in name order, so the choice is stable
      if (found.empty() || std::string(e->d_name) < found) found = e->d_name;
    }
  }
  ::closedir(d);
  if (found.empty()) return p;
  return slash == std::string::npos ? found : p.substr(0, slash + 1) + found;
}

namespace {
// ENOENT is "file not found" when the directory exists and "path not found" when not.
int open_failure_code(int err, const std::string& path) {
  if (err != ENOENT) return dos_code_from_errno(err);
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return kDosNotFound;
  struct stat st;
  std::string dir = path.substr(0, slash);
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosNotFound : kDosPathNotFound;
}
}  // namespace

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(resolve_existing(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

DosFile::~DosFile() { close(); }

DosFile::DosFile(DosFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

DosFile DosFile::open(const std::string& path, Access access, Sharing sharing, int& dos_error) {
  std::string p = resolve_existing(path);
  int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    dos_error = open_failure_code(errno, p);
    return DosFile();
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    dos_error = kDosAccessDenied;
    return DosFile();
  }
  int lock = sharing == Sharing::DenyAll ? LOCK_EX : sharing == Sharing::DenyWrite ? LOCK_SH : 0;
  if (lock && ::flock(fd, lock | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    dos_error = err == EWOULDBLOCK ? kDosSharingViolation : dos_code_from_errno(err);
    return DosFile();
  }
  dos_error = 0;
  return DosFile(fd);
}

DosFile DosFile::create(const std::string& path, int& dos_error) {
  std::string p = resolve_existing(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    dos_error = open_failure_code(errno, p);
    return DosFile();
  }
  // A file held open exclusively (a table being read, by this program or another) is
  // refused as DOS refuses it, before a byte of it is cut.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    dos_error = kDosSharingViolation;
    return DosFile();
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    dos_error = dos_code_from_errno(err);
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
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      error_ = dos_code_from_errno(errno);
      return done > 0 ? static_cast<long long>(done) : -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(done);
}

long long DosFile::write(const void* buf, std::size_t n) {
  if (fd_ < 0) {
    error_ = kDosInvalidHandle;
    return -1;
  }
  if (n == 0) {
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd_, pos) != 0) {
      error_ = dos_code_from_errno(errno);
      return -1;
    }
    return 0;
  }
  std::size_t done = 0;
  auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = dos_code_from_errno(errno);
      return done > 0 ? static_cast<long long>(done) : -1;
    }
    if (w == 0) break;
    done += static_cast<std::size_t>(w);
  }
  return static_cast<long long>(done);
}

long long DosFile::seek(long long offset, int whence) {
  if (fd_ < 0) {
    error_ = kDosInvalidHandle;
    return -1;
  }
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), w);
  if (r < 0) {
    error_ = dos_code_from_errno(errno);
    return -1;
  }
  return r;
}

long long DosFile::size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void DosFile::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace quarnel
