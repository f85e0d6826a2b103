// The export job: from a table's name to its export, in any format for the batch, and
// the delimited copy of the full screen.
#pragma once

#include <optional>
#include <string>

#include "data/file_name.h"
#include "data/table.h"
#include "export/table_export.h"

namespace quarnel {

// The output name: the text up to and including the first "." followed by "ASC", or the
// whole name followed by ".asc" when it has no ".". SALES.DBF gives SALES.ASC.
std::string ASCNAME(const std::string& table_name);

// A table opened for an export without the screen (the batch): the outcome of the export,
// or why there was none: the table's file could not be opened, or holds no table this
// reader can use.
struct TableExport {
  TableOpen open;                        // its table gone once exported
  std::optional<ExportOutcome> outcome;  // none when the table did not open
};

// The export of a table by name without the screen: the table opened by the name rule
// (`names`), every record written in `format` to `destination` through export_records(),
// the table closed. No runtime error is raised on the way: each failure is in the result.
TableExport export_file(const std::string& table_name, NameSource names, TableOpening opening,
                        const ExportFormat& format, const OutputDestination& destination);

// The copy after a Yes in the full screen, for the table the picker listed: the table
// opened again in work area 1, its record count and the wait messages on row 22 (over the
// key legend), every record written to `output_name` by COPY_DELIMITED, all tables closed.
// Its steps carry the main routine's source lines, where its failures are reported.
void MAKEASC(const std::string& table_name, const std::string& output_name);

}  // namespace quarnel
