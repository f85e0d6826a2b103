// Tables with memo fields on the workers: the delimited copy field by field and the CSV
// with its memo texts give the bytes and counts of one thread, long texts streaming from
// the writer's thread among the lines the workers make; and a failure is met at its
// record in record order, as on one thread.
#include <cerrno>

#include "export/csv_export.h"
#include "export/csv_writer.h"
#include "export/delimited.h"
#include "export/pipeline.h"
#include "support/data_fixture.h"
#include "support/failing_reads.h"

namespace quarnel::testing {
namespace {

using MemoWorkersTest = DataTest;

constexpr int kRecords = 40000;                  // several blocks for the workers
constexpr int kTexts = 200;                      // short memo texts, one to a block from block 1 on
constexpr std::uint32_t kStreamed = kTexts + 1;  // a text too long to be read whole at once
constexpr std::size_t kStreamedLength = 300 * 1024;
// A text of its own at the end of the file, and the record that alone points to it, late
// in the table.
constexpr int kLateRecord = 30005;

std::string block_of(const std::string& text) {
  std::string block = text + "\x1A";
  block.resize((block.size() + 511) / 512 * 512, '\0');
  return block;
}

// The delimited copy of `table` into T.ASC: the failure, and the output.
std::pair<std::optional<ExportFailure>, std::string> delimited_of(const Table& table) {
  int code = 0;
  OutputSink sink = OutputSink::file("T.ASC", code);
  const ExportResult result = run_export(table, *delimited_encoder(table.fields(), '"'), sink);
  return {result.failure, read_file("T.ASC")};
}

bool damaged_note(int i) { return (i % 13 == 0 || i % 17 == 0) && i % 4001 != 3 && i != kLateRecord; }

// T.DBF and T.DBT; the number of the block of the late text.
std::uint32_t write_memo_table(const std::string& amount_at_late = "") {
  std::string dbt(512, '\0');
  for (int t = 1; t <= kTexts; ++t)
    dbt += block_of(t % 9 == 0   ? "a \"quoted\", text\r\nof " + std::to_string(t) + " lines"
                    : t % 5 == 0 ? "  blank around  "
                                 : "note " + std::to_string(t) + (t % 3 ? " \x82t\x82" : ""));
  std::string streamed;
  for (int i = 0; streamed.size() < kStreamedLength; ++i)
    streamed += "piece " + std::to_string(i) + (i % 50 ? ", " : "\r\n");
  dbt += block_of(streamed);
  dbt += std::string(256 * 512, ' ');  // far enough for no read of the long text to reach the late one
  const auto late = static_cast<std::uint32_t>(dbt.size() / 512);
  dbt += block_of("the late text");
  write_file("T.DBT", dbt);

  TableBuilder b;
  b.field("ID", 'N', 7).field("NAME", 'C', 12).field("NOTE", 'M', 10).field("AMOUNT", 'N', 8, 2);
  b.field("BORN", 'D', 8).field("OK", 'L', 1).field("EXTRA", 'M', 10);
  for (int i = 0; i < kRecords; ++i) {
    std::string note = std::to_string(1 + i % kTexts);
    if (i % 7 == 0) note = "";
    if (i % 13 == 0) note = "abc";     // no block number: damaged
    if (i % 17 == 0) note = "999999";  // past the end of the file: damaged
    if (i % 4001 == 3) note = std::to_string(kStreamed);
    if (i == kLateRecord) note = std::to_string(late);
    std::string amount = i % 11 == 0   ? "1.5"
                         : i % 19 == 0 ? "n/a"
                                       : std::to_string(i % 9000) + "." + std::to_string(i % 90 + 10);
    if (i == kLateRecord && !amount_at_late.empty()) amount = amount_at_late;
    const std::string born = i % 23 == 0 ? "20230231" : "19" + std::to_string(50 + i % 50) + "0615";
    b.record({std::to_string(i), "name " + std::to_string(i % 977), note, amount, born, i % 3 ? "T" : "?",
              i % 3 ? std::to_string(1 + i * 7 % kTexts) : ""},
             i % 41 == 0);
  }
  b.write("T.DBF");
  return late;
}

// Large texts compared by size and by where they first differ, never by a diff.
void expect_same(const std::string& many, const std::string& one, const std::string& what) {
  EXPECT_EQ(many.size(), one.size()) << what;
  const auto at = std::mismatch(many.begin(), many.end(), one.begin(), one.end()).first - many.begin();
  EXPECT_EQ(static_cast<std::size_t>(at), std::min(many.size(), one.size())) << what << ": first difference";
}

TEST_F(MemoWorkersTest, OneProcessorAndManyGiveTheSameBytesAndCounts) {
  write_memo_table();
  std::string delimited[2], csv[2];
  CsvCopy copies[2];
  for (int one_processor : {1, 0}) {
    std::optional<OneProcessor> one;
    if (one_processor) one.emplace();
    USE(Value("T"));
    delimited[one_processor] = delimited_of(*work_areas().current_table()).second;
    USE(Value("T"));
    copies[one_processor] = copy_csv(*work_areas().current_table(), "T.DBF", "T.csv", {});
    csv[one_processor] = read_file("T.csv");
    CLOSE_TABLES();
  }
  expect_same(delimited[0], delimited[1], "delimited");
  expect_same(csv[0], csv[1], "CSV");
  EXPECT_GT(delimited[1].size(), 1000000u);
  // The long text streamed, whole, in the lines of the records that point to it.
  EXPECT_NE(csv[1].find("piece 7001, piece 7002"), std::string::npos);
  // Numbers, dates and logicals stored anew by the field copy.
  EXPECT_EQ(delimited[1].rfind("0,\"name 0\",1.50,,F\r\n", 0), 0u);
  for (const CsvCopy& c : copies) {
    EXPECT_FALSE(c.failure);
    EXPECT_EQ(c.records, copies[1].records);
    EXPECT_EQ(c.damaged_memos, copies[1].damaged_memos);
    EXPECT_EQ(c.foreign_values, copies[1].foreign_values);
    EXPECT_EQ(c.first_foreign_record, copies[1].first_foreign_record);
    EXPECT_EQ(c.first_foreign_field, copies[1].first_foreign_field);
    EXPECT_EQ(c.invalid_bytes, copies[1].invalid_bytes);
  }
  EXPECT_GT(copies[1].damaged_memos, 4000u);
  EXPECT_EQ(copies[1].first_foreign_record,
            20u);  // record 20 of the table: amount "n/a", record 0 deleted and left out
}

// The memo file found cut short before the late text: the CSV fails at the record that
// points to it, with the counts of the records before it, on one thread and on the workers.
TEST_F(MemoWorkersTest, AMemoReadThatFailsEndsTheCsvAtItsRecord) {
  const std::uint32_t late = write_memo_table();
  struct Outcome {
    std::optional<ExportFailure> failure;
    std::uint64_t damaged = 0, foreign = 0, first_foreign = 0;
  } outcomes[2];
  for (int one_processor : {1, 0}) {
    std::optional<OneProcessor> one;
    if (one_processor) one.emplace();
    USE(Value("T"));
    Table* table = work_areas().current_table();
    ASSERT_TRUE(table);
    const auto reads = FailingReads::make();
    reads->cut_at(static_cast<off_t>(late) * 512);
    MemoFile memo(open_with_reads("T.DBT", Sharing::DenyNone, reads), MemoLayout::Dbase3);
    const auto page = CodePage::open("CP437");
    CsvWriter writer(csv_layout(table->fields()), *page, &memo);
    int code = 0;
    OutputSink sink = OutputSink::file("T.csv", code);
    const ExportResult result = run_export(*table, writer, sink);
    CLOSE_TABLES();
    outcomes[one_processor] = {result.failure, writer.damaged_memos(), writer.foreign_values(),
                               writer.first_foreign_record()};
  }
  for (const Outcome& o : outcomes) {
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(failure_reason(*o.failure), "the memo file was cut short while it was read");
    EXPECT_EQ(o.damaged, outcomes[1].damaged);
    EXPECT_EQ(o.foreign, outcomes[1].foreign);
    EXPECT_EQ(o.first_foreign, outcomes[1].first_foreign);
  }
  int damaged_before = 0;
  for (int i = 0; i < kLateRecord; ++i) damaged_before += damaged_note(i);
  EXPECT_EQ(outcomes[1].damaged, static_cast<std::uint64_t>(damaged_before));
  EXPECT_GT(outcomes[1].foreign, 1000u);
  EXPECT_FALSE(std::filesystem::exists("T.csv"));
}

// A number that no longer fits in a late record, and the table found cut short before or
// after it: whichever comes first in record order is the copy's failure, on one thread and
// on the workers, and the earlier output stays.
TEST_F(MemoWorkersTest, TheFieldCopyFailsAtTheFirstFailingRecord) {
  write_memo_table("99999999");
  const long long record_bytes = 1 + 7 + 12 + 10 + 8 + 8 + 1 + 10;
  const long long header = static_cast<long long>(std::filesystem::file_size("T.DBF")) - 1 - kRecords * record_bytes;
  struct Case {
    int cut_at_record;  // the table seems to end there (0: whole)
    ExportFailure::Kind failure;
  } cases[] = {{0, ExportFailure::Kind::NumericOverflow},
               {kRecords - 100, ExportFailure::Kind::NumericOverflow},
               {kLateRecord - 10000, ExportFailure::Kind::Read}};
  for (const Case& c : cases) {
    for (bool one_processor : {true, false}) {
      SCOPED_TRACE(std::to_string(c.cut_at_record) + (one_processor ? ", one thread" : ", the workers"));
      std::optional<OneProcessor> one;
      if (one_processor) one.emplace();
      write_file("T.ASC", "the earlier copy");
      const auto reads = FailingReads::make();
      if (c.cut_at_record) reads->cut_at(header + c.cut_at_record * record_bytes);
      std::unique_ptr<Table> table = Table::read(open_with_reads("T.DBF", Sharing::DenyAll, reads), "T.DBF");
      ASSERT_TRUE(table);
      const auto [failure, output] = delimited_of(*table);
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->kind, c.failure);
      EXPECT_EQ(output, "the earlier copy");
    }
  }
}

}  // namespace
}  // namespace quarnel::testing
