// Keys of the window layer from the X server: the release of a held key whose
// next press is already on its way is not delivered.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "display.h"
#include "shim/app.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/recorder.h"
#include "shim/timers.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

using GtkKeys = AppDisplayTest;

// Releases and presses the key again, from a connection of its own, the moment
// the program reads the first press from the X server: the release and the
// second press are then on their way while the first press is handed out.
struct SecondPress {
  Display* other;
  int keycode;
  bool sent = false;
};

GdkFilterReturn press_again(GdkXEvent* xev, GdkEvent*, gpointer data) {
  XEvent* x = (XEvent*)xev;
  SecondPress* s = (SecondPress*)data;
  bool press = x->type == KeyPress || (x->type == GenericEvent && x->xcookie.evtype == XI_KeyPress);
  if (press && !s->sent) {
    s->sent = true;
    XTestFakeKeyEvent(s->other, (unsigned)s->keycode, False, 0);
    XTestFakeKeyEvent(s->other, (unsigned)s->keycode, True, 0);
    XSync(s->other, False);
  }
  return GDK_FILTER_CONTINUE;
}

TEST_F(GtkKeys, AReleaseFollowedByAPressOfTheSameKeyIsDropped) {
  HWND v = make_recorded_frame(400, 400, 200, 100);
  ShowWindow(v, SW_SHOW);
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(v));
  ASSERT_TRUE(pump_until([&] { return win && gtk_widget_get_mapped(win); }));
  SetFocus(v);
  long xid = (long)gdk_x11_window_get_xid(gtk_widget_get_window(win));
  run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(win)); }));

  Display* other = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
  ASSERT_NE(other, nullptr);
  SecondPress second{other, XKeysymToKeycode(other, XK_a)};
  gdk_window_add_filter(nullptr, press_again, &second);
  Recorder& rec = Recorder::get();
  rec.clear();
  XTestFakeKeyEvent(other, (unsigned)second.keycode, True, 0);
  XSync(other, False);
  bool pressed = pump_until([&] { return second.sent && rec.of(WM_KEYDOWN).size() == 2; });
  XTestFakeKeyEvent(other, (unsigned)second.keycode, False, 0);
  XSync(other, False);
  bool released = pump_until([&] { return !rec.of(WM_KEYUP).empty(); });
  input_handled();
  gdk_window_remove_filter(nullptr, press_again, &second);
  XCloseDisplay(other);
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(released);
  EXPECT_EQ(rec.of(WM_KEYDOWN).size(), 2u);
  EXPECT_EQ(rec.of(WM_KEYUP).size(), 1u) << "the release between two presses is dropped";
  for (const Msg& m : rec.of(WM_KEYDOWN)) EXPECT_EQ(m.wp, (WPARAM)'A');
}

}  // namespace
