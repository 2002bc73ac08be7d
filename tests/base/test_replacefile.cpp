// A file replaced whole: the new bytes with the old permission bits where a
// link leads, or, on any failure, the old file as it was and nothing left
// beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "asnobody.h"
#include "base/replacefile.h"
#include "filesizelimit.h"
#include "tempdir.h"
#include "textio.h"

namespace {

using zqtest::FolderNames;

// Makes every later call of calls in this process fail (EPERM); false where
// the system cannot. For a child process: it lasts for the process's life.
bool RefuseCalls(const std::vector<long>& calls) {
  std::vector<sock_filter> program{{BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)}};
  for (long call : calls) {
    program.push_back({BPF_JMP | BPF_JEQ | BPF_K, 0, 1, static_cast<__u32>(call)});
    program.push_back({BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EPERM});
  }
  program.push_back({BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW});
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

// Every later change of a file's permission bits fails, as on a file system
// that keeps none.
bool RefusePermissionChanges() {
  std::vector<long> calls = {SYS_fchmod, SYS_fchmodat};
#ifdef SYS_chmod
  calls.push_back(SYS_chmod);
#endif
#ifdef SYS_fchmodat2
  calls.push_back(SYS_fchmodat2);
#endif
  return RefuseCalls(calls);
}

// Every later question for a file's status fails.
bool RefuseStatus() {
  std::vector<long> calls = {SYS_fstat};
#ifdef SYS_newfstatat
  calls.push_back(SYS_newfstatat);
#endif
#ifdef SYS_statx
  calls.push_back(SYS_statx);
#endif
  return RefuseCalls(calls);
}

// Every later change of a file's access list (or other attributes) fails.
bool RefuseListChanges() {
  return RefuseCalls({SYS_fsetxattr, SYS_fremovexattr, SYS_setxattr, SYS_removexattr, SYS_lsetxattr, SYS_lremovexattr});
}

// Hides the system's files about processes (/proc) from this process, as
// where none are mounted: an empty folder over them in a mount namespace of
// its own; false where the system cannot.
bool HideProcFiles() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

// The id of an access list's entry that names no user or group.
const __u32 kNoOne = static_cast<__u32>(ACL_UNDEFINED_ID);

// Sets path's access list (attribute "system.posix_acl_access") or the one
// new files in folder path inherit ("system.posix_acl_default") to entries,
// as the system stores it; false where the file system keeps no lists.
bool SetList(const std::string& path, const char* attribute, const std::vector<posix_acl_xattr_entry>& entries) {
  posix_acl_xattr_header header{POSIX_ACL_XATTR_VERSION};
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof entries[0]);
  return setxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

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

  // The kind of what is at path itself (S_IFMT bits; a link is a link), 0
  // when nothing is.
  static mode_t Kind(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }

  // What a child process's exit code means besides 0 (replaced) and the
  // error (errno) of a failed save: the new file was made for others to
  // read; the system would not change (nothing tried).
  static const int kShown = 254, kUnchanged = 255;

  // Replaces path with "new" in a child process under umask mask, where
  // change (before Open, or before Commit when late) changed the system
  // first; the child's exit code (kUnchanged: a note printed).
  static int ReplaceInChild(const std::string& path, mode_t mask, bool (*change)(), bool late) {
    pid_t child = fork();
    if (child == 0) {
      umask(mask);
      if (!late && !change()) _exit(kUnchanged);
      BASE_FileReplacement file;
      bool ok = file.Open(path.c_str());
      mode_t made = Mode(file.NewPath());
      ok = ok && file.Write("new", 3);
      if (late && !change()) {
        file.Abandon();
        _exit(kUnchanged);
      }
      ok = ok && file.Commit();
      _exit(!ok ? file.Error() : made != 0600 ? kShown : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    if (WEXITSTATUS(status) == kUnchanged)
      std::printf("note: skipped %s: this system cannot be changed so\n", path.c_str());
    return WEXITSTATUS(status);
  }

  // Makes new files in folder inherit a list that lets the group and the
  // user nobody read and write them (the umask then ignored); false (a note
  // printed) where the file system keeps no lists.
  static bool ListFolder(const std::string& folder) {
    bool set = SetList(folder, "system.posix_acl_default",
                       {{ACL_USER_OBJ, 7, kNoOne},
                        {ACL_USER, 6, 65534},
                        {ACL_GROUP_OBJ, 6, kNoOne},
                        {ACL_MASK, 6, kNoOne},
                        {ACL_OTHER, 0, kNoOne}});
    if (!set) std::printf("note: skipped a folder with an access list: this file system keeps none\n");
    return set;
  }

  // path's access list as the system stores it; empty when it has none.
  static std::string List(const std::string& path) {
    char bytes[1024];
    ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
    return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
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
    bool lists;        // the file without a list in a folder whose list
                       // names another user, access lists refused at Commit
    int error;
  } cases[] = {
      {"a folder without write permission", 0555, 0666, true, 0, false, EACCES},
      {"a read-only file", 0777, 0444, true, 0, false, EACCES},
      {"a full disk", 0700, 0644, false, 1000, false, EFBIG},
      {"an access list that cannot be kept", 0700, 0640, false, 0, true, EPERM},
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
    if (c.lists && !ListFolder(folder)) continue;
    ASSERT_TRUE(Put(path, old, c.fileMode));
    if (c.lists) {
      ASSERT_EQ(removexattr(path.c_str(), "system.posix_acl_access"), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    bool replaced = false;
    int error = 0;
    if (c.asNobody) {
      zqtest::AsNobody nobody;
      replaced = Replace(path, bytes, &error);
    } else if (c.lists) {
      error = ReplaceInChild(path, 022, RefuseListChanges, true);
      if (error == kUnchanged) continue;
      replaced = error == 0;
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

// No one may read the new bytes beyond what the old file allowed: the new
// file is its owner's alone while it is written and takes the old file's
// bits (a file that was not there: those of a plain new file) and group
// only once it is whole.
TEST_F(ReplaceFile, TheNewFileIsItsOwnersAloneUntilItIsWhole) {
  // The old file's access list stays (none: none), whatever the folder
  // gives new files; the user 65533 may read "own list".
  const std::string listed = mDir + "/listed";
  ASSERT_EQ(mkdir(listed.c_str(), 0700), 0);
  bool lists = ListFolder(listed);
  const std::vector<posix_acl_xattr_entry> ownList = {{ACL_USER_OBJ, 6, kNoOne},
                                                      {ACL_USER, 4, 65533},
                                                      {ACL_GROUP_OBJ, 4, kNoOne},
                                                      {ACL_MASK, 4, kNoOne},
                                                      {ACL_OTHER, 0, kNoOne}};
  const struct {
    const char* what;
    bool listed;     // in the folder "listed"
    mode_t oldMode;  // 0: no file there
    bool ownList;    // the old file in "listed" has a list of its own, else none
    mode_t umask, mode;
  } cases[] = {
      {"an old file others may read", false, 0644, false, 022, 0644},
      {"a private old file", false, 0600, false, 0, 0600},
      {"no file there", false, 0, false, 0, 0666},
      {"no file there, the umask ignored", true, 0, false, 077, 0660},
      {"no list", true, 0640, false, 022, 0640},
      {"own list", true, 0640, true, 022, 0640},
  };
  for (const auto& c : cases) {
    if (c.listed && !lists) continue;
    SCOPED_TRACE(c.what);
    std::string path = (c.listed ? listed : mDir) + "/" + c.what;
    if (c.oldMode) {
      ASSERT_TRUE(Put(path, "old", c.oldMode));
    }
    if (c.oldMode && c.listed) {
      ASSERT_TRUE(c.ownList ? SetList(path, "system.posix_acl_access", ownList)
                            : removexattr(path.c_str(), "system.posix_acl_access") == 0);
    }
    std::string list = List(path);
    mode_t umaskBefore = umask(c.umask);
    BASE_FileReplacement file;
    bool opened = file.Open(path.c_str());
    mode_t opening = Mode(file.NewPath());
    bool written = file.Write("new", 3);
    mode_t writing = Mode(file.NewPath());
    bool committed = file.Commit();
    umask(umaskBefore);
    EXPECT_TRUE(opened && written && committed);
    EXPECT_EQ(opening, 0600u);
    EXPECT_EQ(writing, 0600u);
    EXPECT_EQ(Mode(path), c.mode);
    if (c.oldMode) {
      EXPECT_TRUE(List(path) == list) << "the old file's access list was not kept";
    }
  }

  // In a child process whose system is changed first. Where permissions
  // cannot be changed (as on a file system that keeps none; here the system
  // refuses each change) the new file keeps the bits it was made with, which
  // shows them even for a moment: its owner's alone. Where the system does
  // not tell the umask, a new file still has the bits a plain one would.
  const struct {
    const char* what;
    bool (*change)();
    mode_t oldMode, umask, mode;
  } changed[] = {
      {"a file system that keeps no permissions", RefusePermissionChanges, 0600, 0, 0600},
      {"no proc files", HideProcFiles, 0, 022, 0644},
  };
  for (const auto& c : changed) {
    SCOPED_TRACE(c.what);
    std::string path = mDir + "/" + c.what;
    if (c.oldMode) {
      ASSERT_TRUE(Put(path, "old", c.oldMode));
    }
    int code = ReplaceInChild(path, c.umask, c.change, false);
    if (code == kUnchanged) continue;
    EXPECT_EQ(code, 0) << (code == kShown ? "the new file was made for others to read" : std::strerror(code));
    EXPECT_EQ(zqtest::ReadFile(path), "new");
    EXPECT_EQ(Mode(path), c.mode);
  }

  // The old file's group stays; where the process may not give the new
  // file that group, or cannot tell which group the new file has, the group
  // loses its access instead. Root gives any group; as nobody, only its own.
  if (geteuid() != 0) GTEST_SKIP() << "only root makes a file of a group it is not in";
  ASSERT_EQ(chmod(mDir.c_str(), 0777), 0);
  const gid_t other = 65534;
  const struct {
    const char* what;
    bool asNobody;
    bool (*late)();  // refuses calls before Commit (in a child process)
    mode_t mode;
    bool keepsGroup;
  } groups[] = {
      {"shared, saved by root", false, nullptr, 0666, true},
      {"shared, saved by nobody", true, nullptr, 0606, false},
      {"shared, the new file's status unknown", false, RefuseStatus, 0606, false},
  };
  for (const auto& c : groups) {
    SCOPED_TRACE(c.what);
    std::string shared = mDir + "/" + c.what;
    ASSERT_TRUE(Put(shared, "old", 0666));
    ASSERT_EQ(chown(shared.c_str(), 0, other), 0);
    int error = -1;
    bool replaced = false;
    if (c.asNobody) {
      zqtest::AsNobody nobody;
      replaced = Replace(shared, "new", &error);
    } else if (c.late) {
      error = ReplaceInChild(shared, 0, c.late, true);
      if (error == kUnchanged) continue;
      replaced = error == 0;
    } else {
      replaced = Replace(shared, "new", &error);
    }
    EXPECT_TRUE(replaced) << std::strerror(error);
    EXPECT_EQ(zqtest::ReadFile(shared), "new");
    EXPECT_EQ(Mode(shared), c.mode);
    struct stat st;
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    if (c.keepsGroup) {
      EXPECT_EQ(st.st_gid, other);
    }
  }
}

// Only a plain file, or where links lead to one or to a place for one, is
// replaced, and each link stays; anything else is refused with its reason
// and left as it was.
TEST_F(ReplaceFile, OnlyAPlainFileOrWhereLinksLeadIsReplaced) {
  const std::string d = mDir + "/";
  for (const char* folder : {"folder", "made", "links", "long"}) ASSERT_EQ(mkdir((d + folder).c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((d + "fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (d + "socket").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(sock);
  // A device only where this process may make one (root).
  bool device = mknod((d + "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  // A file whose full name is longer than the system takes (18 folders of
  // 250 characters), named through links of names it takes: "half" leads
  // through the first 9 folders.
  std::string nine;
  for (int i = 0; i < 9; i++) nine += std::string(250, 'f') + "/";
  const std::string halfway = "long/" + nine, deep = "half/" + nine + "file";
  // Each link's text is read from its own folder.
  const struct {
    const char* name;
    const char* to;
  } links[] = {
      {"to a folder", "folder"},    {"loop", "loop"},          {"dangling", "made/later"}, {"chain", "links/hop"},
      {"links/hop", "../made/end"}, {"half", halfway.c_str()}, {"far", deep.c_str()}};
  for (const auto& l : links) ASSERT_EQ(symlink(l.to, (d + l.name).c_str()), 0);
  for (const char* start : {"long/", "half/"})
    for (size_t end = nine.find('/'); end != std::string::npos; end = nine.find('/', end + 1))
      ASSERT_EQ(mkdir((d + start + nine.substr(0, end)).c_str(), 0700), 0);
  ASSERT_TRUE(Put(d + deep, "old", 0600));
  const struct {
    const char* name;
    int error;        // 0: replaced
    const char* end;  // the file that then holds the new bytes
  } cases[] = {
      {"fifo", ENOTSUP, nullptr},       {"socket", ENOTSUP, nullptr},   {"device", ENOTSUP, nullptr},
      {"to a folder", EISDIR, nullptr}, {"loop", ELOOP, nullptr},       {"dangling", 0, "made/later"},
      {"chain", 0, "made/end"},         {"far", ENAMETOOLONG, nullptr}, {deep.c_str(), 0, deep.c_str()},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) == "device" && !device) continue;
    SCOPED_TRACE(c.name);
    mode_t kind = Kind(d + c.name);
    int error = -1;
    EXPECT_EQ(Replace(d + c.name, "new", &error), c.error == 0);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(Kind(d + c.name), kind) << "what the name held changed kind";
    if (c.end) {
      EXPECT_EQ(zqtest::ReadFile(d + c.end), "new");
    }
  }
  EXPECT_EQ(Kind(d + "links/hop"), S_IFLNK);
  EXPECT_EQ(FolderNames(d + "made"), (std::set<std::string>{"end", "later"}));
  EXPECT_EQ(FolderNames(d + "folder"), std::set<std::string>{});
  std::set<std::string> names = {"chain", "dangling", "far",  "fifo", "folder", "half",
                                 "links", "long",     "loop", "made", "socket", "to a folder"};
  if (device) names.insert("device");
  EXPECT_EQ(FolderNames(mDir), names);
}

}  // namespace
