// A private folder under /tmp for a test: made by the constructor, removed
// with all it holds (read-only parts too) by Remove or when the object goes.
// The test's own thread.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zqtest {

class TempDir {
 public:
  // A folder named /tmp/<prefix>XXXXXX; Path() is "" when it could not be made.
  explicit TempDir(const std::string& prefix = "zq-") {
    std::string name = "/tmp/" + prefix + "XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) mPath = buf.data();
  }
  ~TempDir() { Remove(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return mPath; }
  // Removes the folder now; true when it is gone (also when it never was).
  bool Remove() {
    if (mPath.empty()) return true;
    std::string cmd = "chmod -R u+w '" + mPath + "' 2>/dev/null; rm -rf '" + mPath + "'";
    bool gone = std::system(cmd.c_str()) == 0 && access(mPath.c_str(), F_OK) != 0;
    mPath.clear();
    return gone;
  }

 private:
  std::string mPath;
};

}  // namespace zqtest
