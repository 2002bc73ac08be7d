// Text in and out of the tests' world: a whole file as it stands on disk,
// what a shell command prints, and which X windows xdotool finds.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace zqtest {

// The bytes of the file at path; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs cmd through the shell and returns its standard output ("" when the
// shell does not start).
inline std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// The X window ids (one per line) that "xdotool search <args>" prints. Its
// search gives up with an X error when a window vanishes while it walks the
// window tree (other tests' windows come and go): then it asks again.
inline std::string XdoSearch(const std::string& args) {
  for (int tries = 0; tries < 50; ++tries) {
    std::string out = Shell("xdotool search " + args + " 2>&1");
    if (out.find("X Error") == std::string::npos) return out;
    usleep(20000);
  }
  return "";
}

// The first id of XdoSearch(args), "" for none.
inline std::string XdoFirst(const std::string& args) {
  std::string out = XdoSearch(args);
  return out.substr(0, out.find('\n'));
}

}  // namespace zqtest
