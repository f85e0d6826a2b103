#include "platform/dos_file.h"

#include "platform/file_path.h"
#include "platform/worker_thread.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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

std::string dos_error_words(int code) {
  const char* words = nullptr;
  switch (code) {
    case kDosNotFound: words = "not found"; break;
    case kDosPathNotFound: words = "path not found"; break;
    case kDosNoHandles: words = "too many open files"; break;
    case kDosAccessDenied: words = "access denied"; break;
    case kDosInvalidHandle: words = "invalid handle"; break;
    case kDosSharingViolation: words = "in use by another open file (sharing violation)"; break;
    case kDosDiskFull: words = "disk full"; break;
    default: return "DOS error " + std::to_string(code);
  }
  return std::string(words) + " (DOS error " + std::to_string(code) + ")";
}

bool something_at(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::string resolve_existing(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
  PathParts parts = split_path(path);
  if (parts.name.empty()) return path;
  std::string dir = parts.directory.empty() ? "." : parts.directory;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return path;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, parts.name.c_str()) == 0) {
      // several spellings: take the first in name order, so the choice is stable
      if (found.empty() || std::string(e->d_name) < found) found = e->d_name;
    }
  }
  ::closedir(d);
  if (found.empty()) return path;
  return parts.directory + found;
}

namespace {
// ENOENT is "file not found" when the directory exists and "path not found" when not.
int open_failure_code(int err, const std::string& path) {
  if (err != ENOENT) return dos_code_from_errno(err);
  std::string dir = split_path(path).directory;
  if (dir.empty()) return kDosNotFound;
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosNotFound : kDosPathNotFound;
}

// Whether another open file holds `path` exclusively. Pre: `path` is a regular file.
// The new file of the replacement being written, for a crash handler, which may not
// allocate or take locks; empty when none is.
char g_unfinished[4096];

void note_unfinished(const std::string& temp) {
  g_unfinished[0] = '\0';
  if (temp.size() >= sizeof g_unfinished) return;
  // The first byte last, so that a handler never sees half a path.
  std::memcpy(g_unfinished + 1, temp.c_str() + 1, temp.size());
  g_unfinished[0] = temp[0];
}

void forget_unfinished(const std::string& temp) {
  if (!temp.empty() && temp == g_unfinished) g_unfinished[0] = '\0';
}

bool held_exclusively(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}
}  // namespace

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(resolve_existing(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_special_file(const std::string& path) {
  struct stat st;
  return ::stat(resolve_existing(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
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
  // Without O_NONBLOCK the open of a FIFO waits for its other end, for ever.
  int fd = ::open(p.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    dos_error = open_failure_code(errno, p);
    return DosFile();
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    dos_error = kDosAccessDenied;
    return DosFile();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

long long DosFile::read_at(long long offset, void* buf, std::size_t n) const {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + static_cast<long long>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<long long>(done) : -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(done);
}

long long DosFile::write(const void* buf, std::size_t n) {
  if (fd_ >= 0 && n == 0) {
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd_, pos) != 0) {
      error_ = dos_code_from_errno(errno);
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

long long DosFile::write(std::span<const std::string_view> pieces) {
  if (fd_ < 0) {
    error_ = kDosInvalidHandle;
    return -1;
  }
  std::vector<std::string_view> left(pieces.begin(), pieces.end());
  std::span<std::string_view> rest = drop_written(left, 0);
  std::vector<iovec> io;
  std::size_t done = 0;
  while (!rest.empty()) {
    io.clear();
    for (std::string_view piece : rest.first(std::min<std::size_t>(rest.size(), IOV_MAX)))
      io.push_back({const_cast<char*>(piece.data()), piece.size()});
    ssize_t w = ::writev(fd_, io.data(), static_cast<int>(io.size()));
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = dos_code_from_errno(errno);
      return done > 0 ? static_cast<long long>(done) : -1;
    }
    if (w == 0) break;
    done += static_cast<std::size_t>(w);
    rest = drop_written(rest, static_cast<std::size_t>(w));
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

bool DosFile::close_checked() {
  if (fd_ < 0) return true;
  int r = ::close(std::exchange(fd_, -1));
  if (r != 0 && errno != EINTR) {
    error_ = dos_code_from_errno(errno);
    return false;
  }
  return true;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file_(std::move(other.file_)),
      size_(other.size_),
      written_back_(other.written_back_),
      path_(std::move(other.path_)),
      temp_(std::exchange(other.temp_, {})) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    abandon();
    file_ = std::move(other.file_);
    size_ = other.size_;
    written_back_ = other.written_back_;
    path_ = std::move(other.path_);
    temp_ = std::exchange(other.temp_, {});
  }
  return *this;
}

ReplacementFile ReplacementFile::create(const std::string& path, int& dos_error) {
  ReplacementFile r;
  r.path_ = resolve_existing(path);
  mode_t mode = 0666;  // less the umask, as for any new file
  bool keep_mode = false;
  struct stat st;
  if (::lstat(r.path_.c_str(), &st) == 0) {
    // Renaming over an existing name makes file systems such as ext4 write back the whole
    // new file then; for a new name they do not, and nothing is started early.
    r.written_back_ = 0;
    if (S_ISREG(st.st_mode)) {
      // A file held open exclusively (a table being read, by this program or another) and
      // a file the user may not write are refused as DOS refuses them.
      if (held_exclusively(r.path_)) {
        dos_error = kDosSharingViolation;
        return ReplacementFile();
      }
      if (::access(r.path_.c_str(), W_OK) != 0) {
        dos_error = dos_code_from_errno(errno);
        return ReplacementFile();
      }
      mode = st.st_mode & 07777;
      keep_mode = true;
    } else if (!S_ISLNK(st.st_mode)) {
      dos_error = kDosAccessDenied;
      return ReplacementFile();
    }
  }
  PathParts parts = split_path(r.path_);
  if (parts.name.empty()) {
    dos_error = kDosPathNotFound;
    return ReplacementFile();
  }
  // Hidden, and never a name the program lists or derives.
  static unsigned serial = 0;
  const std::string stem = parts.directory + "." + parts.name.substr(0, 64) + "." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = stem + std::to_string(++serial) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      dos_error = open_failure_code(errno, temp);
      return ReplacementFile();
    }
    // A new file that cannot take the old one's permissions would change them: refused.
    if (keep_mode && ::fchmod(fd, mode) != 0) {
      dos_error = dos_code_from_errno(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return ReplacementFile();
    }
    r.file_ = DosFile::adopt(fd);
    r.temp_ = std::move(temp);
    note_unfinished(r.temp_);
    dos_error = 0;
    return r;
  }
  dos_error = kDosAccessDenied;
  return ReplacementFile();
}

long long ReplacementFile::written(long long bytes) {
  if (bytes <= 0) return bytes;
  size_ += bytes;
  // A page written in part is left for the next write, which fills it.
  static const long long page = ::sysconf(_SC_PAGESIZE);
  if (const long long whole = size_ - size_ % page; written_back_ >= 0 && whole > written_back_) {
    ::sync_file_range(file_.fd(), written_back_, whole - written_back_, SYNC_FILE_RANGE_WRITE);
    written_back_ = whole;
  }
  return bytes;
}

namespace {

// Closes the last descriptor of a file whose name is gone on a thread of its own: the
// system gives back the file's space then, which for a large file takes a while.
void close_in_background(int fd) {
  try {
    start_worker_thread([fd] { ::close(fd); }).detach();
  } catch (...) {
    ::close(fd);
  }
}

}  // namespace

int ReplacementFile::commit() {
  if (temp_.empty()) return kDosInvalidHandle;
  if (file_.is_open() && !file_.close_checked()) {
    int code = file_.last_error();
    abandon();  // what the file system lost cannot be written again
    return code;
  }
  // The file replaced, held over the rename by a descriptor that opens nothing (so that a
  // device put there meanwhile is never opened), so that giving back its space is not part
  // of putting the new one in place.
  const int replaced = ::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int code = dos_code_from_errno(errno);
    if (replaced >= 0) ::close(replaced);
    return code;
  }
  if (replaced >= 0) close_in_background(replaced);
  forget_unfinished(temp_);
  temp_.clear();
  return kDosOk;
}

void ReplacementFile::abandon() {
  file_.close();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  forget_unfinished(temp_);
  temp_.clear();
}

void remove_unfinished_replacement() noexcept {
  if (g_unfinished[0] != '\0') ::unlink(g_unfinished);
}

}  // namespace quarnel
