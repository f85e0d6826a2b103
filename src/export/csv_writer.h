// The CSV format: table records as lines of comma-separated values (RFC 4180), text
// converted to UTF-8, with a header line of the field names. The same typed cells make the
// data lines of PostgreSQL's COPY text format (sql_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/code_page.h"
#include "data/memo_file.h"
#include "data/table.h"
#include "export/pipeline.h"
#include "export/placed_count.h"
#include "export/text_buffer.h"

namespace quarnel {

// How a field's stored bytes become its value. A cell holds a value of its column's type
// or is empty: stored text that is no number, date or logical gives an empty cell, which
// the writer counts.
// Text keeps no NUL byte: those at its end are padding, those within are left out and
// counted (CsvWriter::nul_bytes).
enum class CsvValue : std::uint8_t {
  Text,     // trailing blanks and NUL bytes removed
  Varchar,  // the same, of the length the short bit and the last byte give
  Number,   // blanks and NUL bytes removed on both sides; a decimal comma read as the point
  Date,     // YYYY-MM-DD; empty when blank, all zeros or all NUL bytes
  Logical,  // true (T t Y y), false (F f N n), empty for ? and blank
  Memo,     // the memo's text, without the NUL bytes after it; empty when missing, damaged or not text
  Decoded,  // the text a decoder makes of the bytes
  Empty,    // always empty
  Deleted,  // no field: true when the record is deleted, else false
  // The stored bytes of a binary kind, in the record (with the short bit, as Varchar) or in
  // the memo file: shown only in PostgreSQL's text format, as bytea.
  Binary,
  BinaryMemo,
};

// How cells are written: CSV, quoted where a value needs it and empty for no value; or
// PostgreSQL's COPY text format, tab-separated, with backslash escapes for backslash, tab,
// CR and LF, \N for no value (text is never NULL: blank text is the empty string), lines
// ended by LF.
enum class CellSyntax : std::uint8_t { Csv, PostgresText };

// Writes the value of a field of binary kind as ASCII text at `out`, which has room for
// kDecodedRoom bytes, and returns its length. The text is digits, signs, '.', ':' and
// letters ("1e-07", "inf"), which never need quotes, so it goes into the line as it is.
using CsvDecoder = std::size_t (*)(const char* field, std::size_t length, char* out);
inline constexpr std::size_t kDecodedRoom = 64;

struct CsvColumn {
  std::string name;  // as stored, in the table's code page
  CsvValue value = CsvValue::Empty;
  std::uint32_t offset = 0;  // within the record
  std::uint32_t length = 0;
  CsvDecoder decoder = nullptr;       // for Decoded
  int null_bit = -1;                  // the bit of the null flags that marks the value null
  int short_bit = -1;                 // for Varchar: the bit that marks a value shorter than the field
  std::uint8_t decimals = 0;          // for Number: the digits a decimal comma must have after it
  FieldKind kind = FieldKind::Other;  // the field's; Deleted has none
};

struct CsvLayout {
  std::vector<CsvColumn> columns;
  std::uint32_t null_flags_offset = 0;
  std::uint32_t null_flags_length = 0;  // 0: the table has no null flags
};

// The columns of a table: C text, V varchar, N and F numbers, D date, L logical, M memo,
// the binary kinds through their decoders, the other kinds as their stored bytes. The null flags field is
// no column; it gives the null flags' place. Nor is a descriptor that holds nothing (an
// empty name, type byte 0 and length 0, as zero-filled descriptors before the end of the
// list are). With `deleted_column` a first column tells
// the deleted records, named _deleted, or _deleted_2, _deleted_3 ... when a field has that
// name in any case.
CsvLayout csv_layout(const std::vector<Field>& fields, bool deleted_column = false);

class CsvWriter : public RecordEncoder {
 public:
  // `memo` may be null when no column is a memo. Both must outlive the writer. Deleted
  // records are left out unless `keep_deleted`. With `bom` the header begins with a UTF-8
  // byte-order mark. `syntax` chooses CSV or PostgreSQL's text format.
  CsvWriter(CsvLayout layout, CodePage& page, MemoFile* memo, bool keep_deleted = true, bool bom = false,
            CellSyntax syntax = CellSyntax::Csv);

  // A memo's value has no bound: on a worker a line takes it when it fits the room there,
  // each record of a part given a share of kMemoShare bytes more on average.
  std::size_t max_line() const override { return line_bound_ + (has_memo_ ? kMemoShare : 0); }
  void number_from(std::uint64_t first) override { next_record_ = first; }
  char* line(const char* record, char* out) override;
  // Null for a record whose memo texts do not fit `room` or would not be read whole at
  // once, and for one whose memo file fails to be read: put() then writes it.
  char* line_within(const char* record, char* out, std::size_t room) override;
  bool put(const char* record, TextBuffer& text) override;
  // The line of the column names.
  void put_header(TextBuffer& text) override;
  // A copy with a code page and a memo file reader of its own; null when the page cannot
  // be opened again.
  std::unique_ptr<RecordEncoder> clone() const override;
  std::unique_ptr<LineCounts> take_counts() override;
  void add_counts(const LineCounts& counts) override;

  // Values left empty because they are no value of their column's type: numbers, dates
  // and logicals of other text. The first of them by record number, and its column.
  std::uint64_t foreign_values() const { return foreign_.count; }
  std::uint64_t first_foreign_record() const { return foreign_.first_record; }
  std::size_t first_foreign_column() const { return foreign_.first_column; }
  // NUL bytes left out of text values (C, V, M), not counting the padding after a value.
  const PlacedCount& nul_bytes() const { return nul_bytes_; }
  // A text value or a column name held a byte of 0x80 or above: the code page mattered.
  bool high_text() const { return high_text_; }
  // The name of column `i` in UTF-8, as the header wrote it (unquoted).
  const std::string& column_name(std::size_t i) const { return header_names_.at(i); }
  const CsvLayout& layout() const { return layout_; }

  // Memo values left empty because their block was missing or damaged.
  std::uint64_t damaged_memos() const { return damaged_memos_; }
  // Long memo values whose block turned out damaged while part of the text was already
  // handed to the sink: the part stays, cut short.
  std::uint64_t cut_memos() const { return cut_memos_; }
  // A memo file's read that failed (the errno value, 0 for a file cut short): the export
  // fails.
  std::optional<int> read_failure() const { return read_failure_; }
  std::optional<ExportFailure> failure() const override {
    if (!read_failure_) return std::nullopt;
    return ExportFailure{ExportFailure::Kind::Read, kDosReadFault, *read_failure_, true};
  }

 protected:
  // The names of the columns in UTF-8, for column_name().
  void convert_names();

 private:
  // Memo texts up to this size are read once; longer ones are read twice, first to learn
  // whether they need quotes, then to write them. On a worker the memo texts of a record
  // are read ahead together, as far as this size.
  static constexpr std::size_t kMemoStage = 256 * 1024;
  static constexpr std::size_t kMemoShare = 1024;
  // Bytes that writes of whole words or glyphs may put after the end of a value.
  static constexpr std::size_t kOvershoot = 16;

  static char* put_glyph(char* out, const Utf8Glyph& g) {
    static_assert(sizeof(Utf8Glyph) == 8 && sizeof(Utf8Glyph) <= kOvershoot);
    std::memcpy(out, &g, sizeof g);
    return out + g.length;
  }

  bool failed_reading(MemoFile::Outcome outcome);
  bool postgres() const { return syntax_ == CellSyntax::PostgresText; }
  static char* put_null(char* out) {
    std::memcpy(out, "\\N", 2);
    return out + 2;
  }
  char* put_text(char* out, const char* p, std::size_t n);
  char* put_short(char* out, const char* p, const CsvColumn& column);
  char* put_glyphs(char* out, const char* p, std::size_t n);
  // The glyphs of bytes of a single-byte page (double quotes doubled when `quoted`),
  // counting the bytes not valid in it.
  char* put_glyph_run(char* out, const char* p, std::size_t n, bool quoted);
  // Each returns null for stored text that is no value of the type.
  char* put_number(char* out, const char* p, const CsvColumn& column);
  char* put_date(char* out, const char* p, std::size_t n);
  bool keep(const char* record) const { return keep_deleted_ || record[0] != '*'; }
  void count_foreign(std::size_t column) { foreign_.add(1, record_, column); }
  // The line of a record at `out`; its memo values through text_, or from staged_ when
  // they were read ahead. Pre: `out` has line_bound_ bytes, and room for the values read
  // ahead.
  char* encode(const char* record, char* out, bool staged);

  // Whether a column's values are read from the memo file: the text of M fields, and in
  // PostgreSQL's format the stored bytes of the binary kinds too.
  bool reads_memo(const CsvColumn& c) const {
    return c.value == CsvValue::Memo || (c.value == CsvValue::BinaryMemo && postgres());
  }
  // A memo value as far as it was read into stage_.
  struct MemoValue {
    enum State : std::uint8_t { Empty, Damaged, Text, Long, ReadError } state = Empty;
    bool bytes = false;            // the stored bytes of a binary kind, not text
    std::uint32_t block = 0;       // for Long
    std::size_t at = 0, size = 0;  // for Text: its bytes in stage_
    int error = 0;                 // for ReadError: the errno value, 0 for a file cut short
  };
  // In csv_memo.cpp: reads a memo value after what stage_ holds, as far as kMemoStage in
  // all.
  MemoValue collect_memo(const CsvColumn& column, const char* record);
  // The memo values of a record read ahead into staged_; false when one is too long for
  // what `room` leaves them, or a read failed.
  bool stage_memos(const char* record, std::size_t room);
  // A value read whole at `out` (\N in PostgreSQL's format for no value); `written` set
  // when it gave text.
  char* put_memo_value(const MemoValue& value, char* out, bool& written);
  // The value of a memo column through text_, \N in PostgreSQL's format for no value.
  // False when it wrote no text. In csv_memo.cpp.
  bool put_memo(const CsvColumn& column, const char* record);
  // The bytes of a binary kind too long to be read whole at once, as bytea.
  bool put_long_bytes(std::uint32_t block);
  std::size_t memo_room(const MemoValue& value) const;
  // Counts a damaged memo, whose value is none (\N in PostgreSQL's format); false.
  bool damaged_memo();
  // A piece of a long memo's text, converted without its NUL bytes, with double quotes
  // doubled when quoted; `more` false ends the text.
  void put_memo_piece(const char* p, std::size_t n, bool quoted, bool more);
  void put_memo_run(const char* p, std::size_t n, bool quoted, bool more);
  std::size_t bound(std::size_t source_bytes) const;

  CsvLayout layout_;
  std::unique_ptr<CodePage> own_page_;  // a copy's
  std::unique_ptr<MemoFile> own_memo_;  // a copy's
  CodePage& page_;
  MemoFile* memo_;
  bool keep_deleted_ = true;
  bool bom_ = false;
  CellSyntax syntax_ = CellSyntax::Csv;
  char separator_ = ',';
  char special_a_ = ',', special_b_ = '"';  // with CR and LF, the bytes that make a value special
  bool has_memo_ = false;
  TextBuffer* text_ = nullptr;           // while a record or the header is put
  bool ascii_ = false;                   // bytes below 0x80 are written as they are
  std::array<Utf8Glyph, 256> plain_{};   // single-byte pages: each byte's UTF-8
  std::array<Utf8Glyph, 256> quoted_{};  // the same with a double quote doubled
  std::array<std::uint8_t, 256> class_{};
  std::size_t glyph_room_ = 2;  // most bytes one source byte can become
  std::size_t line_bound_ = 0;
  std::uint64_t next_record_ = 1;  // the number of the record line() or put() is given next
  std::uint64_t record_ = 0;       // the one being written
  PlacedCount foreign_;
  PlacedCount nul_bytes_;
  std::uint64_t dropped_nul_ = 0;   // NUL bytes left out of the value being written
  std::uint64_t trailing_nul_ = 0;  // a long memo's last NUL bytes so far: padding, unless text follows
  bool high_text_ = false;
  std::vector<std::string> header_names_;
  std::vector<char> scratch_;        // multi-byte pages: a text converted to UTF-8
  std::vector<char> stage_;          // a memo's text while it is read
  std::vector<MemoValue> staged_;    // a record's memo values read ahead, by column
  std::uint64_t invalid_taken_ = 0;  // of the page's count, by take_counts()
  std::vector<char> nul_free_;       // a text without its NUL bytes
  std::uint64_t damaged_memos_ = 0;
  std::uint64_t cut_memos_ = 0;
  std::optional<int> read_failure_;
};

}  // namespace quarnel
