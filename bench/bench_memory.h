// The process's resident memory as /proc/self/status reports it, for the
// benchmarks that measure an operation's peak memory. Linux only.
#pragma once

#include <fstream>
#include <string>

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"), or -1.
inline double StatusMB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return -1.0;
}

// Starts the peak resident memory (VmHWM) afresh from the present one;
// false where the kernel does not allow it.
inline bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}
