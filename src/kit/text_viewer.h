// The text file viewer: a framed window that pages through a text file, line by line and
// sideways, until Esc. Only the lines in view are held, with the file position of each,
// so files of any size are shown at once.
#pragma once

#include <string>
#include <vector>

#include "runtime/value.h"

namespace quarnel {

// FILEREAD([top, left, bottom, right [, file name]]): the outer frame of the window and
// the file. With fewer than five arguments the name is asked for (a blank one or one with
// "*" is picked from a list); with fewer than four the window is rows 2 to 22, columns 2
// to 78, and so is a window given by anything but four numbers that leave room for text
// on the screen. False when no file was shown (Esc in
// the dialog or the list, or no such file), otherwise the empty text.
Value FILEREAD(const std::vector<Value>& args);

// Writes the characters of text with the attribute straight into the screen, from
// (row, col) cell by cell into the following rows; the cursor does not move. Cells past
// the end of the screen are not written.
void PRNT(int row, int col, const std::string& text, int attribute);

}  // namespace quarnel
