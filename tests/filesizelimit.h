// Files of this process may not grow past a size while an object of this
// class lives (as on a full disk, a write past it fails: with EFBIG, the
// signal it would raise ignored); the limit and the signal's handling go
// back when it goes. The test's own thread.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace zqtest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    mSet = getrlimit(RLIMIT_FSIZE, &mOld) == 0;
    struct rlimit limit = mOld;
    limit.rlim_cur = bytes < mOld.rlim_max ? bytes : mOld.rlim_max;
    mHandler = signal(SIGXFSZ, SIG_IGN);
    mSet = mSet && setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (mSet) setrlimit(RLIMIT_FSIZE, &mOld);
    signal(SIGXFSZ, mHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Whether the limit holds.
  bool IsSet() const { return mSet; }

 private:
  struct rlimit mOld;
  void (*mHandler)(int);
  bool mSet;
};

}  // namespace zqtest
