// Where outputs go and how they are written: the resolver of output names, the refusal of
// anything but a regular file, and writes to a pipe that wait for its reader only until a
// termination request comes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/output_destination.h"
#include "platform/replacement_file.h"
#include "runtime/runtime.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Kind = OutputDestination::Kind;

// The runtime is shared by the tests in this process, so it is reset on both sides: a termination
// request left over from one test could cut short the pipe writes of another.
class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarnel-outputs-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    runtime().reset();
  }
  void TearDown() override {
    runtime().reset();
    fs::remove_all(dir_);
  }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// Each name goes through both the resolver and ReplacementFile::create, which have to agree. A
// dangling link counts as a file, since nothing irregular stands at its end.
TEST_F(OutputsTest, OutputsAreFilesOrStandardOutputNothingElse) {
  ::close(::open(at("OLD.csv").c_str(), O_CREAT | O_WRONLY, 0644));
  fs::create_directory(at("dir.csv"));
  ::mkfifo(at("fifo.csv").c_str(), 0644);
  fs::create_symlink(at("OLD.csv"), at("to_file.csv"));
  fs::create_symlink(at("nowhere"), at("dangling.csv"));
  fs::create_symlink(at("fifo.csv"), at("to_fifo.csv"));
  fs::create_symlink("/dev/null", at("to_null.csv"));
  struct Case {
    std::string name;
    Kind kind;
    std::string reason;
  } cases[] = {
      {"-", Kind::StandardOutput, ""},
      {at("NEW.csv"), Kind::File, ""},
      {at("OLD.csv"), Kind::File, ""},
      {at("old.CSV"), Kind::File, ""},  // the existing file, found without regard to case
      {at("to_file.csv"), Kind::File, ""},
      {at("dangling.csv"), Kind::File, ""},
      {at("dir.csv"), Kind::Refused, "not a regular file"},
      {at("fifo.csv"), Kind::Refused, "not a regular file"},
      {at("to_fifo.csv"), Kind::Refused, "a link to something that is not a regular file"},
      {"/dev/null", Kind::Discard, ""},
      {at("to_null.csv"), Kind::Discard, ""},
      {"/dev/zero", Kind::Refused, "not a regular file"},
      {"/dev/quarnel-new.csv", Kind::Refused, "under /dev"},
      {"/proc/self/quarnel.csv", Kind::Refused, "under /proc"},
      {"/sys/quarnel.csv", Kind::Refused, "under /sys"},
  };
  for (const Case& c : cases) {
    const OutputDestination d = output_destination(c.name);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.reason, c.reason) << c.name;
    int code = 0;
    ReplacementFile r = ReplacementFile::create(c.name, code);
    // Standard output and the discarding device are accepted as destinations but are no files to
    // replace, so create must refuse them as it does a directory.
    EXPECT_EQ(r.is_open(), c.kind == Kind::File) << c.name;
    if (c.kind != Kind::File) {
      EXPECT_EQ(code, kDosAccessDenied) << c.name;
    }
  }
  EXPECT_EQ(output_destination(at("old.CSV")).path, at("OLD.csv"));
  // Shared memory is an exception to the refusal of names under /dev, checked only where the
  // system has it.
  if (fs::is_directory("/dev/shm")) {
    EXPECT_EQ(output_destination("/dev/shm/quarnel.csv").kind, Kind::File);
  }
  // A replacement put in place by a rename would have turned the pipe or the link into a regular
  // file.
  EXPECT_TRUE(fs::is_fifo(at("fifo.csv")));
  EXPECT_TRUE(fs::is_symlink(at("to_fifo.csv")));
}

TEST_F(OutputsTest, StandardOutputsOwnFileByAnyNameIsStandardOutput) {
  const std::string file = at("stdout.txt");
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Text still in the buffer would otherwise go into the test's file once descriptor 1 is
  // switched.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  // The results are only stored while descriptor 1 points to the file, and checked after it is
  // restored: a failure message printed now would land in the file.
  const Kind by_path = output_destination(file).kind;
  const Kind by_proc = output_destination("/proc/self/fd/1").kind;
  const Kind by_dev = output_destination("/dev/stdout").kind;
  const std::optional<std::string> stream = standard_stream_on(fd);
  const bool open_file = is_open_file(STDOUT_FILENO, file);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fd);
  EXPECT_EQ(by_path, Kind::StandardOutput);
  EXPECT_EQ(by_proc, Kind::StandardOutput);
  if (fs::is_symlink("/dev/stdout")) {
    EXPECT_EQ(by_dev, Kind::StandardOutput);
  }
  EXPECT_EQ(stream, "standard output");
  EXPECT_TRUE(open_file);
  const int again = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // The same file is no longer a standard stream once descriptor 1 is back, so the answer follows
  // the present state of the descriptors and not the name.
  EXPECT_EQ(standard_stream_on(again), std::nullopt);
  ::close(again);
}

// A pipe whose reader reads slowly gets every byte in order; one whose reader never reads
// holds the write only until a termination request comes.
TEST_F(OutputsTest, WritesToAPipeWaitForItsReaderUntilTheProgramIsToEnd) {
  // By default SIGPIPE would end the whole test program at the write to the pipe without a reader;
  // ignored, it lets that write return an error.
  std::signal(SIGPIPE, SIG_IGN);
  // One MiB is more than a pipe holds by default, so the write cannot finish before something is
  // read. The repeating alphabet makes lost or swapped blocks show: 4096 leaves 14 when divided by
  // 26.
  std::string text(1 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

  int slow[2];
  ASSERT_EQ(::pipe(slow), 0);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(slow[0], buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<std::size_t>(n));
      if (got.size() % (64 * 4096) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  {
    // The inner scope matters: the reader's loop ends only when the write end is closed, which
    // happens as this object goes. Otherwise the join below would wait for ever.
    DosFile out = DosFile::adopt(slow[1]);
    EXPECT_EQ(out.write(text.data(), text.size()), static_cast<long long>(text.size()));
  }
  reader.join();
  ::close(slow[0]);
  EXPECT_EQ(got, text);

  int stuck[2];
  ASSERT_EQ(::pipe(stuck), 0);
  // The request must come from a second thread, because this one is held in the write once the
  // pipe is full.
  std::thread requester([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Runtime::request_termination(SIGTERM);
  });
  DosFile out = DosFile::adopt(stuck[1]);
  const long long written = out.write(text.data(), text.size());
  requester.join();
  EXPECT_LT(written, static_cast<long long>(text.size()));
  EXPECT_EQ(out.last_error(), kDosWriteFault);
  // Non-blocking mode belongs to the open pipe and not to one descriptor, so leaving it set would
  // change the writes of everyone sharing it.
  EXPECT_EQ(::fcntl(stuck[1], F_GETFL) & O_NONBLOCK, 0);  // the flags are as they were
  ::close(stuck[0]);

  // A reader that went away: a failed write.
  runtime().reset();
  // The reset above withdraws the termination request, so the failure below comes from the missing
  // reader alone.
  int gone[2];
  ASSERT_EQ(::pipe(gone), 0);
  ::close(gone[0]);
  int code = 0;
  const std::string_view piece(text);
  EXPECT_EQ(write_descriptor(gone[1], std::span(&piece, 1), code), -1);
  EXPECT_NE(code, kDosOk);
  ::close(gone[1]);
}

// The crash handler's path of the unfinished output follows the replacement through moves.
TEST_F(OutputsTest, TheUnfinishedOutputIsRemovedWhereverItsReplacementMoved) {
  int code = 0;
  ReplacementFile first = ReplacementFile::create(at("A.ASC"), code);
  ASSERT_TRUE(first.is_open());
  // The path has to survive both kinds of move, construction here and assignment to an empty
  // object below.
  ReplacementFile moved = std::move(first);
  ReplacementFile other;
  other = std::move(moved);
  remove_unfinished_replacement();
  int left = 0;
  // The count is taken while the last owner is still alive, so its destructor cannot be what
  // removed the file.
  for (const auto& e : fs::directory_iterator(dir_)) left += e.path().filename().string().ends_with(".tmp");
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace quarnel
