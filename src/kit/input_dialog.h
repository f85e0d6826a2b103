// The input dialog: a framed box in the middle of the screen with up to four fields, each
// under its prompt, edited in one pass. Fields are variables of the caller, named by text,
// and are changed in place.
#pragma once

#include <string>
#include <vector>

#include "runtime/value.h"

namespace quarnel {

// ONE_READ(prompt 1, variable name 1, picture 1 [, prompt 2, name 2, picture 2 ...]): as
// many fields as whole triples of arguments, at most four; with fewer than three arguments
// nothing is shown. Afterwards LASTKEY tells how the editing ended (27 after Esc).
// A name that names no variable (or a variable of a kind that cannot be edited) gives a
// field of width 0 that is not placed. Always the empty text.
//
// The editor: the active field in the enhanced colour, the others in the unselected one;
// Left, Right, Home, End, Backspace, Del, and Ins (insert or overwrite, overwrite first)
// within a field; Up, Down and Enter move between fields; Enter on the last field and Esc
// end the editing. A field's variable is assigned when the editor leaves the field by a
// key other than Esc. Pictures: "@!" upper-cases what is typed; a template restricts each
// position it covers ("9" digits, "#" digits, blank, sign and point, "A" letters, "N"
// letters and digits, "!" any, upper-cased, "L" and "Y" logical letters, others any).
std::string ONE_READ(const std::vector<Value>& args);

// The value of the named variable as text: text itself, a date as MM/DD/YY, a number in
// its own standard form without the blanks around it, a logical as ".T." or ".F".
// A name that names no variable, or a value of another kind, gives "".
std::string VAR2CHAR(const std::string& name);

}  // namespace quarnel
