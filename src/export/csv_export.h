// The CSV export of one table to a named output: its records as comma-separated values in
// UTF-8, the memo texts with them, streamed in bounded memory, through the export's one
// entry point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/table.h"
#include "export/table_export.h"

namespace quarnel {

struct CsvCopy : ExportCounts {
  std::uint64_t records = 0;  // record lines written
  // Why the export did not complete, in a few words that follow the table's name, the
  // system's own for its errors ("unknown code page CP1257 (from the .cpg file)", "export
  // failed: Input/output error, SALES.csv left as it was"); none when it did.
  std::optional<std::string> failure;
};

// The path that stands for standard output.
inline const std::string kStandardOutput = "-";

// export_records() in CSV to `output` as output_destination() takes it ("-" standard
// output, /dev/null the discard).
CsvCopy copy_csv(Table& table, const std::string& table_path, const std::string& output, const CsvOptions& options);

}  // namespace quarnel
