#include "platform/replacement_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

class ReplacementFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarnel-replace-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    out_ = dir_ + "/X.ASC";
    std::ofstream(out_) << "the earlier copy";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string contents() const {
    std::ifstream in(out_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The hidden temporary files in the directory.
  int temporaries() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().ends_with(".tmp")) ++n;
    return n;
  }
  // The descriptor the replacement writes through, found as the one open on its file.
  int descriptor_of_temporary() const {
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = fs::read_symlink(e.path(), error).string();
      if (target.starts_with(dir_ + "/.") && target.ends_with(".tmp")) return std::stoi(e.path().filename());
    }
    return -1;
  }

  std::string dir_;
  std::string out_;
};

TEST_F(ReplacementFileTest, FailedRenameCanBeTriedAgain) {
  int error = -1;
  ReplacementFile file = ReplacementFile::create(out_, error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(file.write("new", 3), 3);
  // Something the rename cannot replace takes the output's place meanwhile.
  fs::remove(out_);
  fs::create_directories(out_ + "/full");
  EXPECT_NE(file.commit(), kDosOk);
  EXPECT_EQ(file.last_system_error(), EISDIR);
  EXPECT_TRUE(file.can_retry());
  EXPECT_EQ(temporaries(), 1);
  fs::remove_all(out_);
  EXPECT_EQ(file.commit(), kDosOk);
  EXPECT_EQ(contents(), "new");
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(ReplacementFileTest, FailedCloseLosesTheNewFileAndKeepsTheOld) {
  int error = -1;
  ReplacementFile file = ReplacementFile::create(out_, error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(file.write("new", 3), 3);
  // The file system reports the failure only at the close, as a network file system may.
  struct FailingClose : SystemCalls {
    int close(int fd) override {
      SystemCalls::close(fd);
      errno = EIO;
      return -1;
    }
  } failing_close;
  set_system_calls(&failing_close);
  const int code = file.commit();
  set_system_calls(nullptr);
  EXPECT_EQ(code, kDosAccessDenied);
  EXPECT_EQ(file.last_system_error(), EIO);
  EXPECT_FALSE(file.can_retry());
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(contents(), "the earlier copy");
}

// A failure keeps the system's own error beside its DOS code, for messages in the system's
// words, which are the C locale's; a failure the system gave no error for has the words of
// its DOS code.
TEST_F(ReplacementFileTest, FailuresKeepTheSystemsErrorAndItsWords) {
  int code = 0, error = -1;
  EXPECT_FALSE(ReplacementFile::create(dir_ + "/none/X.ASC", code, &error).is_open());
  EXPECT_EQ(code, kDosPathNotFound);
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(DosFile::open(dir_ + "/NONE.DBF", Access::Read, Sharing::DenyNone, code, &error).is_open());
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(ReplacementFile::create(dir_, code, &error).is_open());  // a directory
  EXPECT_EQ(error, EISDIR);
  const struct {
    int system, dos;
    const char* words;
  } cases[] = {{ENOENT, kDosPathNotFound, "No such file or directory"},
               {EACCES, kDosAccessDenied, "Permission denied"},
               {ENOSPC, kDosDiskFull, "No space left on device"},
               {EIO, kDosReadFault, "Input/output error"},
               {0, kDosDiskFull, "No space left on device"},
               {0, kDosReadFault, "Input/output error"},
               {EWOULDBLOCK, kDosSharingViolation, "in use by another program"}};
  for (const auto& c : cases) EXPECT_EQ(system_error_words(c.system, c.dos), c.words) << c.system << " " << c.dos;
}

// A replacing output keeps the old file's permission bits and, where the process may, its
// owner and group, but never a set-user-ID, set-group-ID or sticky bit: the contents are
// the runner's now. A new output has the usual mode.
TEST_F(ReplacementFileTest, TheNewFileKeepsPermissionsButNoSetIdBits) {
  const uid_t nobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(out_.c_str(), nobody, nobody), 0);
  }
  const struct { mode_t old_mode, new_mode; } cases[] = {{06755, 0755}, {07777, 0777}, {01640, 0640}, {04600, 0600}};
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(out_.c_str(), c.old_mode), 0);
    int error = -1;
    ReplacementFile file = ReplacementFile::create(out_, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(file.write("new", 3), 3);
    ASSERT_EQ(file.commit(), kDosOk);
    struct stat st;
    ASSERT_EQ(::stat(out_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.new_mode) << std::oct << c.old_mode;
    EXPECT_EQ(st.st_uid, root ? nobody : ::geteuid());
    EXPECT_EQ(st.st_gid, root ? nobody : st.st_gid);
  }
  const mode_t mask = ::umask(022);
  int error = -1;
  ReplacementFile fresh = ReplacementFile::create(dir_ + "/NEW.ASC", error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(fresh.commit(), kDosOk);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/NEW.ASC").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// The temporary name cannot be guessed: six letters or digits drawn afresh each time, so
// names made in advance, as the process id would let another user make them, block
// nothing.
TEST_F(ReplacementFileTest, TemporaryNamesCannotBeTakenInAdvance) {
  for (int n = 1; n <= 100; ++n)
    std::ofstream(dir_ + "/.X.ASC." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    int error = -1;
    ReplacementFile file = ReplacementFile::create(out_, error);
    ASSERT_EQ(error, 0);
    const std::string temp = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor_of_temporary())).filename();
    ASSERT_TRUE(temp.starts_with(".X.ASC.") && temp.ends_with(".tmp")) << temp;
    const std::string part = temp.substr(7, temp.size() - 11);
    EXPECT_EQ(part.size(), 6u) << temp;
    EXPECT_EQ(part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos)
        << temp;
    names.push_back(part);
    ASSERT_EQ(file.commit(), kDosOk);
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(temporaries(), 100);
}

// A directory that takes no change any more: the rename and the removal of the new file
// both refused.
class ReadOnlyDirectory : public SystemCalls {
 public:
  int rename(const char*, const char*) override { return refused(); }
  int unlink(const char*) override { return refused(); }

 private:
  static int refused() {
    errno = EACCES;
    return -1;
  }
};

// A new file that cannot be removed is named, with the reason, for the failure's line.
TEST_F(ReplacementFileTest, ANewFileThatCannotBeRemovedIsNamed) {
  int error = -1;
  ReplacementFile file = ReplacementFile::create(out_, error);
  ASSERT_EQ(error, 0);
  const std::string temp = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor_of_temporary()));
  ReadOnlyDirectory read_only;
  set_system_calls(&read_only);
  EXPECT_EQ(file.commit(), kDosAccessDenied);
  file.abandon();
  set_system_calls(nullptr);
  EXPECT_EQ(file.left_behind(), temp + " left behind: Permission denied");
  EXPECT_EQ(take_left_behind(), file.left_behind());
  EXPECT_EQ(take_left_behind(), "");
  EXPECT_EQ(contents(), "the earlier copy");
  EXPECT_EQ(temporaries(), 1);
}

// The name of a new file left behind goes into a line: a control character in it is
// quoted, never written to the terminal as it is.
TEST_F(ReplacementFileTest, ANewFileLeftBehindIsNamedQuoted) {
  out_ = dir_ + "/B\033[31mAD.ASC";
  int error = -1;
  ReplacementFile file = ReplacementFile::create(out_, error);
  ASSERT_EQ(error, 0);
  ReadOnlyDirectory read_only;
  set_system_calls(&read_only);
  EXPECT_EQ(file.commit(), kDosAccessDenied);
  file.abandon();
  set_system_calls(nullptr);
  take_left_behind();
  const std::string& words = file.left_behind();
  EXPECT_EQ(words.find('\033'), std::string::npos) << words;
  EXPECT_TRUE(words.starts_with("$'" + dir_ + "/.B\\033[31mAD.ASC.")) << words;
  EXPECT_TRUE(words.ends_with(".tmp' left behind: Permission denied")) << words;
}

// Pieces are written one after another; a write cut short goes on from the first byte not
// written, wherever in the pieces that is.
TEST(DropWrittenTest, DropsWholePiecesAndShortensTheNext) {
  struct Case {
    std::size_t bytes;
    std::vector<std::string_view> left;
  } cases[] = {
      {0, {"ab", "", "cde", "f"}}, {1, {"b", "", "cde", "f"}}, {2, {"cde", "f"}}, {4, {"e", "f"}}, {6, {}}, {9, {}}};
  for (const auto& c : cases) {
    std::vector<std::string_view> pieces{"", "ab", "", "cde", "f"};
    auto left = drop_written(pieces, c.bytes);
    EXPECT_EQ(std::vector<std::string_view>(left.begin(), left.end()), c.left) << c.bytes;
  }
}

TEST_F(ReplacementFileTest, PiecesAreWrittenInOrder) {
  int error = -1;
  ReplacementFile file = ReplacementFile::create(out_, error);
  ASSERT_EQ(error, 0);
  const std::string big(3 << 20, 'x');
  const std::vector<std::string_view> pieces{"new ", "", big, " file"};
  ASSERT_EQ(file.write(pieces), static_cast<long long>(big.size() + 9));
  ASSERT_EQ(file.commit(), kDosOk);
  EXPECT_EQ(contents(), "new " + big + " file");
}

// The replaced file's space is given back after the rename, on a thread of its own: its
// descriptor is closed soon after, and never left open.
TEST_F(ReplacementFileTest, TheReplacedFileIsLetGo) {
  std::ofstream(out_) << std::string(1 << 20, 'o');
  int error = -1;
  ReplacementFile file = ReplacementFile::create(out_, error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(file.write("new", 3), 3);
  ASSERT_EQ(file.commit(), kDosOk);
  EXPECT_EQ(contents(), "new");
  auto replaced_still_open = [this] {
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      if (fs::read_symlink(e.path(), ignored).string() == out_ + " (deleted)") return true;
    }
    return false;
  };
  for (int wait = 0; wait < 1000 && replaced_still_open(); ++wait) ::usleep(10000);
  EXPECT_FALSE(replaced_still_open());
}

}  // namespace
}  // namespace quarnel
