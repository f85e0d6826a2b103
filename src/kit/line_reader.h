// File handles over the DOS-style file services, with the last file error, and the line
// stepping by which the viewer moves through a text file of any size without holding it.
#pragma once

#include <string>

#include "runtime/value.h"

namespace quarnel {

// --- File handles. Each routine tests the kinds of its arguments; on a wrong one it
// returns the neutral result and leaves the last file error 0. Otherwise the error is 0
// on success and the DOS code of the failure.

// Mode: the DOS open mode (access in bits 0-2, sharing in bits 4-6), 0 (read only) when
// absent. The handle, or -1 when the open fails.
int FOPEN(const Value& name, const Value& mode = Value());
bool FCLOSE(const Value& handle);
// Reads up to `count` bytes into the start of `buffer`, which must be text at least that
// long. The number of bytes read; 0 at or past the end of the file.
long long FREAD(const Value& handle, Value& buffer, const Value& count);
// Reads up to `count` bytes; the text is those bytes up to the first zero byte among them,
// while the position moves over all of them.
std::string FREADSTR(const Value& handle, const Value& count);
// Origin 0 from the start (default), 1 from the current position, 2 from the end.
// The new position from the start; 0 when the seek fails. Past the end is allowed.
long long FSEEK(const Value& handle, const Value& offset, const Value& origin = Value());
int FERROR();
// Closes every handle the file routines opened and clears the last error and the line
// reader: a fresh start for the next test.
void close_file_handles();

// --- Line stepping. A line runs up to the next CR; the byte after the CR is taken to be
// the LF without being looked at. The routines below act on the reader's handle.
struct LineReader {
  int handle = -1;          // the viewer's open file
  bool endof_file = false;  // set when a read finds no more data; cleared by the viewer
};
LineReader& line_reader();

// The line at the current position; the position is left at the start of the next one.
// At the end of the file: "", the end flag set, and the position one byte further on.
std::string FGETLINE();
// From the start of a line (or the end of the file) to the start of the line above; at
// the start of the file it stays there.
void FGOBAK();
// To position 0, and to the end of the file. Both return "".
std::string FTOP();
std::string FBOT();

}  // namespace quarnel
