// Touch-screen gestures over a layer view: touch events fed to the view's
// widget as the window system hands them over become WM_GESTURE pairs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "display.h"
#include "shim/events.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/recorder.h"
#include "shim/timers.h"

namespace {

class GtkGestures : public DisplayTest {};

// Feeds one touch event of finger `finger` at (x, y) of the widget's window.
void touch(GtkWidget* wd, GdkEventType type, int finger, double x, double y, guint32 time) {
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* gw = gtk_widget_get_window(wd);
  e->touch.window = (GdkWindow*)g_object_ref(gw);
  e->touch.time = time;
  e->touch.x = x;
  e->touch.y = y;
  int ox, oy;
  gdk_window_get_origin(gw, &ox, &oy);
  e->touch.x_root = ox + x;
  e->touch.y_root = oy + y;
  e->touch.sequence = (GdkEventSequence*)GUINT_TO_POINTER(finger);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  gdk_event_set_device(e, pointer);
  gdk_event_set_source_device(e, pointer);
  gtk_main_do_event(e);
  gdk_event_free(e);
}

struct Pair {
  DWORD id;
  std::uint64_t begin, end;
  int begin_x, begin_y, end_x, end_y;
};

TEST_F(GtkGestures, TouchZoomRotateAndSwipeArriveAsGesturePairs) {
  HWND v = make_recorded_frame(300, 300, 400, 300);
  ShowWindow(v, SW_SHOW);
  GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(v);
  ASSERT_TRUE(pump_until([&] { return wd && gtk_widget_get_mapped(wd); }));
  SHIM_RunRunLoop(100);
  std::vector<GESTUREINFO> got;
  Recorder::get().hooks[v] = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    if (m != WM_GESTURE) return false;
    GESTUREINFO g;
    SHIM_GetGestureInfo(lp, &g);
    got.push_back(g);
    return true;
  };
  // Where a point of the view lies in the layer's screen coordinates.
  auto at = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(v, &p);
    return p;
  };

  guint32 t = 1000;
  // Two fingers 40 apart spread to 80 (twice the scale), then to 120.
  touch(wd, GDK_TOUCH_BEGIN, 1, 100, 100, t);
  touch(wd, GDK_TOUCH_BEGIN, 2, 140, 100, t += 10);
  touch(wd, GDK_TOUCH_UPDATE, 2, 180, 100, t += 10);
  touch(wd, GDK_TOUCH_UPDATE, 2, 220, 100, t += 10);
  // The second finger turns a quarter clockwise around the first at 120.
  touch(wd, GDK_TOUCH_UPDATE, 2, 100, 220, t += 10);
  touch(wd, GDK_TOUCH_END, 2, 100, 220, t += 10);
  touch(wd, GDK_TOUCH_END, 1, 100, 100, t += 10);
  ASSERT_EQ(got.size() % 2, 0u);
  std::vector<Pair> pairs;
  for (size_t i = 0; i + 1 < got.size(); i += 2) {
    EXPECT_EQ(got[i].dwFlags, SHIM_GF_BEGIN);
    EXPECT_EQ(got[i + 1].dwFlags, SHIM_GF_END);
    pairs.push_back(Pair{got[i].dwID, got[i].ullArguments, got[i + 1].ullArguments, got[i].x, got[i].y, got[i + 1].x,
                         got[i + 1].y});
  }
  std::vector<std::uint64_t> zooms, rotations;
  for (const Pair& p : pairs) (p.id == SHIM_GID_ZOOM ? zooms : rotations).push_back(p.end);
  EXPECT_EQ(zooms, (std::vector<std::uint64_t>{2048, 1536})) << "scale 2, then 1.5 times that";
  EXPECT_EQ(rotations, (std::vector<std::uint64_t>{0})) << "a quarter turn clockwise";
  ASSERT_FALSE(pairs.empty());
  POINT centre = at(140, 100);  // between the fingers at the first step
  EXPECT_EQ(pairs[0].begin_x, centre.x);
  EXPECT_EQ(pairs[0].begin_y, centre.y);

  // One finger moves right fast: a swipe, whose end lies a view's width on.
  got.clear();
  touch(wd, GDK_TOUCH_BEGIN, 3, 50, 150, t += 500);
  for (int i = 1; i <= 5; ++i) touch(wd, GDK_TOUCH_UPDATE, 3, 50 + 40 * i, 150, t += 10);
  touch(wd, GDK_TOUCH_END, 3, 250, 150, t += 10);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].dwID, SHIM_GID_SWIPE);
  POINT end = at(250, 150);
  EXPECT_EQ(got[0].x, end.x);
  EXPECT_EQ(got[1].x, end.x + 400);
  EXPECT_EQ(got[1].y, end.y);
}

}  // namespace
