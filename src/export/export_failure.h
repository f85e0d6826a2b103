// Why an export did not complete: a kind that says at which step, the codes of the system,
// and the words a line on standard error gives it.
#pragma once

#include <string>

namespace quarnel {

struct ExportFailure {
  enum class Kind {
    Create,  // the output could not be created
    Read,    // the table (or its memo file) gave fewer bytes than it held when opened
    Write,   // the output took fewer bytes than given
    Commit,  // the complete output could not be put in place
    OutOfMemory,
    TypeMismatch,     // a field copied field by field into a field of another kind
    NumericOverflow,  // a number that does not fit its field, copied field by field
    CodePage,         // the table's code page is none that can be read
    MemoFile,         // the memo file could not be opened for the memo texts
    Other,            // anything else an encoder gave up on, in its own words
  };
  Kind kind = Kind::Other;
  int dos_code = 0;      // for Create, Write and Commit
  int system_error = 0;  // the errno value, 0 when the system gave none (a short read or write)
  bool memo = false;     // for Read: the memo file's
  // What follows the table's name on a line about the failure: "cannot create SALES.ASC:
  // Permission denied", "export failed: Input/output error, SALES.ASC left as it was"; set
  // by the export's entry point, and for Other the encoder's own words until then.
  std::string words = {};
};

// The failure in a few words as the copy's runtime reports give it: "read error", "disk
// full (DOS error 39)" ...
std::string failure_words(const ExportFailure& failure);
// The failure in the system's own words, for a line on standard error: "Input/output
// error", "No space left on device", "the table was cut short while it was read" ...
std::string failure_reason(const ExportFailure& failure);

}  // namespace quarnel
