/*
 * Passes each file service call straight to the system, through an object that can be swapped.
 * Callers reach the current object through system_calls(), which reads one shared atomic pointer;
 * set_system_calls() changes that pointer. Since the members are virtual, a derived object
 * replaces just the calls it overrides and inherits the forwarding for the rest.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

namespace quarnel {

// The leading :: matters here and below: without it the name would find the member itself, which
// would call itself without end.
int SystemCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int SystemCalls::close(int fd) { return ::close(fd); }
ssize_t SystemCalls::read(int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); }
ssize_t SystemCalls::pread(int fd, void* buf, std::size_t n, off_t offset) { return ::pread(fd, buf, n, offset); }
ssize_t SystemCalls::writev(int fd, const iovec* io, int count) { return ::writev(fd, io, count); }
ssize_t SystemCalls::pwritev2(int fd, const iovec* io, int count, off_t offset, int flags) {
  return ::pwritev2(fd, io, count, offset, flags);
}
off_t SystemCalls::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int SystemCalls::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int SystemCalls::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int SystemCalls::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int SystemCalls::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int SystemCalls::access(const char* path, int mode) { return ::access(path, mode); }
int SystemCalls::flock(int fd, int operation) { return ::flock(fd, operation); }
int SystemCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemCalls::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int SystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int SystemCalls::unlink(const char* path) { return ::unlink(path); }
int SystemCalls::poll(pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }
DIR* SystemCalls::opendir(const char* path) { return ::opendir(path); }
// Null stands for both the end and a failure; a caller tells them apart by setting errno to 0
// first, which the forwarding leaves alone.
dirent* SystemCalls::readdir(DIR* dir) { return ::readdir(dir); }
int SystemCalls::closedir(DIR* dir) { return ::closedir(dir); }

namespace {
SystemCalls g_system_own;
// Set only while no other thread uses the file services; atomic so that the threads
// started afterwards see it whatever the order of their start.
std::atomic<SystemCalls*> g_calls{&g_system_own};
}  // namespace

// Acquire pairs with the release in set_system_calls(), so a thread that sees a new pointer also
// sees the object as it was set up. A reference kept across a change would still lead to the
// former object.
SystemCalls& system_calls() { return *g_calls.load(std::memory_order_acquire); }

// Null selects g_system_own, so the stored pointer is never null and system_calls() needs no
// check. The object replaced is not deleted.
void set_system_calls(SystemCalls* calls) { g_calls.store(calls ? calls : &g_system_own, std::memory_order_release); }

}  // namespace quarnel
