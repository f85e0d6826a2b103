/*
 * Checks DOS wildcard matching by itself, then directory searches that use it on real files. Each
 * fixture test works in a scratch directory of its own, removed afterwards. A search starts with
 * find_first, which stands on the first match; name and details then describe the current entry
 * until find_next moves on. The mask adds further kinds of entries to the ordinary files.
 */
#include "platform/dir_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A "?" must take a character inside a part but may take none at its end: "A?B" fails on "AB",
// while "DB?" accepts "db".
TEST(DosWildcardMatch, FollowsTheNameAndExtensionParts) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.DBF", "SALES.DBF", true},
      {"*.DBF", "sales.dbf", true},  // letter case does not matter
      {"*.DBF", "SALES.DBT", false},
      {"*.DBF", "SALES.DBFX", false},
      {"*.DBF", "sales", false},
      {"*", "README", true},  // no "." in the skeleton: no extension
      {"*", "read.me", false},
      {"*.*", "README", true},
      {"*.*", ".profile", true},
      {"S?LES.DBF", "SALES.DBF", true},
      {"SALES?.DBF", "SALES.DBF", true},  // "?" matches nothing at the end of a part
      {"S?.DBF", "SALES.DBF", false},
      {"A?B.DBF", "AB.DBF", false},
      {"*.DB?", "x.db", true},
      {"A*B.*", "AXXB.TXT", true},
      {"*.DBF", "year.2024.sales.dbf", true},  // long names match whole
      {"year.*.dbf", "year.2024.dbf", true},
      {"SALES.DBF", "sales.dbf", true},
      {"", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

class DirSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/dir_search_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void make(const std::string& name, const std::string& content = "") {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::vector<std::string> list(const std::string& skeleton, std::uint8_t mask) {
    std::vector<std::string> names;
    DirSearch s;
    // The first name has to be taken before find_next moves past it. A failed find_first skips the
    // loop and leaves the list empty.
    if (s.find_first(skeleton, mask)) do
        names.push_back(s.name());
      while (s.find_next());
    return names;
  }
  fs::path dir_;
};

TEST_F(DirSearchTest, ListsMatchingOrdinaryFilesSortedByName) {
  for (auto n : {"zeta.dbf", "Beta.DBF", "alpha.dbf", "gamma.txt", ".hidden.dbf"}) make(n);
  fs::create_directory(dir_ / "dir.dbf");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.dbf").c_str(), 0644), 0);
  std::string d = dir_.string();
  // The order ignores case: by byte value "Beta.DBF" would come before "alpha.dbf".
  EXPECT_EQ(list(d + "/*.DBF", 0), (std::vector<std::string>{"alpha.dbf", "Beta.DBF", "zeta.dbf"}));
  EXPECT_EQ(list(d + "/*.DBF", kAttrHidden | kAttrSystem | kAttrDirectory),
            (std::vector<std::string>{".hidden.dbf", "alpha.dbf", "Beta.DBF", "dir.dbf", "pipe.dbf", "zeta.dbf"}));
  // Without the hidden and system bits neither the dot file nor the pipe is listed, but ordinary
  // files still are.
  EXPECT_EQ(list(d + "/*.DBF", kAttrDirectory),
            (std::vector<std::string>{"alpha.dbf", "Beta.DBF", "dir.dbf", "zeta.dbf"}));
}

TEST_F(DirSearchTest, OnlySlashSeparatesDirectoriesDrivesAndDirectoryCase) {
  fs::create_directory(dir_ / "data");
  std::ofstream(dir_ / "data" / "t.dbf") << "x";
  std::ofstream(dir_ / "data\\u.dbf") << "x";  // one name, "\" and all
  std::string d = dir_.string();
  // The backslash stays in the last part of the path, so the search runs in the scratch directory
  // itself and does not reach data/t.dbf.
  EXPECT_EQ(list(d + "/data\\*.DBF", 0), std::vector<std::string>{"data\\u.dbf"});
  EXPECT_EQ(list("C:" + d + "/DATA/*.dbf", 0), std::vector<std::string>{"t.dbf"});
  EXPECT_TRUE(list(d + "/missing/*.*", 0).empty());
  // The directory exists, but an empty last part matches nothing.
  EXPECT_TRUE(list(d + "/data/", 0).empty());
}

TEST_F(DirSearchTest, DetailsOfAnEntry) {
  make("t.dbf", std::string(1234, 'x'));
  std::tm tm{};
  // tm_mon counts from 0, so 4 is May. With tm_isdst at -1 mktime works out daylight saving
  // itself, and the local time read back agrees in whatever zone the test runs.
  tm.tm_year = 2023 - 1900, tm.tm_mon = 4, tm.tm_mday = 6;
  tm.tm_hour = 7, tm.tm_min = 8, tm.tm_sec = 9, tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  fs::path p = dir_ / "t.dbf";
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);

  DirSearch s;
  ASSERT_TRUE(s.find_first(dir_.string() + "/T.DBF", 0));
  DirEntryDetails d = s.details();
  EXPECT_EQ(d.size, 1234u);
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.month, 5);
  EXPECT_EQ(d.day, 6);
  EXPECT_EQ(d.hour, 7);
  EXPECT_EQ(d.minute, 8);
  EXPECT_EQ(d.second, 8);  // two-second steps
  EXPECT_EQ(d.attributes, 0);

  ::chmod(p.c_str(), 0444);
  // The same search sees the new mode without a new find_first, so the details must be read when
  // asked for.
  EXPECT_EQ(s.details().attributes, kAttrReadOnly);
  EXPECT_FALSE(s.find_next());
}

}  // namespace
}  // namespace quarnel
