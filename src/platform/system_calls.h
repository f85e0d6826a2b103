// The system calls the file services make, behind one small interface, so that a test can
// make any of them fail (ENOSPC on a write, EIO on a read, EINTR anywhere) and see each
// failure path run. Each call is as its namesake: the result and errno it sets.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace quarnel {

// The system's own calls; a test derives from it and overrides the calls it fails. Called
// from any thread: an override keeps its own state thread-safe.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode = 0);
  virtual int close(int fd);
  virtual ssize_t read(int fd, void* buf, std::size_t n);
  virtual ssize_t pread(int fd, void* buf, std::size_t n, off_t offset);
  virtual ssize_t writev(int fd, const iovec* io, int count);
  virtual ssize_t pwritev2(int fd, const iovec* io, int count, off_t offset, int flags);
  virtual off_t lseek(int fd, off_t offset, int whence);
  virtual int ftruncate(int fd, off_t size);
  virtual int fstat(int fd, struct stat* st);
  virtual int stat(const char* path, struct stat* st);
  virtual int lstat(const char* path, struct stat* st);
  virtual int access(const char* path, int mode);
  virtual int flock(int fd, int operation);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
  virtual int poll(pollfd* fds, nfds_t count, int timeout_ms);
  virtual DIR* opendir(const char* path);
  virtual dirent* readdir(DIR* dir);
  virtual int closedir(DIR* dir);
};

// The calls the file services make now: the system's own unless a test has set others.
SystemCalls& system_calls();

// Makes `calls` (kept by the caller while it is set) the calls of the file services, or
// the system's own again for null. Only while no other thread uses the file services: at
// the start of a test, before any worker starts.
void set_system_calls(SystemCalls* calls);

}  // namespace quarnel
