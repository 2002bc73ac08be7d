/*
 * Takes the folder from the environment, else from the path of the running executable, and strips
 * trailing slashes from either.
 */
#include "base/resourcefolder.h"

#include <unistd.h>

#include <cstdlib>

std::string BASE_ResourceFolder() {
  std::string folder;
  if (const char* env = std::getenv("ZQ_VEXEL_RESOURCES"); env && *env) {
    folder = env;
  } else {
    char buf[4096];
    // readlink writes no terminator, so only the returned count bounds the text.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, (size_t)n) : std::string();
    size_t slash = exe.rfind('/');
    folder = (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/resources";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}
