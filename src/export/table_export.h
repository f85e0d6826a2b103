// The one entry point of every export: a table, a format, a destination and the prompts
// the export may ask, giving what was written and, when it did not complete, a typed
// failure in its own words.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/table.h"
#include "export/export_failure.h"
#include "export/export_format.h"
#include "platform/dos_file.h"
#include "platform/output_destination.h"

namespace quarnel {

// What the export may ask while it runs; a prompt left empty is not asked, and what it
// would ask about fails the export.
struct ExportPrompts {
  // A write that stored fewer bytes, or a finished file that could not be put in place for
  // want of space, with the system's errno value (0: none): true to try again. It may end
  // the system instead.
  std::function<bool(int system_error)> disk_full;
};

// What the format counted on the way, for the lines that follow an export.
struct ExportCounts {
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
  std::string code_page;     // the code page the text was read in
  // The words of unrecorded_code_page_note when the page was taken by default and the
  // text or a field name holds a byte of 0x80 or above; empty otherwise.
  std::string code_page_note;
};

struct ExportOutcome {
  std::uint64_t lines = 0;  // record lines written
  ExportCounts counts;
  std::optional<ExportFailure> failure;
};

// Writes every record of `table` (opened from `table_path`) in `format` to `destination`,
// which output_destination() chose (a refused one fails as an output not created): a file
// replaces an earlier one of its name only once it is complete, standard output takes the
// text as it comes, the discard takes nothing while every record is still read and encoded.
// The table is read from its first record to its last and left at end of file. A
// termination request, looked at for every record, ends the system through the quit
// operation, which removes the unfinished file; that and an answer at a prompt that ends
// the system are the only exceptions that leave. Every other failure is the outcome's.
ExportOutcome export_records(Table& table, const std::string& table_path, const ExportFormat& format,
                             const OutputDestination& destination, const ExportPrompts& prompts = {});

}  // namespace quarnel
