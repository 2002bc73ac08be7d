// The standalone application with the test plug-in, for the program tests:
//   zq_testhost [--no-gui] [DOCUMENT...]
// A document "hold:DELAY:DURATION" (milliseconds) makes the main thread hold
// the plug-in mutex for DURATION, DELAY after it arrived, as a long edit or a
// modal panel would. When ZQ_TESTHOST_REPORT names a file, the plug-in's
// report is written there as the application ends. A document "quit:DELAY"
// chooses Quit DELAY milliseconds after it arrived (start/quit cycles).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/app.h"
#include "shim/app.h"
#include "shim/messages.h"
#include "shim/timers.h"
#include "shim/winapi.h"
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

void Quit(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  SendMessage(hwnd, WM_COMMAND, SHIM_CMD_QUIT, 0);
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
    const char* quit = std::strstr(path, "quit:");
    if (quit && std::sscanf(quit, "quit:%d", &delay) == 1) SetTimer(gHWND, 78, delay, Quit);
  };

  return HostMain(argc, argv, plugin);
}
