// A script of several tables whose middle table fails once its part has begun.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "export/table_export.h"
#include "platform/system_calls.h"
#include "support/data_fixture.h"
#include "support/failing_writes.h"

namespace quarnel::testing {
namespace {

using SqlScriptTest = DataTest;

// Reads of B.DBF past its first `good` bytes fail as a failing disk fails them.
class FailingTable : public SystemCalls {
 public:
  explicit FailingTable(off_t good) : good_(good) {}
  int open(const char* path, int flags, mode_t mode) override {
    const int fd = SystemCalls::open(path, flags, mode);
    const std::string name = path;
    if (fd >= 0 && name.size() >= 5 && name.compare(name.size() - 5, 5, "B.DBF") == 0) {
      const std::lock_guard lock(mutex_);
      failing_.insert(fd);
    }
    return fd;
  }
  int close(int fd) override {
    {
      const std::lock_guard lock(mutex_);
      failing_.erase(fd);
    }
    return SystemCalls::close(fd);
  }
  ssize_t pread(int fd, void* buf, std::size_t n, off_t offset) override {
    if (offset + static_cast<off_t>(n) > good_) {
      const std::lock_guard lock(mutex_);
      if (failing_.count(fd)) {
        errno = EIO;
        return -1;
      }
    }
    return SystemCalls::pread(fd, buf, n, offset);
  }

 private:
  off_t good_;
  std::mutex mutex_;
  std::set<int> failing_;
};

void write_tables() {
  for (const char* name : {"A.DBF", "C.DBF"}) {
    TableBuilder b;
    b.field("V", 'C', 2);
    b.record({"ok"});
    b.write(name);
  }
  TableBuilder b;
  b.field("TEXT", 'C', 200);
  for (int i = 0; i < 20000; ++i) b.record({std::string(200, 'x')});
  b.write("B.DBF");
}

// The three tables into one script at `output`, B failing far into its records; the
// outcome of each and of the script's finish.
std::vector<std::string> exported(const std::string& output) {
  SqlScript script;
  const ExportFormat format = SqlFormat{{}, &script};
  const OutputDestination destination = output_destination(output);
  std::vector<std::string> said;
  FailingTable calls(3000000);
  const InjectedCalls failing(calls);
  for (const char* name : {"A.DBF", "B.DBF", "C.DBF"}) {
    USE(Value(name));
    Table* table = work_areas().current_table();
    const ExportOutcome outcome = export_records(*table, name, format, destination);
    CLOSE_TABLES();
    said.push_back(outcome.failure ? outcome.failure->words : std::to_string(outcome.lines) + " lines");
  }
  const std::optional<ExportFailure> finished = script.finish();
  said.push_back(finished ? finished->words : "finished");
  return said;
}

}  // namespace

// The file is removed at once and the earlier one of its name kept; the tables after the
// failing one are left out.
TEST_F(SqlScriptTest, AFileScriptGivenUpKeepsTheEarlierFile) {
  write_tables();
  write_file("ALL.sql", "the earlier script");
  EXPECT_EQ(exported("ALL.sql"),
            (std::vector<std::string>{"1 lines", "export failed: Input/output error, ALL.sql left as it was",
                                      "left out, the script failed at an earlier table", "finished"}));
  EXPECT_EQ(read_file("ALL.sql"), "the earlier script");
  EXPECT_EQ(entries(), (std::vector<std::string>{"A.DBF", "ALL.sql", "B.DBF", "C.DBF"}));
}

// On standard output what went out stays; lines follow that no COPY of the table takes,
// after the data that went out, so that psql stops there (the PostgreSQL test loads such
// a script).
TEST_F(SqlScriptTest, AScriptOnStandardOutputGivenUpEndsInLinesNoCopyTakes) {
  write_tables();
  const int saved = ::dup(STDOUT_FILENO);
  const int out = ::open("out.sql", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_TRUE(saved >= 0 && out >= 0);
  ::dup2(out, STDOUT_FILENO);
  const std::vector<std::string> said = exported("-");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(out);
  EXPECT_EQ(said, (std::vector<std::string>{"1 lines", "export failed: Input/output error, standard output cut short",
                                            "left out, the script failed at an earlier table", "finished"}));
  const std::string script = read_file("out.sql");
  const std::size_t copy = script.find("COPY :\"quarnel_schema\".\"b\" (\"TEXT\") FROM STDIN;\n");
  ASSERT_NE(copy, std::string::npos);
  EXPECT_NE(script.find(std::string(200, 'x') + "\n", copy), std::string::npos) << "no record of B went out";
  const std::string breaking = "\n\t\t\n\\.\n";
  ASSERT_GE(script.size(), breaking.size());
  EXPECT_EQ(script.substr(script.size() - breaking.size()), breaking);
  EXPECT_EQ(script.find("COMMIT;\n", copy), std::string::npos);
  EXPECT_EQ(script.find("\"c\""), std::string::npos);
}

}  // namespace quarnel::testing
