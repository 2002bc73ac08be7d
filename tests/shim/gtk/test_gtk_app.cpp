// The application's life cycle on a real X server: a small program on the
// layer gets INIT, LAUNCHED, one OPEN_DOCUMENT per path of its command line,
// and TERMINATING once when its main window's close box is used.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display.h"
#include "needs.h"
#include "shim/app.h"
#include "shim/dialog.h"
#include "shim/gdi.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/handles.h"
#include "shim/menu.h"
#include "shim/msgbox.h"
#include "shim/threads.h"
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
  EXPECT_EQ(SHIMAPI_GetFunc("LineTo"), (void*)&SHIM_LineTo) << "listed under the family's name";
  EXPECT_EQ(SHIMAPI_GetFunc("SetPixel"), (void*)&SHIM_SetPixel);
  EXPECT_EQ(SHIMAPI_GetFunc("SHIM_LineTo"), nullptr);
  // The calls with no counterpart here answer what they answer without one.
  auto init_pool = (void* (*)())SHIMAPI_GetFunc("SHIM_InitAutoRelease");
  auto drain_pool = (void (*)(void*))SHIMAPI_GetFunc("SHIM_QuitAutoRelease");
  auto bundle = (void* (*)(HINSTANCE))SHIMAPI_GetFunc("SHIM_GetBundle");
  auto no_nap = (void (*)(int))SHIMAPI_GetFunc("SHIM_DisableAppNap");
  ASSERT_TRUE(init_pool && drain_pool && bundle && no_nap);
  EXPECT_EQ(init_pool(), nullptr);
  drain_pool(nullptr);
  EXPECT_EQ(bundle(nullptr), nullptr);
  no_nap(1);
  no_nap(-1);
  GESTUREINFO sent{sizeof(GESTUREINFO), 1, 3, nullptr, 10, 20, 0, 0, 1024, 0}, got{};
  EXPECT_EQ(sizeof(GESTUREINFO), 56u);
  EXPECT_TRUE(SHIM_GetGestureInfo((LPARAM)&sent, &got));
  EXPECT_EQ(got.ullArguments, 1024u);
  EXPECT_EQ(got.x, 10);
  EXPECT_FALSE(SHIM_GetGestureInfo(0, &got));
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
  long xid = window_id("Lifecycle");
  ASSERT_NE(xid, 0);
  close_box(xid);
  // The program ends by itself once its last window closed.
  bool ended = false;
  for (const gint64 end = g_get_monotonic_time() + (gint64)kHangMs * 1000; !ended && g_get_monotonic_time() < end;) {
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

TEST(GtkApp, MakeProcessFrontRaisesTheChildsWindows) {
  ZQ_NEEDS_DISPLAY();
  ASSERT_TRUE(display_start());
  setenv("ZQ_LIFECYCLE_TITLE", "Lifecycle to front", 1);  // not the life-cycle test's window
  HANDLE child = SHIM_CreateProcessIO(LIFECYCLE_APP, 0, nullptr, true);
  unsetenv("ZQ_LIFECYCLE_TITLE");
  ASSERT_NE(child, nullptr);
  long theirs = window_id("Lifecycle to front");
  ASSERT_NE(theirs, 0);
  HWND ours = SHIM_CreateDialog(nullptr, 0x400000, nullptr, nullptr, 0);
  SetDlgItemText(ours, 0, "zq in front");
  ShowWindow(ours, SW_SHOW);
  long mine = window_id("zq in front");
  ASSERT_NE(mine, 0);
  ASSERT_GT(stacking_place(mine), stacking_place(theirs)) << "the newer window starts on top";
  SHIM_MakeProcessFront(child);
  EXPECT_TRUE(pump_until([&] { return stacking_place(theirs) > stacking_place(mine); }))
      << "the child's window came to the front";
  SHIM_MakeProcessFront(nullptr);  // not a process: nothing
  close_box(theirs);
  EXPECT_EQ(WaitForSingleObject(child, kHangMs), WAIT_OBJECT_0);
  CloseHandle(child);
  DestroyWindow(ours);
}

}  // namespace
