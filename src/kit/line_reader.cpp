#include "kit/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "platform/dos_file.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

constexpr int kDosInvalidFunction = 1;
constexpr int kDosInvalidAccess = 12;

constexpr long long kChunk = 100;        // forward read of FGETLINE
constexpr long long kBackWindow = 160;   // backward search window of FGOBAK
constexpr long long kBlock = 64 * 1024;  // read-ahead block of an open file
constexpr int kPollEvery = 1024;         // loop-edge poll in the long stepping loops

// An open file with a logical position and one cached block, so that the many small
// reads and seeks of the line stepping cost no system call while they stay in it.
class OpenFile {
 public:
  explicit OpenFile(DosFile f) : file_(std::move(f)) {}

  long long pos() const { return pos_; }
  void set_pos(long long p) { pos_ = p; }

  // Bytes read into dst (0 at or past the end), or -1 with `error` set.
  long long read(char* dst, long long n, int& error) {
    long long done = 0;
    while (done < n) {
      long long at = pos_ + done;
      if (at >= block_start_ && at < block_start_ + block_len_) {
        long long take = std::min(n - done, block_start_ + block_len_ - at);
        std::memcpy(dst + done, block_.data() + (at - block_start_), static_cast<std::size_t>(take));
        done += take;
        continue;
      }
      bool direct = n - done >= kBlock;  // large reads bypass the block
      long long got = direct ? read_direct(dst + done, at, n - done, error) : load_block(at, error);
      if (got < 0) {
        if (done == 0) return -1;
        break;
      }
      if (direct) done += got;
      if (direct || got == 0) break;
    }
    pos_ += done;
    return done;
  }

  // The last LF at a position from 1 up to, not including, `end`; -1 when there is none.
  // The same as reading those bytes one at a time from `end` - 1 down, block by block.
  long long last_lf_before(long long end, int& error) {
    long long hi = end;  // the bytes below hi are still to be searched
    for (int round = 1; hi > 1; ++round) {
      long long at = hi - 1;
      if (!(at >= block_start_ && at < block_start_ + block_len_)) {
        long long got = load_block(at, error);
        if (got < 0) {  // an unreadable block holds no LF
          hi = block_start_;
          continue;
        }
        if (got == 0) {  // past the end: nothing to read there
          hi = std::min(hi - 1, block_start_ + block_len_);
          continue;
        }
        error = 0;
      }
      long long lo = std::max(block_start_, 1LL);
      const char* base = block_.data() + (lo - block_start_);
      if (auto* lf = static_cast<const char*>(::memrchr(base, '\n', static_cast<std::size_t>(hi - lo))))
        return lo + (lf - base);
      hi = lo;
      if (round % 16 == 0) runtime().loop_edge();
    }
    return -1;
  }

  long long size(int& error) {
    long long s = file_.size();
    if (s < 0) error = kDosInvalidHandle;
    return s;
  }

 private:
  long long read_direct(char* dst, long long at, long long n, int& error) {
    if (file_.seek(at, 0) < 0) {
      error = file_.last_error();
      return -1;
    }
    long long got = file_.read(dst, static_cast<std::size_t>(n));
    if (got < 0) error = file_.last_error();
    return got;
  }

  // Loads the aligned block holding `at`; the number of its bytes from `at` on.
  long long load_block(long long at, int& error) {
    if (block_.empty()) block_.resize(kBlock);
    long long start = at - at % kBlock;
    block_len_ = 0;
    block_start_ = start;
    long long got = read_direct(block_.data(), start, kBlock, error);
    if (got < 0) return -1;
    block_len_ = got;
    return std::max(0LL, got - (at - start));
  }

  DosFile file_;
  long long pos_ = 0;
  std::vector<char> block_;
  long long block_start_ = 0;
  long long block_len_ = 0;
};

// The handles the file routines opened, and the last file error.
struct FileHandles {
  std::map<int, std::unique_ptr<OpenFile>> open;
  int last_error = 0;

  OpenFile* find(int handle) {
    auto it = open.find(handle);
    if (it != open.end()) return it->second.get();
    last_error = kDosInvalidHandle;
    return nullptr;
  }

  // The cores of FREAD, FREADSTR and FSEEK, once the arguments have passed.
  long long read(int handle, char* dst, long long n) {
    last_error = 0;
    OpenFile* f = find(handle);
    if (!f) return -1;
    return n <= 0 ? 0 : f->read(dst, n, last_error);
  }

  std::string read_text(int handle, long long count) {
    last_error = 0;
    if (count <= 0) return "";
    OpenFile* f = find(handle);
    if (!f) return "";
    // Room for no more than the file still holds, so a huge count costs nothing.
    int size_error = 0;
    long long size = f->size(size_error);
    if (size >= 0) count = std::min(count, std::max(0LL, size - f->pos()));
    std::string buf;
    try {
      buf.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
      return "";
    } catch (const std::length_error&) {
      return "";
    }
    long long got = count == 0 ? 0 : f->read(buf.data(), count, last_error);
    if (got <= 0) return "";
    buf.resize(static_cast<std::size_t>(got));
    if (auto zero = buf.find('\0'); zero != std::string::npos) buf.resize(zero);
    return buf;
  }

  // The new position, or -1 with the error set.
  long long seek(int handle, long long offset, int origin) {
    last_error = 0;
    OpenFile* f = find(handle);
    if (!f) return -1;
    long long base = 0;
    if (origin == 1) {
      base = f->pos();
    } else if (origin == 2) {
      base = f->size(last_error);
      if (base < 0) return -1;
    } else if (origin != 0) {
      last_error = kDosInvalidFunction;
      return -1;
    }
    long long target = base + offset;
    if (target < 0) {
      last_error = dos_code_from_errno(EINVAL);
      return -1;
    }
    f->set_pos(target);
    return target;
  }

  long long last_lf_before(int handle, long long end) {
    last_error = 0;
    OpenFile* f = find(handle);
    return f ? f->last_lf_before(end, last_error) : -1;
  }

  long long tell(int handle) { return std::max(0LL, seek(handle, 0, 1)); }
};

FileHandles& handles() {
  static FileHandles h;
  return h;
}

bool whole_number(const Value& v) { return v.is_number(); }

}  // namespace

int FOPEN(const Value& name, const Value& mode) {
  auto& h = handles();
  h.last_error = 0;
  if (!name.is_text() || !(mode.undefined() || mode.is_number())) return -1;
  long long m = mode.is_number() ? mode.as_int() : 0;
  Access access;
  switch (m & 7) {
    case 0: access = Access::Read; break;
    case 1: access = Access::Write; break;
    case 2: access = Access::ReadWrite; break;
    default: h.last_error = kDosInvalidAccess; return -1;
  }
  Sharing sharing;
  switch ((m >> 4) & 7) {
    case 0: sharing = Sharing::Compatible; break;
    case 1: sharing = Sharing::DenyAll; break;
    case 2: sharing = Sharing::DenyWrite; break;
    case 3: sharing = Sharing::DenyRead; break;
    case 4: sharing = Sharing::DenyNone; break;
    default: h.last_error = kDosInvalidAccess; return -1;
  }
  int error = 0;
  DosFile f = DosFile::open(name.text(), access, sharing, error);
  if (!f.is_open()) {
    h.last_error = error ? error : kDosAccessDenied;
    return -1;
  }
  int handle = f.fd();
  h.open[handle] = std::make_unique<OpenFile>(std::move(f));
  return handle;
}

bool FCLOSE(const Value& handle) {
  auto& h = handles();
  h.last_error = 0;
  if (!whole_number(handle)) return false;
  auto it = h.open.find(static_cast<int>(handle.as_int()));
  if (it == h.open.end()) {
    h.last_error = kDosInvalidHandle;
    return false;
  }
  h.open.erase(it);
  return true;
}

long long FREAD(const Value& handle, Value& buffer, const Value& count) {
  auto& h = handles();
  h.last_error = 0;
  if (!whole_number(handle) || !buffer.is_text() || !count.is_number()) return 0;
  long long n = count.as_int();
  if (n < 0 || static_cast<unsigned long long>(n) > buffer.text().size()) return 0;
  long long got = h.read(static_cast<int>(handle.as_int()), buffer.text().data(), n);
  return got < 0 ? 0 : got;
}

std::string FREADSTR(const Value& handle, const Value& count) {
  handles().last_error = 0;
  if (!whole_number(handle) || !count.is_number()) return "";
  return handles().read_text(static_cast<int>(handle.as_int()), count.as_int());
}

long long FSEEK(const Value& handle, const Value& offset, const Value& origin) {
  auto& h = handles();
  h.last_error = 0;
  if (!whole_number(handle) || !offset.is_number() || !(origin.undefined() || origin.is_number())) return 0;
  int o = origin.is_number() ? static_cast<int>(origin.as_int()) : 0;
  long long r = h.seek(static_cast<int>(handle.as_int()), offset.as_int(), o);
  return r < 0 ? 0 : r;
}

int FERROR() { return handles().last_error; }

void close_file_handles() {
  handles().open.clear();
  handles().last_error = 0;
  line_reader() = LineReader{};
}

LineReader& line_reader() {
  static LineReader r;
  return r;
}

std::string FGETLINE() {
  auto& h = handles();
  LineReader& r = line_reader();
  const int fh = r.handle;
  std::string return_lin;
  std::string bigchunk;  // the chunks, each cut at its first zero byte
  bool bigchunk_blank = true;
  bool cut = false;  // some chunk was cut at a zero byte
  const long long oldoffset = h.tell(fh);
  char chunk[kChunk];
  for (int round = 1;; ++round) {
    long long got = h.read(fh, chunk, kChunk);
    long long len = got <= 0 ? 0 : static_cast<long long>(strnlen(chunk, static_cast<std::size_t>(got)));
    if (len == 0) {
      r.endof_file = true;
      if (!bigchunk_blank) return_lin = std::move(bigchunk);
      break;
    }
    // Only the new chunk is searched: what came before held no CR.
    const char* cr = static_cast<const char*>(std::memchr(chunk, '\r', static_cast<std::size_t>(len)));
    if (cr) {
      long long at_chr13 = static_cast<long long>(bigchunk.size()) + (cr - chunk) + 1;
      if (cut) {
        // The chunks no longer line up with the file: read the line again from its start.
        h.seek(fh, oldoffset, 0);
        return_lin = h.read_text(fh, at_chr13 - 1);
        h.seek(fh, 1, 1);
      } else {
        // The chunks are the line's bytes already; reading them again would give the same.
        bigchunk.append(chunk, static_cast<std::size_t>(cr - chunk));
        return_lin = std::move(bigchunk);
        h.seek(fh, oldoffset + at_chr13, 0);
      }
      break;
    }
    cut = cut || len < got;
    for (long long i = 0; i < len && bigchunk_blank; ++i)
      bigchunk_blank = chunk[i] == ' ' || chunk[i] == '\t' || chunk[i] == '\n';
    bigchunk.append(chunk, static_cast<std::size_t>(len));
    if (round % kPollEvery == 0) runtime().loop_edge();
  }
  h.seek(fh, 1, 1);  // over the LF; at the end of the file one byte past it
  return return_lin;
}

void FGOBAK() {
  auto& h = handles();
  const int fh = line_reader().handle;
  long long oldoffset = std::max(0LL, h.tell(fh) - 1);
  h.seek(fh, oldoffset, 0);
  if (oldoffset == 0) return;
  long long move_to = std::max(oldoffset - kBackWindow, 0LL);
  h.seek(fh, move_to, 0);
  std::string chunk = h.read_text(fh, oldoffset - move_to);
  if (auto lf = chunk.rfind('\n'); lf != std::string::npos) {
    h.seek(fh, move_to + static_cast<long long>(lf) + 1, 0);
    return;
  }
  // One byte at a time further back, done a block at a time.
  long long lf = h.last_lf_before(fh, move_to);
  h.seek(fh, lf < 0 ? 0 : lf + 1, 0);
}

std::string FTOP() {
  FSEEK(line_reader().handle, 0);
  return "";
}

std::string FBOT() {
  FSEEK(line_reader().handle, 0, 2);
  return "";
}

}  // namespace quarnel
