// The standalone application with the test plug-in, for the program tests:
//   zq_testhost [--no-gui] [DOCUMENT...]
// A document "hold:DELAY:DURATION" (milliseconds) makes the main thread hold
// the plug-in mutex for DURATION, DELAY after it arrived, as a long edit or a
// modal panel would. When ZQ_TESTHOST_REPORT names a file, the plug-in's
// report is written there as the application ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/app.h"
#include "shim/timers.h"
#include "support_testplug.h"

namespace {

class ReportingPlug : public HostTestPlug {
public:
  using HostTestPlug::HostTestPlug;
  ~ReportingPlug() override {
    if (const char* path = std::getenv("ZQ_TESTHOST_REPORT")) std::ofstream(path) << Report();
  }
};

ReportingPlug* gPlug = nullptr;
int gHoldMs = 0;

void Hold(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  if (!gPlug) return;
  BASE_MutexLock lock(gPlug->GetMutex());
  usleep(static_cast<useconds_t>(gHoldMs) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  bool gui = true;
  for (int i = 1; i < argc; i++)
    if (!std::strcmp(argv[i], "--no-gui")) gui = false;
  HostPlugin plugin;
  plugin.make = [gui](const IFxInstanceInfo& info) { return gPlug = new ReportingPlug(info, gui); };
  plugin.openDocument = [](IFxStandalone*, const char* path) {
    gPlug->mDocuments.push_back(path);
    const char* hold = std::strstr(path, "hold:");
    int delay = 0;
    if (hold && std::sscanf(hold, "hold:%d:%d", &delay, &gHoldMs) == 2) SetTimer(gHWND, 77, delay, Hold);
  };
  return HostMain(argc, argv, plugin);
}
