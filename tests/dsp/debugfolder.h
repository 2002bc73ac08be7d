// A private temporary folder as $TMPDIR while a test runs, so that the
// engine's debug folder lies inside it; the old $TMPDIR comes back and the
// folder is removed with all it holds afterwards. The test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tempdir.h"
#include "textio.h"

namespace zqtest {

class DebugFolderScope {
 public:
  DebugFolderScope() {
    mOldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    if (!mTmp.empty()) setenv("TMPDIR", mTmp.c_str(), 1);
    mFolder = mTmp + "/zq-vexel-debug";
  }
  ~DebugFolderScope() {
    if (mOldTmp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", mOldTmp.c_str(), 1);
    }
  }
  DebugFolderScope(const DebugFolderScope&) = delete;
  DebugFolderScope& operator=(const DebugFolderScope&) = delete;

  // The whole content of a file in the debug folder ("" when missing).
  std::string Read(const std::string& name) const { return ReadFile(mFolder + "/" + name); }

  TempDir mTemp{"zqdebug"};
  std::string mTmp = mTemp.Path(), mOldTmp, mFolder;
};

}  // namespace zqtest

class DebugFolder : public ::testing::Test, protected zqtest::DebugFolderScope {
 protected:
  void SetUp() override { ASSERT_NE(mTmp, ""); }
  void TearDown() override { EXPECT_TRUE(mTemp.Remove()); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = mTmp + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};
