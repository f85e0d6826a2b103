// The CSV writer: values, quoting, code pages, memo texts and the hooks for binary kinds.
#include "export/csv_writer.h"

#include <bit>

#include "support/data_fixture.h"

namespace quarnel::testing {
namespace {

using CsvWriterTest = DataTest;

struct Written {
  std::string csv;
  std::uint64_t damaged = 0;
  std::uint64_t invalid = 0;
  std::uint64_t foreign = 0;  // values of no value of their type, and the first of them
  std::uint64_t first_record = 0;
  std::string first_field;
  std::uint64_t nul = 0;  // NUL bytes left out of text, and the first of them
  std::uint64_t first_nul_record = 0;
  std::string first_nul_field;
  bool high = false;  // text or a name held a byte of 0x80 or above
};

// Writes `table` (as T.DBF, with `memo` as T.DBT when given) as CSV in `page`.
Written csv_of(const TableBuilder& table, const std::string& page_name = "CP437",
               const std::optional<std::string>& memo_bytes = std::nullopt, MemoLayout layout = MemoLayout::Dbase3) {
  table.write("T.DBF");
  write_file("T.DBT", memo_bytes.value_or(""));
  USE(Value("T"));
  Table* t = work_areas().current_table();
  EXPECT_TRUE(t);
  if (!t) return {};
  auto page = CodePage::open(page_name);
  int code = 0;
  MemoFile memo(DosFile::open("T.DBT", Access::Read, Sharing::DenyNone, code), layout);
  Written w;
  TextBuffer out([&w](const char* p, std::size_t n) {
    w.csv.append(p, n);
    return true;
  });
  CsvWriter writer(csv_layout(t->fields()), *page, &memo);
  writer.put_header(out);
  if (t->record_count() > 0) {
    t->go_top();
    do writer.put(t->record(), out);
    while (!t->skip());
  }
  EXPECT_TRUE(out.flush());
  CLOSE_TABLES();
  w.damaged = writer.damaged_memos();
  w.invalid = page->invalid_count();
  w.foreign = writer.foreign_values();
  if (w.foreign > 0) {
    w.first_record = writer.first_foreign_record();
    w.first_field = writer.column_name(writer.first_foreign_column());
  }
  w.nul = writer.nul_bytes().count;
  if (w.nul > 0) {
    w.first_nul_record = writer.nul_bytes().first_record;
    w.first_nul_field = writer.column_name(writer.nul_bytes().first_column);
  }
  w.high = writer.high_text();
  return w;
}

// Each cell holds a value of its column's type or is empty; a value that had to be left
// empty is counted (`foreign`), padding and blanks are not.
TEST_F(CsvWriterTest, ValuesAndQuoting) {
  const std::string nul(1, '\0');
  struct Case {
    char type;
    int length;
    std::string stored;
    std::string csv;
    bool foreign = false;
    int decimals = 0;
  } cases[] = {
      {'C', 8, "Smith", "Smith"},
      {'C', 8, "", ""},
      {'C', 8, "  ab", "\"  ab\""},  // begins with a blank
      {'C', 8, "a,b", "\"a,b\""},
      {'C', 12, "say \"hi\"", "\"say \"\"hi\"\"\""},
      {'C', 8, "a\r\nb", "\"a\r\nb\""},
      {'C', 8, "\"", "\"\"\"\""},
      {'C', 8, "caf\x82", "caf\xC3\xA9"},  // CP437 é
      {'C', 8, " \x82,", "\" \xC3\xA9,\""},
      {'C', 70, std::string(69, 'x') + ",", "\"" + std::string(69, 'x') + ",\""},
      // Padding of NUL bytes, and of NUL bytes and blanks, is removed; a NUL within goes
      // too (and is counted, below).
      {'C', 8, std::string("a\0\0\0\0\0", 6), "a"},
      {'C', 8, std::string(8, '\0'), ""},
      {'C', 8, std::string("a\0b\0", 4), "ab"},
      {'C', 8, std::string("\0 x", 3), "\" x\""},
      {'C', 70, "x" + std::string(40, '\0') + " " + std::string(28, '\0'), "x"},
      {'C', 70, std::string("\x82\0", 2), "\xC3\xA9"},
      // Numbers: blanks and NUL bytes around them go; a decimal comma of exactly the
      // field's decimals is the point; anything else is no number.
      {'N', 8, "   12.50", "12.50"},
      {'N', 8, "-.5   ", "-.5"},
      {'F', 20, "   -1.5E+03", "-1.5E+03"},
      {'N', 8, "", ""},
      {'N', 8, std::string(8, '\0'), ""},
      {'N', 8, "3444165" + nul, "3444165"},
      {'N', 10, " 1234. " + nul + nul, "1234."},
      {'N', 12, nul + "  -7" + nul + "  ", "-7"},
      {'N', 70, std::string(60, ' ') + "12.5" + nul, "12.5"},
      {'N', 8, "  68,500", "68.500", false, 3},
      {'N', 8, " 68,500 " + nul, "68.500", false, 3},
      {'N', 8, "  68,500", "", true, 2},  // not the field's decimals
      {'N', 8, " 1,5", "", true},
      {'N', 8, "1,5.0", "", true, 1},
      {'N', 8, "1,2,3", "", true, 1},
      {'N', 8, "********", "", true},
      {'N', 8, "      7x", "", true},
      {'N', 8, "  1 234", "", true},
      {'N', 8, "  1.2.3", "", true},
      {'N', 8, "      -", "", true},
      {'N', 8, "    1e", "", true},
      {'N', 70, std::string(60, ' ') + "1,5x", "", true, 1},
      // Dates: blank, zeros and NUL bytes are empty; any day from 0001-01-01 to 9999-12-31.
      {'D', 8, "19870303", "1987-03-03"},
      {'D', 8, "20000229", "2000-02-29"},
      {'D', 8, "99991231", "9999-12-31"},
      {'D', 8, "00010101", "0001-01-01"},
      {'D', 8, "", ""},
      {'D', 8, "00000000", ""},
      {'D', 8, std::string(8, '\0'), ""},
      {'D', 8, "19870229", "", true},
      {'D', 8, "19001301", "", true},
      {'D', 8, "1987 303", "", true},
      {'D', 8, "NotAYear", "", true},
      {'D', 8, "  1987  ", "", true},
      {'D', 10, " 20240229 ", "2024-02-29"},
      {'L', 1, "T", "true"},
      {'L', 1, "y", "true"},
      {'L', 1, "f", "false"},
      {'L', 1, "N", "false"},
      {'L', 1, "?", ""},
      {'L', 1, "", ""},
      {'L', 1, nul, ""},
      {'L', 1, "X", "", true},
  };
  for (const auto& c : cases) {
    TableBuilder b;
    b.field("K", 'C', 1).field("F", c.type, c.length, c.decimals);
    b.raw_record(" k" + (c.stored + std::string(c.length, ' ')).substr(0, c.length));
    b.raw_record(" k" + (c.stored + std::string(c.length, ' ')).substr(0, c.length));
    const Written w = csv_of(b);
    const std::string what = std::string(1, c.type) + " \"" + c.stored + "\"";
    EXPECT_EQ(w.csv, "K,F\r\nk," + c.csv + "\r\nk," + c.csv + "\r\n") << what;
    EXPECT_EQ(w.foreign, c.foreign ? 2u : 0u) << what;
    if (c.foreign) {
      EXPECT_EQ(w.first_record, 1u) << what;
      EXPECT_EQ(w.first_field, "F") << what;
    }
  }
}

std::string dbase3_memo(const std::vector<std::string>& texts) {
  std::string bytes(512, '\0');
  for (const auto& t : texts) {
    bytes += t + "\x1A\x1A";
    bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
  }
  return bytes;
}

// No value holds a NUL byte: those at the end of a text are padding, left out silently,
// and those within it are left out and counted with the first record and field that had
// one. Short and long text fields, varchars and memo texts, short and long.
TEST_F(CsvWriterTest, NulBytesAreLeftOutOfTextAndCounted) {
  const std::string long_text = std::string(300 * 1024, 'x') + std::string("\0\0y\0\0\0", 6);
  const std::string long_lead = std::string("\0 ", 2) + std::string(300 * 1024, 'z');
  TableBuilder b;
  b.field("ID", 'N', 2).field("NAME", 'C', 8).field("LONG", 'C', 70).field("NOTE", 'M', 10);
  b.record({"1", "plain", "", "1"});  // meme. 00: padding
  b.record({"2", "ok", "", "2"});     // he 00 llo
  b.record({"3", std::string("a\0b\0", 4), std::string("x\0\0y", 4) + std::string(40, '\0'), "3"});  // all NUL
  b.record({"4", "", "", "4"}).record({"5", "", "", "605"});  // the long texts' blocks
  const Written w = csv_of(
      b, "CP437",
      dbase3_memo({std::string("meme.\0", 6), std::string("he\0llo", 6), std::string(3, '\0'), long_text, long_lead}));
  const std::string want = "ID,NAME,LONG,NOTE\r\n1,plain,,meme.\r\n2,ok,,hello\r\n3,ab,xy,\r\n4,,," +
                           std::string(300 * 1024, 'x') + "y\r\n5,,,\" " + std::string(300 * 1024, 'z') + "\"\r\n";
  EXPECT_TRUE(w.csv == want) << w.csv.size() << " bytes for " << want.size();
  EXPECT_EQ(w.csv.find('\0'), std::string::npos);
  EXPECT_EQ(w.nul, 1u + 1 + 2 + 2 + 1);
  EXPECT_EQ(w.first_nul_record, 2u);
  EXPECT_EQ(w.first_nul_field, "NOTE");
  EXPECT_EQ(w.damaged, 0u);

  // A varchar's text, within the length its last byte gives.
  TableBuilder v;
  v.version(0x30).field("V", 'V', 6).field("_NullFlags", '0', 1);
  v.raw_record(std::string(" a\0b\0\0\x04\x01", 8));
  const Written varchar = csv_of(v);
  EXPECT_EQ(varchar.csv, "V\r\nab\r\n");
  EXPECT_EQ(varchar.nul, 1u);
}

// A descriptor that holds nothing (no name, type byte 0, length 0: the zero-filled ones
// some writers leave before the end of the list) is no column.
TEST_F(CsvWriterTest, EmptyDescriptorsAreNoColumns) {
  TableBuilder b;
  b.field("A", 'C', 2).field("B", 'N', 3);
  for (int i = 0; i < 8; ++i) b.field("", '\0', 0);
  b.record({"ab", "7"});
  EXPECT_EQ(csv_of(b).csv, "A,B\r\nab,7\r\n");
  // A nameless field that holds bytes, or one of another kind, stays a column.
  TableBuilder kept;
  kept.field("A", 'C', 1).field("", 'C', 1).field("", '\0', 1).field("X", '\0', 0).record({"a", "b", "c", ""});
  EXPECT_EQ(csv_of(kept).csv, "A,,,X\r\na,b,,\r\n");
}

// A line that would be empty is "", so that a reader does not take it for no record; a
// header of one empty name too.
TEST_F(CsvWriterTest, ALineOfNothingIsAnEmptyQuotedValue) {
  TableBuilder nulls;
  nulls.field("Value", 'N', 5);
  for (int i = 0; i < 9; ++i) nulls.record({""});
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "\"\"\r\n";
  EXPECT_EQ(csv_of(nulls).csv, "Value\r\n" + nine);

  TableBuilder unnamed;
  unnamed.field("X", 'C', 3).raw_name(std::string(11, '\0')).record({""}).record({"a"});
  EXPECT_EQ(csv_of(unnamed).csv, "\"\"\r\n\"\"\r\na\r\n");
}

// The first value left empty is the one of the smallest record number, and of the first
// column within its record; the counts add up.
TEST_F(CsvWriterTest, ForeignValuesAreCountedWithTheFirstRecordAndField) {
  TableBuilder b;
  b.field("Amount", 'N', 6, 2).field("Born", 'D', 8).field("Ok", 'L', 1);
  b.record({"1.50", "19991231", "T"}).record({"1.50", "19990231", "x"}).record({"***", "19991231", "?"});
  const Written w = csv_of(b);
  EXPECT_EQ(w.csv, "Amount,Born,Ok\r\n1.50,1999-12-31,true\r\n1.50,,\r\n,1999-12-31,\r\n");
  EXPECT_EQ(w.foreign, 3u);
  EXPECT_EQ(w.first_record, 2u);
  EXPECT_EQ(w.first_field, "Born");
}

// Stored bytes of the binary kinds, lowest first or highest first.
std::string bytes_of(std::uint64_t v, int n, bool big_endian) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(big_endian ? n - 1 - i : i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// Datetimes to the nearest second, timestamps to the millisecond, O in any table.
TEST_F(CsvWriterTest, DecodedKinds) {
  const auto datetime = [](std::uint32_t day, std::uint32_t milliseconds) {
    return bytes_of(day, 4, false) + bytes_of(milliseconds, 4, false);
  };
  const auto timestamp = [](double count) { return bytes_of(std::bit_cast<std::uint64_t>(count), 8, true); };
  struct Case {
    std::uint8_t version;
    char type;
    std::string stored;
    std::string csv;
  } cases[] = {
      {0x30, 'T', datetime(2460370, 49530999), "2024-02-29T13:45:31"},
      {0x30, 'T', datetime(2460370, 49530499), "2024-02-29T13:45:30"},
      {0x30, 'T', datetime(5373484, 86399999), "9999-12-31T23:59:59"},
      {0x04, '@', bytes_of(0x42C9D1045F8E6400, 8, true), "1800-01-01T01:01:01"},
      {0x04, '@', timestamp(62135683200000.0 + 1500), "1970-01-01T00:00:01.500"},
      {0x04, '@', timestamp(62135683200000.0 + 999), "1970-01-01T00:00:00.999"},
      {0x30, 'O', bytes_of(0xBFF0000000000000, 8, true), "1"},
      // NaN and the infinities as strtod and the CSV readers read them.
      {0x30, 'B', bytes_of(0x7FF8000000000000, 8, false), "nan"},
      {0x30, 'B', bytes_of(0x7FF0000000000000, 8, false), "inf"},
      {0x30, 'B', bytes_of(0xFFF0000000000000, 8, false), "-inf"},
      {0x04, 'O', bytes_of(0xFFF8000000000000, 8, true), "nan"},
      {0x04, 'O', bytes_of(0xFFF0000000000000, 8, true), "inf"},
      {0x04, 'O', bytes_of(0x000FFFFFFFFFFFFF, 8, true), "-inf"},
      {0x04, 'O', bytes_of(0, 8, true), ""},
      {0x30, 'Q', "\x01\x02,\"", ""},
  };
  for (const auto& c : cases) {
    TableBuilder b;
    b.version(c.version).field("F", c.type, static_cast<int>(c.stored.size())).field("K", 'C', 1);
    b.raw_record(" " + c.stored + "k");
    EXPECT_EQ(csv_of(b).csv, "F,K\r\n" + c.csv + ",k\r\n") << c.type << " " << c.csv;
  }
}

TEST_F(CsvWriterTest, EveryRecordAndKindInFileOrderWithNoEndByte) {
  TableBuilder b;
  b.field("NAME", 'C', 10).field("X", 'B', 4).field("AGE", 'N', 3);
  b.record({"Smith", "", "42"}).record({"Jones", "", "7"}, true);
  EXPECT_EQ(csv_of(b).csv, "NAME,X,AGE\r\nSmith,,42\r\nJones,,7\r\n");

  TableBuilder empty;
  empty.field("A", 'C', 2);
  EXPECT_EQ(csv_of(empty).csv, "A\r\n");

  // A name is all its bytes to the first NUL, blanks and case too.
  TableBuilder names;
  names.field("X", 'C', 1)
      .raw_name(std::string(" SP\0Q", 5))
      .field("Y", 'C', 1)
      .raw_name("A b")
      .field("Point_ID", 'C', 1);
  EXPECT_EQ(csv_of(names).csv, "\" SP\",A b,Point_ID\r\n");
  TableBuilder dbase7;
  dbase7.version(0x04).field("CurveTypeShort", 'C', 1).field("x", 'N', 2);
  EXPECT_EQ(csv_of(dbase7).csv, "CurveTypeShort,x\r\n");
  // A name may fill all 11 bytes of its place, with no NUL after it.
  TableBuilder eleven;
  eleven.field("X", 'C', 1).raw_name("value_f_non").field("Y", 'C', 1).raw_name(std::string("value_f\0non", 11));
  EXPECT_EQ(csv_of(eleven).csv, "value_f_non,value_f\r\n");
}

TEST_F(CsvWriterTest, CodePagesOfNamesAndValues) {
  TableBuilder cp1251;
  cp1251.field("\xC8\xCC\xDF", 'C', 10);  // ИМЯ
  cp1251.record({"\xCF\xF0\xE8, \xE2"});  // При, в
  EXPECT_EQ(csv_of(cp1251, "CP1251").csv, "\xD0\x98\xD0\x9C\xD0\xAF\r\n\"\xD0\x9F\xD1\x80\xD0\xB8, \xD0\xB2\"\r\n");

  TableBuilder cp1252;
  cp1252.field("A", 'C', 4);
  cp1252.record({"x\x81y\x8D"});
  Written w = csv_of(cp1252, "CP1252");
  EXPECT_EQ(w.csv, "A\r\nx\xEF\xBF\xBDy\xEF\xBF\xBD\r\n");
  EXPECT_EQ(w.invalid, 2u);

  TableBuilder cp932;
  cp932.field("A", 'C', 8);
  cp932.record({"\x82\xA0,\"\x82\xA2"});  // あ,"い
  EXPECT_EQ(csv_of(cp932, "CP932").csv, "A\r\n\"\xE3\x81\x82,\"\"\xE3\x81\x84\"\r\n");
}

TEST_F(CsvWriterTest, MemoTexts) {
  TableBuilder b;
  b.field("ID", 'N', 2).field("NOTE", 'M', 10);
  b.record({"1", "1"}).record({"2", "2"}).record({"3", ""}).record({"4", "9"}).record({"5", "x"});
  b.record({"6", "3"});
  Written w = csv_of(b, "CP437", dbase3_memo({"Line one\r\nline \"two\"", "plain", "trailing "}));
  EXPECT_EQ(w.csv, "ID,NOTE\r\n1,\"Line one\r\nline \"\"two\"\"\"\r\n2,plain\r\n3,\r\n4,\r\n5,\r\n6,\"trailing \"\r\n");
  EXPECT_EQ(w.damaged, 2u);  // block 9 lies past the end, "x" is no block number

  std::string fpt(512, '\0');
  fpt[7] = 64;
  auto be32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
  };
  fpt += be32(1) + be32(4) + "\x82t\xE9!" + std::string(52, '\0');  // block 8
  fpt += be32(0) + be32(3) + "GIF" + std::string(53, '\0');         // block 9: a picture
  TableBuilder fox;
  fox.field("NOTE", 'M', 10);
  fox.record({"8"}).record({"9"});
  w = csv_of(fox, "CP850", fpt, MemoLayout::Fox);
  EXPECT_EQ(w.csv, "NOTE\r\n\xC3\xA9t\xC3\x9A!\r\n\"\"\r\n");
  EXPECT_EQ(w.damaged, 0u);

  // Only M is text: G is a picture whatever its block holds, and Q's bytes lie in the record,
  // even when they equal the M field's block number.
  write_file("T.FPT", fpt);
  TableBuilder kinds;
  kinds.version(0x30).field("NOTE", 'M', 4).field("PIC", 'G', 4).field("RAW", 'Q', 4);
  kinds.raw_record(std::string(" \x08\0\0\0\x08\0\0\0\x08\0\0\0", 13));
  w = csv_of(kinds, "CP850", fpt, MemoLayout::Fox);
  EXPECT_EQ(w.csv, "NOTE,PIC,RAW\r\n\xC3\xA9t\xC3\x9A!,,\r\n");
  TableBuilder dbase;
  dbase.version(0x83).field("NOTE", 'M', 10).field("PIC", 'G', 10).field("BLOB", 'B', 10).record({"1", "1", "1"});
  w = csv_of(dbase, "CP437", dbase3_memo({"text"}));
  EXPECT_EQ(w.csv, "NOTE,PIC,BLOB\r\ntext,,\r\n");
  EXPECT_EQ(w.damaged, 0u);
}

TEST_F(CsvWriterTest, LongMemoTextsAreReadTwiceAndWrittenWhole) {
  std::string bare(600 * 1024, 'a');
  std::string quoted = std::string(400 * 1024, 'b') + ",";
  std::string japanese = "x";  // odd, so that characters straddle the pieces of the window
  for (int i = 0; i < 200 * 1024; ++i) japanese += "\x82\xA0";
  std::string japanese_utf8 = "x";
  for (int i = 0; i < 200 * 1024; ++i) japanese_utf8 += "\xE3\x81\x82";

  TableBuilder b;
  b.field("NOTE", 'M', 10);
  b.record({"1"}).record({std::to_string(1 + (bare.size() + 2 + 511) / 512)});
  std::string memo = dbase3_memo({bare, quoted});
  Written w = csv_of(b, "CP437", memo);
  EXPECT_TRUE(w.csv == "NOTE\r\n" + bare + "\r\n\"" + quoted + "\"\r\n") << w.csv.size() << " bytes";

  TableBuilder j;
  j.field("NOTE", 'M', 10);
  j.record({"1"});
  w = csv_of(j, "CP932", dbase3_memo({japanese}));
  std::string want = "NOTE\r\n" + japanese_utf8 + "\r\n";
  auto diff = std::mismatch(w.csv.begin(), w.csv.end(), want.begin(), want.end());
  EXPECT_TRUE(w.csv == want) << w.csv.size() << " bytes, " << want.size() << " expected, differ at "
                             << (diff.first - w.csv.begin());
  EXPECT_EQ(w.invalid, 0u);
}

// A memo file that loses its end while a long text is written: a read that finds it cut
// short, which fails the export; the value is neither cut nor damaged.
TEST_F(CsvWriterTest, LongMemoCutShortWhileWritten) {
  TableBuilder b;
  b.field("NOTE", 'M', 10).field("K", 'C', 1);
  b.record({"1", "k"});
  b.write("T.DBF");
  write_file("T.DBT", dbase3_memo({std::string(3 << 20, 'a')}));
  USE(Value("T"));
  Table* t = work_areas().current_table();
  ASSERT_TRUE(t);
  auto page = CodePage::open("CP437");
  int code = 0;
  MemoFile memo(DosFile::open("T.DBT", Access::Read, Sharing::DenyNone, code), MemoLayout::Dbase3);
  std::string csv;
  TextBuffer out([&csv](const char* p, std::size_t n) {
    if (csv.empty()) std::filesystem::resize_file("T.DBT", 1 << 20);
    csv.append(p, n);
    return true;
  });
  CsvWriter writer(csv_layout(t->fields()), *page, &memo);
  EXPECT_FALSE(writer.read_failure());
  writer.put(t->record(), out);
  CLOSE_TABLES();
  EXPECT_EQ(writer.read_failure(), std::optional<int>(0));
  EXPECT_EQ(writer.cut_memos(), 0u);
  EXPECT_EQ(writer.damaged_memos(), 0u);
}

std::size_t decode_pair(const char* field, std::size_t length, char* out) {
  return static_cast<std::size_t>(std::snprintf(out, kDecodedRoom, "%d:%zu", field[0], length));
}

TEST_F(CsvWriterTest, NullFlagsDecodersAndAFailingSink) {
  CsvLayout layout;
  layout.columns = {{"A", CsvValue::Text, 1, 3, nullptr, 0},
                    {"B", CsvValue::Decoded, 4, 2, decode_pair, 1},
                    {"C", CsvValue::Number, 6, 2, nullptr, -1}};
  layout.null_flags_offset = 8;
  layout.null_flags_length = 1;
  auto page = CodePage::open("CP437");
  std::string csv;
  TextBuffer out([&csv](const char* p, std::size_t n) {
    csv.append(p, n);
    return true;
  });
  CsvWriter writer(layout, *page, nullptr);
  std::string rec = " abc\x07x 9\x00" + std::string(kRecordSlack, ' ');
  rec[8] = 0;
  writer.put(rec.data(), out);
  rec[8] = 1;  // A is null
  writer.put(rec.data(), out);
  rec[8] = 3;  // A and B are null
  writer.put(rec.data(), out);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(csv, "abc,7:2,9\r\n,7:2,9\r\n,,9\r\n");

  // Far more than the buffer holds: the sink is called again and again.
  int calls = 0;
  TextBuffer failing_out([&calls](const char*, std::size_t) { return ++calls < 2; });
  CsvWriter failing(layout, *page, nullptr);
  for (int i = 0; i < 400000; ++i) failing.put(rec.data(), failing_out);
  EXPECT_FALSE(failing_out.flush());
  EXPECT_TRUE(failing_out.failed());
  EXPECT_EQ(calls, 2);  // nothing is handed over after a failure
}

}  // namespace
}  // namespace quarnel::testing

namespace quarnel::testing {
namespace {

TEST(CsvLayoutTest, FamilyKindsThroughTheirDecodersAndTheNullFlagsAsNoColumn) {
  auto field = [](const char* name, FieldKind kind, std::uint16_t length, std::uint32_t offset, int null_bit = -1,
                  int short_bit = -1) {
    Field f;
    f.name = name;
    f.stored_name = name;
    f.kind = kind;
    f.length = length;
    f.offset = offset;
    f.null_bit = static_cast<std::int16_t>(null_bit);
    f.short_bit = static_cast<std::int16_t>(short_bit);
    return f;
  };
  std::vector<Field> fields = {
      field("I", FieldKind::Integer, 4, 1),        field("J", FieldKind::Integer, 4, 5, 1),
      field("V", FieldKind::Varchar, 5, 9, -1, 0), field("F", FieldKind::Float, 5, 14),
      field("T", FieldKind::DateTime, 8, 19),      field("_NULLFLAGS", FieldKind::NullFlags, 1, 27)};
  auto le32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  std::string rec = " " + le32(42) + le32(7) + std::string("ab\0 \x03", 5) + "  1.5" + le32(2440588) + le32(3661000) +
                    "\x03" + std::string(kRecordSlack, ' ');
  auto page = CodePage::open("CP437");
  std::string csv;
  TextBuffer out([&csv](const char* p, std::size_t n) {
    csv.append(p, n);
    return true;
  });
  CsvWriter writer(csv_layout(fields), *page, nullptr);
  writer.put_header(out);
  writer.put(rec.data(), out);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(csv, "I,J,V,F,T\r\n42,,ab,1.5,1970-01-01T01:01:01\r\n");
}

}  // namespace
}  // namespace quarnel::testing
