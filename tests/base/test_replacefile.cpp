// A file replaced whole: the new bytes with the old permission bits where a
// link leads, or, on any failure, the old file as it was and nothing left
// beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "asnobody.h"
#include "base/replacefile.h"
#include "filesizelimit.h"
#include "tempdir.h"
#include "textio.h"

namespace {

using zqtest::FolderNames;

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(mDir, ""); }

  static bool Put(const std::string& path, const std::string& bytes, mode_t mode) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    return ok && chmod(path.c_str(), mode) == 0;
  }

  static mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // Replaces path with bytes through the helper; its error in *error.
  static bool Replace(const std::string& path, const std::string& bytes, int* error) {
    BASE_FileReplacement file;
    bool ok = file.Open(path.c_str()) && file.Write(bytes.data(), bytes.size()) && file.Commit();
    *error = file.Error();
    return ok;
  }

  zqtest::TempDir mTemp{"zq rf."};  // a space in the path
  std::string mDir = mTemp.Path();
};

TEST_F(ReplaceFile, TheNewBytesTakeTheOldFilesPlaceAndPermissions) {
  std::string path = mDir + "/take.txt";
  ASSERT_TRUE(Put(path, "old bytes, longer than the new ones", 0640));
  int error = -1;
  EXPECT_TRUE(Replace(path, "new", &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(zqtest::ReadFile(path), "new");
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(FolderNames(mDir), std::set<std::string>{"take.txt"});

  // A file that was not there: 0666 less the umask.
  mode_t old = umask(027);
  std::string fresh = mDir + "/fresh.txt";
  bool made = Replace(fresh, "first", &error);
  umask(old);
  EXPECT_TRUE(made);
  EXPECT_EQ(zqtest::ReadFile(fresh), "first");
  EXPECT_EQ(Mode(fresh), 0640u);
  EXPECT_EQ(FolderNames(mDir), (std::set<std::string>{"fresh.txt", "take.txt"}));
}

TEST_F(ReplaceFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
  std::string real = mDir + "/real", linkDir = mDir + "/links";
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(linkDir.c_str(), 0700), 0);
  ASSERT_TRUE(Put(real + "/settings", "old", 0600));
  std::string link = linkDir + "/settings";
  ASSERT_EQ(symlink("../real/settings", link.c_str()), 0);
  int error = -1;
  EXPECT_TRUE(Replace(link, "new", &error));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(zqtest::ReadFile(real + "/settings"), "new");
  EXPECT_EQ(Mode(real + "/settings"), 0600u);
  EXPECT_EQ(FolderNames(real), std::set<std::string>{"settings"});
  EXPECT_EQ(FolderNames(linkDir), std::set<std::string>{"settings"});
}

// New files left by a replacement whose process id is gone here are removed,
// unless a process still holds one locked: one on another machine sharing
// the folder (or in another process id space) is still writing it.
TEST_F(ReplaceFile, OnlyNewFilesNoOneHoldsAreRemovedAsStale) {
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  if (kill(gone, 0) == 0 || errno != ESRCH) GTEST_SKIP() << "the child's process id was taken again";
  std::string path = mDir + "/shared.ini", prefix = ".shared.ini.save-" + std::to_string(gone) + "-";
  ASSERT_TRUE(Put(path, "old", 0644));
  const struct {
    const char* counter;
    bool held;
  } cases[] = {{"0", true}, {"1", false}};
  int held = -1;
  for (const auto& c : cases) {
    std::string name = mDir + "/" + prefix + c.counter;
    ASSERT_TRUE(Put(name, "half written", 0644));
    if (!c.held) continue;
    held = open(name.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  }
  int error = -1;
  EXPECT_TRUE(Replace(path, "new", &error));
  close(held);
  EXPECT_EQ(zqtest::ReadFile(path), "new");
  EXPECT_EQ(FolderNames(mDir), (std::set<std::string>{"shared.ini", prefix + "0"}));
}

// Each failure leaves the old file byte for byte and nothing beside it, and
// names the step's reason.
TEST_F(ReplaceFile, AFailureLeavesTheOldFileAndNothingBesideIt) {
  const struct {
    const char* what;
    mode_t folderMode, fileMode;
    bool asNobody;     // only the permissions refuse (as root: as nobody)
    rlim_t sizeLimit;  // 0: none; else a disk full past it
    int error;
  } cases[] = {
      {"a folder without write permission", 0555, 0666, true, 0, EACCES},
      {"a read-only file", 0777, 0444, true, 0, EACCES},
      {"a full disk", 0700, 0644, false, 1000, EFBIG},
  };
  const std::string old = "old bytes", bytes(8000, 'n');
  // Whether this process can be refused a write at all (as root: as nobody,
  // where the system lets it take on another user's rights).
  ASSERT_EQ(chmod(mDir.c_str(), 0755), 0);
  std::string probe = mDir + "/probe";
  ASSERT_TRUE(Put(probe, old, 0444));
  bool refusable = zqtest::AsNobody().Denies(probe, O_WRONLY);
  ASSERT_EQ(unlink(probe.c_str()), 0);
  for (const auto& c : cases) {
    if (c.asNobody && !refusable) continue;
    SCOPED_TRACE(c.what);
    std::string folder = mDir + "/" + c.what, path = folder + "/file";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(Put(path, old, c.fileMode));
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    bool replaced = false;
    int error = 0;
    if (c.asNobody) {
      zqtest::AsNobody nobody;
      replaced = Replace(path, bytes, &error);
    } else {
      zqtest::FileSizeLimit limit(c.sizeLimit);
      ASSERT_TRUE(limit.IsSet());
      replaced = Replace(path, bytes, &error);
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_TRUE(zqtest::ReadFile(path) == old) << "the old file was changed";
    EXPECT_EQ(FolderNames(folder), std::set<std::string>{"file"});
  }
  if (!refusable) GTEST_SKIP() << "this process writes every file and cannot write as another user";
}

}  // namespace
