// One pipeline for every export: a table's records read in order, encoded into lines by
// the format's encoder (in blocks on worker threads when the table is large enough and
// the encoder can be copied to them), and the text written in order by this thread into
// one sink, which is put in place at the end.
//
// Errors leave the pipeline one way: as the failure of its result, the unfinished output
// then removed and the earlier one kept. The one thing that passes through as an
// exception is SystemExit, when the system ends meanwhile (a termination request, looked
// at every record and every block, or an answer at a prompt); the quit operation then
// removes the unfinished output through the pipeline's quit hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/table.h"
#include "export/export_failure.h"
#include "export/output_sink.h"
#include "export/text_buffer.h"

namespace quarnel {

// What a format counts of the lines it makes (values left empty, bytes not valid ...).
class LineCounts {
 public:
  virtual ~LineCounts() = default;
};

// A format: the bytes of one record's line, and the header and end of its text if any.
class RecordEncoder {
 public:
  virtual ~RecordEncoder() = default;

  // The most bytes one record's line takes (line() may store kRecordSlack more), values
  // without a bound (a memo's text) not counted; 0 when lines are to be put() one at a
  // time on this thread.
  virtual std::size_t max_line() const = 0;
  // The records that line() and put() are given from now on are the table's records
  // `first`, `first` + 1 ... (1 is the first), deleted ones included.
  virtual void number_from(std::uint64_t /*first*/) {}
  // Writes the line of `record` at `out` and returns its end; `out` itself for a record
  // the format leaves out; null when the line is not to be made here, and the record is
  // then put() on the writer's thread in its turn: a record it cannot encode, which put()
  // then tells by failure(). Pre: the record has kRecordSlack readable bytes after it.
  virtual char* line(const char* record, char* out) = 0;
  // The same on a worker, with `room` bytes at `out` (at least max_line()): null too for a
  // line that would not fit, whose record put() then writes in pieces.
  virtual char* line_within(const char* record, char* out, std::size_t /*room*/) { return line(record, out); }
  // The line of `record` put into `text`; false for a record the format leaves out or
  // cannot encode.
  virtual bool put(const char* record, TextBuffer& text) {
    char* out = text.room(max_line() + kRecordSlack);
    char* end = line(record, out);
    if (!end) return false;
    text.set_end(end);
    return end != out;
  }
  virtual void put_header(TextBuffer&) {}
  // What follows the last line, after `lines` lines.
  virtual std::string_view trailer(std::uint64_t /*lines*/) const { return {}; }

  // A copy for a worker thread, whose line() reads only what the copies share and what is
  // its own (out of memory is what it may throw; anything else it throws fails the export
  // in its own words); null when the lines must be made on this thread.
  virtual std::unique_ptr<RecordEncoder> clone() const { return nullptr; }
  // What a copy counted since it was last asked, handed over (null when nothing): the
  // counts reach the original by add_counts() in record order, for the records the export
  // went through and no others.
  virtual std::unique_ptr<LineCounts> take_counts() { return nullptr; }
  virtual void add_counts(const LineCounts& /*counts*/) {}

  // Why the format could not encode a record (a conversion that failed, a read of its own
  // such as a memo file's), looked at after each put(): it fails the export there. Nothing
  // while all went well.
  virtual std::optional<ExportFailure> failure() const { return std::nullopt; }
};

struct ExportResult {
  std::uint64_t lines = 0;  // record lines written
  std::optional<ExportFailure> failure;
};

// Writes the line of every record `table` holds, in record order, into `sink` (the
// header first and the trailer last), and puts the output in place.
ExportResult run_export(const Table& table, RecordEncoder& encoder, OutputSink& sink);

}  // namespace quarnel
