// Where the test runs as root, this thread's file accesses are checked as
// the user nobody's for the scope's life (the process's own user stays), so
// that a file or folder without permission refuses it as it would a user.
// The test's own thread.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "textio.h"

namespace zqtest {

class AsNobody {
 public:
  AsNobody() : mRoot(geteuid() == 0) {
    if (mRoot) setfsuid(kNobody);
  }
  ~AsNobody() {
    if (mRoot) setfsuid(0);
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

  // This thread is refused opening path for reading (or, with flags
  // O_WRONLY, for writing).
  bool Denies(const std::string& path, int flags = O_RDONLY) const {
    int fd = open(path.c_str(), flags);
    if (fd >= 0) close(fd);
    return fd < 0 && errno == EACCES;
  }

 private:
  static const uid_t kNobody = 65534;
  bool mRoot;
};

// The names in folder but "." and "..".
inline std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (struct dirent* e = d ? readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  if (d) closedir(d);
  return names;
}

// What a write that replaces a file did to one the user made read-only.
struct ReadOnlyOutcome {
  bool checked = false;  // false: this process writes every file (nothing was run)
  bool refused = false;  // the write answered false
  bool kept = false;     // the file's bytes and the folder's names are as they were
};

// Makes path (an existing file in folder) read-only, lets anyone write
// folder (so only the file's own permission may refuse), runs write as
// nobody, and puts the permissions back.
inline ReadOnlyOutcome WriteReadOnly(const std::string& folder, const std::string& path,
                                     const std::function<bool()>& write) {
  ReadOnlyOutcome outcome;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || chmod(path.c_str(), 0444) != 0) return outcome;
  chmod(folder.c_str(), 0777);
  const std::string bytes = ReadFile(path);
  const std::set<std::string> names = FolderNames(folder);
  {
    AsNobody nobody;
    outcome.checked = nobody.Denies(path, O_WRONLY);
    if (outcome.checked) outcome.refused = !write();
  }
  outcome.kept = ReadFile(path) == bytes && FolderNames(folder) == names;
  chmod(folder.c_str(), st.st_mode & 07777);
  chmod(path.c_str(), 0644);
  return outcome;
}

}  // namespace zqtest
