// Window functions on a real X server: stacking and search by point, modal
// sessions that keep real clicks from the other windows, a child taken out
// into a window of its own, drawing at once, see-through windows, the focus rectangle as a child window, drag
// icons by file type and opening files with the desktop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <string>

#include "display.h"
#include "shim/dialog.h"
#include "shim/dlgutil.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/recorder.h"
#include "shim/sysutil.h"
#include "shim/timers.h"
#include "tempdir.h"

// Xlib last: its macros clash with the layer's names.
#include <gdk/gdkx.h>

namespace {

class GtkWinFuncs : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (!IsSkipped()) ShimGtkUi_Install();  // the desktop side: key changes, openers
  }

  // A shown frame titled `title` (content at layer screen x, y, w x h) with a
  // recording child filling most of it; returns the child.
  HWND show(const std::string& title, int x, int y, int w = 300, int h = 200) {
    HWND content = make_recorded_frame(x, y, w, h);
    SetDlgItemText(content, 0, title.c_str());
    HWND child = make_recorded_child(content, 10, 10, w - 20, h - 20);
    ShowWindow(content, SW_SHOW);
    EXPECT_NE(window_id(title), 0) << title << " did not appear";
    pump_until([&] {
      int ox, oy;
      screen_origin(child, &ox, &oy);
      return ox >= 0;
    });
    return child;
  }

  // A real click at a point of a view, from its top left; the view that got
  // the press, or null. The click a view is to get is waited for; one that is
  // to reach no view (reaches = false) has a moment for it once GTK handed
  // its release on.
  HWND click(HWND view, int x, int y, bool reaches = true) {
    int ox, oy;
    screen_origin(view, &ox, &oy);
    rec.log.clear();
    if (reaches) {
      // From the corner: a synced move to where the pointer is already waits for a motion that never comes.
      run_pumping("xdotool mousemove 0 0 mousemove --sync " + std::to_string(ox + x) + " " + std::to_string(oy + y) +
                  " click 1");
      pump_until([&] { return !rec.of(WM_LBUTTONUP).empty(); });
    } else {
      click_at_root(ox + x, oy + y);
      SHIM_RunRunLoop(1500);
    }
    auto downs = rec.of(WM_LBUTTONDOWN);
    return downs.empty() ? nullptr : downs[0].hwnd;
  }

  Recorder& rec = Recorder::get();
};

TEST_F(GtkWinFuncs, ShowWithoutActivatingRaisesAndWindowFromPointSearchesFrontToBack) {
  HWND a = show("zq stack a", 100, 300);
  HWND b = show("zq stack b", 200, 350);  // overlaps a, made later
  POINT overlap{250, 400};                // layer screen coordinates inside both
  const HWND order[] = {a, b, a};
  auto xid_of = [](HWND v) {
    return (long)gdk_x11_window_get_xid(gtk_widget_get_window((GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(v))));
  };
  for (HWND front : order) {
    ShowWindow(ShimWindow_Frame(front), SW_SHOWNA);
    HWND other = front == a ? b : a;
    // Clicked once the server has it in front, and not as a double click
    // with the click before at the same point.
    pump_until([&] { return stacking_place(xid_of(front)) > stacking_place(xid_of(other)); });
    SHIM_RunRunLoop(600);
    // Which one is in front: where a real click lands.
    POINT in_front = overlap;
    ScreenToClient(front, &in_front);
    EXPECT_EQ(click(front, in_front.x, in_front.y), front) << "shown without activating, it comes to the front";
    EXPECT_EQ(WindowFromPoint(overlap), front);
    (void)other;
  }
  EXPECT_EQ(WindowFromPoint(POINT{5000, 5000}), nullptr);
}

TEST_F(GtkWinFuncs, ModalSessionKeepsClicksFromTheOtherWindowsUntilEndDialog) {
  HWND other = show("zq modal other", 100, 300);
  HWND dialog = show("zq modal dialog", 500, 300);
  ASSERT_EQ(click(other, 20, 20), other) << "before the session the other window takes clicks";

  SHIM_ModalSession s = SHIM_ModalWindowStart(dialog);
  ASSERT_NE(s, nullptr);
  int result = -1;
  EXPECT_EQ(SHIM_ModalWindowRun(s, &result), 1);
  EXPECT_EQ(click(other, 20, 20, false), nullptr) << "the other window takes no input";
  EXPECT_EQ(click(dialog, 20, 20), dialog) << "the modal window does";
  EndDialog(dialog, 3);
  pump_until([&] { return SHIM_ModalWindowRun(s, &result) == 0; });
  EXPECT_EQ(SHIM_ModalWindowRun(s, &result), 0);
  EXPECT_EQ(result, 3);
  SHIM_ModalWindowEnd(s);
  EXPECT_EQ(click(other, 20, 20), other) << "after the session the other window takes clicks again";
}

TEST_F(GtkWinFuncs, ChildTakenOutBecomesAWindowThatTellsOfKeyChanges) {
  HWND child = show("zq parent", 100, 300);
  SetDlgItemText(child, 0, "zq taken out");
  child->create_windowflags = SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE;
  EXPECT_EQ(SetParent(child, nullptr), nullptr);
  ASSERT_TRUE(ShimWindow_IsContentView(child));
  rec.log.clear();
  ShowWindow(child, SW_SHOW);
  EXPECT_NE(window_id("zq taken out"), 0);
  pump_until([&] { return !rec.of(WM_ACTIVATE).empty(); });
  auto acts = rec.of(WM_ACTIVATE);
  ASSERT_FALSE(acts.empty()) << "the new window tells its view that it became key";
  EXPECT_EQ(acts[0].hwnd, child);
  EXPECT_EQ(acts[0].wp, 1u);
}

TEST_F(GtkWinFuncs, UpdateWindowDrawsAtOnce) {
  HWND child = show("zq update", 100, 300);
  wait_drawn((GtkWidget*)ShimGtk_Widget(child));
  rec.log.clear();
  InvalidateRect(child, nullptr, FALSE);
  UpdateWindow(child);
  bool painted = false;
  for (const Msg& m : rec.of(WM_PAINT)) painted |= m.hwnd == child;
  EXPECT_TRUE(painted) << "painted before UpdateWindow returned";
}

TEST_F(GtkWinFuncs, TransparentWindowHasAnAlphaVisualAndIsClearWhereNothingIsDrawn) {
  HWND child = show("zq see-through", 100, 300, 300, 200);
  HWND content = GetParent(child);
  SetTransparent(content);
  // The window is made again with its new visual: the server shows that one.
  GtkWidget* fw = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(content));
  long id = 0;
  pump_until([&] {
    GdkWindow* gw = gtk_widget_get_window(fw);
    return gw && (id = window_id("zq see-through")) == (long)gdk_x11_window_get_xid(gw);
  });
  ASSERT_NE(id, 0);
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy, (Window)id, &attrs));
  EXPECT_EQ(attrs.depth, 32) << "an RGBA visual";
  // The opaque child view (from 10, 10) paints; the content around it draws nothing.
  auto alpha = [&](int x, int y) {
    XImage* img = XGetImage(dpy, (Window)id, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long a = img ? XGetPixel(img, 0, 0) >> 24 : 0x1FF;
    if (img) XDestroyImage(img);
    return a;
  };
  pump_until([&] { return alpha(4, 4) == 0 && alpha(50, 50) == 0xFF; });
  EXPECT_EQ(alpha(4, 4), 0ul) << "clear where the content draws nothing";
  EXPECT_EQ(alpha(50, 50), 0xFFul) << "solid where the child view paints";
}

TEST_F(GtkWinFuncs, FocusRectangleIsATransientChildWindowThatMovesWithItsWindow) {
  HWND child = show("zq focus owner", 100, 300);
  HWND content = GetParent(child);
  HWND focus = nullptr;
  RECT r{20, 20, 120, 60};
  SHIM_DrawFocusRect(content, &r, &focus);
  ASSERT_NE(focus, nullptr);
  GtkWidget* fw = (GtkWidget*)ShimGtk_Widget(focus);
  GtkWidget* ow = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(content));
  ASSERT_TRUE(fw && ow);
  // Where the rectangle stands once it is on the screen.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(fw); }));
  wait_drawn(fw);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(fw)), GTK_WINDOW(ow));
  long owner_id = window_id("zq focus owner");
  int fx0, fy0;
  screen_origin(ShimFrame_Content(focus), &fx0, &fy0);
  if (GdkWindow* gw = gtk_widget_get_window(fw)) {
    EXPECT_FALSE(gdk_window_get_state(gw) & GDK_WINDOW_STATE_ABOVE) << "not above every window";
  }
  // The user (here xdotool) moves the owner: the rectangle goes along.
  int ox0, oy0;
  screen_origin(content, &ox0, &oy0);
  run_pumping("xdotool windowmove " + std::to_string(owner_id) + " 400 150");
  pump_until([&] {
    int ox, oy;
    screen_origin(content, &ox, &oy);
    int fx, fy;
    screen_origin(ShimFrame_Content(focus), &fx, &fy);
    return ox != ox0 && fx - fx0 == ox - ox0 && fy - fy0 == oy - oy0;
  });
  int ox, oy, fx, fy;
  screen_origin(content, &ox, &oy);
  screen_origin(ShimFrame_Content(focus), &fx, &fy);
  EXPECT_NE(ox, ox0);
  EXPECT_EQ(fx - fx0, ox - ox0);
  EXPECT_EQ(fy - fy0, oy - oy0);
  SHIM_DrawFocusRect(nullptr, nullptr, &focus);
}

TEST_F(GtkWinFuncs, DragIconIsTheDesktopsIconForTheFilesType) {
  zqtest::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  std::ofstream(dir.Path() + "/take.wav") << "RIFF";
  const struct {
    std::string path;
    const char* want;  // one of the icon's names
  } cases[] = {
      {dir.Path() + "/take.wav", "audio-x-generic"},
      {"/nowhere/take.flac", "audio-x-generic"},  // by its name alone
      {dir.Path(), "folder"},
      {"/nowhere/notes.txt", "text-x-generic"},
  };
  for (const auto& c : cases) {
    GIcon* icon = (GIcon*)ShimGtk_TypeIcon(c.path.c_str());
    ASSERT_TRUE(G_IS_THEMED_ICON(icon)) << c.path;
    bool found = false;
    for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); *n; ++n)
      found |= c.want == std::string(*n);
    EXPECT_TRUE(found) << c.path << " lacks " << c.want;
    g_object_unref(icon);
  }
}

TEST_F(GtkWinFuncs, ShellExecuteAnswersWhetherTheOpenerStarted) {
  zqtest::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  std::string doc = dir.Path() + "/doc.zqnone";
  std::ofstream(doc) << std::string("\x01\x02\x03\x04", 4);
  EXPECT_TRUE(ShellExecute(nullptr, "open", "true", doc.c_str(), nullptr, 1)) << "a program that exists starts";
  EXPECT_FALSE(ShellExecute(nullptr, "open", "zq-no-such-program", doc.c_str(), nullptr, 1));
  // A file of a type that no program of the desktop opens.
  gchar* type = g_content_type_guess(doc.c_str(), nullptr, 0, nullptr);
  GAppInfo* handler = g_app_info_get_default_for_type(type, FALSE);
  g_free(type);
  if (handler) {
    g_object_unref(handler);
  } else {
    EXPECT_FALSE(ShellExecute(nullptr, "open", doc.c_str(), "", nullptr, 1)) << "no opener for the type";
  }
}

}  // namespace
