/*
 * Assembles table and memory-variable files in memory and puts them on disk for tests.
 * TableBuilder gathers fields and records through chained calls and lays them out only in bytes(),
 * so version, count and length settings may come in any order; fields must precede the records
 * that use them, since record() pads by the fields known at that moment. MemBuilder instead
 * appends to its bytes at once, so call order is file order. TempDir and InDirectory give the
 * files a place and undo it when destroyed.
 */
#include "support/table_builder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quarnel::testing {

namespace {

// Low byte first, over bytes that must already exist in `s`; higher bits are dropped, so 0x12345
// is stored as 45 23.
void put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// 32 bytes is the longest name a layout here holds; bytes() cuts it further to 11, or 10 for
// version 2.
TableBuilder& TableBuilder::field(const std::string& name, char type, int length, int decimals) {
  fields_.push_back(FieldLayout{name.substr(0, 32), type, length, decimals});
  return *this;
}

// A missing value becomes blanks, one too long loses its end, and values beyond the last field are
// ignored. With an N field of length 5, "42" is stored as three spaces and 42.
TableBuilder& TableBuilder::record(const std::vector<std::string>& values, bool deleted) {
  std::string rec(1, deleted ? '*' : ' ');
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    std::string v = i < values.size() ? values[i] : "";
    auto len = static_cast<std::size_t>(fields_[i].length);
    if (v.size() > len) v.resize(len);
    if (fields_[i].type == 'N') v = std::string(len - v.size(), ' ') + v;
    else v += std::string(len - v.size(), ' ');
    rec += v;
  }
  records_.push_back(rec);
  return *this;
}

TableBuilder& TableBuilder::raw_record(const std::string& bytes) {
  records_.push_back(bytes);
  return *this;
}

TableBuilder& TableBuilder::version(std::uint8_t v) {
  version_ = v;
  return *this;
}
TableBuilder& TableBuilder::record_count(std::uint32_t n) {
  count_ = n;
  return *this;
}
TableBuilder& TableBuilder::header_length(std::uint16_t n) {
  header_length_ = n;
  return *this;
}
TableBuilder& TableBuilder::record_length(std::uint16_t n) {
  record_length_ = n;
  return *this;
}
TableBuilder& TableBuilder::without_end_marker() {
  end_marker_ = false;
  return *this;
}

// Applies to the field added last and does nothing before the first; the byte reaches the file
// only in versions 0x30 to 0x32.
TableBuilder& TableBuilder::flags(std::uint8_t f) {
  if (!fields_.empty()) fields_.back().flags = f;
  return *this;
}

TableBuilder& TableBuilder::raw_name(const std::string& eleven_bytes) {
  if (!fields_.empty()) fields_.back().name = eleven_bytes.substr(0, 11);
  return *this;
}

// Starts at 1 for the deletion byte that precedes the fields.
std::size_t TableBuilder::stored_record_length() const {
  std::size_t n = 1;
  for (const auto& f : fields_) n += static_cast<std::size_t>(f.length);
  return n;
}

std::string TableBuilder::bytes() const {
  bool memo = false;
  for (const auto& f : fields_) memo = memo || f.type == 'M';
  const std::uint8_t version = version_.value_or(memo ? 0x83 : 0x03);
  if (version == 0x02) return dbase2_bytes();
  const bool dbase7 = version == 0x04 || version == 0x8C;
  const bool visual_foxpro = version >= 0x30 && version <= 0x32;
  const std::size_t header_size = dbase7 ? 68 : 32, descriptor = dbase7 ? 48 : 32;
  const std::size_t type_at = dbase7 ? 32 : 11, length_at = dbase7 ? 33 : 16;
  const std::size_t backlink = visual_foxpro ? 263 : 0;
  std::string header(header_size, '\0');
  header[0] = static_cast<char>(version);
  header[1] = 126;  // 2026
  header[2] = 12;
  header[3] = 22;
  put32(header, 4, count_.value_or(static_cast<std::uint32_t>(records_.size())));
  // A length set by the test changes only this number, not the layout. Two fields give 32 + 64 + 1
  // = 97 by default, 97 + 263 = 360 for Visual FoxPro and 68 + 96 + 1 = 165 for dBASE 7.
  put16(header, 8,
        header_length_.value_or(static_cast<std::uint16_t>(header_size + descriptor * fields_.size() + 1 + backlink)));
  put16(header, 10, record_length_.value_or(static_cast<std::uint16_t>(stored_record_length())));
  std::string out = header;
  std::size_t offset = 1;
  for (const auto& f : fields_) {
    std::string d(descriptor, '\0');
    std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(f.name.size(), dbase7 ? 32 : 11));
    d[type_at] = f.type;
    if (f.type == 'C') {
      // Length 300 with no decimals is stored as 2C 01, the high byte falling where other types
      // keep their decimals.
      put16(d, length_at, static_cast<unsigned>(f.length + 256 * f.decimals));
    } else {
      d[length_at] = static_cast<char>(f.length & 0xFF);
      d[length_at + 1] = static_cast<char>(f.decimals & 0xFF);
    }
    if (visual_foxpro) {
      put32(d, 12, static_cast<std::uint32_t>(offset));  // where the field lies in the record
      d[18] = static_cast<char>(f.flags);
    }
    offset += static_cast<std::size_t>(f.length);
    out += d;
  }
  out += '\x0D';
  out += std::string(backlink, '\0');
  for (const auto& r : records_) out += r;
  if (end_marker_) out += '\x1A';
  return out;
}

// Kept apart from bytes() because the header has a fixed size: the descriptors fill a zeroed block
// in place, and records start at its end however few fields there are.
std::string TableBuilder::dbase2_bytes() const {
  constexpr std::size_t kHeader = 521, kDescriptor = 16;
  std::string out(kHeader, '\0');
  out[0] = 0x02;
  put16(out, 1, count_.value_or(static_cast<std::uint32_t>(records_.size())));
  out[3] = 12;  // 12/22/26: month, day, year
  out[4] = 22;
  out[5] = 26;
  put16(out, 6, record_length_.value_or(static_cast<std::uint16_t>(stored_record_length())));
  std::size_t at = 8, offset = 1;
  for (const auto& f : fields_) {
    // The 32nd descriptor starts at 504 and ends at 519, leaving byte 520 for the 0x0D; at 520
    // another would run past the block.
    if (at + kDescriptor >= kHeader) break;  // 32 at most
    std::memcpy(&out[at], f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    out[at + 11] = f.type;
    out[at + 12] = static_cast<char>(f.length & 0xFF);
    put16(out, at + 13, static_cast<unsigned>(offset));  // where the field lies in the record
    out[at + 15] = static_cast<char>(f.decimals & 0xFF);
    offset += static_cast<std::size_t>(f.length);
    at += kDescriptor;
  }
  out[at] = '\x0D';
  for (const auto& r : records_) out += r;
  if (end_marker_) out += '\x1A';
  return out;
}

void TableBuilder::write(const std::string& path) const { write_file(path, bytes()); }

// The two length bytes are written as given and not checked against `value`, so a test can make
// them disagree. Short names are filled with zeros.
MemBuilder& MemBuilder::entry(const std::string& name, std::uint8_t type, std::uint8_t b16, std::uint8_t b17,
                              const std::string& value) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 11));
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  bytes_ += h + value;
  return *this;
}

// The stored length counts the closing zero byte: 300 characters give 301, so byte 16 is 0x2D and
// byte 17 is 0x01.
MemBuilder& MemBuilder::text(const std::string& name, const std::string& value, bool plain_type) {
  std::size_t length = value.size() + 1;
  return entry(name, plain_type ? 'C' : 0xC3, static_cast<std::uint8_t>(length & 0xFF),
               static_cast<std::uint8_t>(length >> 8), value + '\0');
}

// The value is the double's eight bytes in the machine's own order; 0xCE is 'N' with the top bit
// set.
MemBuilder& MemBuilder::number(const std::string& name, double value, int width, int decimals) {
  std::string raw(8, '\0');
  std::memcpy(raw.data(), &value, 8);
  return entry(name, 0xCE, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(decimals), raw);
}

MemBuilder& MemBuilder::date(const std::string& name, double julian_day) {
  std::string raw(8, '\0');
  std::memcpy(raw.data(), &julian_day, 8);
  return entry(name, 0xC4, 1, 0, raw);
}

MemBuilder& MemBuilder::logical(const std::string& name, std::uint8_t byte) {
  return entry(name, 0xCC, 1, 0, std::string(1, static_cast<char>(byte)));
}

MemBuilder& MemBuilder::end_marker() {
  bytes_ += '\x1A';
  return *this;
}

MemBuilder& MemBuilder::raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

void MemBuilder::write(const std::string& path) const { write_file(path, bytes_); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, which is why `pattern` is a local string that can
  // be modified.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Failures go into `ec`, which is ignored, since an exception leaving a destructor would end the
  // test program.
  std::error_code ec;
  // Files a test made read-only still go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

// The old directory is saved before the change. The working directory belongs to the whole
// process, so relative paths elsewhere move with it, and nested objects must go in reverse order.
InDirectory::InDirectory(const std::string& dir) : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file; exists() tells
// them apart when it is missing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier content. A failed open also reaches the throw, because the stream stays in
// its failed state.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// True for directories too; stat follows links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace quarnel::testing
