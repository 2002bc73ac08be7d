/*
 * Drives the folder lookup through a table of values for one environment variable: a set value
 * comes back without its trailing slashes, while an empty or unset one gives the resources folder
 * beside the running executable.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/resourcefolder.h"

namespace {

// "resources" beside this test program, derived from the kernel's answer.
std::string BesideTheProgram() {
  char exe[4096];
  // readlink writes no terminator, so the returned count bounds the string below; a failure's -1
  // becomes length 0.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? (size_t)n : 0);
  return path.substr(0, path.rfind('/')) + "/resources";
}

TEST(ResourceFolder, EnvironmentFirstWithoutTrailingSlashesElseBesideTheProgram) {
  const char* saved = std::getenv("ZQ_VEXEL_RESOURCES");
  // Copied because the setenv and unsetenv calls below may invalidate the pointer from getenv.
  std::string keep = saved ? saved : "";
  struct Case {
    const char* env;  // null: unset
    std::string folder;
  } cases[] = {
      {"/opt/zq/res", "/opt/zq/res"},
      {"/opt/zq/res//", "/opt/zq/res"},
      {"relative/res/", "relative/res"},
      {"/", "/"},
      {"///", "/"},
      {"", BesideTheProgram()},
      {nullptr, BesideTheProgram()},
  };
  for (const Case& c : cases) {
    if (c.env) {
      setenv("ZQ_VEXEL_RESOURCES", c.env, 1);
    } else {
      unsetenv("ZQ_VEXEL_RESOURCES");
    }
    EXPECT_EQ(BASE_ResourceFolder(), c.folder) << (c.env ? c.env : "(unset)");
  }
  if (saved) {
    setenv("ZQ_VEXEL_RESOURCES", keep.c_str(), 1);
  } else {
    unsetenv("ZQ_VEXEL_RESOURCES");
  }
}

}  // namespace
