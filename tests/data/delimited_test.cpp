/*
 * Checks the delimited copy by its output bytes: a table is built in memory, written as T.DBF,
 * opened in a work area and copied, and the resulting file is compared with the expected text. A
 * table with a memo field is copied field by field, any other from its record bytes as stored, so
 * one stored value can come out in two ways and several tests run both. The tests of failures call
 * the command through ends_with, which gives the exit status, and find the messages in `reported`.
 */
#include "data/delimited.h"

#include <sys/stat.h>
#include <unistd.h>

#include "data_fixture.h"

namespace quarnel::testing {
namespace {

using DelimitedTest = DataTest;

const Value kQuote("\"");

// Exports `table` (written as T.DBF) into T.ASC and returns the file's bytes.
std::string exported(const TableBuilder& table, const Value& delimiter = kQuote) {
  table.write("T.DBF");
  // The search starts behind the 32-byte file header and takes any M byte, not just a field type:
  // a field called NAME brings a T.DBT too. An empty memo file is enough, since memo texts are not
  // part of the output.
  if (table.bytes().find('M', 32) != std::string::npos) write_file("T.DBT", "");
  USE(Value("T"));
  COPY_DELIMITED(Value("T.ASC"), delimiter);
  // The tables are closed before the output is read, and a later call can then write T.DBF anew.
  CLOSE_TABLES();
  return read_file("T.ASC");
}

TEST_F(DelimitedTest, TheRecordLineOfTheExample) {
  TableBuilder b;
  b.field("NAME", 'C', 10).field("AGE", 'N', 3).field("BORN", 'D', 8).field("ACTIVE", 'L', 1);
  b.record({"Smith", "42", "19500317", "T"});
  EXPECT_EQ(exported(b), "\"Smith\",42,19500317,T\r\n\x1A");
}

// One field holding one stored value, exported from a table without and with a memo field.
TEST_F(DelimitedTest, FieldRules) {
  // The plain copy only trims blanks, on the right for C and on the left for N, and passes odd
  // values through. Field by field the value is interpreted: 1.25 with one decimal becomes 1.3,
  // -0.04 becomes 0.0 without its sign, and 19870229, a day that does not exist, becomes empty.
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
    // The leading blank is the deletion mark. The value is padded or cut to the field's exact
    // length, so that the k behind it lands in K and shows whether the next field was found at the
    // right offset.
    plain.raw_record(" " + (c.stored + std::string(c.length, ' ')).substr(0, c.length) + "k");
    EXPECT_EQ(exported(plain), c.plain + ",\"k\"\r\n\x1A") << what;

    TableBuilder memo;
    memo.field("F", c.type, c.length, c.decimals).field("NOTE", 'M', 10).field("K", 'C', 1);
    // The ten bytes before the k are the memo field's block number. NOTE must leave neither a
    // value nor a separator, so K follows F directly in the expected line.
    memo.raw_record(" " + (c.stored + std::string(c.length, ' ')).substr(0, c.length) + "         1k");
    EXPECT_EQ(exported(memo), c.with_memo + ",\"k\"\r\n\x1A") << what << " with memo";
  }
}

TEST_F(DelimitedTest, OtherKindsDeletedRecordsAndMemoOnlyTables) {
  TableBuilder other;
  other.field("A", 'C', 2).field("B", 'F', 4).field("C", 'N', 2);
  // The second record is marked deleted and is still exported. Field B, of a kind the plain copy
  // does not write, leaves its place empty but keeps its comma.
  other.record({"x", "1.50", "3"}).record({"y", "2.50", "4"}, true);
  EXPECT_EQ(exported(other), "\"x\",,3\r\n\"y\",,4\r\n\x1A");

  TableBuilder memos;
  memos.field("M1", 'M', 10).field("M2", 'M', 10).record({"1", "2"}).record({"3", "4"});
  EXPECT_EQ(exported(memos), "\r\n\r\n\x1A");

  TableBuilder none;
  // 33 bytes are a header with its end mark and no field descriptors. Each record is then the
  // deletion mark alone and gives an empty line.
  none.header_length(33).raw_record(" ").raw_record("*");
  EXPECT_EQ(exported(none), "\r\n\r\n\x1A");
}

// Fields are scanned in whole words; lengths around the word sizes, with values that touch
// either end, come out as a byte-by-byte trim gives them.
TEST_F(DelimitedTest, FieldsOfEveryLengthAroundTheWordSizes) {
  const int lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 100, 127, 128, 129, 254};
  // For a string of blanks the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  auto trim_right = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
  auto trim_left = [](std::string s) {
    std::size_t i = s.find_first_not_of(' ');
    // Unlike the erase above, substr at npos would throw, so a string of blanks is handled apart.
    return i == std::string::npos ? std::string() : s.substr(i);
  };
  for (int length : lengths) {
    const std::size_t n = static_cast<std::size_t>(length);
    std::vector<std::string> shapes = {std::string(n, ' '), std::string(n, 'x')};
    // One character at the start, middle or end. With length 7 and position 3 the C field must
    // give three blanks and the 7, the N field the 7 and three blanks.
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
          // Every shape is paired with every other, 25 records a table. The z next to the fields
          // is not blank, so a scan that runs over into it changes the result.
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
  // Only the first character of the argument delimits, and with a delimiter the separator is a
  // comma again.
  EXPECT_EQ(exported(b, Value("'x")), "'ab',1\r\n\x1A");
}

TEST_F(DelimitedTest, EmptyTableGivesAnEmptyFileAndAnExistingFileIsReplaced) {
  // The old file is longer than the new output, so leftover bytes would show. A table without
  // records gets no end marker either.
  write_file("T.ASC", std::string(5000, 'x'));
  EXPECT_EQ(exported(TableBuilder().field("A", 'C', 3)), "");
  ASSERT_TRUE(exists("T.ASC"));

  TableBuilder().field("A", 'C', 3).record({"a"}).write("T.DBF");
  USE(Value("T"));
  COPY_DELIMITED(Value("OUT"), kQuote);  // no extension: .TXT
  EXPECT_EQ(read_file("OUT.TXT"), "\"a\"\r\n\x1A");
}

TEST_F(DelimitedTest, AfterTheCopyTheSourceIsCurrentAtItsEnd) {
  TableBuilder().field("A", 'C', 1).record({"a"}).record({"b"}).write("T.DBF");
  // An area other than the first, so that a copy which leaves another area selected is noticed.
  SELECT(Value(5));
  USE(Value("T"));
  COPY_DELIMITED(Value("T.ASC"), kQuote);
  EXPECT_EQ(work_areas().current(), 5);
  ASSERT_NE(work_areas().current_table(), nullptr);
  EXPECT_TRUE(work_areas().current_table()->eof());
  EXPECT_EQ(work_areas().at(WorkAreas::kTargetArea), nullptr);
}

TEST_F(DelimitedTest, LargeTablesComeOutWholeAndTheSourceIsUnchanged) {
  TableBuilder b;
  b.field("ID", 'N', 7).field("TEXT", 'C', 300).field("NOTE", 'M', 10);
  std::string expected;
  // Length and letter change with the record number, so a lost, repeated or shifted record shows:
  // record 301 is 301,"p".
  for (int i = 0; i < 9000; ++i) {
    b.record({std::to_string(i), std::string(i % 300, 'a' + i % 26), "1"});
    expected += std::to_string(i) + ",\"" + std::string(i % 300, 'a' + i % 26) + "\"\r\n";
  }
  std::string before = b.bytes();
  EXPECT_EQ(exported(b), expected + "\x1A");
  EXPECT_EQ(read_file("T.DBF"), before);

  // The same rows without the memo field take the other path and must give the same text.
  TableBuilder fast;
  fast.field("ID", 'N', 7).field("TEXT", 'C', 300);
  for (int i = 0; i < 9000; ++i) fast.record({std::to_string(i), std::string(i % 300, 'a' + i % 26)});
  EXPECT_EQ(exported(fast), expected + "\x1A");
}

TEST_F(DelimitedTest, NoOpenTableIsInternalError16) {
  Routine r("QUARNEL1");
  r.line(51);
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"proc QUARNEL1 line 51, internal error 16"});
  EXPECT_FALSE(exists("T.ASC"));
}

TEST_F(DelimitedTest, OutputThatCannotBeCreated) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("T.DBF");
  // E has no records, and a failed create then only sets the DOS error; the -1 says that the call
  // came back. With a record in the table the same failure ends the program.
  TableBuilder().field("A", 'C', 1).write("E.DBF");
  USE(Value("E"));
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("NODIR/E.ASC"), kQuote); }), -1);  // no records: silent
  EXPECT_EQ(DOSERROR(), kDosPathNotFound);
  EXPECT_TRUE(reported.empty());

  USE(Value("T"));
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("NODIR/T.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"DB_ERROR: database required"});
}

TEST_F(DelimitedTest, TheTableItselfIsNeverTheOutput) {
  TableBuilder b;
  b.field("A", 'C', 1).record({"a"});
  b.write("T.ASC");
  USE(Value("T.ASC"));
  // The name differs from the open table's only in case and must still be recognized as the same
  // file before anything is written to it.
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("t.asc"), kQuote); }), kExitError);
  EXPECT_EQ(DOSERROR(), kDosSharingViolation);
  EXPECT_EQ(read_file("T.ASC"), b.bytes());
}

TEST_F(DelimitedTest, DiskFullAsksWhetherToGoOn) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("T.DBF");
  // On Linux /dev/full opens normally and fails each write with "no space left", which gives a
  // full disk without filling one.
  ASSERT_EQ(::symlink("/dev/full", "FULL.ASC"), 0);
  USE(Value("T"));
  answer_yes = true;
  COPY_DELIMITED(Value("FULL.ASC"), kQuote);
  // The line and the end marker: each write that fails asks once.
  EXPECT_EQ(reported, (std::vector<std::string>{"proc <startup>, disk full", "proc <startup>, disk full"}));

  reported.clear();
  answer_yes = false;
  // The first copy left the table at its end, so it is opened again for the second.
  USE(Value("T"));
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("FULL.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"proc <startup>, disk full"});  // no prompt while ending
}

TEST_F(DelimitedTest, FieldByFieldOverflow) {
  TableBuilder overflow;
  // 1 is written as 1.0 and fits the width of 3; 99 with one decimal needs the four characters of
  // 99.0 and overflows.
  overflow.field("N", 'N', 3, 1).field("M", 'M', 10).record({"1", "1"}).record({"99", "1"});
  overflow.write("T.DBF");
  write_file("T.DBT", "");
  USE(Value("T"));
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"DB_ERROR: field numeric overflow"});
  // The quit closed the target: the record in progress is its last line.
  EXPECT_EQ(read_file("T.ASC"), "1.0\r\n\r\n\x1A");
}

TEST_F(DelimitedTest, FieldByFieldOtherKind) {
  TableBuilder other;
  // The kind that the plain copy leaves empty is an error when the copy goes field by field.
  other.field("X", 'F', 3).field("M", 'M', 10).record({"1", "1"});
  other.write("T.DBF");
  write_file("T.DBT", "");
  USE(Value("T"));
  EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"MISC_ERROR: type mismatch"});
}

TEST_F(DelimitedTest, AnEndRequestedDuringTheCopyStillClosesTheFile) {
  for (bool memo : {false, true}) {
    TableBuilder b;
    b.field("A", 'C', 2);
    if (memo) b.field("M", 'M', 10);
    for (int i = 0; i < 10000; ++i) b.record({"ab", "1"});
    b.write("T.DBF");
    write_file("T.DBT", "");
    USE(Value("T"));
    // The request is pending before the copy starts, yet 4096 records are written before it takes
    // effect.
    Runtime::request_termination(15);
    EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), kQuote); }), 128 + 15);
    std::string out = read_file("T.ASC");
    std::string line = "\"ab\"\r\n";
    // 4096 lines of 6 bytes and the end marker, 24577 bytes: the file ends on a whole record.
    EXPECT_EQ(out.size(), 4096 * line.size() + 1) << memo;
    EXPECT_EQ(out.back(), '\x1A') << memo;
    // Clears the ended run, so that the pass with the memo field starts afresh.
    runtime().reset();
    CLOSE_TABLES();
  }
}

}  // namespace
}  // namespace quarnel::testing
