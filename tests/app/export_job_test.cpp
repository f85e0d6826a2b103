// The export job: the output name, and the copy with its wait messages over the legend,
// the file, the tables closed, and the main routine's line in its failure reports.
#include "app/export_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/main_loop.h"
#include "data/table.h"
#include "errors/errors.h"
#include "runtime/runtime.h"
#include "screen/centred_text.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/screen_recorder.h"
#include "support/table_builder.h"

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

const std::string kLegend = " u/d HiLite   <>/> Selects   ESC/< Quits ";

struct ExportJobCopyTest : ::testing::Test {
  testing::HeadlessSystem sys;
  testing::TempDir dir;
  testing::InDirectory in{dir.path()};
};

TEST_F(ExportJobCopyTest, CountOnRow22OverTheLegend) {
  struct Case {
    std::uint32_t records;
    const char* count;
  } cases[] = {{0, "     0"}, {3, "     3"}, {999999, "999999"}, {1000000, "******"}};
  for (const Case& c : cases) {
    // The header's count is what the message shows, however many records the file holds.
    testing::TableBuilder t;
    t.field("NAME", 'C', 1);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(c.records, 3); ++i) t.record({"x"});
    t.record_count(c.records).write("SALES.DBF");
    CENTERIT(22, kLegend, 0);
    Routine r("QUARNEL1");
    MAKEASC("SALES.DBF", "SALES.ASC");
    EXPECT_EQ(screen().row_text(22).substr(19, 41),
              std::string(9, ' ') + c.count + " Records - Wait. " + std::string(9, ' '))
        << c.records;
    EXPECT_EQ(LASTREC(), 0);  // no table stays open
    if (c.records <= 3) {
      EXPECT_EQ(testing::read_file("SALES.ASC").size(), c.records == 0 ? 0u : c.records * 5 + 1);
    }
  }
}

TEST_F(ExportJobCopyTest, ReplacesTheOutputAndLeavesAreaOneCurrent) {
  testing::TableBuilder t;
  t.field("NAME", 'C', 10).field("AGE", 'N', 3).record({"Smith", "42"}).record({"Jones", "7"});
  t.write("PEOPLE.DBF");
  testing::write_file("PEOPLE.ASC", std::string(1000, 'x'));
  SELECT(Value(5));
  MAKEASC("PEOPLE.DBF", "PEOPLE.ASC");
  EXPECT_EQ(testing::read_file("PEOPLE.ASC"), "\"Smith\",42\r\n\"Jones\",7\r\n\x1a");
  USE(Value("PEOPLE.DBF"));  // area 1 is current: this open is the one LASTREC sees
  SELECT(Value("A"));
  EXPECT_EQ(LASTREC(), 2);
}

TEST_F(ExportJobCopyTest, DamagedTableEndsInTheFatalReportOfTheCopyStep) {
  testing::write_file("BAD.DBF", std::string("\x05 not a table, forty bytes of anything..", 40));
  ERRORSYS();
  install_screen_handlers();
  sys.keys.pause(std::chrono::milliseconds(1)).text("y");  // the report drops typeahead
  testing::ScreenRecorder seen;
  Routine r("QUARNEL1");
  int status = -1;
  try {
    MAKEASC("BAD.DBF", "BAD.ASC");
  } catch (const SystemExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, kExitError);
  EXPECT_EQ(screen().row_text(22).substr(28, 23), "     0 Records - Wait. ");
  EXPECT_TRUE(seen.seen(0, 0, "proc QUARNEL1 line 51, internal error 16"));
  EXPECT_FALSE(testing::exists("BAD.ASC"));
}

}  // namespace
}  // namespace quarnel
