/*
 * Writes small table files byte by byte through TableBuilder, opens them with USE or Table::read,
 * and compares fields, offsets, records and error state with values worked out by hand. Most tests
 * go through the current work area, so a refused file shows as a null current_table() together
 * with last_refusal(), DOSERROR() or the reported messages. The tests of failing reads go past the
 * work areas and put FailingReads under the open file. File names are relative and reused within a
 * test, so each write replaces the file that the next opening sees.
 */
#include "data/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/file_name.h"
#include "support/data_fixture.h"
#include "support/failing_reads.h"

namespace quarnel::testing {
namespace {

using TableTest = DataTest;

// The text starts with the deletion mark, a blank or "*", so the first field begins at index 1.
// The length is passed explicitly because a record is a run of bytes that is measured by
// record_length() and not by a NUL.
std::string record_text(const Table& t) { return std::string(t.record(), t.record_length()); }

TEST_F(TableTest, FieldListOffsetsAndRecords) {
  TableBuilder b;
  // A length of 260 does not fit the descriptor's length byte: 260 = 1 * 256 + 4, so the decimal
  // byte of this C field carries the 1. The whole record is 1 + 4 + 260 + 6 + 3 + 1 = 275 bytes,
  // the first of them the deletion mark.
  b.field("name", 'C', 4).field("LONG", 'C', 260).field("AMOUNT", 'N', 6, 2).field("X", 'X', 3).field("OK", 'L', 1);
  b.raw_name("ABCDEFGHIJK");  // 11 bytes without NUL
  b.record({"ab", "x", "7.5", "abc", "T"}).record({"cd", "y", "-1", "", "F"}, true);
  b.record_length(9999);  // the stored record length is not consulted
  b.write("PEOPLE.DBF");

  // The name is given in lower case and without extension, and still has to find PEOPLE.DBF.
  USE(Value("people"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->alias, "PEOPLE");
  ASSERT_EQ(t->fields().size(), 5u);
  const auto& f = t->fields();
  EXPECT_EQ(f[0].name, "NAME");
  EXPECT_EQ(f[1].length, 260);
  // Offsets count from the start of the record with its deletion mark, so NAME is at 1 and LONG at
  // 1 + 4 = 5.
  EXPECT_EQ(f[1].offset, 5u);
  EXPECT_EQ(f[2].kind, FieldKind::Numeric);
  EXPECT_EQ(f[2].decimals, 2);
  EXPECT_EQ(f[3].kind, FieldKind::Other);
  // The working name stops at ten characters, while stored_name keeps what the descriptor holds.
  EXPECT_EQ(f[4].name, "ABCDEFGHIJ");
  EXPECT_EQ(f[4].stored_name, "ABCDEFGHIJK");  // what the CSV shows: all 11 bytes
  EXPECT_EQ(f[4].offset, 1u + 4 + 260 + 6 + 3);
  EXPECT_EQ(t->record_length(), 1 + 4 + 260 + 6 + 3 + 1);
  EXPECT_EQ(LASTREC(), 2);

  EXPECT_EQ(t->recno(), 1u);
  // The blank in front says the record is not deleted; the value "ab" is filled up with blanks to
  // the field's four bytes.
  EXPECT_EQ(record_text(*t).substr(0, 5), " ab  ");
  // skip() returns whether the table is now at its end, so false means that record 2 is current.
  EXPECT_FALSE(t->skip());
  EXPECT_EQ(record_text(*t).substr(0, 3), "*cd");
  EXPECT_EQ(record_text(*t).back(), 'F');
  // Moving past record 2 of 2 leaves the position at 3, one more than the last record, with a
  // record of nothing but blanks, the deletion mark included.
  EXPECT_TRUE(t->skip());
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_EQ(record_text(*t), std::string(t->record_length(), ' '));
}

TEST_F(TableTest, EveryRecordIsReadWhateverTheBuffer) {
  TableBuilder b;
  // A record takes 701 bytes, so 4096 bytes hold five whole records (3505) and the sixth would
  // cross the end of the block. With a buffer of 0 there is no room for even one record, and 1 MB
  // holds all 40 (28040 bytes).
  b.field("N", 'C', 700);
  for (int i = 0; i < 40; ++i) b.record({std::to_string(i)});
  b.write("MANY.DBF");
  USE(Value("MANY.DBF"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  for (std::size_t buffer : {std::size_t{0}, std::size_t{4096}, std::size_t{1} << 20}) {
    // The buffer is changed on a table that is already open and has been read to its end; go_top()
    // must then start again properly from record 1.
    t->set_block_buffer(buffer);
    int seen = 0;
    // go_top() and skip() both return the end flag, so an empty table would not enter the loop.
    // The count goes up after each skip, which makes it equal to the number stored in the record
    // under test.
    for (bool end = t->go_top(); !end; end = t->skip(), ++seen)
      EXPECT_EQ(std::string(t->record() + 1, 3), (std::to_string(seen) + "  ").substr(0, 3)) << buffer;
    EXPECT_EQ(seen, 40) << buffer;
  }
}

TEST_F(TableTest, EmptyTableIsAtEndAtOnce) {
  TableBuilder().field("A", 'C', 3).write("EMPTY.DBF");
  USE(Value("EMPTY"));
  ASSERT_NE(work_areas().current_table(), nullptr);
  EXPECT_EQ(LASTREC(), 0);
  EXPECT_TRUE(work_areas().current_table()->eof());
}

TEST_F(TableTest, RecordsBeyondTheEndOfTheFile) {
  // Two records and a half; the header claims a billion.
  TableBuilder b;
  // A record is 1 + 4 = 5 bytes and the raw one has only 3. The end marker is left out because it
  // would otherwise count as the fourth byte of that record.
  b.field("A", 'C', 4).record({"one"}).record({"two"}).raw_record(" th").without_end_marker();
  b.record_count(1000000000).write("CUT.DBF");
  USE(Value("CUT"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  // LASTREC() repeats the header's count, even though the file holds far fewer records; only
  // moving through the table finds the real end.
  EXPECT_EQ(LASTREC(), 1000000000);
  ASSERT_FALSE(t->skip());
  ASSERT_FALSE(t->skip());
  EXPECT_EQ(record_text(*t), " th  ");  // the missing bytes read as blanks
  EXPECT_TRUE(t->skip());               // and the table ends with the file

  // Whole records and the end-of-file byte: that byte is no record.
  TableBuilder whole;
  // After two whole records one byte is left, the end marker. Read as a record cut short it would
  // give a third one, so the second skip must report the end.
  whole.field("A", 'C', 4).record({"one"}).record({"two"}).record_count(1000000000).write("WHOLE.DBF");
  USE(Value("WHOLE"));
  t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  ASSERT_FALSE(t->skip());
  EXPECT_EQ(record_text(*t), " two ");
  EXPECT_TRUE(t->skip());
}

TEST_F(TableTest, FilesThatAreNotTablesLeaveTheAreaEmptySilently) {
  TableBuilder good;
  good.field("A", 'C', 3).record({"x"});
  // Complete bytes of a valid table, from which the cases below are cut or altered, so that each
  // has just one thing wrong with it. TableBuilder(good) copies the builder and leaves the
  // original as it was.
  std::string bytes = good.bytes();
  struct Case {
    const char* what;
    // The lengths sit at the edges: 31 is one byte less than the fixed header of 32, 50 ends
    // inside the first descriptor (bytes 32 to 63), and 65535 points far behind the end of the
    // file. The two long fields give 1 + 65535 + 1 = 65537 bytes. Version 2 selects the dBASE II
    // layout, whose header of 521 bytes is longer than this file.
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"short header", bytes.substr(0, 31)},
      {"version 2", std::string(1, '\x02') + bytes.substr(1)},
      {"header length 0", TableBuilder(good).header_length(0).bytes()},
      {"header length 31", TableBuilder(good).header_length(31).bytes()},
      {"header length 65535", TableBuilder(good).header_length(65535).bytes()},
      {"descriptors cut short", bytes.substr(0, 50)},
      {"record length beyond 65535", TableBuilder().field("A", 'C', 65535).field("B", 'C', 1).bytes()},
  };
  for (const auto& c : cases) {
    write_file("BAD.DBF", c.bytes);
    USE(Value("BAD"));
    EXPECT_EQ(work_areas().current_table(), nullptr) << c.what;
    EXPECT_EQ(LASTREC(), 0) << c.what;
  }
  // None of these files may reach the error handler: the caller learns of the refusal only from
  // the empty area.
  EXPECT_TRUE(reported.empty());
}

TEST_F(TableTest, OddButValidLayouts) {
  struct Case {
    const char* what;
    TableBuilder table;
    std::size_t fields;
    // Expected length with the deletion mark: 1 for no fields, 1 + 0 + 3 = 4 with the empty field,
    // and 1 + 65534 = 65535, the longest record that is accepted.
    std::size_t record_length;
  } cases[] = {
      {"no fields", TableBuilder().header_length(32).record_length(1), 0, 1},
      {"field of length 0", TableBuilder().field("Z", 'C', 0).field("A", 'N', 3), 2, 4},
      {"character field of 65534", TableBuilder().field("BIG", 'C', 65534), 1, 65535},
      {"2000 fields",
       [] {
         TableBuilder b;
         // 2000 fields of two bytes give 1 + 4000 = 4001. Their descriptors take 64000 bytes,
         // which still fits the 16-bit header length.
         for (int i = 0; i < 2000; ++i) b.field("F" + std::to_string(i), 'N', 2);
         return b;
       }(),
       2000, 4001},
  };
  for (auto& c : cases) {
    // Each layout gets one record of blanks of exactly the expected length.
    c.table.raw_record(std::string(c.record_length, ' ')).write("ODD.DBF");
    USE(Value("ODD"));
    Table* t = work_areas().current_table();
    ASSERT_NE(t, nullptr) << c.what;
    EXPECT_EQ(t->fields().size(), c.fields) << c.what;
    EXPECT_EQ(t->record_length(), c.record_length) << c.what;
  }
}

TEST_F(TableTest, MemoFileIsNeededOnlyWithAMemoField) {
  // Version 0x83 alone does not ask for a memo file; what counts is whether a field is of a memo
  // kind.
  TableBuilder().field("A", 'C', 2).version(0x83).record({"x"}).write("PLAIN.DBF");
  USE(Value("PLAIN"));
  EXPECT_NE(work_areas().current_table(), nullptr);

  TableBuilder().field("A", 'C', 2).field("NOTE", 'M', 10).record({"x", "1"}).write("NOTES.DBF");
  USE(Value("NOTES"));
  EXPECT_EQ(work_areas().current_table(), nullptr);
  // The missing memo file sets the DOS error and the refusal, but the error handler is not called.
  EXPECT_EQ(DOSERROR(), kDosNotFound);
  EXPECT_TRUE(reported.empty());
  ASSERT_TRUE(work_areas().last_refusal());
  EXPECT_TRUE(work_areas().last_refusal()->memo_not_found);

  // An opening that allows it goes on without the memo file.
  USE(Value("NOTES"), NameSource::Typed, TableOpening{true});
  // The table opens, and has_memo() and memo_missing() tell this state from a table without memo
  // fields. memo_path() still names the file that was looked for.
  ASSERT_NE(work_areas().current_table(), nullptr);
  EXPECT_FALSE(work_areas().current_table()->has_memo());
  EXPECT_TRUE(work_areas().current_table()->memo_missing());
  EXPECT_EQ(work_areas().current_table()->memo_path(), "NOTES.DBT");
  EXPECT_FALSE(work_areas().last_refusal());

  write_file("notes.dbt", "");  // found without regard to case
  USE(Value("NOTES"));
  ASSERT_NE(work_areas().current_table(), nullptr);
  EXPECT_TRUE(work_areas().current_table()->has_memo());
  EXPECT_FALSE(work_areas().current_table()->memo_missing());
  // The successful opening leaves no trace of the earlier "not found" code.
  EXPECT_EQ(DOSERROR(), 0);
}

TEST_F(TableTest, WorkAreasAndSelect) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("ONE.DBF");
  TableBuilder().field("A", 'C', 1).record({"a"}).record({"b"}).write("TWO.DBF");
  EXPECT_EQ(LASTREC(), 0);  // empty area
  // A single letter names an area by its place in the alphabet, so C is area 3.
  SELECT(Value("C"));
  EXPECT_EQ(work_areas().current(), 3);
  USE(Value("ONE"));
  SELECT(Value(7));
  USE(Value("TWO"));
  SELECT(Value("one"));  // by alias
  EXPECT_EQ(work_areas().current(), 3);
  EXPECT_EQ(LASTREC(), 1);
  // Area 3 is current here, so its table ONE goes away, while area 7 has had TWO open since above.
  // What this opening itself yields is not checked.
  USE(Value("TWO.DBF"));  // the same area: ONE is closed first
  // An alias that no area holds leaves the selection where it was.
  SELECT(Value("ONE"));
  EXPECT_EQ(work_areas().current(), 3);  // no area holds ONE any more
  SELECT(Value(251));                    // not for tables: ignored
  EXPECT_EQ(work_areas().current(), 3);
  SELECT(Value("a"));
  EXPECT_EQ(work_areas().current(), 1);
  // Tables are closed in areas other than the current one as well, and the selection stays at area
  // 1.
  CLOSE_TABLES();
  EXPECT_EQ(work_areas().current(), 1);
  EXPECT_EQ(work_areas().at(3), nullptr);
  EXPECT_EQ(work_areas().at(7), nullptr);
}

TEST_F(TableTest, OpenErrorsAndTheNetworkFlag) {
  retry_open = 1;  // the first report asks for a retry, the second gives up
  USE(Value("NOWHERE/SALES"));
  // One retry means two attempts, and each of them is reported.
  EXPECT_EQ(reported, (std::vector<std::string>{"OPEN_ERROR: open error", "OPEN_ERROR: open error"}));
  EXPECT_EQ(handler_models[0], "USE");
  EXPECT_EQ(DOSERROR(), kDosPathNotFound);
  // The name is remembered with the extension that was added to it, even though the opening
  // failed.
  EXPECT_EQ(runtime().last_file_name, "NOWHERE/SALES.DBF");
  EXPECT_FALSE(NETERR());

  // Access denied sets the network-error flag too (the superuser reads any file).
  if (::geteuid() != 0) {
    TableBuilder().field("A", 'C', 1).write("LOCKED.DBF");
    ::chmod("LOCKED.DBF", 0);
    USE(Value("LOCKED"));
    EXPECT_TRUE(NETERR());
    EXPECT_EQ(DOSERROR(), kDosAccessDenied);
    EXPECT_EQ(work_areas().current_table(), nullptr);
  }
}

// A table or memo file that is a directory, a FIFO or a device is no table: nothing is
// reported, the area stays empty, and no open waits for the other end of a FIFO.
TEST_F(TableTest, SpecialFilesAreNoTables) {
  ::mkdir("DIR.DBF", 0755);
  // Opening a FIFO for reading normally blocks until somebody opens it for writing. Nobody does so
  // here, so an opening that waits would hang the whole test.
  ASSERT_EQ(::mkfifo("FIFO.DBF", 0644), 0);
  // The link leads to a device that delivers zero bytes without end, so the kind of file has to be
  // judged by the link's target.
  ASSERT_EQ(::symlink("/dev/zero", "DEVICE.DBF"), 0);
  // This table is itself in order; only its memo file is a FIFO, which must leave the area empty
  // too.
  TableBuilder().field("A", 'C', 1).field("NOTE", 'M', 10).record({"a", "1"}).write("MEMO.DBF");
  ASSERT_EQ(::mkfifo("MEMO.DBT", 0644), 0);
  for (const char* name : {"DIR", "FIFO", "DEVICE", "MEMO"}) {
    USE(Value(name));
    EXPECT_EQ(work_areas().current_table(), nullptr) << name;
  }
  EXPECT_TRUE(reported.empty());
  EXPECT_FALSE(NETERR());
}

// A listed name opens the entry that was listed, blanks and "\" included; a typed name
// follows the name rule. Only "/" leads into another directory.
TEST_F(TableTest, ListedNamesOpenExactlyTheirEntry) {
  // Every file gets its own value in the first record, so the record read tells which file was
  // really opened.
  auto table = [](const std::string& path, const std::string& value) {
    TableBuilder().field("A", 'C', 5).record({value}).write(path);
  };
  ::mkdir("sub", 0755);
  table(" LEADSP.DBF", "lead");
  table("LEADSP.DBF", "other");
  table("sub/T.DBF", "sub");
  // For the file system "\" is an ordinary character, so this is a file in the current directory
  // and not the T.DBF in sub.
  table("sub\\T.DBF", "back");
  struct Case {
    const char* name;
    NameSource source;
    // The record text has the deletion mark in front and is padded to five characters. The name "
    // LEADSP.DBF" appears with both sources: listed it keeps its blank and gives "lead", typed it
    // loses the blank and gives "other".
    const char* first_record;
  } cases[] = {
      {" LEADSP.DBF", NameSource::Listed, " lead "}, {" LEADSP.DBF", NameSource::Typed, " other"},
      {"sub\\T.DBF", NameSource::Listed, " back "},  {"sub\\T", NameSource::Typed, " back "},
      {"sub/T", NameSource::Typed, " sub  "},
  };
  for (const auto& c : cases) {
    USE(Value(c.name), c.source);
    Table* t = work_areas().current_table();
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(record_text(*t), c.first_record) << c.name;
  }
  USE(Value("sub\\LEADSP.DBF"), NameSource::Listed);  // not "sub/LEADSP.DBF", which is no file either
  EXPECT_EQ(work_areas().current_table(), nullptr);
  // The listed name is remembered unchanged, with its backslash.
  EXPECT_EQ(runtime().last_file_name, "sub\\LEADSP.DBF");
}

TEST_F(TableTest, ReadOnlyTableOpensAndIsHeldExclusively) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("RO.DBF");
  ::chmod("RO.DBF", 0444);
  USE(Value("RO"));
  EXPECT_NE(work_areas().current_table(), nullptr);
  EXPECT_FALSE(NETERR());

  // Another area is needed, because USE in the same area would first close the table and with it
  // give up the lock.
  SELECT(Value(2));
  USE(Value("RO"));  // a second opening meets the lock
  EXPECT_EQ(DOSERROR(), kDosSharingViolation);
  EXPECT_EQ(work_areas().current_table(), nullptr);
  // A sharing violation leaves the network flag alone, whereas access denied sets it, as
  // OpenErrorsAndTheNetworkFlag checks.
  EXPECT_FALSE(NETERR());
}

TEST_F(TableTest, EveryVersionOfTheFamilyOpens) {
  struct Case {
    std::uint8_t version;
    const char* memo;  // the memo file a memo field needs
  } cases[] = {
      {0x03, "T.DBT"}, {0x43, "T.DBT"}, {0x63, "T.DBT"}, {0x83, "T.DBT"}, {0x8B, "T.DBT"},
      {0xCB, "T.DBT"}, {0xE5, "T.DBT"}, {0xF5, "T.FPT"}, {0xFB, "T.FPT"}, {0x30, "T.FPT"},
      {0x31, "T.FPT"}, {0x32, "T.FPT"}, {0x04, "T.DBT"}, {0x8C, "T.DBT"},
  };
  for (const auto& c : cases) {
    std::string what = "version " + std::to_string(c.version);
    TableBuilder b;
    // The record is 1 + 300 + 5 + 8 = 314 bytes, with N at offset 301 and D at 306. These values
    // must come out the same for every version, although the descriptors differ in size.
    b.version(c.version).field("NAME", 'C', 300).field("N", 'N', 5, 2).field("D", 'D', 8);
    b.record({"ab", "1.25", "20240229"}).record({"cd", "-3", ""});
    b.write("T.DBF");
    USE(Value("T"));
    Table* t = work_areas().current_table();
    ASSERT_NE(t, nullptr) << what;
    EXPECT_EQ(LASTREC(), 2) << what;
    ASSERT_EQ(t->fields().size(), 3u) << what;
    EXPECT_EQ(t->fields()[0].length, 300) << what;
    EXPECT_EQ(t->fields()[1].decimals, 2) << what;
    EXPECT_EQ(t->fields()[2].offset, 306u) << what;
    // What remains of the file without two records of 314 bytes and the end marker is the header,
    // whatever its layout.
    EXPECT_EQ(t->header_length(), b.bytes().size() - 2 * 314 - 1) << what;
    EXPECT_EQ(std::string(t->record() + 301, 5), " 1.25") << what;

    for (char memo_kind : {'M', 'G', 'P', 'W'}) {
      // The file is replaced by one with a memo field, and both possible memo files are removed;
      // one left from the round before would hide a wrong choice between .DBT and .FPT.
      TableBuilder().version(c.version).field("A", 'C', 1).field("NOTE", memo_kind, 10).write("T.DBF");
      ::unlink("T.DBT");
      ::unlink("T.FPT");
      USE(Value("T"));
      EXPECT_EQ(work_areas().current_table(), nullptr) << what << " " << memo_kind;
      ASSERT_TRUE(work_areas().last_refusal()) << what;
      EXPECT_EQ(work_areas().last_refusal()->reason, std::string("memo file ") + c.memo + " not found") << what;
      // An empty file is enough, since opening the table only requires that the memo file exists.
      write_file(c.memo, "");
      USE(Value("T"));
      ASSERT_NE(work_areas().current_table(), nullptr) << what << " " << memo_kind;
      EXPECT_TRUE(work_areas().current_table()->has_memo());
      EXPECT_FALSE(work_areas().last_refusal());
    }
  }
}

TEST_F(TableTest, KindsFollowTheWriter) {
  const std::string letters = "CNFDLMBIY T V0+O@GPWQX";
  struct Case {
    std::uint8_t version;
    std::string kinds;  // the kind each letter above stands for, '?' other
  } cases[] = {
      {0x03, "CNFDLMM?? ? ???O?MMM??"},
      {0xF5, "CNFDLMM?? ? ???O?MMM??"},
      {0x30, "CNFDLMBIY T V0?O?MMMQ?"},
      {0x04, "CNFDLMM+? ? ??+O@MMM??"},
  };
  for (const auto& c : cases) {
    TableBuilder b;
    b.version(c.version);
    for (char letter : letters)
      if (letter != ' ')
        b.field(std::string(1, letter == '0' ? 'Z' : letter), letter, letter == 'I' || letter == '+' ? 4 : 8);
    b.write("T.DBF");
    // Several of the letters are memo kinds and the versions differ in the extension they want, so
    // both files are provided.
    write_file("T.DBT", "");
    write_file("T.FPT", "");
    USE(Value("T"));
    Table* t = work_areas().current_table();
    ASSERT_NE(t, nullptr) << c.version;
    std::string kinds;
    std::size_t i = 0;
    // The enumerators have letters as their values, so a kind can be compared as a character. The
    // index moves on only for letters that made a field.
    for (char letter : letters) kinds += letter == ' ' ? ' ' : static_cast<char>(t->fields()[i++].kind);
    EXPECT_EQ(kinds, c.kinds) << "version " << int{c.version};
  }
  // A binary field of a size its kind does not have decodes as nothing.
  TableBuilder().version(0x30).field("I", 'I', 2).field("T", 'T', 4).write("T.DBF");
  USE(Value("T"));
  ASSERT_NE(work_areas().current_table(), nullptr);
  EXPECT_EQ(work_areas().current_table()->fields()[0].kind, FieldKind::Other);
  EXPECT_EQ(work_areas().current_table()->fields()[1].kind, FieldKind::Other);
}

TEST_F(TableTest, Dbase7Layout) {
  TableBuilder b;
  // The first name has 32 characters, one more than is kept, so its last letter is missing in the
  // name read back.
  b.version(0x04).field("A_LONG_FIELD_NAME_OF_31_CHARACTE", 'C', 5).field("ID", '+', 4).field("AMOUNT", 'N', 8, 3);
  // The record is given raw: 1 + 5 + 4 + 8 = 18 bytes. The explicit length 4 keeps the NUL bytes
  // of the ID, at which a plain string literal would end.
  b.raw_record(" abcde" + std::string("\x80\x00\x00\x07", 4) + "   1.500");
  std::string bytes = b.bytes();
  // Field properties after the terminator lie inside the header length.
  std::string properties(40, '\x55');
  // The dBASE 7 header has 68 bytes, then 48 for each descriptor and one for the terminator: 68 +
  // 144 + 1 = 213.
  std::size_t end_of_descriptors = 68 + 3 * 48 + 1;
  bytes.insert(end_of_descriptors, properties);
  // The header length in bytes 8 and 9, low byte first, must grow with the insertion: 213 + 40 =
  // 253. With the old value the records would be read from the middle of the properties.
  bytes[8] = static_cast<char>((end_of_descriptors + properties.size()) & 0xFF);
  bytes[9] = static_cast<char>((end_of_descriptors + properties.size()) >> 8);
  write_file("D7.DBF", bytes);
  USE(Value("D7"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->fields().size(), 3u);
  EXPECT_EQ(t->fields()[0].name, "A_LONG_FIELD_NAME_OF_31_CHARACT");
  EXPECT_EQ(t->fields()[1].kind, FieldKind::OrderedInteger);
  EXPECT_EQ(t->fields()[2].decimals, 3);
  EXPECT_EQ(t->record_length(), 18);
  // The builder's own bytes, without the properties, end in the record and the end marker; the 18
  // bytes before that marker are the record expected.
  EXPECT_EQ(std::string(t->record(), 18), b.bytes().substr(b.bytes().size() - 19, 18));
}

// A C field's decimal byte is the high byte of its length, unless the record length the
// header states agrees with the length bytes alone and not with that reading.
TEST_F(TableTest, DecimalByteOfACharacterField) {
  struct Case {
    int decimals;  // of the C field of length byte 8
    int stated;    // the header's record length
    // With length byte 8 and decimal byte 2 the two readings are 8 and 2 * 256 + 8 = 520. The
    // records then have 21 or 533 bytes, and the stated length picks between them; with a decimal
    // byte of 0 both readings are the same.
    int length;    // the field's length as read
  } cases[] = {
      {2, 1 + 4 + 8 + 8, 8},      // a spreadsheet's decimal count
      {2, 1 + 4 + 520 + 8, 520},  // a long field, as the header says
      {2, 9999, 520},             // neither agrees: the long reading
      {0, 9999, 8},
  };
  for (const Case& c : cases) {
    TableBuilder b;
    b.field("ID", 'N', 4).field("FLUGHOEHE", 'C', 8, c.decimals).field("HOEHE", 'N', 8, 2);
    // The record must have the length that the expected reading gives: the mark, the field under
    // test, and 4 + 8 = 12 bytes for the two numeric fields.
    b.record_length(static_cast<std::uint16_t>(c.stated))
        .raw_record(" " + std::string(static_cast<std::size_t>(c.length) + 12, 'x'));
    b.write("T.DBF");
    USE(Value("T"));
    Table* t = work_areas().current_table();
    ASSERT_NE(t, nullptr) << c.stated;
    EXPECT_EQ(t->fields()[1].length, c.length) << c.stated;
    EXPECT_EQ(t->fields()[2].offset, 5u + static_cast<unsigned>(c.length)) << c.stated;
    EXPECT_EQ(t->record_length(), 13 + c.length) << c.stated;
  }
}

// dBASE II: a 16-bit record count, 16-byte descriptors from byte 8, the records from byte 521;
// the table reads as the dBASE III one of its fields and records.
TEST_F(TableTest, Dbase2Layout) {
  TableBuilder b;
  b.version(0x02).field("NAME", 'C', 10).field("QTY", 'N', 6, 2).field("OK", 'L', 1);
  b.record({"Smith", "12.50", "T"}).record({"Jones", "-1", "F"}, true);
  b.write("OLD.DBF");
  USE(Value("OLD"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->fields().size(), 3u);
  EXPECT_EQ(t->fields()[1].kind, FieldKind::Numeric);
  EXPECT_EQ(t->fields()[1].decimals, 2);
  EXPECT_EQ(t->fields()[2].offset, 17u);
  EXPECT_EQ(t->record_length(), 18);
  // The header has a fixed size: 8 bytes, room for 32 descriptors of 16, and the terminator, 8 +
  // 512 + 1 = 521, however few fields there are.
  EXPECT_EQ(t->header_length(), 521);
  EXPECT_EQ(LASTREC(), 2);
  EXPECT_EQ(record_text(*t), " Smith      12.50T");
  ASSERT_FALSE(t->skip());
  EXPECT_EQ(record_text(*t), "*Jones         -1F");
  // The header of the dBASE III table: no memo file, no language driver.
  const auto& image = t->header_image();
  EXPECT_EQ(image[0], 0x03);
  EXPECT_EQ((std::vector<int>{image[1], image[2], image[3]}), (std::vector<int>{26, 12, 22}));
  // The 16-bit count of the file appears here as the 32-bit count of dBASE III, low byte first.
  EXPECT_EQ(image[4] | image[5] << 8 | image[6] << 16 | image[7] << 24, 2);
  EXPECT_EQ(image[8] | image[9] << 8, 521);
  EXPECT_EQ(image[10] | image[11] << 8, 18);
  EXPECT_EQ(image[29], 0);
  EXPECT_FALSE(t->has_memo());

  // 32 descriptors fill the header: the terminator follows the last.
  TableBuilder full;
  full.version(0x02);
  // With all 32 places taken, the descriptors end at byte 519 and the terminator is byte 520,
  // directly before the first record. The record has 1 + 32 * 2 = 65 bytes.
  for (int i = 0; i < 32; ++i) full.field("F" + std::to_string(i), i % 2 ? 'N' : 'C', 2);
  full.record({"ab"}).write("FULL.DBF");
  USE(Value("FULL"));
  t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fields().size(), 32u);
  EXPECT_EQ(t->record_length(), 65);
  EXPECT_EQ(std::string(t->record(), 3), " ab");
}

TEST_F(TableTest, NullBitsInFieldOrder) {
  // Variable-length fields take a bit, then each field that may be null takes one.
  TableBuilder b;
  b.version(0x30);
  // flags() applies to the field added just before it, and 2 marks that field as one that may be
  // null. Counting in field order gives A bit 0, V bit 1 for its length and bit 2 for null, Q bit
  // 3 and N bit 4; B takes none.
  b.field("A", 'C', 2).flags(2).field("B", 'I', 4).field("V", 'V', 6).flags(2).field("Q", 'Q', 4);
  b.field("N", 'N', 3).flags(2).field("_NullFlags", '0', 1).flags(1);
  b.write("T.DBF");
  USE(Value("T"));  // Q lies in the record: no memo file is needed
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  std::vector<std::pair<int, int>> bits;
  for (const Field& f : t->fields()) bits.emplace_back(f.short_bit, f.null_bit);
  // Each pair is the short bit and the null bit of a field, with -1 where the field has no such
  // bit.
  EXPECT_EQ(bits, (std::vector<std::pair<int, int>>{{-1, 0}, {-1, -1}, {1, 2}, {3, -1}, {-1, 4}, {-1, -1}}));
  EXPECT_EQ(t->fields()[5].name, "_NULLFLAGS");
  EXPECT_EQ(t->fields()[5].kind, FieldKind::NullFlags);
}

TEST_F(TableTest, RefusalsSayWhy) {
  TableBuilder good;
  good.field("A", 'C', 3).record({"x"});
  std::string bytes = good.bytes();
  struct Case {
    std::string bytes;
    // The texts are compared whole, with the numbers in them. A stated record length that does not
    // match refuses a dBASE II table (5 against 1 + 3 = 4), while a dBASE III table with such a
    // header still opens. Header length 67 is one less than the 68 bytes of the dBASE 7 header.
    std::string reason;
  } cases[] = {
      {"", "not a dBASE table (the file is shorter than its header)"},
      {std::string(1, '\x01') + bytes.substr(1), "not a dBASE table (version byte 0x01)"},
      {std::string(1, '\x02') + bytes.substr(1), "not a dBASE table (the file is shorter than its header)"},
      {TableBuilder(good).version(0x02).field("D", 'D', 8).bytes(), "not a dBASE II table (a field of type D)"},
      {TableBuilder(good).version(0x02).field("Z", 0, 1).bytes(), "not a dBASE II table (a field of type 0x00)"},
      {TableBuilder(good).version(0x02).record_length(5).bytes(),
       "not a dBASE II table (record length 5, its fields give 4)"},
      {std::string(1, '\xFF') + bytes.substr(1), "not a dBASE table (version byte 0xFF)"},
      {TableBuilder(good).header_length(31).bytes(), "not a dBASE table (header length 31)"},
      {TableBuilder(good).version(0x04).header_length(67).bytes(), "not a dBASE table (header length 67)"},
      {TableBuilder(good).version(0x04).bytes().substr(0, 60),
       "not a dBASE table (the file is shorter than its header)"},
      {bytes.substr(0, 50), "the field descriptors are cut short"},
      {TableBuilder().field("A", 'C', 65535).field("B", 'C', 1).bytes(), "the records are longer than 65535 bytes"},
  };
  for (const auto& c : cases) {
    write_file("BAD.DBF", c.bytes);
    USE(Value("BAD"));
    EXPECT_EQ(work_areas().current_table(), nullptr) << c.reason;
    ASSERT_TRUE(work_areas().last_refusal()) << c.reason;
    EXPECT_EQ(work_areas().last_refusal()->path, "BAD.DBF");
    EXPECT_EQ(work_areas().last_refusal()->reason, c.reason);
  }
  EXPECT_TRUE(reported.empty());
}

// A table opened through reads that a test can make fail.
struct FaultyTable {
  // The pointer is shared with the file, so a test can still set a fault after the file has been
  // moved into the table.
  std::shared_ptr<FailingReads> reads = FailingReads::make();
  std::unique_ptr<Table> table;
  explicit FaultyTable(const std::string& path) {
    int code = 0;
    DosFile file = DosFile::open(path, Access::Read, Sharing::DenyNone, code);
    // The calls are replaced before Table::read, so reading the header already goes through them.
    // The table stays null if it is refused.
    file.set_calls(reads);
    table = Table::read(std::move(file), path);
  }
};

// A header read that fails is no table of another kind: the refusal is the read's error.
TEST_F(TableTest, AHeaderReadThatFailsSaysWhy) {
  write_file("T.DBF", TableBuilder().field("A", 'C', 3).record({"x"}).bytes());
  for (int nth : {1, 2}) {  // the first 32 bytes, or the descriptors
    SCOPED_TRACE(nth);
    int code = 0;
    DosFile file = DosFile::open("T.DBF", Access::Read, Sharing::DenyNone, code);
    std::shared_ptr<FailingReads> reads = FailingReads::make();
    reads->fail_from(nth);
    file.set_calls(reads);
    // The work areas are not involved here, so the refusal comes back through the optional last
    // argument.
    TableRefusal refusal;
    const std::unique_ptr<Table> table = Table::read(std::move(file), "T.DBF", &refusal);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(refusal.reason, "Input/output error");
  }
}

// Twelve records of 700 bytes: a block of 4 KB holds five.
void write_twelve(const std::string& path) {
  TableBuilder b;
  // With the deletion mark a record has 700 bytes. Record n holds the number n, so a wrong
  // position shows in the text.
  b.field("N", 'C', 699);
  for (int i = 1; i <= 12; ++i) b.record({std::to_string(i)});
  b.write(path);
}

TEST_F(TableTest, ReadsThatFailOrFindTheFileCutShortAreReadErrors) {
  write_twelve("T.DBF");
  // A table with the same field and no records has the same header, so its size gives the place
  // where record 1 starts.
  const long long header = TableBuilder().field("N", 'C', 699).bytes().size() - 1;  // without the end byte
  // The reads return an error, or they find the data ending early, or the file on disk really
  // becomes shorter after the table has been opened.
  enum class Fault { Failing, CutShort, Truncated };
  for (Fault fault : {Fault::Failing, Fault::CutShort, Fault::Truncated}) {
    for (std::size_t buffer : {std::size_t{4096}, std::size_t{0}}) {
      SCOPED_TRACE(::testing::Message() << "fault " << static_cast<int>(fault) << ", buffer " << buffer);
      // The round before ended with an error exit and a report, and the checks below expect
      // exactly one report of this round.
      restart();
      // The truncated rounds shorten the file on disk, so it is written anew each time.
      write_twelve("T.DBF");
      FaultyTable faulty("T.DBF");
      ASSERT_NE(faulty.table, nullptr);
      Table& t = *faulty.table;
      t.set_block_buffer(buffer);
      EXPECT_EQ(t.records_held(), 12u);
      // Record 7 and after are lost: in the middle of record 7.
      const long long lost = header + 6 * 700 + 350;
      if (fault == Fault::Failing) faulty.reads->fail_from(buffer ? 1 : 7);  // the block of record 6, or record 7
      if (fault == Fault::CutShort) faulty.reads->cut_at(lost);
      if (fault == Fault::Truncated) {
        ASSERT_EQ(::truncate("T.DBF", lost), 0);
      }
      std::uint64_t seen = 0;
      // The read error does not come back from skip(); it ends the program, and ends_with()
      // catches that and gives the exit status.
      const int status = ends_with([&] {
        for (bool end = t.go_top(); !end; end = t.skip()) {
          ++seen;
          EXPECT_EQ(std::string(t.record() + 1, 2), (std::to_string(seen) + " ").substr(0, 2)) << "never blanks";
        }
      });
      EXPECT_EQ(status, kExitError);
      EXPECT_EQ(reported, std::vector<std::string>{"DB_ERROR: read error"});
      EXPECT_EQ(DOSERROR(), 30);
      // Six records at most can be seen. With a block buffer it may be fewer, since record 6
      // shares a block with the lost ones.
      EXPECT_LT(seen, 7u);

      // The reader itself says so, whatever the records asked for.
      const RecordReader& reader = t.record_reader();
      std::vector<char> into(12 * 700);
      EXPECT_FALSE(reader.read(7, 1, into.data()));
      // A range that begins with good records fails as a whole when it reaches the lost ones.
      EXPECT_FALSE(reader.read(1, 12, into.data()));
      // A cut leaves the records in front of it readable, whereas after a failing read the later
      // ones fail as well.
      if (fault != Fault::Failing) {
        EXPECT_TRUE(reader.read(1, 6, into.data()));
      }
    }
  }
}

TEST_F(TableTest, ARecordCutShortWhenTheTableWasOpenedStillEndsInBlanks) {
  TableBuilder b;
  b.field("A", 'C', 4).record({"one"}).raw_record(" tw").without_end_marker();
  b.record_count(5).write("CUT.DBF");
  FaultyTable faulty("CUT.DBF");
  ASSERT_NE(faulty.table, nullptr);
  // The header claims five, but the count held comes from the file's size: one whole record and
  // one begun.
  EXPECT_EQ(faulty.table->records_held(), 2u);
  char two[5];
  ASSERT_TRUE(faulty.table->record_reader().read(2, 1, two));
  EXPECT_EQ(std::string(two, 5), " tw  ");
  // Grown since: the reader still reads the file as it was.
  write_file("CUT.DBF", read_file("CUT.DBF") + "o three");
  // The file now has bytes where the record was cut, but the size taken at opening still decides,
  // so the missing bytes remain blanks.
  ASSERT_TRUE(faulty.table->record_reader().read(2, 1, two));
  EXPECT_EQ(std::string(two, 5), " tw  ");
  faulty.reads->fail_from(1);
  // Blanks stand in only for bytes that were missing at opening; a read that fails is never
  // covered up by them.
  EXPECT_FALSE(faulty.table->record_reader().read(2, 1, two));
}

TEST_F(TableTest, AStandardStreamThatIsTheTableIsRefused) {
  write_twelve("T.DBF");
  // A copy of standard error, so that it can be put back right after USE, before anything else is
  // written to it.
  const int saved = ::dup(STDERR_FILENO);
  const int table = ::open("T.DBF", O_WRONLY | O_APPEND);
  ASSERT_GE(table, 0);
  ::dup2(table, STDERR_FILENO);
  // At this moment whatever is written to standard error would be appended to the table's records.
  USE(Value("T"));
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(table);
  EXPECT_EQ(work_areas().current_table(), nullptr);
  ASSERT_TRUE(work_areas().last_refusal());
  EXPECT_EQ(work_areas().last_refusal()->reason, "refused: standard error is this table");
}

}  // namespace
}  // namespace quarnel::testing
