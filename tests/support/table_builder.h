// Test fixtures built byte by byte: table files (.DBF), memory-variable files (.MEM) and
// a temporary directory to put them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::testing {

// A table file. Values of a record are padded to their field's length: numeric fields on
// the left (right-aligned, as stored), every other kind on the right. The header's counts
// and lengths follow from the fields and records unless a test sets them. The version
// chooses the layout: dBASE 7 (4, 0x8C) has its 68-byte header and 48-byte descriptors,
// Visual FoxPro (0x30 to 0x32) its 263 bytes after the descriptors, dBASE II (2) its 8-byte
// header, 16-byte descriptors and records from byte 521 (its header length is fixed).
class TableBuilder {
 public:
  // type: 'C', 'N', 'D', 'L', 'M' or any other byte. A C length above 255 is stored in the
  // length and decimal bytes together; a C field's decimals are added to its decimal byte.
  TableBuilder& field(const std::string& name, char type, int length, int decimals = 0);
  TableBuilder& record(const std::vector<std::string>& values, bool deleted = false);
  TableBuilder& raw_record(const std::string& bytes);  // stored as given, deletion byte included

  TableBuilder& version(std::uint8_t v);  // default 0x03, 0x83 when a memo field exists
  TableBuilder& record_count(std::uint32_t n);
  TableBuilder& header_length(std::uint16_t n);
  TableBuilder& record_length(std::uint16_t n);
  TableBuilder& raw_name(const std::string& eleven_bytes);  // name bytes of the last field
  TableBuilder& flags(std::uint8_t f);  // the flags byte of the last field (Visual FoxPro: 2 may be null)
  TableBuilder& without_end_marker();

  std::size_t stored_record_length() const;
  std::string bytes() const;
  void write(const std::string& path) const;

 private:
  std::string dbase2_bytes() const;

  struct FieldLayout {
    std::string name;  // up to 11 bytes (32 in dBASE 7)
    char type;
    int length;
    int decimals;
    std::uint8_t flags = 0;
  };
  std::vector<FieldLayout> fields_;
  std::vector<std::string> records_;
  std::optional<std::uint8_t> version_;
  std::optional<std::uint32_t> count_;
  std::optional<std::uint16_t> header_length_;
  std::optional<std::uint16_t> record_length_;
  bool end_marker_ = true;
};

// A memory-variable file: entries of a 32-byte header and the value bytes.
class MemBuilder {
 public:
  // Type letters are stored with the top bit set, as writers of the format do, unless
  // `plain_type` is given.
  MemBuilder& text(const std::string& name, const std::string& value, bool plain_type = false);
  MemBuilder& number(const std::string& name, double value, int width, int decimals);
  MemBuilder& date(const std::string& name, double julian_day);
  MemBuilder& logical(const std::string& name, std::uint8_t byte);
  // Any header and value bytes: type letter as stored, bytes 16 and 17, the value.
  MemBuilder& entry(const std::string& name, std::uint8_t type, std::uint8_t b16, std::uint8_t b17,
                    const std::string& value);
  MemBuilder& end_marker();
  MemBuilder& raw(const std::string& bytes);

  const std::string& bytes() const { return bytes_; }
  void write(const std::string& path) const;

 private:
  std::string bytes_;
};

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes `dir` the working directory for the object's lifetime.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string previous_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

}  // namespace quarnel::testing
