#include "platform/output_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/file_path.h"
#include "platform/system_calls.h"

namespace quarnel {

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
  if (exists && system_calls().fstat(STDOUT_FILENO, &out) == 0 && same_file(target, out))
    return {Kind::StandardOutput, path, {}};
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
  return system_calls().fstat(fd, &open) == 0 && system_calls().stat(path.c_str(), &named) == 0 &&
         same_file(open, named);
}

}  // namespace quarnel
