#include "app/export_job.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ExportJobTest, OutputName) {
  struct Case {
    const char* table;
    const char* output;
  } cases[] = {
      {"SALES.DBF", "SALES.ASC"}, {"sales.dbf", "sales.ASC"}, {"DATA", "DATA.asc"},
      {"A.B.DBF", "A.ASC"},       {".DBF", ".ASC"},           {"SALES.", "SALES.ASC"},
  };
  for (const auto& c : cases) EXPECT_EQ(ASCNAME(c.table), c.output) << c.table;
}

}  // namespace
}  // namespace quarnel
