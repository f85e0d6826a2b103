// Names in the lines written to standard output and error.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// A name (of a file, a field, a variable) as a line shows it. A name that holds a control
// character (below 0x20, 0x7F, U+0080 to U+009F, the bidirectional overrides U+202A to
// U+202E and U+2066 to U+2069) or bytes that are not UTF-8 is given whole in the shell's
// $'...' quoting: \a \b \t \n \v \f \r, \\ and \' for those bytes, octal \NNN for every
// other control or stray byte, the other characters as they are. Such a line stays one
// line, never drives the terminal, and the name can be pasted back into a shell. Any
// other name is given as it is.
std::string quoted_name(std::string_view name);

}  // namespace quarnel
