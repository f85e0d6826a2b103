// The export pipeline with a format of the test's own: the order of header, lines and
// trailer, records a format leaves out, termination between records, and the sinks.
#include "export/pipeline.h"

#include <cstring>
#include <stdexcept>

#include "support/data_fixture.h"
#include "support/failing_writes.h"
#include "support/same_bytes.h"

namespace quarnel::testing {
namespace {

using PipelineTest = DataTest;

// Each record's one byte and a line feed; records holding "-" are left out. A request
// to end comes with record `end_at` (0: none).
class ByteLines : public RecordEncoder {
 public:
  explicit ByteLines(int end_at = 0) : end_at_(end_at) {}
  std::size_t max_line() const override { return 2; }
  char* line(const char* record, char* out) override {
    if (++seen == end_at_) Runtime::request_termination(15);
    if (record[1] == '-') return out;
    out[0] = record[1];
    out[1] = '\n';
    return out + 2;
  }
  void put_header(TextBuffer& text) override { text.put("head\n"); }
  std::string_view trailer(std::uint64_t lines) const override { return lines ? "end\n" : "none\n"; }
  std::unique_ptr<RecordEncoder> clone() const override { return std::make_unique<ByteLines>(*this); }
  int seen = 0;

 private:
  int end_at_;
};

// Records of 256 bytes (the deletion byte and a field of 255), so that a table spans many
// blocks of records with few of them and the workers take part: a block is 1 MB.
constexpr std::size_t kRecordsInABlock = (1 << 20) / 256;
constexpr std::size_t kRecordsOfManyBlocks = 5 * kRecordsInABlock + 123;

Table* table_of(const std::string& bytes) {
  TableBuilder b;
  b.field("A", 'C', 255);
  for (char c : bytes) b.record({std::string(1, c)});
  b.write("T.DBF");
  USE(Value("T"));
  return work_areas().current_table();
}

OutputSink file_sink(const std::string& path) {
  int code = 0;
  OutputSink sink = OutputSink::file(path, code);
  EXPECT_EQ(code, 0);
  return sink;
}

TEST_F(PipelineTest, HeaderLinesInOrderAndTrailer) {
  std::string mixed(kRecordsOfManyBlocks, 'x');
  for (std::size_t i = 0; i < mixed.size(); i += 7) mixed[i] = i % 2 ? '-' : static_cast<char>('a' + i % 26);
  for (const std::string& bytes : {std::string(""), std::string("ab-c"), mixed}) {
    for (bool one_processor : {true, false}) {
      std::optional<OneProcessor> one;
      if (one_processor) one.emplace();
      Table* table = table_of(bytes);
      ASSERT_TRUE(table);
      ByteLines format;
      OutputSink sink = file_sink("T.TXT");
      const ExportResult result = run_export(*table, format, sink);
      CLOSE_TABLES();
      std::string expected = "head\n";
      std::uint64_t lines = 0;
      for (char c : bytes)
        if (c != '-') expected += std::string(1, c) + "\n", ++lines;
      expected += lines ? "end\n" : "none\n";
      EXPECT_FALSE(result.failure);
      EXPECT_EQ(result.lines, lines);
      EXPECT_SAME_BYTES(expected, read_file("T.TXT")) << bytes.size() << " records";
    }
  }
}

// A request to end is acted on at the next record, however few and small the records
// are: the system ends, and the unfinished file goes with it.
TEST_F(PipelineTest, TerminationIsLookedAtForEveryRecord) {
  OneProcessor one;
  Table* table = table_of("abcdef");
  ASSERT_TRUE(table);
  write_file("T.TXT", "the earlier copy");
  ByteLines format(2);
  OutputSink sink = file_sink("T.TXT");
  EXPECT_EQ(ends_with([&] { run_export(*table, format, sink); }), 128 + 15);
  EXPECT_EQ(format.seen, 2);
  EXPECT_EQ(read_file("T.TXT"), "the earlier copy");
  EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF", "T.TXT"}));
}

// The discard takes nothing but reads and encodes every record; a write that fails ends
// the export as a failure, nothing more is written and the earlier file stays.
TEST_F(PipelineTest, DiscardAndAFailedWrite) {
  Table* table = table_of(std::string(kRecordsOfManyBlocks, 'x'));
  ASSERT_TRUE(table);
  ByteLines format;
  OutputSink nowhere = OutputSink::discard();
  ExportResult result = run_export(*table, format, nowhere);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.lines, kRecordsOfManyBlocks);
  EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF"}));

  for (bool one_processor : {true, false}) {
    std::optional<OneProcessor> one;
    if (one_processor) one.emplace();
    write_file("T.TXT", "the earlier copy");
    OutputSink sink = file_sink("T.TXT");
    WriteLimit limit(kRecordsOfManyBlocks);  // half the lines
    const InjectedCalls full(limit);
    result = run_export(*table, format, sink);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(failure_words(*result.failure), "disk full (DOS error 39)");
    EXPECT_EQ(read_file("T.TXT"), "the earlier copy");
    EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF", "T.TXT"}));
  }
  CLOSE_TABLES();
}

// What an encoder throws, on this thread or a worker's, fails the export in its own words,
// never as out of memory, and the earlier file stays.
TEST_F(PipelineTest, WhatAnEncoderThrowsIsAFailureInItsOwnWords) {
  Table* table = table_of(std::string(200000, 'x') + "!" + std::string(100000, 'x'));
  ASSERT_TRUE(table);
  struct Throwing : ByteLines {
    char* line(const char* record, char* out) override {
      if (record[1] == '!') throw std::logic_error("no line for !");
      return ByteLines::line(record, out);
    }
    std::unique_ptr<RecordEncoder> clone() const override { return std::make_unique<Throwing>(*this); }
  };
  for (bool one_processor : {true, false}) {
    std::optional<OneProcessor> one;
    if (one_processor) one.emplace();
    write_file("T.TXT", "the earlier copy");
    Throwing format;
    OutputSink sink = file_sink("T.TXT");
    const ExportResult result = run_export(*table, format, sink);
    ASSERT_TRUE(result.failure) << one_processor;
    EXPECT_EQ(result.failure->kind, ExportFailure::Kind::Other);
    EXPECT_EQ(failure_reason(*result.failure), "no line for !");
    EXPECT_EQ(read_file("T.TXT"), "the earlier copy");
  }
  CLOSE_TABLES();
}

// A complete file that cannot be put in place (a directory took its name meanwhile) fails
// the export with its own error; only a full disk would be asked about.
TEST_F(PipelineTest, AFailedRenameReportsItsOwnError) {
  Table* table = table_of("abc");
  ASSERT_TRUE(table);
  struct DirectoryMeanwhile : ByteLines {
    char* line(const char* record, char* out) override {
      if (seen == 0) std::filesystem::create_directory("T.TXT");
      return ByteLines::line(record, out);
    }
  } format;
  OutputSink sink = file_sink("T.TXT");
  int asked = 0;
  sink.on_disk_full([&asked] { return ++asked < 3; });
  const ExportResult result = run_export(*table, format, sink);
  CLOSE_TABLES();
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->kind, ExportFailure::Kind::Commit);
  EXPECT_EQ(failure_words(*result.failure), "access denied (DOS error 5)");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(std::filesystem::is_directory("T.TXT"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF", "T.TXT"}));
}

}  // namespace
}  // namespace quarnel::testing
