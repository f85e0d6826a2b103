// The names of the SQL script: tables from their files, columns from their fields.
#include "export/sql_writer.h"

#include <gtest/gtest.h>

namespace quarnel::testing {
namespace {

TEST(SqlNamesTest, TableNames) {
  // 62 letters and a two-byte character make 64 bytes, one over the limit of 63. A cut at 63 would
  // split the character, so it is dropped whole and 62 bytes remain.
  const std::string long_name = std::string(62, 'a') + "\xC3\xA9";  // é across byte 63
  struct Case {
    std::string file, table;
  } cases[] = {
      {"SALES.DBF", "sales"},
      {"dir/A.B.DBF", "a.b"},
      {"Mixed \xC3\x9Cn.dbf", "mixed \xC3\x9Cn"},  // only ASCII letters change case
      {"caf\xE9.DBF", "caf_"},                     // not UTF-8
      {"\xC3.DBF", "_"},
      {".DBF", "table"},
      {long_name + ".DBF", std::string(62, 'a')},
      {"say \"hi\".DBF", "say \"hi\""},
  };
  for (const Case& c : cases) EXPECT_EQ(sql_table_name(c.file), c.table) << c.file;
  EXPECT_EQ(sql_identifier("say \"hi\""), "\"say \"\"hi\"\"\"");

  SqlNames names;
  EXPECT_EQ(names.take("t"), "t");
  EXPECT_EQ(names.take("t"), "t_2");
  EXPECT_EQ(names.take("t"), "t_3");
  EXPECT_EQ(names.take(std::string(63, 'x')), std::string(63, 'x'));
  // The suffix counts towards the 63 bytes: "_2" takes two, which leaves 61 for the name.
  EXPECT_EQ(names.take(std::string(63, 'x')), std::string(61, 'x') + "_2");
}

TEST(SqlNamesTest, ColumnNames) {
  const std::string long_name(70, 'n');
  // The second A becomes A_3 because a later field already bears A_2. PostgreSQL reserves xmin and
  // ctid for system columns; XMIN differs by case and stays.
  EXPECT_EQ(sql_column_names({"A", "A", "A_2", "xmin", "XMIN", "", "ctid", long_name, long_name}),
            (std::vector<std::string>{"A", "A_3", "A_2", "xmin_2", "XMIN", "field_6", "ctid_2", std::string(63, 'n'),
                                      std::string(61, 'n') + "_2"}));
}

}  // namespace
}  // namespace quarnel::testing
