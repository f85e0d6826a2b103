// The delimited export writer of the full screen: the copy of the current table as a
// routine of the system, whose failures are its runtime errors and reports.
#pragma once

#include <cstdint>

#include "data/file_name.h"
#include "runtime/value.h"

namespace quarnel {

// Copies every record of the table in the current work area into the file `file`
// (default extension ".TXT"), created anew: one line per record, fields separated by ","
// (by a blank without a delimiter), character fields enclosed in the first byte of
// `delimiter`, memo fields left out, CR LF after each line and 0x1A after the last.
// An empty table gives a file of zero bytes. The new file replaces an existing one only
// once it is complete; a copy that does not complete leaves the old file as it was.
// On return the source is current again and at end of file, and the file is complete and
// closed. Returns the number of record lines written.
// The routine finds the source and resolves the name; export_records() does the rest, and
// the routine turns its failure into the runtime error or report that ends the system. A
// write that stores fewer bytes asks whether to go on.
std::uint64_t COPY_DELIMITED(const Value& file, const Value& delimiter, NameSource names = NameSource::Typed);

}  // namespace quarnel
