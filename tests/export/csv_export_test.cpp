// The CSV export of a table: which records, and the earlier file kept when it fails.
#include "export/csv_export.h"

#include "support/data_fixture.h"
#include "support/failing_writes.h"
#include "support/same_bytes.h"

namespace quarnel::testing {
namespace {

using CsvExportTest = DataTest;

CsvCopy exported(const CsvOptions& options = {}) {
  USE(Value("T"));
  Table* table = work_areas().current_table();
  EXPECT_TRUE(table);
  CsvCopy copy = copy_csv(*table, "T.DBF", "T.csv", options);
  CLOSE_TABLES();
  return copy;
}

TEST_F(CsvExportTest, DeletedRecordsAreLeftOutUnlessKept) {
  TableBuilder b;
  b.field("A", 'C', 3).record({"one"}).record({"two"}, true).record({"six"});
  b.write("T.DBF");
  CsvCopy copy = exported();
  EXPECT_FALSE(copy.failure);
  EXPECT_EQ(copy.records, 2u);
  EXPECT_EQ(read_file("T.csv"), "A\r\none\r\nsix\r\n");
  copy = exported(CsvOptions{std::nullopt, true});
  EXPECT_EQ(copy.records, 3u);
  EXPECT_EQ(read_file("T.csv"), "_deleted,A\r\nfalse,one\r\ntrue,two\r\nfalse,six\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF", "T.csv"}));

  // The column's name is one that no field has, in any case.
  TableBuilder named;
  named.field("_DELETED", 'C', 1).field("_Deleted_2", 'C', 1).field("_deleted_4", 'C', 1).record({"a", "b", "c"}, true);
  named.write("T.DBF");
  exported(CsvOptions{std::nullopt, true});
  EXPECT_EQ(read_file("T.csv"), "_deleted_3,_DELETED,_Deleted_2,_deleted_4\r\ntrue,a,b,c\r\n");
}

// A dBASE II table gives the CSV of the dBASE III table of its fields and records: its
// descriptors are no header, so the byte where a dBASE III header keeps the language driver
// (here the W of FIELDW, the driver of CP1252) chooses no code page.
TEST_F(CsvExportTest, ADbase2TableExportsAsItsDbase3Twin) {
  TableBuilder twin;
  twin.field("NAME", 'C', 6).field("FIELDW", 'N', 5, 1).field("OK", 'L', 1);
  twin.record({"caf\x82", "2.5", "T"}).record({"", "", "?"});
  twin.write("T.DBF");
  exported();
  const std::string dbase3 = read_file("T.csv");
  EXPECT_EQ(dbase3, "NAME,FIELDW,OK\r\ncaf\xC3\xA9,2.5,true\r\n,,\r\n");
  TableBuilder(twin).version(0x02).write("T.DBF");
  CsvCopy copy = exported();
  EXPECT_EQ(copy.code_page, "CP437");
  EXPECT_EQ(copy.records, 2u);
  EXPECT_EQ(read_file("T.csv"), dbase3);
}

// The table as T.DBF with `driver` as its language driver byte.
void write_with_driver(const TableBuilder& table, unsigned char driver) {
  std::string bytes = table.bytes();
  bytes[29] = static_cast<char>(driver);
  write_file("T.DBF", bytes);
}

// A page taken by default is said when the text or a field name holds a byte of 0x80 or
// above; a page the table records (a known driver byte, a .cpg file) or the user gives is not.
TEST_F(CsvExportTest, APageTakenByDefaultIsSaidWhereTextNeedsIt) {
  const std::string none = "no code page recorded, text read as CP437 (--encoding chooses another)";
  TableBuilder high_text, high_name, plain, high_number;
  high_text.field("NAME", 'C', 6).record({"caf\x82"});
  high_name.field("CAF\x90", 'C', 2).record({"ab"});
  plain.field("NAME", 'C', 6).record({"cafe"});
  high_number.field("N", 'N', 4).record({"\x82"});  // no text: the page does not matter
  struct Case {
    const TableBuilder& table;
    unsigned char driver;
    std::optional<std::string> given;
    std::string note;
  } cases[] = {
      {high_text, 0, std::nullopt, none},
      {high_name, 0, std::nullopt, none},
      {high_text, 0xF0, std::nullopt, "language driver 0xF0 unknown, text read as CP437 (--encoding chooses another)"},
      {plain, 0, std::nullopt, ""},
      {high_number, 0, std::nullopt, ""},
      {high_text, 0x01, std::nullopt, ""},
      {high_text, 0, std::string("CP437"), ""},
  };
  for (const auto& c : cases) {
    write_with_driver(c.table, c.driver);
    EXPECT_EQ(exported(CsvOptions{c.given}).code_page_note, c.note) << int(c.driver);
  }
  write_with_driver(high_text, 0);
  write_file("T.cpg", "437");
  EXPECT_EQ(exported().code_page_note, "");
}

// Language driver 0x69 is Mazovia, read with its own table, and said by no line.
TEST_F(CsvExportTest, MazoviaTablesReadTheirPolishLetters) {
  TableBuilder b;
  b.field("MIASTO", 'C', 8)
      .record({"\x9C\xA2"
               "d\xA6"})
      .record({"Krak\xA2w"});
  write_with_driver(b, 0x69);
  const CsvCopy copy = exported();
  EXPECT_EQ(copy.code_page, "MAZOVIA");
  EXPECT_EQ(copy.code_page_note, "");
  EXPECT_EQ(read_file("T.csv"), "MIASTO\r\nŁódź\r\nKraków\r\n");
}

TEST_F(CsvExportTest, AByteOrderMarkBeginsTheCsvWhenAskedFor) {
  TableBuilder b;
  b.field("A", 'C', 2).record({"ab"});
  b.write("T.DBF");
  CsvOptions options;
  options.bom = true;
  exported(options);
  EXPECT_EQ(read_file("T.csv"),
            "\xEF\xBB\xBF"
            "A\r\nab\r\n");
  TableBuilder empty;
  empty.field("A", 'C', 2).write("T.DBF");
  exported(options);
  EXPECT_EQ(read_file("T.csv"),
            "\xEF\xBB\xBF"
            "A\r\n");
  exported();
  EXPECT_EQ(read_file("T.csv"), "A\r\n");
}

// An export that cannot complete says why, in words, and leaves the earlier file as it
// was, or no file when there was none.
TEST_F(CsvExportTest, FailuresKeepTheEarlierFile) {
  TableBuilder b;
  b.field("A", 'C', 200);
  for (int i = 0; i < 5000; ++i) b.record({std::string(200, 'x')});
  b.write("T.DBF");
  struct Case {
    std::string what;
    std::string cpg;
    bool full_disk;
    std::string failure;
    bool earlier = true;
  } cases[] = {
      {"unknown .cpg page", "CP9999", false, "unknown code page CP9999 (from the .cpg file)"},
      {"binary .cpg", "\x01\xFE\x1B[2J", false, "the .cpg file names no known code page"},
      {"disk full", "", true, "export failed: No space left on device, T.csv left as it was"},
      {"disk full, no earlier file", "", true, "export failed: No space left on device, no T.csv written", false},
  };
  for (const Case& c : cases) {
    restart();
    if (c.earlier) write_file("T.csv", "the earlier copy");
    else std::remove("T.csv");
    if (!c.cpg.empty()) write_file("T.cpg", c.cpg);
    WriteLimit limit(c.full_disk ? 300000 : -1);
    std::optional<InjectedCalls> full;
    if (c.full_disk) full.emplace(limit);
    CsvCopy copy = exported();
    full.reset();
    EXPECT_EQ(copy.failure.value_or("none"), c.failure) << c.what;
    std::remove("T.cpg");
    if (!c.earlier) {
      EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF"})) << c.what;
      continue;
    }
    EXPECT_EQ(read_file("T.csv"), "the earlier copy") << c.what;
    EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF", "T.csv"})) << c.what;
  }
}

// A table of many blocks, texts to quote and bytes of the code page among them, gives the
// same CSV on one processor as on all of them, with the same counts.
TEST_F(CsvExportTest, ALargeTableGivesTheSameCsvOnOneProcessorAsOnMany) {
  TableBuilder b;
  b.field("NAME", 'C', 14).field("N", 'N', 8, 2).field("D", 'D', 8).field("L", 'L', 1);
  const char* names[] = {"plain", "a,b", "say \"hi\"", " lead", "caf\x82", "\xFF\x80"};
  // Dates that are none from record 31004 on, in a later block than the first, and numbers
  // that are none near the end: the counts of every copy add up, the first is the smallest.
  // NUL bytes within names from record 35455 on.
  for (int i = 0; i < 60000; ++i)
    b.record({(i % 1013 == 1012 && i > 35000 ? std::string("x\0y", 3) : std::string(names[i % 6])) + std::to_string(i),
              i % 997 == 996 && i > 40000 ? "7x" : std::to_string(i % 9999) + ".5",
              i % 7 || i < 31000 ? "20240229" : "19870229", i % 2 ? "T" : "?"},
             i % 50 == 0);
  b.write("T.DBF");
  CsvCopy on_one;
  {
    OneProcessor one;
    on_one = exported();
    std::filesystem::rename("T.csv", "ONE.csv");
  }
  const CsvCopy on_many = exported();
  EXPECT_FALSE(on_many.failure);
  EXPECT_EQ(on_many.records, on_one.records);
  EXPECT_EQ(on_many.records, 60000u - 1200u);
  EXPECT_EQ(on_many.invalid_bytes, on_one.invalid_bytes);
  EXPECT_EQ(on_one.foreign_values, 4060u + 20u);
  EXPECT_EQ(on_many.foreign_values, on_one.foreign_values);
  EXPECT_EQ(on_one.first_foreign_record, 31004u);
  EXPECT_EQ(on_one.first_foreign_field, "D");
  EXPECT_EQ(on_many.first_foreign_record, on_one.first_foreign_record);
  EXPECT_EQ(on_many.first_foreign_field, on_one.first_foreign_field);
  EXPECT_EQ(on_one.nul_bytes, 25u);
  EXPECT_EQ(on_one.first_nul_record, 35455u);
  EXPECT_EQ(on_one.first_nul_field, "NAME");
  EXPECT_EQ(on_many.nul_bytes, on_one.nul_bytes);
  EXPECT_EQ(on_many.first_nul_record, on_one.first_nul_record);
  EXPECT_EQ(on_many.first_nul_field, on_one.first_nul_field);
  EXPECT_FALSE(on_one.code_page_note.empty());
  EXPECT_EQ(on_many.code_page_note, on_one.code_page_note);
  EXPECT_GT(read_file("T.csv").size(), 1000000u);
  EXPECT_SAME_BYTES(read_file("ONE.csv"), read_file("T.csv"));
}

TEST_F(CsvExportTest, AnInterruptedExportKeepsTheEarlierFile) {
  TableBuilder b;
  b.field("A", 'C', 2).field("M", 'M', 10);
  for (int i = 0; i < 3; ++i) b.record({"ab", "1"});
  b.write("T.DBF");
  write_file("T.DBT", std::string(512, '\0') + "memo\x1A");
  write_file("T.csv", "the earlier copy");
  Runtime::request_termination(15);
  EXPECT_EQ(ends_with([] { exported(); }), 128 + 15);
  EXPECT_EQ(read_file("T.csv"), "the earlier copy");
  EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF", "T.DBT", "T.csv"}));
}

}  // namespace
}  // namespace quarnel::testing
