// Where an export's text goes: a file that replaces the earlier one of its name only once
// it is complete, standard output, or nowhere (the text dropped, every record still read
// and encoded). The sink writes each piece whole, asks about a full disk where it is told
// to, puts the file in place, removes an unfinished one, and says what became of the
// earlier output.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/replacement_file.h"

namespace quarnel {

// What became of the earlier output at `output` when its replacement did not complete:
// "SALES.csv left as it was", or "no SALES.csv written" when nothing was there before.
std::string earlier_output_fate(const std::string& output, bool existed);

class OutputSink {
 public:
  enum class Kind { File, StandardOutput, Discard };

  // Asked when a write stores fewer bytes than given, and when the finished file cannot
  // be put in place for want of space: true to try again. It may end the system instead.
  // Without it such a failure fails the export.
  using DiskFull = std::function<bool()>;

  // The replacement of `path`; closed, with the DOS code in `dos_error` (and its errno
  // value in `system_error`, when given), when it cannot be created (see
  // ReplacementFile::create).
  static OutputSink file(const std::string& path, int& dos_error, int* system_error = nullptr);
  static OutputSink standard_output();
  static OutputSink discard();

  OutputSink(OutputSink&&) noexcept = default;
  OutputSink& operator=(OutputSink&&) noexcept = default;

  bool is_open() const;
  void on_disk_full(DiskFull ask) { disk_full_ = std::move(ask); }

  // Writes every byte of the pieces, one after another; false when that failed, with the
  // DOS code in error(). Nothing is written after a failure.
  bool write(std::span<const std::string_view> pieces);
  bool write(std::string_view text) { return write(std::span(&text, 1)); }
  // Puts the complete file in place (standard output and the discard have nothing to put);
  // false with the code in error() when that failed, the new file then removed.
  bool commit();
  // Removes an unfinished file; the earlier one stays as it was.
  void abandon();

  bool failed() const { return error_ != kDosOk; }
  int error() const { return error_; }
  // The errno value of the write or commit that failed, or that is being asked about
  // (0 when the system gave none, as for a short write).
  int system_error() const { return system_error_; }
  // What became of the earlier output, for the report of an export that did not complete.
  std::string earlier_output_fate() const;

 private:
  explicit OutputSink(Kind kind) : kind_(kind) {}

  Kind kind_;
  ReplacementFile file_;
  DosFile stream_;  // standard output, through a descriptor of its own
  std::string path_;
  bool existed_ = false;
  DiskFull disk_full_;
  int error_ = kDosOk;
  int system_error_ = 0;
};

}  // namespace quarnel
