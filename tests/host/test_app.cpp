// The application's own entry in the window layer's function table.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/app.h"
#include "host/instance.h"
#include "scopedenv.h"
#include "shim/app.h"
#include "shim/winapi.h"
#include "shim/window.h"
#include "tempdir.h"

TEST(HostApp, CenterWindowIsInTheLayersTableAndCentresTheWindowOfAView) {
  auto center = reinterpret_cast<void (*)(HWND)>(SHIMAPI_GetFunc("CenterWindow"));
  ASSERT_EQ(center, &CenterWindow);
  RECT screen;
  SHIM_GetViewPort(&screen, nullptr, true);
  for (bool byView : {true, false}) {
    HWND frame = ShimFrame_Create(10, 20, 300, 200, 0, nullptr);
    HWND view = ShimView_Create(ShimFrame_Content(frame), nullptr, 0);
    ASSERT_NE(view, nullptr);
    center(byView ? view : frame);
    RECT r;
    GetWindowRect(frame, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_LE(std::abs((r.left + r.right) - (screen.left + screen.right)), 1) << byView;
    EXPECT_LE(std::abs((r.top + r.bottom) - (screen.top + screen.bottom)), 1) << byView;
    DestroyWindow(frame);
  }
  center(nullptr);  // nothing
}

namespace {
// The local socket address of a path (cut to what the address can hold).
sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), std::min(path.size(), sizeof addr.sun_path - 1));
  return addr;
}
}  // namespace

// The running program answers a later start when its main loop next comes
// round to the socket. A start that hangs up without waiting for the answer
// leaves it running with the paths taken; one that came while the program
// was busy for seconds waits for the answer instead of starting a second
// program.
TEST(HostInstance, TheRunningProgramTakesPathsFromAStartThatHungUpAndFromOneThatCameWhileItWasBusy) {
  zqtest::TempDir dir("zqinst");
  ASSERT_NE(dir.Path(), "");
  zqtest::ScopedEnv runtime;
  runtime.Set("XDG_RUNTIME_DIR", dir.Path());
  std::vector<std::string> taken;
  ASSERT_TRUE(ListenForOtherInstances([&](const std::vector<std::string>& paths) { taken = paths; }));

  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr = SocketAddress(InstanceSocketPath());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(write(fd, "/hung/up.wav", 13), 13);
  close(fd);
  PollOtherInstances();
  EXPECT_EQ(taken, std::vector<std::string>{"/hung/up.wav"});

  std::atomic<int> handed{-1};
  std::thread later([&] { handed = HandOverToRunningInstance({"/busy/meanwhile.wav"}) ? 1 : 0; });
  // Busy: the main loop comes round again only after three seconds (a
  // loaded machine makes that longer, never shorter).
  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (handed < 0 && std::chrono::steady_clock::now() < end) {
    PollOtherInstances();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  later.join();
  EXPECT_EQ(handed, 1) << "the later start gave up";
  EXPECT_EQ(taken, std::vector<std::string>{"/busy/meanwhile.wav"});
  StopListening();
}

// A start that gave up waiting comes up as a program of its own and listens
// in place of the running one. The first program, ending later, leaves the
// socket of the second alone: later starts still find a program.
TEST(HostInstance, AProgramThatEndsLeavesTheSocketOfOneStartedBesideIt) {
  zqtest::TempDir dir("zqinst");
  ASSERT_NE(dir.Path(), "");
  zqtest::ScopedEnv runtime;
  runtime.Set("XDG_RUNTIME_DIR", dir.Path());
  ASSERT_TRUE(ListenForOtherInstances([](const std::vector<std::string>&) {}));
  std::string path = InstanceSocketPath();
  // The second program removes the file and binds its own socket there.
  int other = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(other, 0);
  sockaddr_un addr = SocketAddress(path);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(other, 8), 0);
  StopListening();
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << "the other program's socket was removed";
  close(other);
}
