#include "data/table.h"

#include <sys/stat.h>

#include "data/file_name.h"
#include "data_fixture.h"

namespace quarnel::testing {
namespace {

using TableTest = DataTest;

std::string record_text(const Table& t) { return std::string(t.record(), t.record_length()); }

TEST_F(TableTest, FieldListOffsetsAndRecords) {
  TableBuilder b;
  b.field("name", 'C', 4).field("LONG", 'C', 260).field("AMOUNT", 'N', 6, 2).field("X", 'F', 3).field("OK", 'L', 1);
  b.raw_name("ABCDEFGHIJK");  // 11 bytes without NUL
  b.record({"ab", "x", "7.5", "abc", "T"}).record({"cd", "y", "-1", "", "F"}, true);
  b.record_length(9999);  // the stored record length is not consulted
  b.write("PEOPLE.DBF");

  USE(Value("people"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->alias, "PEOPLE");
  ASSERT_EQ(t->fields().size(), 5u);
  const auto& f = t->fields();
  EXPECT_EQ(f[0].name, "NAME");
  EXPECT_EQ(f[1].length, 260);
  EXPECT_EQ(f[1].offset, 5u);
  EXPECT_EQ(f[2].kind, FieldKind::Numeric);
  EXPECT_EQ(f[2].decimals, 2);
  EXPECT_EQ(f[3].kind, FieldKind::Other);
  EXPECT_EQ(f[4].name, "ABCDEFGHIJ");
  EXPECT_EQ(f[4].offset, 1u + 4 + 260 + 6 + 3);
  EXPECT_EQ(t->record_length(), 1 + 4 + 260 + 6 + 3 + 1);
  EXPECT_EQ(LASTREC(), 2);

  EXPECT_EQ(t->recno(), 1u);
  EXPECT_EQ(record_text(*t).substr(0, 5), " ab  ");
  EXPECT_FALSE(t->skip());
  EXPECT_EQ(record_text(*t).substr(0, 3), "*cd");
  EXPECT_EQ(record_text(*t).back(), 'F');
  EXPECT_TRUE(t->skip());
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_EQ(record_text(*t), std::string(t->record_length(), ' '));
}

TEST_F(TableTest, EveryRecordIsReadWhateverTheBuffer) {
  TableBuilder b;
  b.field("N", 'C', 700);
  for (int i = 0; i < 40; ++i) b.record({std::to_string(i)});
  b.write("MANY.DBF");
  USE(Value("MANY.DBF"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  for (std::size_t buffer : {std::size_t{0}, std::size_t{4096}, std::size_t{1} << 20}) {
    t->set_block_buffer(buffer);
    int seen = 0;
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
  b.field("A", 'C', 4).record({"one"}).record({"two"}).raw_record(" th").without_end_marker();
  b.record_count(1000000000).write("CUT.DBF");
  USE(Value("CUT"));
  Table* t = work_areas().current_table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(LASTREC(), 1000000000);
  ASSERT_FALSE(t->skip());
  ASSERT_FALSE(t->skip());
  EXPECT_EQ(record_text(*t), " th  ");  // the missing bytes read as blanks
  EXPECT_TRUE(t->skip());                // and the table ends with the file
}

TEST_F(TableTest, FilesThatAreNotTablesLeaveTheAreaEmptySilently) {
  TableBuilder good;
  good.field("A", 'C', 3).record({"x"});
  std::string bytes = good.bytes();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"short header", bytes.substr(0, 31)},
      {"version 4", std::string(1, '\x04') + bytes.substr(1)},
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
  EXPECT_TRUE(reported.empty());
}

TEST_F(TableTest, OddButValidLayouts) {
  struct Case {
    const char* what;
    TableBuilder table;
    std::size_t fields;
    std::size_t record_length;
  } cases[] = {
      {"no fields", TableBuilder().header_length(32).record_length(1), 0, 1},
      {"field of length 0", TableBuilder().field("Z", 'C', 0).field("A", 'N', 3), 2, 4},
      {"character field of 65534", TableBuilder().field("BIG", 'C', 65534), 1, 65535},
      {"2000 fields", [] {
         TableBuilder b;
         for (int i = 0; i < 2000; ++i) b.field("F" + std::to_string(i), 'N', 2);
         return b;
       }(), 2000, 4001},
  };
  for (auto& c : cases) {
    c.table.raw_record(std::string(c.record_length, ' ')).write("ODD.DBF");
    USE(Value("ODD"));
    Table* t = work_areas().current_table();
    ASSERT_NE(t, nullptr) << c.what;
    EXPECT_EQ(t->fields().size(), c.fields) << c.what;
    EXPECT_EQ(t->record_length(), c.record_length) << c.what;
  }
}

TEST_F(TableTest, MemoFileIsNeededOnlyWithAMemoField) {
  TableBuilder().field("A", 'C', 2).version(0x83).record({"x"}).write("PLAIN.DBF");
  USE(Value("PLAIN"));
  EXPECT_NE(work_areas().current_table(), nullptr);

  TableBuilder().field("A", 'C', 2).field("NOTE", 'M', 10).record({"x", "1"}).write("NOTES.DBF");
  USE(Value("NOTES"));
  EXPECT_EQ(work_areas().current_table(), nullptr);
  EXPECT_EQ(DOSERROR(), kDosNotFound);
  EXPECT_TRUE(reported.empty());

  write_file("notes.dbt", "");  // found without regard to case
  USE(Value("NOTES"));
  ASSERT_NE(work_areas().current_table(), nullptr);
  EXPECT_TRUE(work_areas().current_table()->has_memo());
  EXPECT_EQ(DOSERROR(), 0);
}

TEST_F(TableTest, WorkAreasAndSelect) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("ONE.DBF");
  TableBuilder().field("A", 'C', 1).record({"a"}).record({"b"}).write("TWO.DBF");
  EXPECT_EQ(LASTREC(), 0);  // empty area
  SELECT(Value("C"));
  EXPECT_EQ(work_areas().current(), 3);
  USE(Value("ONE"));
  SELECT(Value(7));
  USE(Value("TWO"));
  SELECT(Value("one"));  // by alias
  EXPECT_EQ(work_areas().current(), 3);
  EXPECT_EQ(LASTREC(), 1);
  USE(Value("TWO.DBF"));  // the same area: ONE is closed first
  SELECT(Value("ONE"));
  EXPECT_EQ(work_areas().current(), 3);  // no area holds ONE any more
  SELECT(Value(251));                    // not for tables: ignored
  EXPECT_EQ(work_areas().current(), 3);
  SELECT(Value("a"));
  EXPECT_EQ(work_areas().current(), 1);
  CLOSE_TABLES();
  EXPECT_EQ(work_areas().current(), 1);
  EXPECT_EQ(work_areas().at(3), nullptr);
  EXPECT_EQ(work_areas().at(7), nullptr);
}

TEST_F(TableTest, OpenErrorsAndTheNetworkFlag) {
  retry_open = 1;  // the first report asks for a retry, the second gives up
  USE(Value("NOWHERE/SALES"));
  EXPECT_EQ(reported, (std::vector<std::string>{"OPEN_ERROR: open error", "OPEN_ERROR: open error"}));
  EXPECT_EQ(handler_models[0], "USE");
  EXPECT_EQ(DOSERROR(), kDosPathNotFound);
  EXPECT_EQ(runtime().last_file_name, "NOWHERE/SALES.DBF");
  EXPECT_FALSE(NETERR());

  // Access denied (here: a directory of that name) sets the network-error flag too.
  ::mkdir("LOCKED.DBF", 0755);
  USE(Value("LOCKED"));
  EXPECT_TRUE(NETERR());
  EXPECT_EQ(DOSERROR(), kDosAccessDenied);
  EXPECT_EQ(work_areas().current_table(), nullptr);
}

TEST_F(TableTest, ReadOnlyTableOpensAndIsHeldExclusively) {
  TableBuilder().field("A", 'C', 1).record({"a"}).write("RO.DBF");
  ::chmod("RO.DBF", 0444);
  USE(Value("RO"));
  EXPECT_NE(work_areas().current_table(), nullptr);
  EXPECT_FALSE(NETERR());

  SELECT(Value(2));
  USE(Value("RO"));  // a second opening meets the lock
  EXPECT_EQ(DOSERROR(), kDosSharingViolation);
  EXPECT_EQ(work_areas().current_table(), nullptr);
  EXPECT_FALSE(NETERR());
}

}  // namespace
}  // namespace quarnel::testing
