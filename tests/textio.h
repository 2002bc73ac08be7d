// Text in and out of the tests' world: a whole file as it stands on disk, and
// what a shell command prints.
#pragma once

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

}  // namespace zqtest
