// The table reader: dBASE-compatible table files (.DBF) opened read-only in numbered
// work areas, read one record at a time in record-number order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/file_name.h"
#include "data/memo_file.h"
#include "platform/dos_file.h"
#include "runtime/runtime.h"
#include "runtime/value.h"

namespace quarnel {

// Every record buffer has at least this many readable bytes after the record, so that a
// reader may copy fields in whole words.
inline constexpr std::size_t kRecordSlack = 16;

// The writers of the family, as far as they differ for this reader: in the layout of the
// header, the kinds their type letters stand for and the memo file.
enum class TableFamily { Dbase2, Dbase, FoxPro, VisualFoxPro, Dbase7 };
// None for a version byte of no family.
std::optional<TableFamily> table_family(unsigned char version);
// The layout of the memo file of a table with this version byte: FoxPro's .FPT for the two
// FoxPro families, the dBASE III .DBT for 0x83, the dBASE IV one for any other.
MemoLayout memo_layout(unsigned char version);

enum class FieldKind : char {
  Character = 'C',
  Date = 'D',
  Logical = 'L',
  Memo = 'M',  // also G, P, W, and B outside Visual FoxPro; Field::type tells them apart
  Numeric = 'N',
  Float = 'F',  // number text, as N
  // Binary kinds, decoded by field_kinds.h.
  Integer = 'I',         // Visual FoxPro integer
  OrderedInteger = '+',  // dBASE 7 integer and autoincrement
  Currency = 'Y',
  Double = 'B',         // Visual FoxPro double
  OrderedDouble = 'O',  // dBASE 7 double
  DateTime = 'T',       // Visual FoxPro datetime
  Timestamp = '@',      // dBASE 7 timestamp
  Varchar = 'V',
  Varbinary = 'Q',  // Visual FoxPro: bytes in the record that no export shows
  NullFlags = '0',  // the system field holding the null bits; never exported
  Other = '?',      // any other type letter: its bytes are skipped and it exports as nothing
};

struct Field {
  std::string name;  // upper case; at most 10 characters (31 in dBASE 7 tables)
  // The name to its first NUL within all the bytes of its place (11, 32 in dBASE 7) as
  // stored, blanks and case kept: the name that the CSV of the field shows.
  std::string stored_name;
  FieldKind kind = FieldKind::Other;
  char type = 0;  // the type letter as stored
  std::uint16_t length = 0;
  std::uint8_t decimals = 0;
  std::uint32_t offset = 0;  // within the record; the deletion byte is at 0
  // Bits of the table's NullFlags field, numbered from its first byte's lowest bit, or -1:
  // set when the value is null, and for a varchar or varbinary when it is shorter than the
  // field (its last byte then holds its length).
  std::int16_t null_bit = -1;
  std::int16_t short_bit = -1;
};

// Whether bit `bit` of a record's NullFlags field (at `flags`) is set; false for bit -1.
inline bool flag_bit(const char* flags, int bit) {
  return bit >= 0 && (static_cast<unsigned char>(flags[bit / 8]) >> (bit % 8) & 1) != 0;
}

// What an open work area holds: a table, or the delimited target of a copy.
class WorkArea {
 public:
  virtual ~WorkArea() = default;
  // Writes what the area still owes its file (a table writes nothing) and closes it.
  virtual void close() {}
  int number = 0;
  std::string alias;
};

// The records of a table file read by their number: any number of threads may read at
// once, and go on after the table is closed.
class RecordReader {
 public:
  RecordReader() = default;
  // `size` is the file's size when the table was opened.
  RecordReader(DosFile file, std::uint16_t header_length, std::size_t record_length, std::uint64_t size)
      : file_(std::make_shared<const DosFile>(std::move(file))),
        header_length_(header_length),
        record_length_(record_length),
        size_(size) {}
  // Reads `count` records from record `first` on into `into`, one after another, each as
  // stored; bytes that lay beyond the end of the file when the table was opened are
  // blanks. False when a read failed or found the file shorter than it was then: the
  // records are not to be used, and `system_error` (when given) gets the read's errno
  // value, 0 for a file cut short.
  bool read(std::uint64_t first, std::size_t count, char* into, int* system_error = nullptr) const;

 private:
  std::shared_ptr<const DosFile> file_;
  std::uint16_t header_length_ = 0;
  std::size_t record_length_ = 1;
  std::uint64_t size_ = 0;
};

// How a table is opened.
struct TableOpening {
  // A table whose memo file is not found opens without it: its memo fields then hold no text.
  bool missing_memo_allowed = false;
};

// Why a file holds no table this reader can use.
struct TableRefusal {
  std::string reason;           // in a few words: "not a dBASE table (version byte 0x01)"
  bool memo_not_found = false;  // a table whose memo file is not there
};

// A table opened by USE.
class Table : public WorkArea {
 public:
  // Reads the header and field list of an open table file: the dBASE II layout, the
  // dBASE III one (dBASE, FoxBASE, FoxPro and Visual FoxPro) or the dBASE 7 one. Null when
  // the file is not a table: shorter than its header, a version byte of no family, a header
  // length below the header, a descriptor area that cannot be read in full, a record length
  // above 65535, a dBASE II table with a field other than C, N or L or a record length its
  // fields do not give, or (with memo fields) a memo file that cannot be opened, whose code
  // then stays in runtime().dos_error; a memo file that is not found is no refusal when
  // `opening` allows it. `refusal`, when given, receives the reason.
  static std::unique_ptr<Table> read(DosFile file, const std::string& path, TableRefusal* refusal = nullptr,
                                     TableOpening opening = {});

  // The first 32 bytes of the file; for a dBASE II table, the header the dBASE III table of
  // its fields and records has, so that the table reads as that one wherever it is used.
  const std::array<unsigned char, 32>& header_image() const { return header_; }
  const std::vector<Field>& fields() const { return fields_; }
  bool has_memo() const { return memo_.is_open(); }
  // The table has memo fields, but their file was not found and the table opened without it.
  bool memo_missing() const { return memo_missing_; }
  // The memo file, or the one not found; empty without memo fields.
  const std::string& memo_path() const { return memo_path_; }
  MemoLayout memo_layout() const { return quarnel::memo_layout(header_[0]); }
  std::uint16_t record_length() const { return static_cast<std::uint16_t>(record_length_); }
  std::uint16_t header_length() const { return header_length_; }
  std::uint32_t record_count() const { return record_count_; }
  std::uint64_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool positioned() const { return !eof_; }

  // The current record exactly as stored, record_length() bytes (and kRecordSlack more that
  // may be read); blanks at end of file and for bytes that lie beyond the end of the file.
  const char* record() const { return current_; }

  // Each returns true when the table is at end of file afterwards.
  bool go_top() { return go_to(1); }
  bool skip() {
    if (recno_ + 1 < block_end_) {
      ++recno_;
      current_ += record_length_;
      return false;
    }
    return go_to(recno_ + 1);
  }

  // Moves to record k; true (at end of file) when the file holds no record k. A read that
  // fails, or finds the file shorter than when it was opened, raises "read error" (DOS
  // code 30), which ends the system.
  bool go_to(std::uint64_t k);

  // Reads records through a buffer of at most `bytes` (0 or less than one record: none).
  void set_block_buffer(std::size_t bytes);

  // The records the file holds: record_count() less those wholly beyond its end.
  std::uint64_t records_held() const { return records_held_; }
  // The table's reader: its copies share the table's descriptor, which stays open while
  // any of them is left.
  const RecordReader& record_reader() const { return reader_; }

 private:
  Table() = default;
  void load_block(std::uint64_t k);

  RecordReader reader_;
  DosFile memo_;
  std::string memo_path_;
  bool memo_missing_ = false;
  std::array<unsigned char, 32> header_{};
  std::vector<Field> fields_;
  std::size_t record_length_ = 1;
  std::uint16_t header_length_ = 0;
  std::uint32_t record_count_ = 0;
  // Records past this one lie wholly beyond the end of the file: the table ends there.
  std::uint64_t records_held_ = 0;
  std::uint64_t recno_ = 0;
  bool eof_ = true;
  std::vector<char> record_;  // the record buffer when there is no block buffer, and at end of file
  std::vector<char> block_;
  std::uint64_t block_first_ = 0;  // record number of the block's first record
  std::uint64_t block_end_ = 0;    // one past its last (0: no block loaded)
  const char* current_ = nullptr;
};

// The 255 work areas, 1 to 255; one is current. Areas 1 to 250 are for USE and SELECT.
// No area holds the output of an export: the export pipeline owns it.
class WorkAreas {
 public:
  static constexpr int kAreas = 255;
  static constexpr int kUserAreas = 250;

  WorkAreas();
  int current() const { return current_; }
  void select(int area);         // 1 to 255; others are ignored
  WorkArea* at(int area) const;  // null when empty or out of range
  Table* table(int area) const;  // null unless the area holds a table
  Table* current_table() const { return table(current_); }
  void put(int area, std::unique_ptr<WorkArea> content);  // the area must be empty
  void close(int area);
  void close_all();                                // areas 1 to 255 in turn, then area 1 is current
  int find_alias(const std::string& alias) const;  // 0 when no area of 1 to 250 has it

  // The last file USE opened but found no usable table in: its path and the reason, as in
  // "not a dBASE table (version byte 0x01)". Cleared by every USE.
  struct Refusal {
    std::string path;
    std::string reason;
    bool memo_not_found = false;
  };
  const std::optional<Refusal>& last_refusal() const { return refusal_; }
  void set_refusal(std::optional<Refusal> r) { refusal_ = std::move(r); }

 private:
  std::array<std::unique_ptr<WorkArea>, kAreas + 1> areas_;
  int current_ = 1;
  std::optional<Refusal> refusal_;
};

// The system's work areas. Ending the system closes them all.
WorkAreas& work_areas();

// A table read that failed with the errno value `system_error`, or (0) found the file
// shorter than when it was opened: the runtime error "read error" (DOS code 30), which
// ends the system. Never blanks in place of bytes the file held.
[[noreturn]] void raise_read_error(int system_error = 0);

// A table opened by name, outside the work areas, or why it was not: the file could not be
// opened (its DOS code and errno value), it holds no table this reader can use (the
// refusal), or there was no memory for it.
struct TableOpen {
  std::unique_ptr<Table> table;
  std::string path;  // the file the name resolved to
  int dos_error = 0;
  int system_error = 0;
  std::optional<TableRefusal> refusal;
  bool out_of_memory = false;
};
TableOpen open_table(const std::string& name, NameSource source = NameSource::Typed, TableOpening opening = {});

// Opens a table in the current work area, closing what it held. An open that fails
// raises "open error" (model "USE"); access denied also sets the network-error flag, and
// the open error handler then gives the open up silently. A file that is not a table
// leaves the area empty without a report, and so does anything that is not a regular file.
void USE(const Value& name, NameSource source = NameSource::Typed, TableOpening opening = {});
// A work area number (1 to 250), a name A to J (areas 1 to 10) or an alias.
void SELECT(const Value& area);
long LASTREC();
void CLOSE_TABLES();
bool NETERR();
int DOSERROR();

}  // namespace quarnel
