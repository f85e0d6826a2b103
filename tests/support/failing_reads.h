// Reads of a file that fail as a failing disk fails them, or that find the file cut short
// as another program may cut it while it is read. Put into a DosFile with set_calls().
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/dos_file.h"

namespace quarnel::testing {

class FailingReads : public SystemCalls {
 public:
  static std::shared_ptr<FailingReads> make() { return std::make_shared<FailingReads>(); }

  // The `nth` read from now on (1: the next) and every one after it fail with EIO.
  void fail_from(int nth) { failing_at_ = calls_ + nth; }
  // Nothing at or past `size` is read any more: the file seems to end there.
  void cut_at(off_t size) { cut_ = size; }

  ssize_t read(int fd, void* buf, std::size_t n) override {
    if (failing()) return -1;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return ::read(fd, buf, left(at, n));
  }
  ssize_t pread(int fd, void* buf, std::size_t n, off_t offset) override {
    if (failing()) return -1;
    return ::pread(fd, buf, left(offset, n), offset);
  }

 private:
  bool failing() {
    if (++calls_ < failing_at_) return false;
    errno = EIO;
    return true;
  }
  std::size_t left(off_t at, std::size_t n) const {
    const off_t cut = cut_;
    return cut < 0 ? n : at >= cut ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(cut - at));
  }

  std::atomic<long> calls_{0};
  std::atomic<long> failing_at_{1L << 62};
  std::atomic<off_t> cut_{-1};
};

// `path` opened for reading, its reads through `reads`.
inline DosFile open_with_reads(const std::string& path, Sharing sharing, const std::shared_ptr<FailingReads>& reads) {
  int code = 0;
  DosFile file = DosFile::open(path, Access::Read, sharing, code);
  file.set_calls(reads);
  return file;
}

}  // namespace quarnel::testing
