// Runtime errors: codes, messages and the routing to the handler routines.
#pragma once

#include <string>
#include <vector>

#include "runtime/value.h"

namespace quarnel {

// Codes raised by the system's steps.
enum ErrorCode : int {
  kTypeMismatch = 1,
  kUndefinedIdentifier = 2,
  kMissingExternal = 3,
  kOutOfMemory = 4,
  kOpenError = 5,
  kZeroDivide = 6,
  kUndefinedRoutine = 7,
  kSubscriptTypeMismatch = 13,
  kSubscriptRange = 14,
  kNotAnArray = 15,
  kRunError = 16,
  kDatabaseRequired = 17,
  kExclusiveRequired = 19,
  kFieldNumericOverflow = 23,
  kReadError = 26,  // a table read that failed or found the file cut short (DB_ERROR)
};

struct RuntimeError {
  int code = 0;
  std::string model;            // names the failed step: "USE", "RESTORE", "_1 + _2", ...
  std::vector<Value> operands;  // _1, _2, _3 of the failed step
  bool yields_value = false;    // the failed step yields a value (routing of codes 1, 9, 10)
};

// The message of a code ("" when the code has none).
std::string error_message(int code);

// The handler routine for an error, "" when none applies (a fatal report).
std::string error_handler_name(const RuntimeError& e);

// What a handler routine receives.
struct HandlerCall {
  std::string name;  // running routine, upper case, or "<startup>"
  int line = 0;      // source line of the failed step, 0 when none
  std::string info;  // the message
  std::string model;
  std::vector<Value> operands;  // _1 ... (OPEN_ERROR: the last file name)
};

// "internal error " and the code right-aligned in two characters.
std::string internal_error_text(int code);

}  // namespace quarnel
