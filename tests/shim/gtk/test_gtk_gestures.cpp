// Gestures over a layer view: touch events fed to the view's widget as the
// window system hands them over, and touchpad gesture events of the input
// extension built here (no device makes them on the virtual server) fed to
// the backend's filter, become WM_GESTURE pairs; a frame's X window selects
// the touchpad's gestures.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "display.h"
#include "shim/events.h"
#include "shim/gtk/gtk_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/recorder.h"
#include "shim/timers.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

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
  wait_drawn(wd);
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

// One touchpad event: a pinch (scale since it began, angle turned since the
// last event, clockwise) or a swipe (distance since the last event).
struct PadEvent {
  int type;     // XI_GesturePinchBegin ... XI_GestureSwipeEnd
  double a, b;  // pinch: scale, delta_angle; swipe: delta_x, delta_y
  bool cancelled = false;
  bool from_slave = false;  // the touchpad's own copy (device = source)
};

// Feeds ev at X root point (rx, ry), over the frame's X window xw at (ex, ey),
// to the backend's filter as the X event GDK would see; whether it took it.
bool feed(const PadEvent& ev, Window xw, int rx, int ry, int ex, int ey) {
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int opcode, event, error;
  XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error);
  XIGesturePinchEvent pinch{};
  XIGestureSwipeEvent swipe{};
  bool is_pinch = ev.type <= XI_GesturePinchEnd;
  auto fill = [&](auto* e) {
    e->type = GenericEvent;
    e->display = dpy;
    e->extension = opcode;
    e->evtype = ev.type;
    e->deviceid = ev.from_slave ? 9 : 2;
    e->sourceid = 9;
    e->detail = is_pinch ? 2 : 3;
    e->root = DefaultRootWindow(dpy);
    e->event = xw;
    e->root_x = rx, e->root_y = ry;
    e->event_x = ex, e->event_y = ey;
  };
  fill(&pinch);
  fill(&swipe);
  pinch.scale = ev.a, pinch.delta_angle = ev.b;
  pinch.flags = ev.cancelled ? XIGesturePinchEventCancelled : 0;
  swipe.delta_x = ev.a, swipe.delta_y = ev.b;
  swipe.flags = ev.cancelled ? XIGestureSwipeEventCancelled : 0;
  XEvent x{};
  x.xcookie.type = GenericEvent;
  x.xcookie.display = dpy;
  x.xcookie.extension = opcode;
  x.xcookie.evtype = ev.type;
  x.xcookie.data = is_pinch ? (void*)&pinch : (void*)&swipe;
  return shimgtk::touchpad_filter((GdkXEvent*)&x, nullptr, nullptr) == GDK_FILTER_REMOVE;
}

TEST_F(GtkGestures, TouchpadPinchAndSwipeArriveAsGesturePairsAtTheViewUnderThem) {
  HWND content = make_recorded_frame(300, 300, 400, 300);
  HWND v = make_recorded_child(content, 20, 30, 200, 100);
  ShowWindow(content, SW_SHOW);
  GtkWidget* vw = (GtkWidget*)ShimGtk_Widget(v);
  ASSERT_TRUE(pump_until([&] { return vw && gtk_widget_get_mapped(vw); }));
  wait_drawn(vw);
  GtkWidget* top = gtk_widget_get_toplevel(vw);
  Window xw = GDK_WINDOW_XID(gtk_widget_get_window(top));

  // The frame's X window selects the six gesture events for every device.
  int n = 0;
  XIEventMask* masks = XIGetSelectedEvents(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), xw, &n);
  bool selected = false;
  for (int i = 0; i < n; ++i) {
    if (masks[i].deviceid != XIAllDevices) continue;
    selected = true;
    for (int t = XI_GesturePinchBegin; t <= XI_GestureSwipeEnd; ++t)
      selected = selected && t < masks[i].mask_len * 8 && XIMaskIsSet(masks[i].mask, t);
  }
  XFree(masks);
  EXPECT_TRUE(selected) << "the frame does not select the touchpad's gestures";

  struct Got {
    HWND to;
    GESTUREINFO g;
  };
  std::vector<Got> got;
  auto keep = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
    if (m != WM_GESTURE) return false;
    GESTUREINFO g;
    SHIM_GetGestureInfo(lp, &g);
    got.push_back(Got{h, g});
    *r = 1;
    return true;
  };
  Recorder::get().hooks[v] = keep;
  Recorder::get().hooks[content] = keep;

  // The gestures happen at the view's point (50, 40); their screen point is
  // that point's, the end of a swipe a view's size on in its direction.
  int vx, vy, tx, ty;
  screen_origin(v, &vx, &vy);
  screen_origin(content, &tx, &ty);
  POINT at{50, 40};
  ClientToScreen(v, &at);
  struct Pair {
    DWORD id;
    std::uint64_t end;
    int end_dx, end_dy;  // where the end point lies from the begin point
  };
  struct Case {
    const char* what;
    std::vector<PadEvent> events;
    std::vector<Pair> pairs;
  } cases[] = {
      {"a pinch spreads to 1.5, turns 12 degrees counter-clockwise, then 6 clockwise, and closes to 1.2",
       {{XI_GesturePinchBegin, 1, 0},
        {XI_GesturePinchUpdate, 1.5, 0},
        {XI_GesturePinchUpdate, 1.5, -12},
        {XI_GesturePinchUpdate, 1.5, 6},
        {XI_GesturePinchEnd, 1.2, 0}},
       {{SHIM_GID_ZOOM, 1536, 0, 0},
        {SHIM_GID_ROTATE, 39320, 0, 0},
        {SHIM_GID_ROTATE, 29490, 0, 0},
        {SHIM_GID_ZOOM, 819, 0, 0}}},
      {"a cancelled pinch ends with nothing more",
       {{XI_GesturePinchBegin, 1, 0}, {XI_GesturePinchEnd, 2, 0, true}},
       {}},
      {"a swipe to the right and a little down",
       {{XI_GestureSwipeBegin, 0, 0},
        {XI_GestureSwipeUpdate, 30, 5},
        {XI_GestureSwipeUpdate, 40, -10},
        {XI_GestureSwipeEnd, 0, 0}},
       {{SHIM_GID_SWIPE, 0, 200, 0}}},
      {"a swipe upward",
       {{XI_GestureSwipeBegin, 0, 0}, {XI_GestureSwipeUpdate, 5, -50}, {XI_GestureSwipeEnd, 0, 0}},
       {{SHIM_GID_SWIPE, 0, 0, 100}}},
      {"a cancelled swipe",
       {{XI_GestureSwipeBegin, 0, 0}, {XI_GestureSwipeUpdate, 80, 0}, {XI_GestureSwipeEnd, 0, 0, true}},
       {}},
      {"the touchpad's own copy of a pinch",
       {{XI_GesturePinchBegin, 1, 0, false, true}, {XI_GesturePinchUpdate, 2, 0, false, true}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    got.clear();
    for (const PadEvent& e : c.events)
      EXPECT_TRUE(feed(e, xw, vx + 50, vy + 40, vx - tx + 50, vy - ty + 40)) << "GDK would see it again";
    ASSERT_EQ(got.size(), 2 * c.pairs.size());
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      const GESTUREINFO& b = got[2 * i].g;
      const GESTUREINFO& e = got[2 * i + 1].g;
      EXPECT_EQ(got[2 * i].to, v) << "the view under the gesture";
      EXPECT_EQ(b.dwFlags, SHIM_GF_BEGIN);
      EXPECT_EQ(e.dwFlags, SHIM_GF_END);
      EXPECT_EQ(b.dwID, c.pairs[i].id);
      EXPECT_EQ(e.ullArguments, c.pairs[i].end) << i;
      EXPECT_EQ(b.x, at.x);
      EXPECT_EQ(b.y, at.y);
      EXPECT_EQ(e.x, at.x + c.pairs[i].end_dx);
      EXPECT_EQ(e.y, at.y + c.pairs[i].end_dy);
    }
  }

  // Elsewhere the nearest view around the point hears it.
  HWND button = ShimControl_Create(ShimKind::Button, v, 7, "B", 0, 120, 10, 60, 30);
  ShowWindow(button, SW_SHOW);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_allocated_width((GtkWidget*)ShimGtk_Widget(button)) == 60; }));
  struct Place {
    const char* what;
    int x, y;  // in the content
    HWND hears;
  } places[] = {
      {"beside the view, its frame's content", 350, 250, content},
      {"over a button in the view, the view", vx - tx + 150, vy - ty + 25, v},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.what);
    got.clear();
    feed({XI_GesturePinchBegin, 1, 0}, xw, tx + p.x, ty + p.y, p.x, p.y);
    feed({XI_GesturePinchEnd, 2, 0}, xw, tx + p.x, ty + p.y, p.x, p.y);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].to, p.hears);
    EXPECT_EQ(got[1].g.ullArguments, 2048u);
  }
}

}  // namespace
