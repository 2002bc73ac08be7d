// The screens of the window layer on a private X server whose screen (1440 x
// 600) RandR narrows to one monitor of 800 x 600 at its left: SHIM_GetViewPort
// answers the desktop's monitor, not the X screen; and on one whose monitor
// lies away from the origin, the screen size is the monitor's own. (GDK shows only monitors
// with an output, and the virtual server has one output, so a second monitor
// beside it cannot be made here; the choice among several monitors is tested
// on the headless platform.)
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "display.h"
#include "needs.h"
#include "shim/dialog.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/keys.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/winapi.h"
#include "tempdir.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace {

const char kChild[] = "ZQ_TEST_SPLIT_SCREEN";

// In the layer's screen coordinates (y upward from the monitor's lower edge)
// the monitor spans x 0..800, y 0..600; the screen's right part has none.
void check_viewports() {
  ASSERT_TRUE(display_start());
  struct Case {
    const char* what;
    bool has_source;
    RECT source;
  } cases[] = {
      {"centre on the monitor", true, {380, 280, 420, 320}},
      {"centre beside the monitor, on the screen's right part", true, {1100, 350, 1140, 370}},
      {"edges in either order", true, {1140, 370, 1100, 350}},
      {"no source", false, {}},
  };
  for (const Case& c : cases)
    for (bool work : {false, true}) {
      RECT r{-1, -1, -1, -1};
      SHIM_GetViewPort(&r, c.has_source ? &c.source : nullptr, work);
      EXPECT_EQ(r.left, 0) << c.what;
      EXPECT_EQ(r.top, 0) << c.what;
      EXPECT_EQ(r.right, 800) << c.what << ": the monitor, not the 1440 pixels of the X screen";
      EXPECT_EQ(r.bottom, 600) << c.what;
    }
}

// Narrows the server's screen to one monitor of 800 x 600 with its top left
// at (x, y) in X coordinates; the monitor lasts while the connection is open.
// Null when that fails.
Display* make_monitor(const std::string& display, int x = 0, int y = 0) {
  Display* d = XOpenDisplay((":" + display).c_str());
  if (!d) return nullptr;
  Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResources(d, root);
  int n = 0;
  if (res && res->noutput > 0) {
    XRRMonitorInfo* left = XRRAllocateMonitor(d, 1);
    left->name = XInternAtom(d, "LEFT", False);
    left->primary = True;
    left->x = x, left->y = y;
    left->width = 800, left->height = 600, left->mwidth = 200, left->mheight = 150;
    left->outputs[0] = res->outputs[0];  // the output's own monitor goes
    XRRSetMonitor(d, root, left);
    XRRFreeMonitors(left);
    XRRMonitorInfo* all = XRRGetMonitors(d, root, True, &n);
    if (n == 1 && all[0].width != 800) n = 0;
    XRRFreeMonitors(all);
  }
  if (res) XRRFreeScreenResources(res);
  if (n == 1) return d;
  XCloseDisplay(d);
  return nullptr;
}

// Runs one test of this program again, as the child, on a private server of the given size holding one monitor at (x,
// y); the child's output, which ends in "exit 0" when it passed.
std::string run_on_private_server(const char* size, int x, int y, const char* test) {
  zqtest::TempDir dir("zq_screens_");
  std::string displayfile = dir.Path() + "/display";
  // A server of its own, stopped again by its process id.
  std::string start = "Xvfb -displayfd 3 -screen 0 " + std::string(size) + "x24 -nolisten tcp 3>'" + displayfile +
                      "' >/dev/null 2>&1 & echo $!";
  long xvfb = std::strtol(run(start).c_str(), nullptr, 10);
  if (xvfb <= 0) return "Xvfb did not start";
  std::string display;
  for (const gint64 end = g_get_monotonic_time() + (gint64)kHangMs * 1000;
       display.empty() && g_get_monotonic_time() < end;) {
    usleep(50000);
    std::ifstream in(displayfile);
    std::getline(in, display);
  }
  Display* keep = display.empty() ? nullptr : make_monitor(display, x, y);
  if (!keep) {
    kill((pid_t)xvfb, SIGTERM);
    return "the private server or its monitor did not come up";
  }
  // This test again, on that server.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  std::string cmd = std::string(kChild) + "=1 DISPLAY=:" + display + " '" + self + "' --gtest_filter=" + test +
                    " 2>&1; echo \"exit $?\"";
  std::string out = run(cmd);
  XCloseDisplay(keep);
  kill((pid_t)xvfb, SIGTERM);
  return out;
}

TEST(GtkScreens, ViewPortIsTheDesktopsMonitor) {
  if (getenv(kChild)) {
    check_viewports();
    return;
  }
  ZQ_SKIP_UNLESS(system("command -v Xvfb >/dev/null 2>&1") == 0, "needs Xvfb for a server of its own");
  std::string out = run_on_private_server("1440x600", 0, 0, "GtkScreens.ViewPortIsTheDesktopsMonitor");
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

// A main monitor of 800 x 600 away from the origin of a 1440 x 900 screen
// (its top left at X's 640, 300): the screen size is the monitor's width and
// height, not its right and lower edges; its lower left corner is the layer's
// origin, so its rectangle and work area start at x 0, a window placed
// without a parent opens on it and the pointer goes where the layer says;
// a frame moved by another program and another program's window read back
// from there.
TEST(GtkScreens, ScreenSizeIsTheMainMonitorsWidthAndHeight) {
  if (getenv(kChild)) {
    ASSERT_TRUE(display_start());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    RECT r{};
    SHIM_GetViewPort(&r, nullptr, false);
    EXPECT_EQ(r.left, 0) << "the main monitor's left edge";
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.top, 0) << "the main monitor's lower edge";
    EXPECT_EQ(r.bottom, 600);
    // Without a window manager GDK's work area is the part of the monitor
    // within the screen's first 800 x 600 pixels; it starts at the left edge.
    SHIM_GetViewPort(&r, nullptr, true);
    EXPECT_EQ(r.left, 0) << "the work area starts at the main monitor's left edge";
    EXPECT_GT(r.right, 0);
    EXPECT_LE(r.right, 800);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, 600);
    HWND dialog = SHIM_CreateDialog(nullptr, 0x400001, nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    GtkWidget* win = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(dialog));
    int x = -1, y = -1;
    pump_until([&] { return widget_origin(win, &x, &y); });
    EXPECT_EQ(x, 640 + 50) << "a parentless window's place, 50 from the main monitor's left edge";
    EXPECT_GE(y, 300);
    EXPECT_LT(y, 900);
    RECT wr{};
    ASSERT_TRUE(GetWindowRect(ShimWindow_Frame(dialog), &wr));
    EXPECT_EQ(wr.left, 50);
    // A frame moved by another program reads its new place back.
    HWND frame = ShimFrame_Create(100, 100, 200, 150, SHIM_FRAME_TITLED, nullptr);
    ShowWindow(frame, SW_SHOW);
    GtkWidget* fw = (GtkWidget*)ShimGtk_Widget(frame);
    EXPECT_TRUE(pump_until([&] { return widget_origin(fw, &x, &y) && x == 640 + 100; })) << x;
    SHIM_RunRunLoop(1200);  // past the time the layer waits for its own placement
    run_pumping("xdotool windowmove " + std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(fw))) + " 900 400");
    EXPECT_TRUE(pump_until([&] { return GetWindowRect(frame, &wr) && wr.left == 900 - 640; })) << wr.left;
    // Another program's window at X's (700, 350), 100 x 80: 60 from the
    // monitor's left edge and 900 - 430 = 470 above its lower edge.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 700, 350, 100, 80, 0, 0, 0);
    XSync(other, False);
    RECT fr{};
    EXPECT_TRUE(ShimPlatform_Get()->foreign_window_rect(foreign, &fr));
    EXPECT_EQ(fr.left, 60);
    EXPECT_EQ(fr.top, 470);
    EXPECT_EQ(fr.right, 160);
    EXPECT_EQ(fr.bottom, 550);
    XCloseDisplay(other);
    DestroyWindow(frame);
    ASSERT_TRUE(SHIM_SetCursorPos(10, 20));
    gdk_display_flush(gdk_display_get_default());
    std::string at = run("xdotool getmouselocation");
    EXPECT_NE(at.find("x:650 y:880 "), std::string::npos) << at;
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    DestroyWindow(dialog);
    return;
  }
  ZQ_SKIP_UNLESS(system("command -v Xvfb >/dev/null 2>&1") == 0, "needs Xvfb for a server of its own");
  std::string out = run_on_private_server("1440x900", 640, 300, "GtkScreens.ScreenSizeIsTheMainMonitorsWidthAndHeight");
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

}  // namespace
