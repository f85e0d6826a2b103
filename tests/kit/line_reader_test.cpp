#include "kit/line_reader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/headless_system.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("line_reader_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Opens the bytes as the reader's file.
  int reader_on(const std::string& bytes) {
    int h = FOPEN(write("text.txt", bytes));
    EXPECT_GE(h, 0);
    line_reader().handle = h;
    line_reader().endof_file = false;
    return h;
  }

  long long pos() { return FSEEK(line_reader().handle, 0, 1); }

  fs::path dir_;
  testing::HeadlessSystem sys_;  // closes the handles a test leaves open
};

TEST_F(LineReaderTest, LinesWithAnEmptyOneBetweenForwardAndBack) {
  reader_on(std::string("AB\r\n\r\nCD\r\n"));
  EXPECT_EQ(FGETLINE(), "AB");
  EXPECT_EQ(pos(), 4);
  EXPECT_EQ(FGETLINE(), "");
  EXPECT_EQ(pos(), 6);
  EXPECT_EQ(FGETLINE(), "CD");
  EXPECT_EQ(pos(), 10);
  EXPECT_FALSE(line_reader().endof_file);

  for (long long expected : {6, 4, 0, 0}) {
    FGOBAK();
    EXPECT_EQ(pos(), expected);
  }
}

TEST_F(LineReaderTest, LastLineWithoutLineEndAndReadsPastTheEnd) {
  reader_on("AB\r\nCD");
  EXPECT_EQ(FGETLINE(), "AB");
  EXPECT_FALSE(line_reader().endof_file);
  EXPECT_EQ(FGETLINE(), "CD");
  EXPECT_TRUE(line_reader().endof_file);
  EXPECT_EQ(pos(), 7);
  // each further read finds nothing and moves one byte on
  EXPECT_EQ(FGETLINE(), "");
  EXPECT_EQ(pos(), 8);
  EXPECT_EQ(FGETLINE(), "");
  EXPECT_EQ(pos(), 9);

  FBOT();
  EXPECT_EQ(pos(), 6);
  FGOBAK();
  EXPECT_EQ(pos(), 4);
  FTOP();
  EXPECT_EQ(pos(), 0);

  // from far past the end: back over the missing bytes to the last LF of the file
  FSEEK(line_reader().handle, 600);
  FGOBAK();
  EXPECT_EQ(pos(), 4);
}

TEST_F(LineReaderTest, BlankRestAtTheEndIsNoLine) {
  reader_on("AB\r\n \t\n ");
  EXPECT_EQ(FGETLINE(), "AB");
  EXPECT_EQ(FGETLINE(), "");
  EXPECT_TRUE(line_reader().endof_file);
}

TEST_F(LineReaderTest, LongLineReadWholeAndSteppedBackByteByByte) {
  std::string line(500, 'x');
  line[0] = 'a';
  line[499] = 'z';
  reader_on("A\r\n" + line + "\r\nB\r\n");
  EXPECT_EQ(FGETLINE(), "A");
  EXPECT_EQ(FGETLINE(), line);
  EXPECT_EQ(pos(), 505);
  EXPECT_EQ(FGETLINE(), "B");
  FSEEK(line_reader().handle, 505);
  FGOBAK();  // beyond the 160-byte window: one byte at a time back to the LF at 2
  EXPECT_EQ(pos(), 3);
  FGOBAK();
  EXPECT_EQ(pos(), 0);
  EXPECT_EQ(FERROR(), 0);
}

TEST_F(LineReaderTest, LinesAcrossReadBlocks) {
  // lines that straddle the reader's 64 KB blocks and one longer than a block
  std::vector<std::string> lines = {std::string(65530, 'a'), "0123456789", std::string(100000, 'b'), "end"};
  std::string bytes;
  for (auto& l : lines) bytes += l + "\r\n";
  reader_on(bytes);
  for (auto& l : lines) EXPECT_EQ(FGETLINE(), l);
  EXPECT_EQ(pos(), static_cast<long long>(bytes.size()));
  FGOBAK();
  FGOBAK();
  EXPECT_EQ(pos(), 65532 + 12);
  EXPECT_EQ(FGETLINE(), lines[2]);
}

TEST_F(LineReaderTest, LineEndQuirks) {
  // LF alone does not end a line; the byte after a lone CR is skipped.
  reader_on("A\nB\r\nCD\rEF\r\n");
  EXPECT_EQ(FGETLINE(), "A\nB");
  EXPECT_EQ(FGETLINE(), "CD");
  EXPECT_EQ(FGETLINE(), "F");
}

TEST_F(LineReaderTest, ZeroByteEndsTheChunk) {
  int h = reader_on(std::string("AB\r\n\0CD\r\n", 9));
  EXPECT_EQ(FGETLINE(), "AB");
  // the chunk at 4 starts with the zero byte: no more data there
  EXPECT_EQ(FGETLINE(), "");
  EXPECT_TRUE(line_reader().endof_file);
  EXPECT_EQ(pos(), 10);  // the chunk read moved over the 5 bytes left, then one more

  FSEEK(h, 0);
  EXPECT_EQ(FREADSTR(h, 6), "AB\r\n");  // cut at the zero byte ...
  EXPECT_EQ(pos(), 6);                  // ... while the position moves over all six
}

TEST_F(LineReaderTest, ZeroByteHidesTheLineEndInItsChunk) {
  reader_on(std::string("AB\0CD\r\nEF\r\n", 11));
  EXPECT_EQ(FGETLINE(), "AB");
  EXPECT_TRUE(line_reader().endof_file);
  EXPECT_EQ(pos(), 12);
}

TEST_F(LineReaderTest, FileRoutines) {
  int h = FOPEN(write("data.bin", "0123456789"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(FERROR(), 0);

  Value buffer(".....");
  EXPECT_EQ(FREAD(h, buffer, 3), 3);
  EXPECT_EQ(buffer.text(), "012..");
  EXPECT_EQ(FREADSTR(h, 0), "");
  EXPECT_EQ(FREADSTR(h, 4), "3456");
  EXPECT_EQ(FREADSTR(h, 1000000000000LL), "789");
  EXPECT_EQ(FREADSTR(h, 5), "");  // at the end: no failure
  EXPECT_EQ(FERROR(), 0);

  EXPECT_EQ(FSEEK(h, -2, 2), 8);
  EXPECT_EQ(FSEEK(h, 1, 1), 9);
  EXPECT_EQ(FSEEK(h, 20), 20);  // past the end is allowed
  EXPECT_EQ(FREAD(h, buffer, 5), 0);
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(FSEEK(h, -1), 0);  // before the start fails
  EXPECT_NE(FERROR(), 0);

  EXPECT_TRUE(FCLOSE(h));
  EXPECT_FALSE(FCLOSE(h));
  EXPECT_EQ(FERROR(), 6);
  EXPECT_EQ(FREADSTR(h, 3), "");
  EXPECT_EQ(FERROR(), 6);
}

TEST_F(LineReaderTest, OpenFailuresAndModes) {
  EXPECT_EQ(FOPEN((dir_ / "missing.txt").string()), -1);
  EXPECT_EQ(FERROR(), 2);

  std::string path = write("shared.txt", "x");
  EXPECT_EQ(FOPEN(path, 3), -1);  // no such access mode
  EXPECT_EQ(FERROR(), 12);
  int first = FOPEN(path, 0x10);  // read, deny all
  ASSERT_GE(first, 0);
  EXPECT_EQ(FOPEN(path, 0x10), -1);
  EXPECT_EQ(FERROR(), 32);
}

TEST_F(LineReaderTest, WrongArgumentsDoNothingAndClearTheError) {
  int h = reader_on("abc");
  Value short_buffer("ab");
  Value number(5);
  struct Case {
    const char* what;
    std::function<bool()> neutral;
  };
  std::vector<Case> cases = {
      {"FOPEN of a number", [] { return FOPEN(5) == -1; }},
      {"FOPEN with a text mode", [] { return FOPEN("x", "0") == -1; }},
      {"FCLOSE of text", [] { return !FCLOSE("1"); }},
      {"FREAD into a short buffer", [&] { return FREAD(h, short_buffer, 3) == 0; }},
      {"FREAD into a number", [&] { return FREAD(h, number, 1) == 0; }},
      {"FREADSTR without a count", [&] { return FREADSTR(h, Value()).empty(); }},
      {"FSEEK with a text offset", [&] { return FSEEK(h, "1") == 0; }},
      {"FSEEK with a logical origin", [&] { return FSEEK(h, 1, true) == 0; }},
  };
  for (auto& c : cases) {
    FOPEN((dir_ / "missing").string());  // leaves error 2
    EXPECT_TRUE(c.neutral()) << c.what;
    EXPECT_EQ(FERROR(), 0) << c.what;
  }
  EXPECT_EQ(short_buffer.text(), "ab");
  EXPECT_EQ(FSEEK(h, 0, 1), 0);  // nothing moved the position
}

}  // namespace
}  // namespace quarnel
