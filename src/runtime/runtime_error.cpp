/*
 * Maps an error code to its message and to the name of the handler that deals with it. Both
 * switches give "" for a code they do not list, and Runtime::raise() takes an empty handler name
 * as the sign for a fatal report.
 */
#include "runtime/runtime_error.h"

#include "runtime/number_text.h"

namespace quarnel {

std::string error_message(int code) {
  switch (code) {
    case 1:
    case 13: return "type mismatch";
    case 2:
    case 7: return "undefined identifier";
    case 3: return "missing EXTERNAL";
    case 4: return "out of memory";
    case 5: return "open error";
    case 6: return "zero divide";
    case 9:
    case 10: return "expression error";
    case 14: return "subscript range";
    case 15: return "not an array";
    case 16: return "RUN error";
    case 17:
    case 20:
    case 21: return "database required";
    case 18:
    case 22: return "lock required";
    case 19: return "exclusive required";
    case 23: return "field numeric overflow";
    case 24: return "index file corrupted";
    case 25: return "zero length index key";
    case 26: return "read error";
    default: return "";
  }
}

std::string error_handler_name(const RuntimeError& e) {
  switch (e.code) {
    case 1:
    case 9:
    // The same code goes two ways: a type mismatch in an expression that yields a value reaches
    // EXPR_ERROR, one in a plain command MISC_ERROR.
    case 10: return e.yields_value ? "EXPR_ERROR" : "MISC_ERROR";
    case 2:
    case 3:
    case 7:
    case 15: return "UNDEF_ERROR";
    case 5: return "OPEN_ERROR";
    case 6:
    case 13:
    case 14: return "EXPR_ERROR";
    case 16: return "MISC_ERROR";
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return "DB_ERROR";
    // Code 4 ends here although it has a message, so raise() reports "out of memory" as fatal.
    default: return "";
  }
}

std::string internal_error_text(int code) { return "internal error " + number_text(code, 2, 0); }

}  // namespace quarnel
