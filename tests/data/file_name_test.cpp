// The file-name rule and the memo file that goes with a table.
#include "data/file_name.h"

#include "support/data_fixture.h"

namespace quarnel::testing {
namespace {

TEST(FileNameTest, Rule) {
  struct Case {
    const char* name;
    const char* ext;
    const char* path;
  } cases[] = {
      {"SALES", ".DBF", "SALES.DBF"},
      {" \t\r\nSALES.DBF", ".DBF", "SALES.DBF"},
      {"sales.dbf", ".DBF", "sales.dbf"},
      {"C:\\DATA\\SALES", ".DBF", "C:\\DATA\\SALES.DBF"},
      {"dir.d/SALES", ".TXT", "dir.d/SALES.TXT"},
      {"OUT.", ".TXT", "OUT."},
      {"customers_2024", ".DBF", "customers_2024.DBF"},  // longer names are kept whole
      {"report.json", ".TXT", "report.json"},
      {"COLORS", ".MEM", "COLORS.MEM"},
      {"my.dir\\PEOPLE", ".DBF", "my.dir\\PEOPLE"},  // "\" is part of the name, which has a "."
      {"A\\..\\T", ".DBF", "A\\..\\T"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_file_name(c.name, c.ext), c.path) << c.name;
    EXPECT_EQ(runtime().last_file_name, c.path);
  }
  EXPECT_EQ(memo_file_name("dir.d/SALES.DBF"), "dir.d/SALES.DBT");
  EXPECT_EQ(memo_file_name("my.table.dbf"), "my.table.DBT");
  EXPECT_EQ(memo_file_name("d.x/T"), "d.x/T.DBT");
  // A listed name is the entry itself: no blank skipped, no extension added.
  EXPECT_EQ(resolve_file_name(" LEADSP", ".DBF", NameSource::Listed), " LEADSP");
  EXPECT_EQ(runtime().last_file_name, " LEADSP");
}

}  // namespace
}  // namespace quarnel::testing
