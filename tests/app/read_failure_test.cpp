// A read that fails, or finds the table (or its memo file) shorter than when it was opened,
// fails the export in every path: the delimited copy of records as they are and field by
// field, the CSV, on one thread and on the workers, and the CSV's memo texts. The earlier
// output stays as it was, and no record of blanks is ever written for bytes not read.
#include <cerrno>

#include "app/copy_delimited.h"
#include "export/csv_export.h"
#include "export/csv_writer.h"
#include "export/encoding_pool.h"
#include "support/data_fixture.h"
#include "support/failing_reads.h"

namespace quarnel::testing {
namespace {

using ReadFailureTest = DataTest;

// Records of 100 bytes, enough of them for several blocks of the copy: the workers take
// part where there are any.
constexpr int kRecords = 30000;
constexpr long long kRecordBytes = 100;

void write_table(bool with_memo) {
  TableBuilder b;
  b.field("A", 'C', with_memo ? 89 : 99);
  if (with_memo) b.field("M", 'M', 10);
  for (int i = 0; i < kRecords; ++i)
    with_memo ? b.record({"record " + std::to_string(i), ""}) : b.record({"record " + std::to_string(i)});
  b.write("T.DBF");
  if (with_memo) write_file("T.DBT", std::string(512, '\0'));
}

long long header_bytes() { return std::filesystem::file_size("T.DBF") - 1 - kRecords * kRecordBytes; }

// T.DBF opened in the current work area through reads that the test makes fail.
Table* faulty_table(const std::shared_ptr<FailingReads>& reads) {
  std::unique_ptr<Table> table = Table::read(open_with_reads("T.DBF", Sharing::DenyAll, reads), "T.DBF");
  EXPECT_TRUE(table);
  work_areas().put(work_areas().current(), std::move(table));
  return work_areas().current_table();
}

enum class Fault { Failing, CutShort };

// The second read of the records fails, or finds the file ending in the middle of the
// records; the first block read is whole either way.
void break_reads(FailingReads& reads, Fault fault) {
  if (fault == Fault::Failing) reads.fail_from(2);
  else reads.cut_at(header_bytes() + kRecords * kRecordBytes * 2 / 3);
}

struct Path {
  const char* what;
  bool memo;
  bool one_processor;
};
const Path kPaths[] = {{"records as they are, one thread", false, true},
                       {"records as they are, the workers", false, false},
                       {"field by field, one thread", true, true},
                       {"field by field, the workers", true, false}};

TEST_F(ReadFailureTest, TheDelimitedCopyEndsInTheReadError) {
  for (const Path& path : kPaths) {
    for (Fault fault : {Fault::Failing, Fault::CutShort}) {
      SCOPED_TRACE(std::string(path.what) + (fault == Fault::Failing ? ", failing" : ", cut short"));
      restart();
      std::optional<OneProcessor> one;
      if (path.one_processor) one.emplace();
      write_table(path.memo);
      write_file("T.ASC", "the earlier copy");
      const auto reads = FailingReads::make();
      ASSERT_TRUE(faulty_table(reads));
      break_reads(*reads, fault);
      EXPECT_EQ(ends_with([] { COPY_DELIMITED(Value("T.ASC"), Value("\"")); }), kExitError);
      EXPECT_EQ(reported, (std::vector<std::string>{"DB_ERROR: read error"}));
      EXPECT_EQ(runtime().dos_error, kDosReadFault);
      EXPECT_EQ(runtime().system_error, fault == Fault::Failing ? EIO : 0);
      EXPECT_EQ(read_file("T.ASC"), "the earlier copy");
      EXPECT_EQ(entries().size(), path.memo ? 3u : 2u);  // the table (and memo file) and T.ASC
    }
  }
}

TEST_F(ReadFailureTest, TheCsvFailsWithTheSystemsWords) {
  for (bool one_processor : {true, false}) {
    for (Fault fault : {Fault::Failing, Fault::CutShort}) {
      SCOPED_TRACE(std::string(one_processor ? "one thread" : "the workers") +
                   (fault == Fault::Failing ? ", failing" : ", cut short"));
      restart();
      std::optional<OneProcessor> one;
      if (one_processor) one.emplace();
      write_table(false);
      write_file("T.csv", "the earlier copy");
      const std::string why =
          fault == Fault::Failing ? "Input/output error" : "the table was cut short while it was read";
      // The discard of a dry run reads and checks every record too.
      for (const std::string output : {"T.csv", "/dev/null"}) {
        const auto reads = FailingReads::make();
        Table* table = faulty_table(reads);
        ASSERT_TRUE(table);
        break_reads(*reads, fault);
        const CsvCopy copy = copy_csv(*table, "T.DBF", output, {});
        CLOSE_TABLES();
        ASSERT_TRUE(copy.failure) << output;
        EXPECT_EQ(*copy.failure,
                  "export failed: " + why + (output == "T.csv" ? ", T.csv left as it was" : ", nothing written"));
      }
      EXPECT_EQ(read_file("T.csv"), "the earlier copy");
      EXPECT_EQ(entries(), (std::vector<std::string>{"T.DBF", "T.csv"}));
    }
  }
}

// A memo file whose reads fail fails the export as the table's would: its values are not
// damaged memos left empty.
TEST_F(ReadFailureTest, AMemoFileThatCannotBeReadFailsTheCsv) {
  TableBuilder b;
  b.field("M", 'M', 10);
  for (int i = 0; i < 300; ++i) b.record({std::to_string(1 + i % 2)});
  b.write("T.DBF");
  write_file("T.DBT", std::string(512, '\0') + "one\x1A" + std::string(508, ' ') + "two\x1A");
  for (Fault fault : {Fault::Failing, Fault::CutShort}) {
    SCOPED_TRACE(fault == Fault::Failing ? "failing" : "cut short");
    restart();
    USE(Value("T"));
    Table* table = work_areas().current_table();
    ASSERT_TRUE(table);
    const auto reads = FailingReads::make();
    MemoFile memo(open_with_reads("T.DBT", Sharing::DenyNone, reads), MemoLayout::Dbase3);
    if (fault == Fault::Failing) reads->fail_from(1);
    else reads->cut_at(600);  // the header and the first text only
    const auto page = CodePage::open("CP437");
    CsvWriter writer(csv_layout(table->fields()), *page, &memo);
    write_file("T.csv", "the earlier copy");
    int code = 0;
    OutputSink sink = OutputSink::file("T.csv", code);
    const ExportResult result = run_export(*table, writer, sink);
    CLOSE_TABLES();
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->kind, ExportFailure::Kind::Read);
    EXPECT_EQ(failure_reason(*result.failure),
              fault == Fault::Failing ? "Input/output error" : "the memo file was cut short while it was read");
    EXPECT_EQ(writer.damaged_memos(), 0u);
    EXPECT_EQ(read_file("T.csv"), "the earlier copy");
  }
}

}  // namespace
}  // namespace quarnel::testing
