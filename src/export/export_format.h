// The formats an export writes, each with its own options.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace quarnel {

// Lines of values as stored, separated by commas, character fields in `delimiter` (0:
// none, the values then separated by blanks).
struct DelimitedFormat {
  char delimiter = '"';
};

// Comma-separated values in UTF-8 with a header line of the field names, memo texts with
// them.
struct CsvOptions {
  std::optional<std::string> encoding;  // the tables' code page; none: chosen for each table
  // Deleted records are left out unless this is set; then a first column tells them.
  bool keep_deleted = false;
  bool missing_memo_allowed = false;  // a table whose memo file is not found is exported without it
  // The CSV begins with a UTF-8 byte-order mark. Only the CSV has one: the batch refuses
  // it with other formats.
  bool bom = false;
};

using ExportFormat = std::variant<DelimitedFormat, CsvOptions>;

}  // namespace quarnel
