#include "platform/dos_file.h"

#include "platform/file_path.h"
#include "platform/system_calls.h"
#include "platform/worker_thread.h"
#include "runtime/runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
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
    case kDosWriteFault: words = "write fault"; break;
    case kDosReadFault: words = "read fault"; break;
    case kDosSharingViolation: words = "in use by another open file (sharing violation)"; break;
    case kDosDiskFull: words = "disk full"; break;
    default: return "DOS error " + std::to_string(code);
  }
  return std::string(words) + " (DOS error " + std::to_string(code) + ")";
}

std::string system_error_words(int system_error, int dos_code) {
  if (system_error == 0) {
    switch (dos_code) {
      case kDosNotFound: system_error = ENOENT; break;
      case kDosPathNotFound: system_error = ENOTDIR; break;
      case kDosNoHandles: system_error = EMFILE; break;
      case kDosAccessDenied: system_error = EACCES; break;
      case kDosInvalidHandle: system_error = EBADF; break;
      case kDosReadFault: case kDosWriteFault: system_error = EIO; break;
      case kDosDiskFull: system_error = ENOSPC; break;
      case kDosSharingViolation: return "in use by another program";
      default: return "DOS error " + std::to_string(dos_code);
    }
  }
  // A lock another program holds is no shortage of resources.
  if (system_error == EWOULDBLOCK && dos_code == kDosSharingViolation) return "in use by another program";
  // The C locale's words, made once and never changed; without it, the number.
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) return "error " + std::to_string(system_error);
  return ::strerror_l(system_error, c_locale);
}

namespace {
// ENOENT is "file not found" when the directory exists and "path not found" when not.
int open_failure_code(int err, const std::string& path) {
  if (err != ENOENT) return dos_code_from_errno(err);
  std::string dir = split_path(path).directory;
  if (dir.empty()) return kDosNotFound;
  struct stat st;
  return system_calls().stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosNotFound : kDosPathNotFound;
}

// The new file of the replacement being written, for a crash handler, which may not
// allocate or take locks and may run on any thread: published whole, or null when none is.
std::atomic<const char*> g_unfinished{nullptr};

void note_unfinished(const char* temp) { g_unfinished.store(temp, std::memory_order_release); }

void forget_unfinished(const char* temp) {
  if (temp) g_unfinished.compare_exchange_strong(temp, nullptr, std::memory_order_acq_rel);
}

// Gives the new file at `fd` the owner and group of the file it replaces where the process
// may (root: both; another user: the group, when a member of it), and returns the mode it
// is to have: the old permission bits only. Set-user-ID, set-group-ID and sticky bits are
// never carried over: the new contents are the runner's, and an old file made setuid by
// someone else must not become a setuid program of the runner's. The owner goes first,
// since a change of owner may clear bits that were set before it.
mode_t kept_mode(int fd, const struct stat& old) {
  if (system_calls().fchown(fd, old.st_uid, old.st_gid) != 0 && system_calls().fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // neither: the new file is the runner's, in the runner's group
  }
  return old.st_mode & 0777;
}

// Names of new files tried before giving up: a name taken is a rare chance, or another
// user's guesses, which cannot all be right.
constexpr int kTemporaryAttempts = 10000;

// Six letters and digits from the system's random source, as mkstemp makes them.
std::string unpredictable_part() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kLetters = sizeof kAlphabet - 1;
  std::string part;
  while (part.size() < 6) {
    unsigned char bytes[16];
    const ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
    if (got <= 0) {
      // No random source (EINTR, or a kernel without it): the clock's nanoseconds.
      timespec now{};
      ::clock_gettime(CLOCK_REALTIME, &now);
      bytes[0] = static_cast<unsigned char>(now.tv_nsec ^ (now.tv_nsec >> 8) ^ ::getpid());
      part += kAlphabet[bytes[0] % kLetters];
      continue;
    }
    for (ssize_t i = 0; i < got && part.size() < 6; ++i)
      if (bytes[i] < 256 / kLetters * kLetters) part += kAlphabet[bytes[i] % kLetters];  // no bias
  }
  return part;
}

// Whether another open file holds `path` exclusively. Pre: `path` is a regular file.
bool held_exclusively(const std::string& path) {
  int fd = system_calls().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = system_calls().flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  system_calls().close(fd);
  return held;
}
}  // namespace

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The tree of the system's own files that `path` lies in, where no output goes: /proc,
// /sys and /dev (its shared memory, /dev/shm, holds ordinary files). Its directory is
// followed to where it really is.
std::optional<std::string> system_area(const std::string& path) {
  const std::string dir = split_path(path).directory;
  const std::unique_ptr<char, void (*)(void*)> real(::realpath(dir.empty() ? "." : dir.c_str(), nullptr), std::free);
  if (!real) return std::nullopt;
  const std::string_view where(real.get());
  auto under = [where](std::string_view top) {
    return where.substr(0, top.size()) == top && (where.size() == top.size() || where[top.size()] == '/');
  };
  if (under("/dev/shm")) return std::nullopt;
  for (const char* top : {"/proc", "/sys", "/dev"})
    if (under(top)) return std::string(top);
  return std::nullopt;
}

}  // namespace

OutputDestination output_destination(const std::string& name) {
  using Kind = OutputDestination::Kind;
  if (name == "-") return {Kind::StandardOutput, name, {}};
  const std::string path = resolve_existing(name);
  struct stat target, out, here;
  const bool exists = system_calls().stat(path.c_str(), &target) == 0;
  // /dev/null discards, even when standard output is /dev/null too.
  if (exists && S_ISCHR(target.st_mode) && target.st_rdev == makedev(1, 3)) return {Kind::Discard, path, {}};
  if (exists && system_calls().fstat(STDOUT_FILENO, &out) == 0 && same_file(target, out)) return {Kind::StandardOutput, path, {}};
  if (exists && !S_ISREG(target.st_mode)) {
    const bool linked = system_calls().lstat(path.c_str(), &here) == 0 && S_ISLNK(here.st_mode);
    return {Kind::Refused, path, linked ? "a link to something that is not a regular file" : "not a regular file"};
  }
  if (const std::optional<std::string> area = system_area(path)) return {Kind::Refused, path, "under " + *area};
  return {Kind::File, path, {}};
}

namespace {
std::optional<std::string> standard_stream_is(const struct stat& file) {
  struct stat stream;
  if (system_calls().fstat(STDOUT_FILENO, &stream) == 0 && same_file(file, stream)) return "standard output";
  if (system_calls().fstat(STDERR_FILENO, &stream) == 0 && same_file(file, stream)) return "standard error";
  return std::nullopt;
}
}  // namespace

void hold_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, since the ones below it are open by now.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

std::optional<std::string> standard_stream_on(int fd) {
  struct stat file;
  return system_calls().fstat(fd, &file) == 0 ? standard_stream_is(file) : std::nullopt;
}

bool is_open_file(int fd, const std::string& path) {
  struct stat open, named;
  return system_calls().fstat(fd, &open) == 0 && system_calls().stat(path.c_str(), &named) == 0 && same_file(open, named);
}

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

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file_(std::move(other.file_)),
      size_(other.size_),
      written_back_(other.written_back_),
      path_(std::move(other.path_)),
      temp_(std::exchange(other.temp_, {})),
      commit_error_(other.commit_error_),
      left_behind_(std::move(other.left_behind_)),
      published_(std::move(other.published_)) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    abandon();
    file_ = std::move(other.file_);
    size_ = other.size_;
    written_back_ = other.written_back_;
    path_ = std::move(other.path_);
    temp_ = std::exchange(other.temp_, {});
    commit_error_ = other.commit_error_;
    left_behind_ = std::move(other.left_behind_);
    published_ = std::move(other.published_);
  }
  return *this;
}

ReplacementFile ReplacementFile::create(const std::string& path, int& dos_error, int* system_error) {
  int unused = 0;
  int& err_out = system_error ? *system_error : unused;
  err_out = 0;
  ReplacementFile r;
  // Only a regular file, new or replaced, and never one among the system's own files.
  const OutputDestination destination = output_destination(path);
  if (destination.kind != OutputDestination::Kind::File) {
    struct stat st;
    if (system_calls().stat(destination.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) err_out = EISDIR;
    dos_error = kDosAccessDenied;
    return ReplacementFile();
  }
  r.path_ = destination.path;
  // A new output gets 0666 less the umask, as any new file; a replacing one the old file's
  // permission bits and, where the process may, its owner and group.
  bool keep_mode = false;
  struct stat st;
  if (system_calls().lstat(r.path_.c_str(), &st) == 0) {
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
      if (system_calls().access(r.path_.c_str(), W_OK) != 0) {
        err_out = errno;
        dos_error = dos_code_from_errno(err_out);
        return ReplacementFile();
      }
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
  // Hidden, and never a name the program lists or derives; its unpredictable part, drawn
  // afresh for each attempt, keeps another user from taking the names in advance.
  const std::string stem = parts.directory + "." + parts.name.substr(0, 64) + ".";
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string temp = stem + unpredictable_part() + ".tmp";
    int fd = system_calls().open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      err_out = errno;
      dos_error = open_failure_code(err_out, temp);
      return ReplacementFile();
    }
    // A new file that cannot take the old one's permissions would change them: refused.
    if (keep_mode && system_calls().fchmod(fd, kept_mode(fd, st)) != 0) {
      err_out = errno;
      dos_error = dos_code_from_errno(err_out);
      system_calls().close(fd);
      system_calls().unlink(temp.c_str());
      return ReplacementFile();
    }
    r.file_ = DosFile::adopt(fd);
    r.published_ = std::make_unique<char[]>(temp.size() + 1);
    std::memcpy(r.published_.get(), temp.c_str(), temp.size() + 1);
    r.temp_ = std::move(temp);
    note_unfinished(r.published_.get());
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
    start_worker_thread([fd] { system_calls().close(fd); }).detach();
  } catch (...) {
    system_calls().close(fd);
  }
}

}  // namespace

int ReplacementFile::commit() {
  if (temp_.empty()) return kDosInvalidHandle;
  commit_error_ = 0;
  if (file_.is_open() && !file_.close_checked()) {
    commit_error_ = file_.last_system_error();
    int code = file_.last_error();
    abandon();  // what the file system lost cannot be written again
    return code;
  }
  // The file replaced, held over the rename by a descriptor that opens nothing (so that a
  // device put there meanwhile is never opened), so that giving back its space is not part
  // of putting the new one in place.
  const int replaced = system_calls().open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (system_calls().rename(temp_.c_str(), path_.c_str()) != 0) {
    commit_error_ = errno;
    const int code = dos_code_from_errno(commit_error_);
    if (replaced >= 0) system_calls().close(replaced);
    return code;
  }
  if (replaced >= 0) close_in_background(replaced);
  note_created(path_);
  forget_unfinished(published_.get());
  published_.reset();
  temp_.clear();
  return kDosOk;
}

namespace {
// The last new file that could not be removed, for the line of the export it belonged to.
std::mutex g_left_behind_lock;
std::string g_left_behind;
}  // namespace

std::string take_left_behind() {
  const std::lock_guard<std::mutex> hold(g_left_behind_lock);
  return std::exchange(g_left_behind, {});
}

void ReplacementFile::abandon() {
  file_.close();
  if (!temp_.empty() && system_calls().unlink(temp_.c_str()) != 0 && errno != ENOENT) {
    try {
      left_behind_ = temp_ + " left behind: " + system_error_words(errno);
      const std::lock_guard<std::mutex> hold(g_left_behind_lock);
      g_left_behind = left_behind_;
    } catch (const std::bad_alloc&) {
      // Said in no line; the file is hidden and its name never used again.
    }
  }
  forget_unfinished(published_.get());
  published_.reset();
  temp_.clear();
}

void remove_unfinished_replacement() noexcept {
  if (const char* temp = g_unfinished.load(std::memory_order_acquire)) ::unlink(temp);
}

}  // namespace quarnel
