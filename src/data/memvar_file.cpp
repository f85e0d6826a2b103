/*
 * Walks a memory-variable file from front to back and assigns what it finds to the program's
 * variables. Each pass takes a 32-byte header, from which the name and type come, then has
 * read_value take the value behind it. Nothing seeks, so a value's size decides where the next
 * header is read.
 */
#include "data/memvar_file.h"

#include <cstring>
#include <string>

#include "data/file_name.h"
#include "platform/dos_file.h"
#include "runtime/runtime.h"
#include "runtime/text.h"

namespace quarnel {

namespace {

constexpr std::size_t kEntryHeader = 32;
// Day numbers beyond this are no dates a day number can hold; read as the empty date.
constexpr double kLargestDay = 1e15;

// The value of one entry, or false when the file ends inside it.
bool read_value(DosFile& file, char type, const unsigned char* h, Value& value) {
  auto read_exactly = [&file](void* into, std::size_t n) { return file.read(into, n) == static_cast<long long>(n); };
  switch (type) {
    case 'C': {
      // Low byte first, closing NUL included: bytes 5 and 1 give 261, a text of 260 characters.
      std::size_t length = static_cast<std::size_t>(h[16] | h[17] << 8);
      std::string bytes(length, '\0');
      if (!read_exactly(bytes.data(), length)) return false;
      if (length > 0) bytes.pop_back();  // the closing NUL
      value = Value(std::move(bytes));
      return true;
    }
    case 'N':
    case 'D': {
      unsigned char raw[8];
      if (!read_exactly(raw, sizeof raw)) return false;
      double v;
      std::memcpy(&v, raw, sizeof v);  // little-endian, as the machine is
      if (type == 'N') {
        value = Value(Number{v, h[16], h[17]});
      } else {
        // Negated so that a NaN, which fails every comparison, counts as empty too; the limits
        // also keep the cast below within 64 bits.
        bool empty = !(v < 1e99) || v > kLargestDay || v < -kLargestDay;
        value = Value(Date{empty ? 0 : static_cast<std::int64_t>(v)});
      }
      return true;
    }
    case 'L': {
      unsigned char b;
      if (!read_exactly(&b, 1)) return false;
      value = Value(b != 0);
      return true;
    }
    default: value = Value(); return true;
  }
}

}  // namespace

void RESTORE(const Value& name) {
  if (!name.is_text()) {
    runtime().raise(RuntimeError{kTypeMismatch, "RESTORE", {}, false});
    return;
  }
  DosFile file;
  for (;;) {
    std::string path = resolve_file_name(name.text(), ".MEM");
    int code = 0;
    file = DosFile::open(path, Access::Read, Sharing::DenyNone, code);
    runtime().dos_error = code;
    if (file.is_open()) break;
    // True from the handler means try again, with the name resolved anew.
    if (!runtime().raise(RuntimeError{kOpenError, "RESTORE", {}, false})) return;
  }
  unsigned char h[kEntryHeader];
  while (file.read(h, kEntryHeader) == static_cast<long long>(kEntryHeader)) {
    std::string var;
    for (int i = 0; i < 10 && h[i] != 0 && h[i] != ' '; ++i) {
      var += ascii_upper(static_cast<char>(h[i]));
    }
    Value value;
    // The type byte's high bit is dropped: 0xC3 becomes 0x43, 'C'.
    if (!read_value(file, static_cast<char>(h[11] & 0x7F), h, value)) break;
    runtime().assign_variable(var, std::move(value));
  }
}

}  // namespace quarnel
