/*
 * Runs ADIR, the directory listing routine, against files created for each test and checks both
 * its return value and the arrays it fills. The return value counts the matches, while names,
 * sizes, dates, times and attributes come back through optional array arguments in that order. The
 * arrays are passed by copy but read through the test's own variables, so copies of an array value
 * must share their elements.
 */
#include "kit/dir_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/table_builder.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh current directory.
class AdirTest : public ::testing::Test {
 protected:
  void make(const std::string& name, const std::string& content = "") {
    std::ofstream(name, std::ios::binary) << content;
  }
  // Elements that ADIR left alone turn into "<not text>", so a comparison also proves where the
  // filling stopped.
  static std::vector<std::string> texts(const Value& a) {
    std::vector<std::string> out;
    for (const auto& v : a.items()) out.push_back(v.is_text() ? v.text() : "<not text>");
    return out;
  }
  testing::TempDir dir_;
  testing::InDirectory in_dir_{dir_.path()};
};

TEST_F(AdirTest, CountsWithoutArraysAndHiddenOnlyWithAttributes) {
  for (auto n : {"a.dbf", "b.dbf", ".c.dbf", "d.txt"}) make(n);
  fs::create_directory("e.dbf");
  EXPECT_EQ(ADIR({Value("*.DBF")}), 2);
  Value names = Value::array(5), attrs = Value::array(5);
  EXPECT_EQ(ADIR({Value("*.DBF"), names}), 2);
  // The attribute array widens the match to hidden files and directories, so .c.dbf and e.dbf join
  // the two plain files. The fifth element stays undefined.
  EXPECT_EQ(ADIR({Value("*.DBF"), names, Value(), Value(), Value(), attrs}), 4);
  EXPECT_EQ(texts(names), (std::vector<std::string>{".c.dbf", "a.dbf", "b.dbf", "e.dbf", "<not text>"}));
  EXPECT_EQ(texts(attrs), (std::vector<std::string>{"H", "", "", "D", "<not text>"}));
}

TEST_F(AdirTest, FillsUpToTheShortestArrayAndCountsBeyond) {
  for (auto n : {"a.dbf", "b.dbf", "c.dbf"}) make(n, "12345");
  Value names = Value::array(3), sizes = Value::array(2), times = Value::array(4);
  // The text in the dates position is ignored and sets no limit. The shortest array, sizes, stops
  // the filling after two files, but all three are counted.
  EXPECT_EQ(ADIR({Value("*.dbf"), names, sizes, Value("not an array"), times}), 3);
  EXPECT_EQ(texts(names), (std::vector<std::string>{"a.dbf", "b.dbf", "<not text>"}));
  ASSERT_TRUE(sizes.items()[1].is_number());
  EXPECT_EQ(sizes.items()[1].number_value(), 5);
  EXPECT_EQ(sizes.items()[1].num().width, 10);
  ASSERT_TRUE(times.items()[0].is_text());
  const std::string& t = times.items()[0].text();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
  // Seconds are stored as even numbers: a time ending in 42 passes, one ending in 43 does not.
  EXPECT_EQ((t[7] - '0') % 2, 0);
  EXPECT_TRUE(times.items()[2].undefined());
}

TEST_F(AdirTest, DatesAndReadOnlyLetters) {
  make("r.dbf");
  ::chmod("r.dbf", 0444);
  Value dates = Value::array(1), attrs = Value::array(1);
  EXPECT_EQ(ADIR({Value("*.dbf"), Value(), Value(), dates, Value(), attrs}), 1);
  ASSERT_TRUE(dates.items()[0].is_date());
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // One day of tolerance covers midnight passing between creating the file and reading the clock.
  EXPECT_NEAR(static_cast<double>(dates.items()[0].date().day),
              static_cast<double>(julian_day(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)), 1);
  EXPECT_EQ(attrs.items()[0].text(), "R");
}

TEST_F(AdirTest, SkeletonForms) {
  for (auto n : {"sales.dbf", "README", "year.2024.sales.dbf", "abcdefgh"}) make(n);
  fs::create_directory("Sub");
  make("Sub/x.dbf");
  EXPECT_EQ(ADIR({}), 4);           // no skeleton: "*.*"
  EXPECT_EQ(ADIR({Value(42)}), 4);  // not a text: "*.*"
  // Outer blanks are dropped and case is ignored, so sales.dbf and year.2024.sales.dbf match. A
  // skeleton of blanks alone matches nothing, unlike a missing one.
  EXPECT_EQ(ADIR({Value("   *.DBF  ")}), 2);
  EXPECT_EQ(ADIR({Value("    ")}), 0);
  EXPECT_EQ(ADIR({Value("Sub/*.DBF")}), 1);
  EXPECT_EQ(ADIR({Value("Sub\\*.DBF")}), 0);           // "\" is part of a name, not a separator
  EXPECT_EQ(ADIR({Value("year.2024.sales.dbf")}), 1);  // long names are not cut
  EXPECT_EQ(ADIR({Value("abcdefghij")}), 0);
  EXPECT_EQ(ADIR({Value("nowhere/*.*")}), 0);
}

}  // namespace
}  // namespace quarnel
