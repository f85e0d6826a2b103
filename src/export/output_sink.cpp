#include "export/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/quoted_name.h"
#include "runtime/runtime.h"

namespace quarnel {

std::string earlier_output_fate(const std::string& output, bool existed) {
  return existed ? quoted_name(output) + " left as it was" : "no " + quoted_name(output) + " written";
}

OutputSink OutputSink::file(const std::string& path, int& dos_error, int* system_error) {
  OutputSink sink(Kind::File);
  sink.path_ = path;
  sink.existed_ = something_at(path);
  sink.file_ = ReplacementFile::create(path, dos_error, system_error);
  return sink;
}

OutputSink OutputSink::standard_output() {
  OutputSink sink(Kind::StandardOutput);
  sink.stream_ = DosFile::adopt(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
  return sink;
}

OutputSink OutputSink::discard() { return OutputSink(Kind::Discard); }

bool OutputSink::is_open() const {
  switch (kind_) {
    case Kind::File: return file_.is_open();
    case Kind::StandardOutput: return stream_.is_open();
    case Kind::Discard: return true;
  }
  return false;
}

bool OutputSink::write(std::span<const std::string_view> pieces) {
  if (failed()) return false;
  for (std::string_view piece : pieces) written_ += piece.size();
  if (kind_ == Kind::Discard) return true;
  std::vector<std::string_view> left_over(pieces.begin(), pieces.end());
  for (std::span<std::string_view> left = drop_written(left_over, 0); !left.empty();) {
    const long long written = kind_ == Kind::File ? file_.write(left) : stream_.write(left);
    const int err = errno;
    left = drop_written(left, static_cast<std::size_t>(std::max(written, 0LL)));
    if (left.empty()) return true;
    if (written > 0 && kind_ == Kind::StandardOutput) continue;  // a pipe may take a part at a time
    // A termination request that cut the write short ends the system here.
    if (Runtime::termination_requested()) runtime().check_termination();
    const int code = written >= 0          ? kDosDiskFull
                     : kind_ == Kind::File ? dos_code_from_errno(err)
                                           : stream_.last_error();
    system_error_ = kind_ == Kind::File ? file_.last_system_error() : stream_.last_system_error();
    // Yes tries again from the first byte not written, so no byte is lost.
    if (kind_ == Kind::File && disk_full_ && disk_full_()) continue;
    error_ = code == kDosOk ? kDosDiskFull : code;
    return false;
  }
  return true;
}

bool OutputSink::commit() {
  if (failed()) return false;
  if (kind_ != Kind::File) return true;
  // Only a failed rename leaves the new file to put in place again, and only a full disk
  // is worth asking about; a failed close may have lost what was written.
  for (;;) {
    const int code = file_.commit();
    if (code == kDosOk) return true;
    system_error_ = file_.last_system_error();
    if (!(file_.can_retry() && code == kDosDiskFull && disk_full_ && disk_full_())) {
      error_ = code;
      file_.abandon();
      return false;
    }
  }
}

void OutputSink::abandon() { file_.abandon(); }

std::string OutputSink::earlier_output_fate() const {
  switch (kind_) {
    case Kind::File:
      return quarnel::earlier_output_fate(path_, existed_) +
             (file_.left_behind().empty() ? "" : ", " + file_.left_behind());
    case Kind::StandardOutput: return "standard output cut short";
    case Kind::Discard: return "nothing written";
  }
  return "";
}

}  // namespace quarnel
