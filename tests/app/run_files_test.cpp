// The files a run reads: which outputs and standard streams would go into one of them.
#include "app/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/table_builder.h"

namespace quarnel {
namespace {

using testing::write_file;

// `in` is built from the path of `dir`, so `dir` must stay declared first; on destruction the
// order reverses and `in` goes before the directory it names.
struct RunFilesTest : ::testing::Test {
  testing::TempDir dir;
  testing::InDirectory in{dir.path()};
};

TEST_F(RunFilesTest, AnOutputThatIsATableOrMemoFileOfTheRunIsRefused) {
  ::mkdir("sub", 0755);
  // c.fpt differs in case from its table C.DBF, so the memo file must be found without regard to
  // case, and in the table's own directory.
  for (const char* name : {"A.DBF", "A.DBT", "B.csv", "sub/C.DBF", "sub/c.fpt", "OTHER.ASC", "D.DBF"})
    write_file(name, name);
  // A hard link is the same file under another name, which a comparison of names alone would miss.
  ASSERT_EQ(::link("A.DBF", "HARD.ASC"), 0);
  ASSERT_EQ(::symlink("A.DBF", "LINK.ASC"), 0);
  // D.DBF is no table of this run; NOPE.DBF is no file.
  const RunFiles run({"A.DBF", "B.csv", "sub/C.DBF", "NOPE.DBF"});
  const std::optional<std::string> table = "it is a table of this run";
  const std::optional<std::string> memo = "it is the memo file of a table of this run";
  struct Case {
    const char* output;
    std::optional<std::string> refusal;
  } cases[] = {
      {"A.DBF", table},
      {"./A.DBF", table},
      {"B.csv", table},
      {"HARD.ASC", table},
      {"A.DBT", memo},
      {"sub/c.fpt", memo},
      // A link is replaced, not written through; other files and new names are outputs.
      {"LINK.ASC", std::nullopt},
      {"OTHER.ASC", std::nullopt},
      {"D.DBF", std::nullopt},
      {"NEW.ASC", std::nullopt},
      {"sub", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(run.refusal(c.output), c.refusal) << c.output;
}

TEST_F(RunFilesTest, AStreamOpenOnATableOrMemoFileOfTheRunNamesIt) {
  write_file("A.DBF", "table");
  write_file("a.dbt", "memo");
  write_file("LOG.TXT", "log");
  // Only the table is named to the run; a.dbt has to be found from it, and is reported as it is
  // spelled on disk.
  const RunFiles run({"A.DBF"});
  struct Case {
    const char* file;
    std::optional<std::string> named;
  } cases[] = {{"A.DBF", "A.DBF"}, {"a.dbt", "a.dbt"}, {"LOG.TXT", std::nullopt}};
  for (const Case& c : cases) {
    const int fd = ::open(c.file, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(run.on_descriptor(fd), c.named) << c.file;
    ::close(fd);
  }
  // A descriptor that is not open names no file and gives an empty answer.
  EXPECT_EQ(run.on_descriptor(-1), std::nullopt);
}

// Standard error put on each file for the call, then given back.
bool standard_error_on(const std::string& file) {
  const int saved = ::dup(STDERR_FILENO);
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  // The answer is held until descriptor 2 is put back, so the caller's expectation runs with the
  // real standard error.
  const bool read_here = standard_error_is_read_here();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  return read_here;
}

TEST_F(RunFilesTest, StandardErrorOnAFileTheFullScreenReadsHere) {
  for (const char* name : {"T.DBF", "t.dbf", "NOTES.DBT", "n.fpt", "COLORS.MEM", "colors.mem", "T.ASC", "LOG.TXT"})
    write_file(name, name);
  ASSERT_EQ(::link("T.DBF", "HARD.LOG"), 0);
  ::mkdir("sub", 0755);
  // S.DBF has a table's extension but lies outside the current directory, so it expects false;
  // HARD.LOG has none and expects true, being the same file as T.DBF.
  write_file("sub/S.DBF", "elsewhere");
  struct Case {
    const char* file;
    bool read_here;
  } cases[] = {{"T.DBF", true},      {"t.dbf", true},    {"NOTES.DBT", true}, {"n.fpt", true},    {"COLORS.MEM", true},
               {"colors.mem", true}, {"HARD.LOG", true}, {"T.ASC", false},    {"LOG.TXT", false}, {"sub/S.DBF", false}};
  for (const Case& c : cases) EXPECT_EQ(standard_error_on(c.file), c.read_here) << c.file;
}

}  // namespace
}  // namespace quarnel
