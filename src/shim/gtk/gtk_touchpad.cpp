// Touchpad gestures over layer views: the X server's input extension (2.4 and
// later) reports pinches (scale and rotation) and swipes of a touchpad, which
// GTK 3 does not hand on under X11. The frames select them on their X windows
// and a filter, ahead of GDK, turns them into the layer's WM_GESTURE pairs
// (shim/events.h) for the view under the gesture.
#include <cmath>

// The layer's own headers first: Xlib's macros (None...) would clash with its names.
#include "shim/events.h"
#include "shim/gtk/gtk_internal.h"

#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

namespace {

int s_xi_opcode = -1;  // the input extension's major opcode, once it answered 2.4

// Where the touchpad's gesture stands: the pinch's scale at its last event,
// the swipe's distance so far (pixels, x right, y down).
struct Touchpad {
  double scale = 1;
  double dx = 0, dy = 0;
} s_pad;

// Whether the server offers gesture events (asked once per process).
bool has_gestures(Display* dpy) {
  static bool asked = false;
  if (!asked) {
    asked = true;
    int opcode, event, error, major = 2, minor = 4;
    if (XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) &&
        XIQueryVersion(dpy, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 4)))
      s_xi_opcode = opcode;
  }
  return s_xi_opcode >= 0;
}

// The frame's X window takes the gestures of every device; GDK's own
// selection (of the master devices) stays as it is.
void select_on(GtkWidget* wd, gpointer) {
  GdkWindow* gw = gtk_widget_get_window(wd);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  GdkDisplay* gd = gdk_window_get_display(gw);
  Display* dpy = GDK_DISPLAY_XDISPLAY(gd);
  if (!has_gestures(dpy)) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type = XI_GesturePinchBegin; type <= XI_GestureSwipeEnd; ++type) XISetMask(bits, type);
  XIEventMask mask{XIAllDevices, (int)sizeof bits, bits};
  gdk_x11_display_error_trap_push(gd);
  XISelectEvents(dpy, GDK_WINDOW_XID(gw), &mask, 1);
  gdk_x11_display_error_trap_pop_ignored(gd);
}

// The innermost visible GDK window of w at (x, y) of w.
GdkWindow* window_at(GdkWindow* w, double x, double y) {
  for (GList* l = gdk_window_peek_children(w); l; l = l->next) {
    GdkWindow* c = (GdkWindow*)l->data;
    int cx, cy, cw, ch;
    gdk_window_get_geometry(c, &cx, &cy, &cw, &ch);
    if (gdk_window_is_visible(c) && x >= cx && y >= cy && x < cx + cw && y < cy + ch)
      return window_at(c, x - cx, y - cy);
  }
  return w;
}

// The layer view under the point (x, y) of the X window xw, or null: over a
// control, the nearest view around it.
HWND view_at(Display* dpy, Window xw, double x, double y) {
  GdkDisplay* gd = gdk_x11_lookup_xdisplay(dpy);
  GdkWindow* gw = gd ? gdk_x11_window_lookup_for_display(gd, xw) : nullptr;
  if (!gw) return nullptr;
  gpointer user = nullptr;
  gdk_window_get_user_data(window_at(gw, x, y), &user);
  for (GtkWidget* wd = (GtkWidget*)user; wd; wd = gtk_widget_get_parent(wd)) {
    HWND h = shimgtk::hwnd_of(wd);
    if (h && h->kind == ShimKind::View) return h;
  }
  return nullptr;
}

// What the fields the two gesture events share tell.
struct Where {
  HWND view;
  int sx, sy;  // the layer's screen coordinates
};

template <typename E>
Where where(const E* e) {
  return Where{view_at(e->display, e->event, e->event_x, e->event_y),
               (int)std::lround(e->root_x) - shimgtk::screen_left(),
               shimgtk::screen_height() - (int)std::lround(e->root_y)};
}

// A pinch: each change of scale is a magnification by the step from the last
// one, each turn a rotation (the protocol's angle grows clockwise; the
// layer's counter-clockwise).
void pinch(const XIGesturePinchEvent* e) {
  if (e->evtype == XI_GesturePinchBegin) s_pad.scale = e->scale > 0 ? e->scale : 1;
  if (e->evtype == XI_GesturePinchBegin || (e->flags & XIGesturePinchEventCancelled)) return;
  Where at = where(e);
  if (e->scale > 0 && e->scale != s_pad.scale) {
    double step = e->scale / s_pad.scale - 1;
    s_pad.scale = e->scale;
    ShimView_Gesture(at.view, SHIM_GID_ZOOM, step, 0, 0, at.sx, at.sy);
  }
  if (e->delta_angle != 0) ShimView_Gesture(at.view, SHIM_GID_ROTATE, -e->delta_angle, 0, 0, at.sx, at.sy);
}

// A swipe: one gesture at its end, along its main direction.
void swipe(const XIGestureSwipeEvent* e) {
  if (e->evtype == XI_GestureSwipeBegin) s_pad.dx = s_pad.dy = 0;
  s_pad.dx += e->delta_x;
  s_pad.dy += e->delta_y;
  if (e->evtype != XI_GestureSwipeEnd || (e->flags & XIGestureSwipeEventCancelled)) return;
  if (s_pad.dx == 0 && s_pad.dy == 0) return;
  bool across = std::fabs(s_pad.dx) >= std::fabs(s_pad.dy);
  Where at = where(e);
  ShimView_Gesture(at.view, SHIM_GID_SWIPE, 0, across ? s_pad.dx : 0, across ? 0 : s_pad.dy, at.sx, at.sy);
}

}  // namespace

void shimgtk::select_touchpad_gestures(GtkWidget* frame) {
  static bool filtering = false;
  if (!filtering) gdk_window_add_filter(nullptr, touchpad_filter, nullptr);
  filtering = true;
  g_signal_connect_after(frame, "realize", G_CALLBACK(select_on), nullptr);
  if (gtk_widget_get_realized(frame)) select_on(frame, nullptr);
}

GdkFilterReturn shimgtk::touchpad_filter(GdkXEvent* xev, GdkEvent*, gpointer) {
  const XGenericEventCookie* c = &((XEvent*)xev)->xcookie;
  if (c->type != GenericEvent || s_xi_opcode < 0 || c->extension != s_xi_opcode || !c->data ||
      c->evtype < XI_GesturePinchBegin || c->evtype > XI_GestureSwipeEnd)
    return GDK_FILTER_CONTINUE;
  // Every gesture comes from its touchpad and again from the master pointer: take the latter.
  if (c->evtype <= XI_GesturePinchEnd) {
    auto* e = (const XIGesturePinchEvent*)c->data;
    if (e->deviceid != e->sourceid) pinch(e);
  } else {
    auto* e = (const XIGestureSwipeEvent*)c->data;
    if (e->deviceid != e->sourceid) swipe(e);
  }
  return GDK_FILTER_REMOVE;
}
