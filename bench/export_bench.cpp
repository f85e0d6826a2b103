// The export's speed and memory on a generated table.
//   export_bench generate TABLE RECORDS [memo]   writes a table (and its .DBT with memo)
//   export_bench generate TABLE RECORDS notes    the same table with a memo field whose
//                                                records share a memo file of 1,000 short texts
//   export_bench generate TABLE RECORDS plain    that table without its memo field
//   export_bench generate TABLE RECORDS vfp      writes a Visual FoxPro table with binary kinds
//   export_bench export TABLE OUTPUT             exports it; prints seconds and peak RSS in KiB
//   export_bench csv TABLE OUTPUT                the same for the CSV export
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/copy_delimited.h"
#include "data/table.h"
#include "export/csv_export.h"
#include "runtime/runtime.h"

namespace {

using namespace quarnel;

// One field of a generated table. The generators walk a list of these once for the header's
// 32-byte descriptors and again for the record bytes, so order and lengths decide both. A name is
// copied without its terminator ahead of the type at byte 11, so it must stay shorter than that;
// length and decimals are stored in one byte each.
struct FieldLayout {
  const char* name;
  char type;
  int length;
  int decimals;
};

// The lengths add up to 122, which makes a 123-byte record with the deletion flag. generate()
// tells the character fields apart by length alone (20, 15, anything else), so changing a length
// changes what is filled in.
const FieldLayout kFields[] = {{"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0},  {"AMOUNT", 'N', 12, 2}, {"QTY", 'N', 6, 0},
                               {"BORN", 'D', 8, 0},  {"ACTIVE", 'L', 1, 0}, {"NOTE", 'C', 60, 0}};
const FieldLayout kMemo = {"REMARK", 'M', 10, 0};

// The fixed seed makes every run generate the same table. The state must not be zero, since shifts
// and exclusive-ors would keep it there.
std::uint64_t rng = 88172645463325252ull;
std::uint64_t next() {
  rng ^= rng << 13;
  rng ^= rng >> 7;
  rng ^= rng << 17;
  return rng;
}

// Copies text into its field, cut to the field's length, and leaves the other bytes alone, so the
// record must hold spaces beforehand. Right-aligned, "999" in a field of 6 starts 3 bytes in.
void put(std::string& rec, std::size_t at, int length, const std::string& text, bool right) {
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length));
  std::memcpy(&rec[at + (right ? length - n : 0)], text.data(), n);
}

// How the memo field is filled: none, a memo of each record's own and one of 8 MB, or the
// notes: one of 1,000 short texts for two records in three (`dropped`: the same values
// drawn, the memo field left out).
enum class Memos { None, Own, Notes, Dropped };
// Both the block numbers drawn for records and the count of blocks written use this, so references
// stay within blocks 1 to 1000.
constexpr long kNotes = 1000;

// Writes the table, then its memo file if it has one; returns 1 if either cannot be opened. With a
// memo file, path must end in a four-character extension, which is replaced by .DBT.
int generate(const char* path, long records, Memos memos) {
  const bool memo = memos == Memos::Own || memos == Memos::Notes;
  std::vector<FieldLayout> fields(std::begin(kFields), std::end(kFields));
  // `fields` drives the random draws and `stored` the file's layout. Dropped keeps the memo in the
  // first only, so its other columns match those of the notes table.
  if (memos != Memos::None) fields.insert(fields.begin() + 3, kMemo);
  std::vector<FieldLayout> stored = fields;
  if (memos == Memos::Dropped) stored.erase(stored.begin() + 3);
  // Starts at 1 for the deletion flag ahead of the first field.
  std::size_t reclen = 1;
  for (auto& f : stored) reclen += static_cast<std::size_t>(f.length);
  std::string header(32, '\0');
  auto put16 = [](std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  header[0] = static_cast<char>(memo ? 0x83 : 0x03);
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  // The 32-byte prologue, one descriptor per stored field and the closing 0x0D: 32 + 32 * 7 + 1 =
  // 257 without a memo field, 289 with one.
  put16(header, 8, static_cast<unsigned>(32 + 32 * stored.size() + 1));
  put16(header, 10, static_cast<unsigned>(reclen));
  for (auto& f : stored) {
    std::string d(32, '\0');
    std::memcpy(&d[0], f.name, std::strlen(f.name));
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    header += d;
  }
  header += '\x0D';
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::fwrite(header.data(), 1, header.size(), out);
  static const char* names[] = {"Smith", "Johnson",   "Williams", "Brown",           "Jones",  "Garcia",   "Miller",
                                "Davis", "Rodriguez", "Martinez", "Hernandez-Lopez", "Wilson", "Anderson", "Thomas"};
  static const char* cities[] = {"London",    "Paris",      "Berlin", "Madrid", "Rome",     "Vienna",
                                 "Amsterdam", "Copenhagen", "Lisbon", "Prague", "Budapest", "Stockholm"};
  static const char* notes[] = {"",
                                "Preferred customer",
                                "Pays late, call before shipping",
                                "Delivery to the back door; ring twice and wait for the dog to calm down",
                                "Discount 5%",
                                "",
                                "New account opened in spring"};
  std::string rec(reclen, ' ');
  for (long r = 0; r < records; ++r) {
    // put() does not clear a field, so without this a short text would keep the tail of the
    // previous record's.
    std::fill(rec.begin(), rec.end(), ' ');
    rec[0] = next() % 50 == 0 ? '*' : ' ';
    std::size_t at = 1;
    char buf[64];
    for (auto& f : fields) {
      // Drawn before the type is looked at, so each field uses up one number, even a dropped memo.
      std::uint64_t x = next();
      std::string text;
      switch (f.type) {
        case 'C':
          if (f.length == 20) text = std::string(names[x % 14]) + ", " + names[(x >> 8) % 14];
          else if (f.length == 15) text = cities[x % 12];
          else text = notes[x % 7];
          break;
        case 'N':
          // Amounts run from -1000.00 to 998999.99, at most 9 characters of the 12.
          if (f.decimals) std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(x % 100000000) / 100.0 - 1000.0);
          else std::snprintf(buf, sizeof buf, "%d", static_cast<int>(x % 1000));
          text = buf;
          break;
        case 'D':
          // Years run from 1930 to 2009, and days stop at 28 so that the date exists in any month.
          std::snprintf(buf, sizeof buf, "%04d%02d%02d", 1930 + static_cast<int>(x % 80),
                        1 + static_cast<int>((x >> 8) % 12), 1 + static_cast<int>((x >> 16) % 28));
          text = x % 20 == 0 ? "" : buf;
          break;
        case 'L': text = x % 2 ? "T" : "F"; break;
        case 'M':
          // The first record points past the ordinary memos to the 8 MB one: with 1000 records it
          // holds 1001. Of the others, about one in three stays blank.
          if (memos == Memos::Own) text = r == 0 ? std::to_string(1 + records) : x % 3 ? std::to_string(1 + r) : "";
          else text = x % 3 ? std::to_string(1 + static_cast<long>((x >> 8) % kNotes)) : "";
          break;
      }
      // Skips the write without moving `at`, so the next field closes the gap.
      if (f.type == 'M' && memos == Memos::Dropped) continue;
      put(rec, at, f.length, text, f.type == 'N' || f.type == 'M');
      at += static_cast<std::size_t>(f.length);
    }
    std::fwrite(rec.data(), 1, rec.size(), out);
  }
  std::fputc(0x1A, out);
  std::fclose(out);
  if (memo) {
    // Record r's memo in block r + 1, and the first record's memo, 8 MB long, after them all;
    // or the notes, one to a block.
    std::string dbt = std::string(path).substr(0, std::strlen(path) - 4) + ".DBT";
    FILE* m = std::fopen(dbt.c_str(), "wb");
    if (!m) return 1;
    std::string block(512, '\0');
    // Block 0 is the memo file's header, left zero here; memo n therefore starts at byte 512 * n.
    std::fwrite(block.data(), 1, block.size(), m);
    for (long r = 0; r < (memos == Memos::Notes ? kNotes : records); ++r) {
      std::fill(block.begin(), block.end(), '\0');
      std::snprintf(block.data(), block.size(), "Memo %ld: called on the %ldth, \"urgent\".\r\nSecond line.\x1A\x1A",
                    r + 1, r % 28 + 1);
      std::fwrite(block.data(), 1, block.size(), m);
    }
    // The loop has written blocks 1 to `records`, so this text starts at block records + 1, the
    // number stored in the first record.
    if (memos == Memos::Own) {
      std::string text(8 << 20, 'x');
      text += "\x1A\x1A";
      std::fwrite(text.data(), 1, text.size(), m);
    }
    std::fclose(m);
  }
  return 0;
}

// Visual FoxPro: a name and a quantity beside an integer, a currency, a double and a datetime.
int generate_vfp(const char* path, long records) {
  const FieldLayout fields[] = {{"NAME", 'C', 20, 0},  {"ID", 'I', 4, 0},    {"PRICE", 'Y', 8, 0},
                                {"WEIGHT", 'B', 8, 2}, {"STAMP", 'T', 8, 0}, {"QTY", 'N', 6, 0}};
  std::size_t reclen = 1;
  for (auto& f : fields) reclen += static_cast<std::size_t>(f.length);
  // 263 zero bytes follow the 0x0D and count as header: 32 + 32 * 6 + 1 + 263 = 488, stored as E8
  // 01.
  const std::size_t header_length = 32 + 32 * std::size(fields) + 1 + 263;
  std::string header(32, '\0');
  header[0] = 0x30;
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  header[8] = static_cast<char>(header_length & 0xFF);
  header[9] = static_cast<char>(header_length >> 8);
  header[10] = static_cast<char>(reclen & 0xFF);
  header[11] = static_cast<char>(reclen >> 8);
  std::size_t offset = 1;
  for (auto& f : fields) {
    std::string d(32, '\0');
    std::memcpy(&d[0], f.name, std::strlen(f.name));
    d[11] = f.type;
    // Takes the low four bytes of a wider integer, which relies on a little-endian machine.
    std::memcpy(&d[12], &offset, 4);
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    header += d;
    offset += static_cast<std::size_t>(f.length);
  }
  header += '\x0D';
  header += std::string(263, '\0');
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::fwrite(header.data(), 1, header.size(), out);
  static const char* names[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis"};
  std::string rec(reclen, ' ');
  for (long r = 0; r < records; ++r) {
    std::fill(rec.begin(), rec.end(), ' ');
    std::uint64_t x = next();
    std::string name = std::string(names[x % 8]) + ", " + names[(x >> 8) % 8];
    std::memcpy(&rec[1], name.data(), std::min<std::size_t>(name.size(), 20));
    auto id = static_cast<std::int32_t>(x >> 16);
    auto price = static_cast<std::int64_t>(x % 100000000) - 20000000;  // ten-thousandths
    double weight = static_cast<double>(x % 1000000) / 100.0;
    std::uint32_t day = 2415021 + static_cast<std::uint32_t>(x % 45000),
                  ms = static_cast<std::uint32_t>((x >> 20) % 86400) * 1000;
    // The fixed offsets follow from the field list: 1 + 20 = 21, then 25, 33, 41 and 49. Changing
    // a length there means changing them here. memcpy also copes with the odd, unaligned
    // addresses.
    std::memcpy(&rec[21], &id, 4);
    std::memcpy(&rec[25], &price, 8);
    std::memcpy(&rec[33], &weight, 8);
    std::memcpy(&rec[41], &day, 4);
    std::memcpy(&rec[45], &ms, 4);
    std::string qty = std::to_string(x % 1000);
    // Right-aligns in bytes 49 to 54: "7" lands on 54, the record's last byte.
    std::memcpy(&rec[49 + 6 - qty.size()], qty.data(), qty.size());
    std::fwrite(rec.data(), 1, rec.size(), out);
  }
  std::fputc(0x1A, out);
  std::fclose(out);
  return 0;
}

// The time covers opening, exporting and closing the table. Returns 1 if no table is open after
// USE or the CSV copy reports a failure.
int run_export(const char* table, const char* output, bool csv) {
  auto t0 = std::chrono::steady_clock::now();
  USE(Value(table));
  Table* source = work_areas().current_table();
  if (!source) return 1;
  if (csv) {
    // Every record, as the delimited export writes them.
    if (copy_csv(*source, table, output, CsvOptions{std::nullopt, true}).failure) return 1;
  } else {
    COPY_DELIMITED(Value(output), Value("\""));
  }
  CLOSE_TABLES();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage ru{};
  // The peak belongs to the whole process, so each measurement needs a run of its own.
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%.6f %ld\n", seconds, ru.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Must come before the general generate branch, which would accept "vfp" too and write the
    // plain table without a memo.
    if (argc == 5 && std::strcmp(argv[1], "generate") == 0 && std::strcmp(argv[4], "vfp") == 0)
      return generate_vfp(argv[2], std::atol(argv[3]));
    if (argc >= 4 && std::strcmp(argv[1], "generate") == 0) {
      const std::string kind = argc > 4 ? argv[4] : "";
      const Memos memos = kind == "memo"    ? Memos::Own
                          : kind == "notes" ? Memos::Notes
                          : kind == "plain" ? Memos::Dropped
                                            : Memos::None;
      return generate(argv[2], std::atol(argv[3]), memos);
    }
    if (argc == 4 && std::strcmp(argv[1], "export") == 0) return run_export(argv[2], argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "csv") == 0) return run_export(argv[2], argv[3], true);
  } catch (const quarnel::SystemExit& e) {
    // An exit raised by the runtime becomes the process's status instead of falling through to the
    // usage text.
    return e.status;
  }
  std::fprintf(stderr, "usage: export_bench generate TABLE RECORDS [memo|notes|plain|vfp] | export|csv TABLE OUTPUT\n");
  return 2;
}
