// Memo files of the three layouts, read block by block.
#include "data/memo_file.h"

#include <unistd.h>

#include "support/data_fixture.h"
#include "support/failing_reads.h"

namespace quarnel::testing {
namespace {

using MemoFileTest = DataTest;

struct Collect : MemoSink {
  bool text(const char* p, std::size_t n) override {
    got.append(p, n);
    ++pieces;
    return true;
  }
  std::string got;
  int pieces = 0;
};

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}
const std::string kDbase4Mark("\xFF\xFF\x08\x00", 4);

std::string padded(std::string s, std::size_t block) {
  s.resize((s.size() + block - 1) / block * block, '\0');
  return s;
}

// The outcome of reading `block`, and the text when there is one.
std::string read_block(MemoFile& memo, std::uint32_t block) {
  Collect c;
  switch (memo.read(block, c)) {
    case MemoFile::Outcome::Text: return c.got;
    case MemoFile::Outcome::Binary: return "<binary>";
    case MemoFile::Outcome::Damaged: return "<damaged>";
    case MemoFile::Outcome::ReadError: return "<read error>";
  }
  return "";
}

MemoFile open_memo(const std::string& path, MemoLayout layout) {
  int code = 0;
  DosFile file = DosFile::open(path, Access::Read, Sharing::DenyNone, code);
  EXPECT_TRUE(file.is_open()) << path;
  return MemoFile(std::move(file), layout);
}

TEST_F(MemoFileTest, Dbase3TextsEndAtTheFirstEndByteOrTheEndOfTheFile) {
  std::string long_text(700, 'x');
  std::string bytes = padded(std::string(512, '\0'), 512);  // block 0: the header
  bytes += padded("Hello\r\nworld\x1A\x1A", 512);           // block 1
  bytes += padded(long_text + "\x1A", 512);                 // blocks 2 and 3
  bytes += padded("one\x1Atwo", 512);                       // block 4
  bytes += "\x1A\x1A";                                      // block 5: empty text
  bytes += std::string(507, '\0') + "tail";                 // block 6 runs to the end
  write_file("M.DBT", bytes);
  MemoFile memo = open_memo("M.DBT", MemoLayout::Dbase3);
  EXPECT_EQ(read_block(memo, 1), "Hello\r\nworld");
  EXPECT_EQ(read_block(memo, 2), long_text);
  EXPECT_EQ(read_block(memo, 4), "one");
  EXPECT_EQ(read_block(memo, 5), "");
  EXPECT_EQ(read_block(memo, 0), "");  // no memo
  EXPECT_EQ(read_block(memo, 7), "<damaged>");
  EXPECT_EQ(read_block(memo, 4000000000u), "<damaged>");
  EXPECT_EQ(read_block(memo, 1), "Hello\r\nworld");  // again, after the window moved
}

TEST_F(MemoFileTest, LongTextsComeInPiecesOfTheWindow) {
  std::string text;
  for (int i = 0; text.size() < 3 * MemoFile::kWindow; ++i) text += std::to_string(i) + ",";
  write_file("M.DBT", std::string(512, '\0') + text + "\x1A");
  MemoFile memo = open_memo("M.DBT", MemoLayout::Dbase3);
  Collect c;
  EXPECT_EQ(memo.read(1, c), MemoFile::Outcome::Text);
  EXPECT_TRUE(c.got == text) << c.got.size() << " bytes";
  EXPECT_GE(c.pieces, 3);

  write_file("L.FPT", std::string(7, '\0') + "\x40" + std::string(504, '\0') + be32(1) +
                          be32(static_cast<std::uint32_t>(text.size())) + text);
  MemoFile fox = open_memo("L.FPT", MemoLayout::Fox);
  EXPECT_TRUE(read_block(fox, 8) == text);
}

TEST_F(MemoFileTest, Dbase4BlocksCarryTheirLengthAndTheHeaderTheBlockSize) {
  std::string header(64, '\0');
  header[20] = 64;  // block size 64
  std::string bytes = header;
  bytes += padded(kDbase4Mark + le32(8 + 9) + "Hi\x1A there", 64);  // block 1: 0x1A kept
  bytes += padded("\x01\x02\x03\x04" + le32(8 + 2) + "no", 64);     // block 2: no block header
  bytes += padded(kDbase4Mark + le32(4), 64);                       // block 3: length too small
  bytes += padded(kDbase4Mark + le32(8), 64);                       // block 4: empty
  bytes += padded(kDbase4Mark + le32(8 + 100) + "short", 64);       // block 5: beyond the end
  write_file("M.DBT", bytes);
  MemoFile memo = open_memo("M.DBT", MemoLayout::Dbase4);
  EXPECT_EQ(memo.block_size(), 64u);
  EXPECT_EQ(read_block(memo, 1), "Hi\x1A there");
  EXPECT_EQ(read_block(memo, 2), "<damaged>");
  EXPECT_EQ(read_block(memo, 3), "<damaged>");
  EXPECT_EQ(read_block(memo, 4), "");
  EXPECT_EQ(read_block(memo, 5), "<damaged>");
  EXPECT_EQ(read_block(memo, 9), "<damaged>");

  write_file("S.DBT", std::string(512, '\0') + kDbase4Mark + le32(8 + 3) + "abc");
  MemoFile standard = open_memo("S.DBT", MemoLayout::Dbase4);  // size 0 in the header: 512
  EXPECT_EQ(standard.block_size(), 512u);
  EXPECT_EQ(read_block(standard, 1), "abc");
}

TEST_F(MemoFileTest, FoxBlocksHaveATypeAndABigEndianLength) {
  std::string header(512, '\0');
  header[7] = 64;  // block size 64, big-endian at offset 6
  std::string bytes = header;
  bytes += padded(be32(1) + be32(5) + "Hello", 64);    // block 8: text
  bytes += padded(be32(0) + be32(4) + "\x89PNG", 64);  // block 9: picture
  bytes += padded(be32(2) + be32(3) + "obj", 64);      // block 10: object
  bytes += padded(be32(1) + be32(1000) + "cut", 64);   // block 11: beyond the end
  bytes += padded(be32(1) + be32(0), 64);              // block 12: empty text
  write_file("M.FPT", bytes);
  MemoFile memo = open_memo("M.FPT", MemoLayout::Fox);
  EXPECT_EQ(read_block(memo, 8), "Hello");
  EXPECT_EQ(read_block(memo, 9), "<binary>");
  EXPECT_EQ(read_block(memo, 10), "<binary>");
  EXPECT_EQ(read_block(memo, 11), "<damaged>");
  EXPECT_EQ(read_block(memo, 12), "");
  EXPECT_EQ(read_block(memo, 1), "<damaged>");  // inside the header
  EXPECT_EQ(read_block(memo, 13), "<damaged>");

  write_file("Z.FPT", std::string(512, '\0') + be32(1) + be32(1) + "a");  // block size 0
  MemoFile zero = open_memo("Z.FPT", MemoLayout::Fox);
  EXPECT_EQ(read_block(zero, 8), "<damaged>");
  write_file("E.FPT", "");  // not even a header
  MemoFile empty = open_memo("E.FPT", MemoLayout::Fox);
  EXPECT_EQ(read_block(empty, 8), "<damaged>");
  EXPECT_EQ(read_block(empty, 0), "");
}

// A read that fails, or finds the file shorter than it was, is the file's fault, never a
// damaged memo; a block beyond the end of the file as it was opened is still damaged.
TEST_F(MemoFileTest, ReadsThatFailOrFindTheFileCutShortAreReadErrors) {
  std::string header(512, '\0');
  header[7] = 64;
  const std::string long_text(3 * MemoFile::kWindow, 'x');
  const std::string bytes = header + padded(be32(1) + be32(5) + "Hello", 64) +
                            padded(be32(1) + be32(static_cast<std::uint32_t>(long_text.size())) + long_text, 64);
  const std::uint32_t long_block = 9;
  for (const MemoLayout layout : {MemoLayout::Fox, MemoLayout::Dbase3}) {
    SCOPED_TRACE(static_cast<int>(layout));
    // dBASE III texts run to the end byte: the same file serves, read from block 1 on.
    const std::uint32_t first = layout == MemoLayout::Fox ? 8 : 1;
    write_file("M.MEM", bytes);
    auto reads = FailingReads::make();
    int code = 0;
    DosFile file = DosFile::open("M.MEM", Access::Read, Sharing::DenyNone, code);
    file.set_calls(reads);
    MemoFile memo(std::move(file), layout);
    EXPECT_NE(read_block(memo, first), "<read error>");
    EXPECT_EQ(read_block(memo, 5000), "<damaged>");

    reads->fail_from(1);
    EXPECT_EQ(read_block(memo, layout == MemoLayout::Fox ? long_block : first), "<read error>");
    reads->fail_from(1 << 30);
    reads->cut_at(static_cast<off_t>(bytes.size() / 2));  // the long text is cut in its middle
    EXPECT_EQ(read_block(memo, layout == MemoLayout::Fox ? long_block : first), "<read error>");
  }

  // A header that cannot be read: no memo can be.
  write_file("H.FPT", bytes);
  auto reads = FailingReads::make();
  reads->fail_from(1);
  int code = 0;
  DosFile file = DosFile::open("H.FPT", Access::Read, Sharing::DenyNone, code);
  file.set_calls(reads);
  MemoFile memo(std::move(file), MemoLayout::Fox);
  EXPECT_EQ(read_block(memo, 8), "<read error>");
  EXPECT_EQ(read_block(memo, 0), "");
}

TEST(MemoBlockTest, StoredBlockNumbersAndLayouts) {
  struct Case {
    std::string field;
    std::optional<std::uint32_t> block;
  } cases[] = {
      {"         7", 7},
      {"          ", 0},
      {"0000000012", 12},
      {"   1 2    ", std::nullopt},
      {"       abc", std::nullopt},
      {"9999999999", std::nullopt},
      {std::string("\x02\x01\0\0", 4), 0x102},
  };
  for (const auto& c : cases) EXPECT_EQ(memo_block(c.field.data(), c.field.size()), c.block) << c.field;
  EXPECT_EQ(memo_layout(0x83), MemoLayout::Dbase3);
  EXPECT_EQ(memo_layout(0x8B), MemoLayout::Dbase4);
  EXPECT_EQ(memo_layout(0xF5), MemoLayout::Fox);
}

}  // namespace
}  // namespace quarnel::testing
