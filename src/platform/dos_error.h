// Failures of the file services: DOS error codes for the full screen's reports, and the
// system's own words for the lines of batch and CSV runs.
#pragma once

#include <string>

namespace quarnel {

enum DosCode : int {
  kDosOk = 0,
  kDosNotFound = 2,
  kDosPathNotFound = 3,
  kDosNoHandles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosWriteFault = 29,  // a write given up because the program is to end
  kDosReadFault = 30,   // a read that failed, or found the file shorter than it was
  kDosSharingViolation = 32,
  kDosDiskFull = 39,  // reported for short writes
};

// The DOS code for an errno value.
int dos_code_from_errno(int err);
// A DOS code in words for a message, the number after them: "access denied (DOS error 5)".
std::string dos_error_words(int code);
// A failure in the system's own words, as the C locale gives them whatever the user's
// locale is: "No such file or directory" for ENOENT. Without an errno value (0), the
// words of the DOS code instead ("No space left on device" for a short write).
std::string system_error_words(int system_error, int dos_code = 0);
// The DOS code of a failed open of `path` with errno `err`: ENOENT is "file not found"
// when the directory exists and "path not found" when not.
int open_failure_code(int err, const std::string& path);

}  // namespace quarnel
