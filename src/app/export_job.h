// The export job: from a chosen table name to its delimited copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/csv_export.h"
#include "data/file_name.h"

namespace quarnel {

// The output name: the text up to and including the first "." followed by "ASC", or the
// whole name followed by ".asc" when it has no ".". SALES.DBF gives SALES.ASC.
std::string ASCNAME(const std::string& table_name);

// How the copy is run: with the wait messages on row 22 (the full screen) or without
// (the batch), where the names come from, and whether a file that holds no usable table
// ends the export at once (the batch) or goes on to the copy's report (the full screen).
struct ExportOptions {
  bool wait_messages = true;
  NameSource names = NameSource::Listed;
  bool stop_at_unusable_table = false;
  bool missing_memo_allowed = false;  // a table whose memo file is not found is copied all the same
};

struct DelimitedCopy {
  std::uint64_t records = 0;  // record lines written
  std::string missing_memo;   // the memo file not found, when the table was copied without it
};

// The copy: the table opened again in work area 1, its record count (and the wait
// messages), every record written to `output_name`, all tables closed. Its steps carry the
// main routine's source lines, where its failures are reported. Nothing when it stopped at
// an unusable table (work_areas().last_refusal() says why).
std::optional<DelimitedCopy> export_table(const std::string& table_name, const std::string& output_name,
                                          ExportOptions options);

// The CSV export in the same steps: the table opened again in work area 1, its records
// written to `output_name` (or standard output) by copy_csv, all tables closed. Nothing
// when the file holds no usable table (work_areas().last_refusal() says why).
std::optional<CsvCopy> export_csv(const std::string& table_name, const std::string& output_name, const CsvOptions& options,
                                  NameSource names = NameSource::Typed);

// The SQL export in the same steps, into `script`.
std::optional<CsvCopy> export_sql(const std::string& table_name, SqlScript& script, const CsvOptions& options,
                                  NameSource names = NameSource::Typed);

// The copy after a Yes in the full screen, for the table the picker listed: the wait
// messages go on row 22, over the key legend.
void MAKEASC(const std::string& table_name, const std::string& output_name);

}  // namespace quarnel
