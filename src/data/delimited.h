// The delimited export writer: every record of the current table as one line of text.
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace quarnel {

// Copies every record of the table in the current work area into the file `file`
// (default extension ".TXT"), created anew: one line per record, fields separated by ","
// (by a blank without a delimiter), character fields enclosed in the first byte of
// `delimiter`, memo fields left out, CR LF after each line and 0x1A after the last.
// An empty table gives a file of zero bytes. On return the source is current again and at
// end of file, and the file is complete and closed.
void COPY_DELIMITED(const Value& file, const Value& delimiter);

// The same copy; returns the number of record lines written.
std::uint64_t copy_delimited_counted(const Value& file, const Value& delimiter);

}  // namespace quarnel
