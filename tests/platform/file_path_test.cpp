// Finding an existing file without regard to case, and a run's readings of its
// directories: each read once, however many names are looked for, and kept up to date
// with the files the run puts in place.
#include "platform/file_path.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/replacement_file.h"
#include "platform/system_calls.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

class CountedReadings : public SystemCalls {
 public:
  DIR* opendir(const char* path) override {
    ++opened;
    return SystemCalls::opendir(path);
  }
  std::atomic<int> opened{0};
};

class FilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarnel-path-XXXXXX";
    dir_ = std::string(::mkdtemp(pattern)) + "/";
    for (const char* name : {"Sales.dbf", "b.DBF", "a.X", "A.x"}) std::ofstream(dir_ + name);
    fs::create_directory(dir_ + "sub");
    std::ofstream(dir_ + "sub/Notes.dbf");
    set_system_calls(&calls_);
  }
  void TearDown() override {
    set_system_calls(nullptr);
    fs::remove_all(dir_);
  }
  std::string dir_;
  CountedReadings calls_;
};

TEST_F(FilePathTest, NamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(resolve_existing(dir_ + "SALES.DBF"), dir_ + "Sales.dbf");
  EXPECT_EQ(resolve_existing(dir_ + "b.DBF"), dir_ + "b.DBF");  // as it is: no reading
  EXPECT_EQ(resolve_existing(dir_ + "a.x"), dir_ + "A.x");      // the first in name order
  EXPECT_EQ(resolve_existing(dir_ + "NONE.ASC"), dir_ + "NONE.ASC");
  EXPECT_EQ(resolve_existing(dir_ + "none/X.ASC"), dir_ + "none/X.ASC");
  EXPECT_EQ(calls_.opened, 4);  // without a run's readings, a reading for each
}

TEST_F(FilePathTest, ARunReadsEachDirectoryOnce) {
  const DirectoryReadings readings;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(resolve_existing(dir_ + "SALES.DBF"), dir_ + "Sales.dbf");
    EXPECT_EQ(resolve_existing(dir_ + "a.x"), dir_ + "A.x");
    EXPECT_EQ(resolve_existing(dir_ + "sub/../B.dbf"), dir_ + "sub/../b.DBF");  // the same directory
    EXPECT_EQ(resolve_existing(dir_ + "sub/NOTES.DBF"), dir_ + "sub/Notes.dbf");
    EXPECT_FALSE(file_exists(dir_ + "NEW.ASC"));
  }
  // A file the run puts in place is in the reading from then on.
  int error = -1;
  ReplacementFile file = ReplacementFile::create(dir_ + "new.asc", error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(file.commit(), kDosOk);
  EXPECT_EQ(resolve_existing(dir_ + "NEW.ASC"), dir_ + "new.asc");
  EXPECT_TRUE(file_exists(dir_ + "New.Asc"));
  EXPECT_EQ(readings.readings(), 2);
  EXPECT_EQ(calls_.opened, 2);
}

}  // namespace
}  // namespace quarnel
