// Touch-screen gestures over layer views: GTK recognises zoom, rotate and
// swipe from the window system's touch events (XInput 2), and each step of
// one becomes the layer's pair of WM_GESTURE messages (shim/events.h).
#include <gtk/gtk.h>

#include <cmath>

#include "shim/events.h"
#include "shim/gtk/gtk_internal.h"

namespace {

const char kGestureState[] = "shim-gesture-state";

// Where a view's gestures stand: the zoom's scale and the rotation's angle at
// their last step, and whether two fingers were down (no swipe then).
struct GestureState {
  double scale = 1;
  double angle = 0;
  bool two_fingers = false;
};

GestureState* state_of(GtkWidget* wd) { return (GestureState*)g_object_get_data(G_OBJECT(wd), kGestureState); }

GtkWidget* widget_of(GtkGesture* g) { return gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(g)); }

// The gesture's centre in the layer's screen coordinates.
void screen_point(GtkGesture* g, GtkWidget* wd, int* sx, int* sy) {
  double x = 0, y = 0;
  if (!gtk_gesture_get_bounding_box_center(g, &x, &y))
    gtk_gesture_get_point(g, gtk_gesture_get_last_updated_sequence(g), &x, &y);
  GtkWidget* top = gtk_widget_get_toplevel(wd);
  int tx = 0, ty = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(wd, top, (int)std::lround(x), (int)std::lround(y), &tx, &ty);
  if (GdkWindow* gw = gtk_widget_get_window(top)) gdk_window_get_origin(gw, &ox, &oy);
  *sx = ox + tx - shimgtk::screen_left();
  *sy = (int)std::lround(shimgtk::screen_height() - (oy + ty));
}

void send(GtkGesture* g, DWORD id, double amount, double dx, double dy) {
  GtkWidget* wd = widget_of(g);
  HWND v = shimgtk::hwnd_of(wd);
  if (!v) return;
  int sx, sy;
  screen_point(g, wd, &sx, &sy);
  ShimView_Gesture(v, id, amount, dx, dy, sx, sy);
}

void on_two_begin(GtkGesture* g, GdkEventSequence*, gpointer) {
  GestureState* s = state_of(widget_of(g));
  s->scale = 1;
  s->angle = 0;
  s->two_fingers = true;
}

void on_scale(GtkGestureZoom* g, gdouble scale, gpointer) {
  GestureState* s = state_of(widget_of(GTK_GESTURE(g)));
  if (scale <= 0 || scale == s->scale) return;
  double step = scale / s->scale - 1;
  s->scale = scale;
  send(GTK_GESTURE(g), SHIM_GID_ZOOM, step, 0, 0);
}

// GTK's angle grows clockwise on screen; the layer's rotation counter-clockwise, in degrees.
void on_angle(GtkGestureRotate* g, gdouble, gdouble delta, gpointer) {
  GestureState* s = state_of(widget_of(GTK_GESTURE(g)));
  double step = delta - s->angle;
  if (step == 0) return;
  s->angle = delta;
  send(GTK_GESTURE(g), SHIM_GID_ROTATE, -step * 180 / M_PI, 0, 0);
}

void on_swipe_begin(GtkGesture* g, GdkEventSequence*, gpointer) { state_of(widget_of(g))->two_fingers = false; }

// A swipe goes along its main direction.
void on_swipe(GtkGestureSwipe* g, gdouble vx, gdouble vy, gpointer) {
  if (state_of(widget_of(GTK_GESTURE(g)))->two_fingers || (vx == 0 && vy == 0)) return;
  bool across = std::fabs(vx) >= std::fabs(vy);
  send(GTK_GESTURE(g), SHIM_GID_SWIPE, 0, across ? vx : 0, across ? 0 : vy);
}

// The widget keeps its gestures and their state until it goes.
void keep(GtkWidget* wd, const char* key, GtkGesture* g) {
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(g), GTK_PHASE_BUBBLE);
  g_object_set_data_full(G_OBJECT(wd), key, g, g_object_unref);
}

}  // namespace

void shimgtk::attach_gestures(GtkWidget* wd) {
  gtk_widget_add_events(wd, GDK_TOUCH_MASK);
  g_object_set_data_full(G_OBJECT(wd), kGestureState, new GestureState, [](gpointer p) { delete (GestureState*)p; });
  GtkGesture* zoom = gtk_gesture_zoom_new(wd);
  g_signal_connect(zoom, "begin", G_CALLBACK(on_two_begin), nullptr);
  g_signal_connect(zoom, "scale-changed", G_CALLBACK(on_scale), nullptr);
  keep(wd, "shim-gesture-zoom", zoom);
  GtkGesture* rotate = gtk_gesture_rotate_new(wd);
  g_signal_connect(rotate, "begin", G_CALLBACK(on_two_begin), nullptr);
  g_signal_connect(rotate, "angle-changed", G_CALLBACK(on_angle), nullptr);
  keep(wd, "shim-gesture-rotate", rotate);
  GtkGesture* swipe = gtk_gesture_swipe_new(wd);
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(swipe), TRUE);
  g_signal_connect(swipe, "begin", G_CALLBACK(on_swipe_begin), nullptr);
  g_signal_connect(swipe, "swipe", G_CALLBACK(on_swipe), nullptr);
  keep(wd, "shim-gesture-swipe", swipe);
}
