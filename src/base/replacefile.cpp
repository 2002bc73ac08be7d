#include "base/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kTempMarker[] = ".save-";
// The attribute that holds a file's access list (the users and groups
// named beside its owner, group and others).
const char kAccessList[] = "system.posix_acl_access";
// Links followed from a name to a file that does not exist yet (the
// system's own bound when it follows them).
const int kMaxLinks = 40;

// dir with its trailing '/', or empty; the name after it.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of every new file's name for target: the target's own name may
// already be as long as a name can be, so only its start.
std::string TempPrefix(const std::string& name) { return "." + name.substr(0, 64) + kTempMarker; }

// The process id in a new file's name ("<prefix><pid>-<counter>"), or 0 when
// the name is not one of ours.
long TempOwner(const char* entry, const std::string& prefix) {
  if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* p = entry + prefix.size();
  char* end = nullptr;
  errno = 0;
  long pid = std::strtol(p, &end, 10);
  if (errno != 0 || end == p || *end != '-' || pid <= 0 || !std::isdigit((unsigned char)p[0])) return 0;
  const char* counter = end + 1;
  std::strtoul(counter, &end, 10);
  if (end == counter || *end != '\0' || !std::isdigit((unsigned char)counter[0])) return 0;
  return pid;
}

// Whether entry of folder d is a regular file of ours that no one holds
// locked: a process that writes a new file keeps it locked, and one whose id
// means nothing here (another machine sharing the folder, another process id
// space) may still be writing it.
bool Abandoned(DIR* d, const char* entry) {
  int fd = openat(dirfd(d), entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
  bool free = ours && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Removes the new files of earlier replacements of the same target whose
// process is gone (killed before it could clean up): only our own regular
// files of our own naming that no one holds.
void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
  std::string prefix = TempPrefix(name);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    long pid = TempOwner(e->d_name, prefix);
    if (pid == 0 || pid == (long)getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    if (Abandoned(d, e->d_name)) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// A file next to target, created here (never an existing one), open for
// reading and writing, its owner's alone (0600, less the umask) and locked
// for as long as it is open (where the file system locks: the lock marks it
// live); -1 (errno says why) when none can be made.
int CreateSibling(const std::string& target, std::string* temp) {
  std::string dir, name;
  SplitPath(target, &dir, &name);
  static std::atomic<unsigned> counter(0);
  for (int attempt = 0; attempt < 100; attempt++) {
    *temp = dir + TempPrefix(name) + std::to_string((long)getpid()) + "-" + std::to_string(counter++);
    int fd = open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The process's umask, read without changing it; 077 (files their owner's
// alone) where the system does not tell it.
mode_t CurrentUmask() {
  mode_t mask = 077;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value & 0777);
    std::fclose(f);
  }
  return mask;
}

// The permission bits a plain file made in folder dir with mode would have:
// the system's own answer, from a file that never has a name (the umask, or
// instead a default access list of the folder, applied as for any file);
// mode less the umask where the system makes no such files.
mode_t NewFileMode(const std::string& dir, unsigned mode) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode & 07777);
  struct stat st;
  bool made = fd >= 0 && fstat(fd, &st) == 0;
  if (fd >= 0) close(fd);
  return made ? st.st_mode & 07777 : mode & 07777 & ~CurrentUmask();
}

// The file a save to path replaces into *target: the file there, or where
// the links from path end, also at a file a link names that does not exist
// yet (so that a link stays a link). *exists tells whether a file is there,
// *st its status. False (errno says why) when path cannot be followed: a
// loop of links, a folder that may not be searched, a link whose end has a
// full name longer than the system takes.
bool FindTarget(const char* path, std::string* target, struct stat* st, bool* exists) {
  *target = path;
  *exists = stat(path, st) == 0;
  if (*exists) {
    char* real = realpath(path, nullptr);
    if (!real) {
      // A name that is no link is replaced as it is named; a link named so
      // would become a plain file.
      int error = errno;
      struct stat own;
      if (lstat(path, &own) == 0 && !S_ISLNK(own.st_mode)) return true;
      errno = error;
      return false;
    }
    *target = real;
    std::free(real);
    return true;
  }
  if (errno != ENOENT) return false;
  // Each link read in turn, its text taken from the link's own folder, up to
  // the name where nothing is.
  for (int links = 0; links <= kMaxLinks; links++) {
    if (lstat(target->c_str(), st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st->st_mode)) {  // made meanwhile
      *exists = true;
      return true;
    }
    char to[PATH_MAX];
    ssize_t n = readlink(target->c_str(), to, sizeof to);
    if (n < 0) return false;
    if (n == 0 || static_cast<size_t>(n) == sizeof to) {
      errno = n == 0 ? ENOENT : ENAMETOOLONG;
      return false;
    }
    std::string dir, name;
    SplitPath(*target, &dir, &name);
    *target = to[0] == '/' ? std::string(to, static_cast<size_t>(n)) : dir + std::string(to, static_cast<size_t>(n));
  }
  errno = ELOOP;
  return false;
}

// Whether a file of st's kind may be replaced: a plain file only (a pipe,
// socket or device would lose what it is); errno tells why not.
bool Replaceable(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
  return false;
}

// The access list of the file at path, as the system stores it, into
// *list: empty when it has none (also where the file system keeps none);
// false (errno says why) when it cannot be read.
bool ReadAccessList(const std::string& path, std::string* list) {
  for (;;) {
    ssize_t size = getxattr(path.c_str(), kAccessList, nullptr, 0);
    if (size < 0) {
      list->clear();
      return errno == ENODATA || errno == ENOTSUP;
    }
    list->resize(static_cast<size_t>(size));
    ssize_t got = getxattr(path.c_str(), kAccessList, &(*list)[0], list->size());
    if (got >= 0) {
      list->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
}

// Gives the new file fd the access list list (empty: none, so that no entry
// it inherited from its folder stays); false (errno says why) when the
// system refuses.
bool GiveAccessList(int fd, const std::string& list) {
  if (!list.empty()) return fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0;
  return fremovexattr(fd, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Gives the new file fd, once written, its lasting permissions: mode, and
// group when not negative. Where the group cannot be kept (or the file's
// own group is not known) its bits are dropped, so that no other group may
// read the file; where the file system keeps no permissions (they cannot be
// changed) the file stays its owner's.
void GivePermissions(int fd, mode_t mode, long group) {
  struct stat st;
  gid_t old = static_cast<gid_t>(group);
  bool kept = group < 0 || (fstat(fd, &st) == 0 && (st.st_gid == old || fchown(fd, static_cast<uid_t>(-1), old) == 0));
  if (!kept) mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
  fchmod(fd, mode);
}

// Whether this thread may write the existing regular file path in place:
// the system asked with an open for writing that changes nothing (so the
// superuser and the file system's own rules answer as they would for a
// write); errno holds the reason when not. A file gone meanwhile may be
// written.
bool MayWrite(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  close(fd);
  return true;
}

}  // namespace

bool BASE_FileReplacement::Open(const char* path, unsigned newMode) {
  if (mFd >= 0) return Fail(EBUSY);
  if (!path || !*path) return Fail(ENOENT);
  struct stat st;
  bool exists = false;
  if (!Step(FindTarget(path, &mTarget, &st, &exists))) return false;
  if (exists && !Step(Replaceable(st) && MayWrite(mTarget) && ReadAccessList(mTarget, &mAccessList))) return false;
  std::string dir, name;
  SplitPath(mTarget, &dir, &name);
  RemoveStaleTemporaries(dir, name);
  mFd = CreateSibling(mTarget, &mNewPath);
  if (!Step(mFd >= 0)) return false;
  mMode = exists ? st.st_mode & 07777 : NewFileMode(dir, newMode);
  mGroup = exists ? static_cast<long>(st.st_gid) : -1;
  mReplacing = exists;
  return true;
}

bool BASE_FileReplacement::Write(const void* data, size_t bytes) {
  if (mFd < 0) return Fail(EBADF);
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t done = write(mFd, p, bytes);
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) return Fail(ENOSPC);
    if (!Step(done > 0)) return false;
    p += done;
    bytes -= static_cast<size_t>(done);
  }
  return true;
}

bool BASE_FileReplacement::Commit() {
  if (mFd < 0) return Fail(EBADF);
  bool ok = mError == 0 && (!mReplacing || Step(GiveAccessList(mFd, mAccessList)));
  if (ok) GivePermissions(mFd, mMode, mGroup);
  ok = ok && Step(fsync(mFd) == 0);
  int fd = mFd;
  mFd = -1;
  if (!Step(close(fd) == 0)) ok = false;
  if (ok && !Step(rename(mNewPath.c_str(), mTarget.c_str()) == 0)) ok = false;
  if (!ok) unlink(mNewPath.c_str());
  mNewPath.clear();
  return ok;
}

void BASE_FileReplacement::Abandon() {
  if (mFd < 0) return;
  close(mFd);
  mFd = -1;
  unlink(mNewPath.c_str());
  mNewPath.clear();
}

bool BASE_FileReplacement::Step(bool done) { return done || Fail(errno ? errno : EIO); }

bool BASE_FileReplacement::Fail(int error) {
  if (mError == 0) mError = error;
  return false;
}
