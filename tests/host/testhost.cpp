// The standalone application with the test plug-in, for the program tests:
//   zq_testhost [--no-gui] [DOCUMENT...]
// A document "hold:CALLBACKS" makes the main thread take the plug-in mutex as
// soon as it arrives, as a long edit or a modal panel would, and keep it until
// the audio callback has run CALLBACKS more times (a minute at most: a callback
// that waits for the mutex runs no more); then it prints
// "held:BEFORE:LOCKED:RELEASED" on standard output, the callback counts read
// before taking the mutex, once it was taken and once it was given back. When
// ZQ_TESTHOST_REPORT names a file, the plug-in's report is written there as the
// application ends. A document "quit:DELAY" chooses Quit DELAY milliseconds
// after it arrived (start/quit cycles).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/app.h"
#include "host/devices.h"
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
unsigned gHoldCallbacks = 0;

void Hold(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  if (!gPlug) return;
  unsigned before = gFeeder.Callbacks(), locked;
  {
    BASE_MutexLock lock(gPlug->GetMutex());
    locked = gFeeder.Callbacks();
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (gFeeder.Callbacks() - locked < gHoldCallbacks && std::chrono::steady_clock::now() < end) usleep(1000);
  }
  std::printf("held:%u:%u:%u\n", before, locked, gFeeder.Callbacks());
  std::fflush(stdout);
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
    if (hold && std::sscanf(hold, "hold:%u", &gHoldCallbacks) == 1) SetTimer(gHWND, 77, 0, Hold);
    const char* quit = std::strstr(path, "quit:");
    if (quit && std::sscanf(quit, "quit:%d", &delay) == 1) SetTimer(gHWND, 78, delay, Quit);
  };

  return HostMain(argc, argv, plugin);
}
