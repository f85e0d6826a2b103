#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>

#include "platform/file_path.h"
#include "platform/output_destination.h"
#include "platform/system_calls.h"
#include "platform/worker_thread.h"
#include "runtime/quoted_name.h"

namespace quarnel {

namespace {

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
  if (system_calls().fchown(fd, old.st_uid, old.st_gid) != 0 &&
      system_calls().fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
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
// system gives back the file's space then, which for a large file takes a while. The
// system's own close: the thread may outlive calls a test set, and nothing here can fail.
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
    const int error = errno;
    try {
      left_behind_ = quoted_name(temp_) + " left behind: " + system_error_words(error);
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
