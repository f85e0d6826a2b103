// The CSV export of one table: its records as comma-separated values in UTF-8, the memo
// texts with them, streamed in bounded memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/table.h"
#include "export/output_sink.h"

namespace quarnel {

struct CsvOptions {
  std::optional<std::string> encoding;  // the tables' code page; none: chosen for each table
  // Deleted records are left out unless this is set; then a first column tells them.
  bool keep_deleted = false;
  bool missing_memo_allowed = false;  // a table whose memo file is not found is exported without it
  // The CSV begins with a UTF-8 byte-order mark. Only the CSV has one: the batch refuses
  // it with other formats.
  bool bom = false;
};

struct CsvCopy {
  std::uint64_t records = 0;        // record lines written
  std::uint64_t damaged_memos = 0;  // memo values left empty: block missing or damaged
  std::uint64_t cut_memos = 0;      // long memo values cut short where their block was damaged
  std::uint64_t invalid_bytes = 0;  // bytes not valid in the code page, written as U+FFFD
  // Values left empty because they are no number, date or logical, and the first of them:
  // its record number and its column's name as the header shows it.
  std::uint64_t foreign_values = 0;
  std::uint64_t first_foreign_record = 0;
  std::string first_foreign_field;
  // NUL bytes left out of text values (not the padding after them), and the first: its
  // record number and its column's name as the header shows it.
  std::uint64_t nul_bytes = 0;
  std::uint64_t first_nul_record = 0;
  std::string first_nul_field;
  std::string missing_memo;  // the memo file not found, when the table was exported without it
  std::string code_page;            // the code page the text was read in
  // The words of unrecorded_code_page_note when the page was taken by default and the
  // text or a field name holds a byte of 0x80 or above; empty otherwise.
  std::string code_page_note;
  // Why the export did not complete, in a few words that follow the table's name, the
  // system's own for its errors ("unknown code page CP1257 (from the .cpg file)", "export
  // failed: Input/output error, SALES.csv left as it was"); none when it did.
  std::optional<std::string> failure;
};

// The path that stands for standard output.
inline const std::string kStandardOutput = "-";

// Writes every record of `table`, opened from `table_path`, to `output` (or to standard
// output; /dev/null takes nothing, every record still read), a header line of the field
// names first. A file replaces an earlier one of its
// name only once it is complete. The table is read from its first record to its last
// and left at end of file. A termination request, looked at for every record, ends the
// system through the quit operation; the unfinished file is then removed. Every other
// failure (a read, a write, out of memory) comes back as the result's failure.
CsvCopy copy_csv(Table& table, const std::string& table_path, const std::string& output, const CsvOptions& options);

}  // namespace quarnel
