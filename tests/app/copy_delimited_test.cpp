#include "app/copy_delimited.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

#include "support/data_fixture.h"
#include "support/failing_writes.h"
#include "support/same_bytes.h"

namespace quarnel::testing {
namespace {

using DelimitedTest = DataTest;

const Value kQuote("\"");

// Exports `table` (written as T.DBF) into T.ASC and returns the file's bytes.
std::string exported(const TableBuilder& table, const Value& delimiter = kQuote) {
  table.write("T.DBF");
  if (table.bytes().find('M', 32) != std::string::npos) {
    write_file("T.DBT", "");
    write_file("T.FPT", "");
  }
  USE(Value("T"));
  COPY_DELIMITED(Value("T.ASC"), delimiter);
  CLOSE_TABLES();
  return read_file("T.ASC");
}

TEST_F(DelimitedTest, OneRecordOfEveryFieldKind) {
  TableBuilder b;
  b.field("NAME", 'C', 10).field("AGE", 'N', 3).field("BORN", 'D', 8).field("ACTIVE", 'L', 1);
  b.record({"Smith", "42", "19500317", "T"});
  EXPECT_EQ(exported(b), "\"Smith\",42,19500317,T\r\n\x1A");
}

// One field holding one stored value, exported from a table without and with a memo field.
TEST_F(DelimitedTest, FieldRules) {
  struct Case {
    char type;
    int length;
    int decimals;
    std::string stored;
    std::string plain;      // the table has no memo field
    std::string with_memo;  // field by field
  } cases[] = {
      {'C', 6, 0, "", "\"\"", "\"\""},
      {'C', 6, 0, "  ab  ", "\"  ab\"", "\"  ab\""},
      {'C', 6, 0, "a\"b", "\"a\"b\"", "\"a\"b\""},
      {'C', 3, 0, "\x82\xB0\x01", "\"\x82\xB0\x01\"", "\"\x82\xB0\x01\""},
      {'C', 0, 0, "", "\"\"", "\"\""},
      {'N', 7, 2, "   7.50", "7.50", "7.50"},
      {'N', 7, 2, "", "", "0.00"},
      {'N', 5, 0, "", "", "0"},
      {'N', 6, 1, " -0.04", "-0.04", "0.0"},
      {'N', 6, 1, " 1.25 ", "1.25 ", "1.3"},
      {'N', 6, 2, "-.5", "-.5   ", "-0.50"},  // trailing blanks remain
      {'N', 6, 0, "12abc", "12abc ", "12"},
      // Stored as it would be written, or not quite: a leading zero, a sign of zero, no
      // point, more digits than a double gives back.
      {'N', 6, 2, " -1.50", "-1.50", "-1.50"},
      {'N', 6, 2, " 01.50", "01.50", "1.50"},
      {'N', 6, 2, " -0.00", "-0.00", "0.00"},
      {'N', 6, 2, "   150", "150", "150.00"},
      {'N', 4, 0, "\t 12", "\t 12", "12"},
      {'N', 17, 0, "12345678901234567", "12345678901234567", "12345678901234568"},
      {'N', 16, 1, "12345678901234.5", "12345678901234.5", "12345678901234.5"},
      {'F', 7, 2, "  -7.50", "-7.50", "-7.50"},  // number text, as N
      {'F', 7, 2, "", "", "0.00"},
      {'D', 8, 0, "", "", ""},
      {'D', 8, 0, "19870303", "19870303", "19870303"},
      {'D', 8, 0, "00870303", "00870303", "19870303"},
      {'D', 8, 0, "19870229", "19870229", ""},
      {'D', 8, 0, "20000229", "20000229", "20000229"},
      {'D', 8, 0, "30000101", "30000101", ""},
      {'D', 8, 0, "1987 303", "1987 303", ""},
      {'L', 1, 0, "?", "?", "F"},
      {'L', 1, 0, "", "", "F"},
      {'L', 1, 0, "y", "y", "T"},
      {'L', 1, 0, "N", "N", "F"},
  };
  for (const auto& c : cases) {
    std::string what = std::string(1, c.type) + " \"" + c.stored + "\"";
    TableBuilder plain;
    plain.field("F", c.type, c.length, c.decimals).field("K", 'C', 1);
    plain.raw_record(" " + (c.stored + std::string(c.length, ' ')).substr(0, c.length) + "k");
    EXPECT_EQ(exported(plain), c.plain + ",\"k\"\r\n\x1A") << what;

    TableBuilder memo;
    memo.field("F", c.type, c.length, c.decimals).field("NOTE", 'M', 10).field("K", 'C', 1);
    memo.raw_record(" " + (c.stored + std::string(c.length, ' ')).substr(0, c.length) + "         1k");
    EXPECT_EQ(exported(memo), c.with_memo + ",\"k\"\r\n\x1A") << what << " with memo";
  }
}

std::string le(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}
std::string be(std::uint64_t v, int bytes) {
  std::string s = le(v, bytes);
  return {s.rbegin(), s.rend()};
}
std::string le_double(double d) { return le(std::bit_cast<std::uint64_t>(d), 8); }
// dBASE 7's ordering of doubles: positive with the sign bit flipped, negative inverted.
std::string ordered_double(double d) {
  auto bits = std::bit_cast<std::uint64_t>(d);
  return be(bits >> 63 ? ~bits : bits ^ (std::uint64_t{1} << 63), 8);
}
std::string ordered_integer(std::int32_t v) { return be(static_cast<std::uint32_t>(v) ^ 0x80000000u, 4); }

constexpr std::uint32_t k20240229 = 2460370;  // Julian day number
constexpr std::uint32_t k134530 = (13 * 3600 + 45 * 60 + 30) * 1000;

// One binary field holding one stored value, exported by both copies: they give the same text.
TEST_F(DelimitedTest, BinaryKinds) {
  struct Case {
    std::uint8_t version;
    char type;
    std::string stored;
    std::string text;
  } cases[] = {
      {0x30, 'I', le(0, 4), "0"},
      {0x30, 'I', le(0xFFFFFFFF, 4), "-1"},
      {0x30, 'I', le(0x7FFFFFFF, 4), "2147483647"},
      {0x30, 'I', le(0x80000000, 4), "-2147483648"},
      {0x04, 'I', ordered_integer(0), "0"},
      {0x04, 'I', ordered_integer(-1), "-1"},
      {0x04, '+', ordered_integer(2147483647), "2147483647"},
      {0x8C, '+', ordered_integer(-2147483647), "-2147483647"},
      {0x8C, '+', ordered_integer(-2147483647 - 1), ""},  // all zero bytes: a blank value
      {0x04, 'I', be(0, 4), ""},
      {0x30, 'Y', le(0, 8), "0.0000"},
      {0x30, 'Y', le(12345, 8), "1.2345"},
      {0x30, 'Y', le(static_cast<std::uint64_t>(-1), 8), "-0.0001"},
      {0x30, 'Y', le(0x7FFFFFFFFFFFFFFF, 8), "922337203685477.5807"},
      {0x30, 'Y', le(0x8000000000000000, 8), "-922337203685477.5808"},
      {0x30, 'B', le_double(0), "0"},
      {0x30, 'B', le_double(0.1), "0.1"},
      {0x30, 'B', le_double(-2.5), "-2.5"},
      {0x30, 'B', le_double(123456789012.0), "123456789012"},
      {0x30, 'B', le_double(1e300), "1e+300"},
      {0x30, 'B', le_double(-1.7976931348623157e308), "-1.7976931348623157e+308"},
      {0x30, 'B', le_double(5e-324), "5e-324"},
      {0x30, 'B', le_double(1234.56), "1234.56"},
      {0x30, 'B', le_double(0.3), "0.3"},
      {0x30, 'B', le_double(-0.005), "-0.005"},
      {0x30, 'B', le_double(1e6), "1e+06"},  // the exponent form where it is shorter
      {0x30, 'B', le_double(0.0001), "1e-04"},
      {0x30, 'B', le_double(999999999999999.9), "999999999999999.9"},
      {0x30, 'B', le_double(std::numeric_limits<double>::infinity()), ""},
      {0x30, 'B', le_double(-std::numeric_limits<double>::infinity()), ""},
      {0x30, 'B', le_double(std::numeric_limits<double>::quiet_NaN()), ""},
      {0x04, 'O', ordered_double(0), "0"},
      {0x04, 'O', ordered_double(1), "1"},
      {0x04, 'O', ordered_double(-2), "-2"},
      {0x04, 'O', ordered_double(-0.1), "-0.1"},
      {0x04, 'O', ordered_double(1.7976931348623157e308), "1.7976931348623157e+308"},
      {0x04, 'O', be(0, 8), ""},  // a blank value
      {0x04, 'O', ordered_double(-std::numeric_limits<double>::infinity()), ""},
      {0x04, 'O', ordered_double(std::numeric_limits<double>::quiet_NaN()), ""},
      {0x30, 'T', le(k20240229, 4) + le(k134530, 4), "20240229134530"},
      {0x30, 'T', le(k20240229, 4) + le(43199999, 4), "20240229120000"},  // to the nearest second
      {0x30, 'T', le(k20240229, 4) + le(86399600, 4), "20240301000000"},
      {0x30, 'T', le(1721426, 4) + le(0, 4), "00010101000000"},
      {0x30, 'T', le(5373484, 4) + le(86399000, 4), "99991231235959"},
      {0x30, 'T', le(5373484, 4) + le(86399999, 4), "99991231235959"},  // the last second stays
      {0x30, 'T', le(0, 8), ""},
      {0x30, 'T', std::string(8, ' '), ""},
      {0x30, 'T', le(5373485, 4) + le(0, 4), ""},                // past the year 9999
      {0x30, 'T', le(k20240229, 4) + le(86400000, 4), ""},       // no such time of day
      {0x04, '@', be(0x42C9D1045F8E6400, 8), "18000101010101"},  // milliseconds as a double
      {0x04, '@', be(0x42CC418BA99A0000, 8), "19700101000000"},
      {0x04, '@', be(std::bit_cast<std::uint64_t>(62135683200000.0 + 1500), 8), "19700101000002"},
      {0x04, '@', be(std::bit_cast<std::uint64_t>(86400000.0), 8), "00010101000000"},
      {0x04, '@', be(std::bit_cast<std::uint64_t>(86399000.0), 8), ""},  // before the year 1
      {0x04, '@', be(std::bit_cast<std::uint64_t>(-1.0), 8), ""},
      {0x04, '@', be(std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()), 8), ""},
      {0x04, '@', be(0, 8), ""},
      {0x30, 'O', be(0xBFF0000000000000, 8), "1"},  // other writers store O as dBASE 7 does
      {0x03, 'O', ordered_double(-2.5), "-2.5"},
      {0x30, 'Q', "\x01\x02,\"", ""},  // Visual FoxPro varbinary: no text
      {0x30, 'V', "ab    ", "\"ab\""},
      {0x30, 'V', "  ab  ", "\"  ab\""},
  };
  for (const auto& c : cases) {
    std::string what = std::string("version ") + std::to_string(c.version) + " " + c.type + " " + c.text;
    const int length = static_cast<int>(c.stored.size());
    TableBuilder plain;
    plain.version(c.version).field("F", c.type, length).field("K", 'C', 1).raw_record(" " + c.stored + "k");
    EXPECT_EQ(exported(plain), c.text + ",\"k\"\r\n\x1A") << what;

    TableBuilder memo;
    memo.version(c.version).field("F", c.type, length).field("NOTE", 'M', 4).field("K", 'C', 1);
    memo.raw_record(" " + c.stored + "   1k");
    EXPECT_EQ(exported(memo), c.text + ",\"k\"\r\n\x1A") << what << " with memo";
  }
}

// Visual FoxPro: the NullFlags field has no column, a value whose null bit is set is
// empty, and a varchar shorter than its field keeps its length in the last byte.
TEST_F(DelimitedTest, NullsAndShortVarchars) {
  for (bool memo : {false, true}) {
    TableBuilder b;
    b.version(0x30).field("NAME", 'C', 3).flags(2).field("V", 'V', 6).flags(2).field("N", 'N', 4, 1).flags(2);
    b.field("I", 'I', 4).flags(2).field("T", 'T', 8).flags(2);
    if (memo) b.field("NOTE", 'M', 4).flags(2);
    b.field("_NullFlags", '0', 1).flags(1);
    const std::string note = memo ? "   1" : "";
    const std::string values =
        "abc" + std::string("xy  \0\x02", 6) + " 2.5" + le(7, 4) + le(k20240229, 4) + le(k134530, 4) + note;
    // bits: NAME null 0, V short 1 and null 2, N null 3, I null 4, T null 5, NOTE null 6
    b.raw_record(" " + values + "\x02");                                                      // V is short: "xy"
    b.raw_record(" " + values + std::string(1, '\0'));                                        // the whole V field
    b.raw_record(" " + values + static_cast<char>(0x01 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40));  // all null
    std::string with_v = std::string("xy  \0\x02", 6);
    EXPECT_EQ(exported(b),
              "\"abc\",\"xy\",2.5,7,20240229134530\r\n"
              "\"abc\",\"" +
                  with_v +
                  "\",2.5,7,20240229134530\r\n"
                  "\"\",\"\",,,\r\n\x1A")
        << memo;
  }
}

// A spreadsheet's C field with a decimal count, and a dBASE II table, which exports as the
// dBASE III table of its fields and records.
TEST_F(DelimitedTest, TablesOfOtherWriters) {
  TableBuilder sheet;
  sheet.field("ID", 'N', 4).field("FLUGHOEHE", 'C', 8, 2).field("HOEHE", 'N', 8, 2);
  sheet.record({"1", "1200 m", "1200.00"}).record({"2", "", "-3.5"}).record({"3", "x", ""});
  EXPECT_EQ(exported(sheet), "1,\"1200 m\",1200.00\r\n2,\"\",-3.5\r\n3,\"x\",\r\n\x1A");

  TableBuilder twin;
  twin.field("NAME", 'C', 6).field("QTY", 'N', 5, 1).field("OK", 'L', 1);
  twin.record({"caf\x82", "2.5", "T"}).record({"", "", "?"}, true).record({" a\"b", "-10.0", ""});
  const std::string dbase3 = exported(twin);
  EXPECT_EQ(dbase3, "\"caf\x82\",2.5,T\r\n\"\",,?\r\n\" a\"b\",-10.0,\r\n\x1A");
  EXPECT_EQ(exported(TableBuilder(twin).version(0x02)), dbase3);
}

TEST_F(DelimitedTest, OtherKindsDeletedRecordsAndMemoOnlyTables) {
  TableBuilder other;
  other.field("A", 'C', 2).field("B", 'X', 4).field("C", 'N', 2);
  other.record({"x", "1.50", "3"}).record({"y", "2.50", "4"}, true);
  EXPECT_EQ(exported(other), "\"x\",,3\r\n\"y\",,4\r\n\x1A");
  // A descriptor that holds nothing is a field of its own here, unlike in the CSV.
  TableBuilder empty_descriptor;
  empty_descriptor.field("A", 'C', 2).field("", '\0', 0).field("C", 'N', 2).record({"x", "", "3"});
  EXPECT_EQ(exported(empty_descriptor), "\"x\",,3\r\n\x1A");

  TableBuilder memos;
  memos.field("M1", 'M', 10).field("M2", 'M', 10).record({"1", "2"}).record({"3", "4"});
  EXPECT_EQ(exported(memos), "\r\n\r\n\x1A");

  TableBuilder none;
  none.header_length(33).raw_record(" ").raw_record("*");
  EXPECT_EQ(exported(none), "\r\n\r\n\x1A");
}

// Fields are scanned in whole words; lengths around the word sizes, with values that touch
// either end, come out as a byte-by-byte trim gives them.
TEST_F(DelimitedTest, FieldsOfEveryLengthAroundTheWordSizes) {
  const int lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 100, 127, 128, 129, 254};
  auto trim_right = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
  auto trim_left = [](std::string s) {
    std::size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
  };
  for (int length : lengths) {
    const std::size_t n = static_cast<std::size_t>(length);
    std::vector<std::string> shapes = {std::string(n, ' '), std::string(n, 'x')};
    for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
      std::string one(n, ' ');
      one[at] = '7';
      shapes.push_back(one);
    }
    // The field is last in its record too, so that a read past its end would show.
    for (bool last : {false, true}) {
      TableBuilder b;
      if (!last) b.field("A", 'C', length).field("B", 'N', length).field("Z", 'C', 1);
      else b.field("Z", 'C', 1).field("B", 'N', length).field("A", 'C', length);
      std::string expected;
      for (const std::string& c : shapes)
        for (const std::string& v : shapes) {
          b.raw_record(last ? " z" + v + c : " " + c + v + "z");
          std::string a = "\"" + trim_right(c) + "\"", num = trim_left(v);
          expected += (last ? "\"z\"," + num + "," + a : a + "," + num + ",\"z\"") + "\r\n";
        }
      EXPECT_EQ(exported(b), expected + "\x1A") << "length " << length << (last ? " last" : "");
    }
  }
}

TEST_F(DelimitedTest, WithoutDelimiterTheSeparatorIsABlank) {
  TableBuilder b;
  b.field("A", 'C', 4).field("B", 'N', 3).record({"ab", "1"});
  EXPECT_EQ(exported(b, Value("")), "ab 1\r\n\x1A");
  EXPECT_EQ(exported(b, Value("'x")), "'ab',1\r\n\x1A");
}

TEST_F(DelimitedTest, EmptyTableGivesAnEmptyFileAndAnExistingFileIsReplaced) {
  write_file("T.ASC", std::string(5000, 'x'));
  EXPECT_EQ(exported(TableBuilder().field("A", 'C', 3)), "");
  ASSERT_TRUE(exists("T.ASC"));
  // A header that counts records in a file that ends with the header holds no record.
  for (bool memo : {false, true}) {
    TableBuilder cut;
    cut.field("A", 'C', 3);
    if (memo) cut.field("M", 'M', 10);
    EXPECT_EQ(exported(cut.record_count(3).without_end_marker()), "") << memo;
  }

  TableBuilder().field("A", 'C', 3).record({"a"}).write("T.DBF");
  USE(Value("T"));
  COPY_DELIMITED(Value("OUT"), kQuote);  // no extension: .TXT
  EXPECT_EQ(read_file("OUT.TXT"), "\"a\"\r\n\x1A");
}

TEST_F(DelimitedTest, AfterTheCopyTheSourceIsCurrentAtItsEnd) {
  TableBuilder().field("A", 'C', 1).record({"a"}).record({"b"}).write("T.DBF");
  SELECT(Value(5));
  USE(Value("T"));
  COPY_DELIMITED(Value("T.ASC"), kQuote);
  EXPECT_EQ(work_areas().current(), 5);
  ASSERT_NE(work_areas().current_table(), nullptr);
  EXPECT_TRUE(work_areas().current_table()->eof());
}

TEST_F(DelimitedTest, LargeTablesComeOutWholeAndTheSourceIsUnchanged) {
  TableBuilder b;
  b.field("ID", 'N', 7).field("TEXT", 'C', 300).field("NOTE", 'M', 10);
  std::string expected;
  for (int i = 0; i < 9000; ++i) {
    b.record({std::to_string(i), std::string(i % 300, 'a' + i % 26), "1"});
    expected += std::to_string(i) + ",\"" + std::string(i % 300, 'a' + i % 26) + "\"\r\n";
  }
  std::string before = b.bytes();
  EXPECT_EQ(exported(b), expected + "\x1A");
  EXPECT_EQ(read_file("T.DBF"), before);

  // Some three blocks of records, the last one part full: encoded on worker threads where
  // there are processors for them.
  TableBuilder fast;
  fast.field("ID", 'N', 7).field("TEXT", 'C', 300);
  for (int i = 0; i < 9000; ++i) fast.record({std::to_string(i), std::string(i % 300, 'a' + i % 26)});
  fast.write("T.DBF");
  USE(Value("T"));
  COPY_DELIMITED(Value("T.ASC"), kQuote);
  EXPECT_TRUE(work_areas().current_table()->eof());
  CLOSE_TABLES();
  EXPECT_EQ(read_file("T.ASC"), expected + "\x1A");
}

// A table of many blocks of every kind the record copy decodes, nulls and short varchars
// among them, gives the same bytes on one processor as on all of them.
TEST_F(DelimitedTest, ALargeTableGivesTheSameLinesOnOneProcessorAsOnMany) {
  TableBuilder b;
  b.version(0x30).field("NAME", 'C', 12).flags(2).field("V", 'V', 6).flags(2).field("N", 'N', 8, 2);
  b.field("I", 'I', 4).field("Y", 'Y', 8).field("B", 'B', 8).field("T", 'T', 8).flags(2).field("D", 'D', 8);
  b.field("_NullFlags", '0', 1).flags(1);
  const double doubles[] = {0,
                            0.1,
                            -2.5,
                            1e300,
                            5e-324,
                            1234.56,
                            -0.005,
                            1e6,
                            0.0001,
                            999999999999999.9,
                            std::numeric_limits<double>::infinity()};
  for (std::uint32_t i = 0; i < 60000; ++i) {
    std::string name = std::to_string(i * 7919) + std::string(i % 13, 'x');
    name.resize(12, ' ');
    std::string v = std::string("ab\0cd\x04", 6);
    std::string number = std::to_string(i % 200000) + ".25";
    number.insert(0, 8 - std::min<std::size_t>(8, number.size()), ' ');
    const std::string values = name + v + number.substr(0, 8) + le(i * 2654435761u, 4) +
                               le(static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull, 8) +
                               le_double(doubles[i % 11]) + le(k20240229 + i % 5000, 4) +
                               le(i % 7 == 0 ? 0 : i * 997 % 86400000, 4) + "20240229";
    // bits: NAME null 0, V short 1 and null 2, T null 3
    b.raw_record((i % 50 == 0 ? "*" : " ") + values + static_cast<char>(i % 16));
  }
  b.write("T.DBF");
  std::string on_one;
  {
    OneProcessor one;
    USE(Value("T"));
    COPY_DELIMITED(Value("ONE.ASC"), kQuote);
    on_one = read_file("ONE.ASC");
  }
  USE(Value("T"));
  COPY_DELIMITED(Value("MANY.ASC"), kQuote);
  CLOSE_TABLES();
  EXPECT_GT(on_one.size(), 3000000u);
  EXPECT_SAME_BYTES(on_one, read_file("MANY.ASC"));
}

// A table with a memo field, copied field by field, gives the same bytes on the workers
// as on one thread; a number that overflows its field in a later block fails the copy on
// both, and the earlier file stays.
TEST_F(DelimitedTest, ALargeMemoTableGivesTheSameLinesOnOneProcessorAsOnMany) {
  const auto table = [](int overflow_at) {
    TableBuilder b;
    b.field("NAME", 'C', 14).field("N", 'N', 9, 2).field("M", 'M', 10).field("D", 'D', 8).field("L", 'L', 1);
    b.field("Q", 'N', 5, 1);
    const char* numbers[] = {"  12.5", "-0.004", "", "abc", " 1e5", "999999.995", "+7", "-3.125"};
    const char* dates[] = {"20240229", "19870229", "", "00000000", "870303"};
    for (int i = 0; i < 60000; ++i)
      b.record({std::to_string(i * 7919), numbers[i % 8], "", dates[i % 5], i % 3 ? "t" : "?",
                i == overflow_at ? "9999" : std::to_string(i % 1000)});
    b.write("T.DBF");
    write_file("T.DBT", "");
  };
  table(-1);
  std::string on_one;
  for (bool one_processor : {true, false}) {
    std::optional<OneProcessor> one;
    if (one_processor) one.emplace();
    USE(Value("T"));
    COPY_DELIMITED(Value("T.ASC"), kQuote);
    CLOSE_TABLES();
    if (one_processor) on_one = read_file("T.ASC");
  }
  EXPECT_GT(on_one.size(), 1500000u);
  EXPECT_EQ(on_one.substr(0, 54), "\"0\",12.50,20240229,F,0.0\r\n\"7919\",0.00,,T,1.0\r\n\"15838\",");
  EXPECT_TRUE(read_file("T.ASC") == on_one);
  table(45000);
  for (bool one_processor : {true, false}) {
    SCOPED_TRACE(one_processor ? "one thread" : "the workers");
    restart();
    std::optional<OneProcessor> one;
    if (one_processor) one.emplace();
    write_file("T.ASC", "the earlier copy");
    USE(Value("T"));
    EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), kExitError);
    EXPECT_EQ(reported, std::vector<std::string>{"DB_ERROR: field numeric overflow"});
    EXPECT_TRUE(read_file("T.ASC") == "the earlier copy");
  }
}

TEST_F(DelimitedTest, NoOpenTableIsInternalError16) {
  Routine r("QUARNEL1");
  r.line(51);
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"proc QUARNEL1 line 51, internal error 16"});
  EXPECT_FALSE(exists("T.ASC"));
}

// Whether the table has records or not, an output that cannot be created fails the copy;
// whatever stands at the output's name stays as it was.
TEST_F(DelimitedTest, OutputThatCannotBeCreated) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("T.DBF");
  TableBuilder().field("A", 'C', 1).write("E.DBF");
  ::mkdir("DIR.ASC", 0755);
  ASSERT_EQ(::mkfifo("FIFO.ASC", 0644), 0);
  struct Case {
    const char* output;
    int dos_error;
  } cases[] = {{"NODIR/X.ASC", kDosPathNotFound}, {"DIR.ASC", kDosAccessDenied}, {"FIFO.ASC", kDosAccessDenied}};
  for (const auto& c : cases) {
    for (const char* table : {"T", "E"}) {
      restart();
      USE(Value(table));
      EXPECT_EQ(ends_with([&c] { COPY_DELIMITED(Value(c.output), kQuote); }), kExitError) << c.output << table;
      EXPECT_EQ(DOSERROR(), c.dos_error) << c.output << table;
      EXPECT_EQ(reported, std::vector<std::string>{"DB_ERROR: database required"}) << c.output << table;
    }
  }
}

TEST_F(DelimitedTest, TheTableItselfIsNeverTheOutput) {
  TableBuilder b;
  b.field("A", 'C', 1).record({"a"});
  b.write("T.ASC");
  USE(Value("T.ASC"));
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("t.asc"), kQuote); }), kExitError);
  EXPECT_EQ(DOSERROR(), kDosSharingViolation);
  EXPECT_EQ(read_file("T.ASC"), b.bytes());
}

// A full disk, here a file size limit: yes tries the failed write again from its first
// byte not written, so once there is room the file is the one an uninterrupted copy
// gives; no keeps the old file. A still full disk asks again.
TEST_F(DelimitedTest, DiskFullAsksWhetherToGoOnAndLosesNoByte) {
  TableBuilder b;
  b.field("ID", 'N', 6).field("TEXT", 'C', 40);
  for (int i = 0; i < 50000; ++i) b.record({std::to_string(i), std::string(i % 40, 'a' + i % 26)});
  const std::string whole = exported(b);  // some 1.5 MB: the limit falls inside a write
  ASSERT_GT(whole.size(), 1000000u);

  struct Case {
    const char* what;
    int yes_while_full;  // answers yes before the limit is lifted
    bool lift;           // then lift it and answer yes; otherwise answer no
  } cases[] = {
      {"room made", 0, true}, {"still full, then room", 2, true}, {"no", 0, false}, {"still full, then no", 2, false}};
  // On one processor the lines are written from one buffer, on many a block's pieces at once.
  for (bool one_processor : {true, false}) {
    for (const auto& c : cases) {
      restart();
      std::optional<OneProcessor> one;
      if (one_processor) one.emplace();
      write_file("T.ASC", "the earlier copy");
      WriteLimit limit(300000);
      const InjectedCalls full(limit);
      int prompts = 0;
      Runtime::Reports reports;
      reports.prompt = [&](const std::string& line) {
        EXPECT_EQ(line, "proc <startup>, disk full");
        if (++prompts <= c.yes_while_full) return true;
        if (!c.lift) return false;
        limit.lift();
        return true;
      };
      runtime().set_reports(reports);
      USE(Value("T"));
      int status = ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); });
      EXPECT_EQ(prompts, c.yes_while_full + 1) << c.what << one_processor;
      EXPECT_EQ(status, c.lift ? -1 : kExitError) << c.what << one_processor;
      EXPECT_SAME_BYTES(c.lift ? whole : "the earlier copy", read_file("T.ASC")) << c.what << one_processor;
      EXPECT_EQ(entries(), (std::vector<std::string>{"T.ASC", "T.DBF"})) << c.what << one_processor;
    }
  }
}

TEST_F(DelimitedTest, FieldByFieldOverflow) {
  TableBuilder overflow;
  overflow.field("N", 'N', 3, 1).field("M", 'M', 10).record({"1", "1"}).record({"99", "1"});
  overflow.write("T.DBF");
  write_file("T.DBT", "");
  USE(Value("T"));
  write_file("T.ASC", "the earlier copy");
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"DB_ERROR: field numeric overflow"});
  // The copy did not complete: the earlier file stays, and nothing else is left.
  EXPECT_EQ(read_file("T.ASC"), "the earlier copy");
  EXPECT_EQ(entries(), (std::vector<std::string>{"T.ASC", "T.DBF", "T.DBT"}));
}

TEST_F(DelimitedTest, FieldByFieldOtherKind) {
  TableBuilder other;
  other.field("X", 'X', 3).field("M", 'M', 10).record({"1", "1"});
  other.write("T.DBF");
  write_file("T.DBT", "");
  USE(Value("T"));
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"MISC_ERROR: type mismatch"});
}

// A signal during the copy ends the system with 128 + N: the new file is removed and the
// earlier one is left exactly as it was.
TEST_F(DelimitedTest, AnInterruptedCopyKeepsTheEarlierFile) {
  for (bool memo : {false, true}) {
    restart();
    TableBuilder b;
    b.field("A", 'C', 2);
    if (memo) b.field("M", 'M', 10);
    // A few records: termination is looked at for every one, whatever their number or size.
    for (int i = 0; i < 3; ++i) b.record({"ab", "1"});
    b.write("T.DBF");
    write_file("T.DBT", "");
    write_file("T.ASC", "the earlier copy");
    const std::string table = read_file("T.DBF");
    USE(Value("T"));
    Runtime::request_termination(15);
    EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), 128 + 15) << memo;
    EXPECT_EQ(read_file("T.ASC"), "the earlier copy") << memo;
    EXPECT_EQ(read_file("T.DBF"), table) << memo;
    EXPECT_EQ(entries(), (std::vector<std::string>{"T.ASC", "T.DBF", "T.DBT"})) << memo;
  }
}

// A symbolic link at the output's name is replaced, never written through: the table it
// points at keeps its bytes, even the one being exported.
TEST_F(DelimitedTest, ALinkAtTheOutputIsReplaced) {
  TableBuilder b;
  b.field("A", 'C', 1).record({"a"});
  b.write("T.DBF");
  b.write("OTHER.DBF");
  const std::string bytes = b.bytes();
  for (const char* target : {"OTHER.DBF", "T.DBF"}) {
    ::unlink("T.ASC");
    ASSERT_EQ(::symlink(target, "T.ASC"), 0);
    USE(Value("T"));
    COPY_DELIMITED(Value("T.ASC"), kQuote);
    struct stat st;
    ASSERT_EQ(::lstat("T.ASC", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << target;
    EXPECT_EQ(read_file("T.ASC"), "\"a\"\r\n\x1A") << target;
    EXPECT_EQ(read_file("OTHER.DBF"), bytes);
    EXPECT_EQ(read_file("T.DBF"), bytes);
  }
}

// A listed output name is created exactly: " T.ASC" is not "T.ASC".
TEST_F(DelimitedTest, AListedOutputNameIsUsedAsItIs) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("T.DBF");
  write_file("T.ASC", "another table's copy");
  USE(Value("T"));
  EXPECT_EQ(COPY_DELIMITED(Value(" T.ASC"), kQuote, NameSource::Listed), 1u);
  EXPECT_EQ(read_file(" T.ASC"), "\"a\"\r\n\x1A");
  EXPECT_EQ(read_file("T.ASC"), "another table's copy");
}

}  // namespace
}  // namespace quarnel::testing
