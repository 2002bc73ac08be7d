// The application's life cycle on a real X server: a small program on the
// layer gets INIT, LAUNCHED, one OPEN_DOCUMENT per path of its command line,
// and TERMINATING once when its main window's close box is used.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display.h"
#include "needs.h"
#include "shim/app.h"
#include "shim/dialog.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/menu.h"
#include "shim/msgbox.h"
#include "shim/winapi.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <X11/Xlib.h>

namespace {

// Sends WM_DELETE_WINDOW to an X window, as a window manager's close box does.
void close_box(long xid) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = (Window)xid;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, (Window)xid, False, NoEventMask, &e);
  XCloseDisplay(dpy);
}

TEST(GtkApp, ApiTableAnswersByExactName) {
  EXPECT_EQ(SHIMAPI_GetFunc(nullptr), (void*)(intptr_t)256);
  EXPECT_EQ(SHIMAPI_GetFunc("SendMessage"), (void*)&SendMessage);
  EXPECT_EQ(SHIMAPI_GetFunc("sendmessage"), nullptr);
  EXPECT_EQ(SHIMAPI_GetFunc("SHIM_DialogBox"), (void*)&SHIM_DialogBox);
  EXPECT_EQ(SHIMAPI_GetFunc("TrackPopupMenu"), (void*)&TrackPopupMenu);
  EXPECT_EQ(SHIMAPI_GetFunc("MessageBox"), (void*)&MessageBox);
  EXPECT_EQ(SHIMAPI_GetFunc("SHIM_MacKeyToWindowsKey"), (void*)&SHIM_MacKeyToWindowsKey);
  EXPECT_EQ(SHIMAPI_GetFunc("CenterWindow"), nullptr) << "this program defines none";
  EXPECT_EQ(SHIMAPI_GetFunc("LineTo"), nullptr) << "the drawing call is listed as SHIM_LineTo";
  EXPECT_NE(SHIMAPI_GetFunc("SHIM_LineTo"), nullptr);
}

TEST(GtkApp, LifeCycleMessagesInOrder) {
  ZQ_NEEDS_DISPLAY();
  char dir[] = "/tmp/zq_life_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string out = std::string(dir) + "/out.txt";
  std::string a = std::string(dir) + "/a take.wav";
  std::string b = "r\xc3\xa9sum\xc3\xa9 2.aif";  // relative: made absolute against the working folder
  std::string cmd = "cd '" + std::string(dir) + "' && '" LIFECYCLE_APP "' '" + a + "' '" + b + "' > '" + out +
                    "' 2>/dev/null & echo $!";
  long pid = std::strtol(run(cmd).c_str(), nullptr, 10);
  ASSERT_GT(pid, 0);
  // The search may fail while other programs' windows come and go: ask again.
  long xid = 0;
  for (int i = 0; i < 20 && !xid; ++i) {
    std::string id = run("xdotool search --sync --onlyvisible --name '^Lifecycle$' 2>/dev/null | head -n1");
    xid = std::strtol(id.c_str(), nullptr, 10);
    if (!xid) usleep(100000);
  }
  ASSERT_NE(xid, 0);
  close_box(xid);
  // The program ends by itself once its last window closed.
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    usleep(50000);
    ended = run("kill -0 " + std::to_string(pid) + " 2>/dev/null && echo alive") != "alive\n";
  }
  if (!ended) run("kill " + std::to_string(pid));
  EXPECT_TRUE(ended);
  std::string log = run("cat '" + out + "'");
  EXPECT_EQ(log,
            "INIT\nLAUNCHED\nOPEN " + a + "\nOPEN " + std::string(dir) + "/" + b + "\nQUERY_TERMINATE\nTERMINATING\n");
  run("rm -rf '" + std::string(dir) + "'");
}

}  // namespace
