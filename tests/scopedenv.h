// An environment variable set for a test and put back as it was (or unset
// again) when the object goes. The test's own thread.
#pragma once

#include <cstdlib>
#include <string>

namespace zqtest {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() { Restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets name to value; what it held before comes back when the object goes
  // (or at the next Set).
  void Set(const std::string& name, const std::string& value) {
    Restore();
    const char* old = getenv(name.c_str());
    mName = name;
    mHad = old != nullptr;
    mKept = old ? old : "";
    setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  void Restore() {
    if (mName.empty()) return;
    if (mHad)
      setenv(mName.c_str(), mKept.c_str(), 1);
    else
      unsetenv(mName.c_str());
    mName.clear();
  }

  std::string mName;
  bool mHad = false;
  std::string mKept;
};

}  // namespace zqtest
