// Windows of other programs, known by their X11 window ids: where they are,
// and frames of ours kept above them.
#include "shim/gtk/gtk_internal.h"

// Xlib's macros clash with the layer's names: its header comes last.
#include <gdk/gdkx.h>

namespace {

GdkDisplay* X11Display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

}  // namespace

bool ShimGtkPlatform::foreign_window_rect(unsigned long id, RECT* r) {
  GdkDisplay* display = X11Display();
  if (!display || !id || !r) return false;
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  XWindowAttributes a;
  int x = 0, y = 0;
  Window child;
  // An id that names no window is an X error, trapped here.
  gdk_x11_display_error_trap_push(display);
  bool ok = XGetWindowAttributes(dpy, (Window)id, &a) != 0 &&
            XTranslateCoordinates(dpy, (Window)id, a.root, 0, 0, &x, &y, &child) != 0;
  if (gdk_x11_display_error_trap_pop(display) != 0 || !ok) return false;
  int lower = shimgtk::screen_height() - y - a.height;
  *r = RECT{x, lower, x + a.width, lower + a.height};
  return true;
}

bool ShimGtkPlatform::set_transient_for_foreign(HWND frame, unsigned long id) {
  GdkDisplay* display = X11Display();
  GtkWidget* wd = shimgtk::widget(frame);
  if (!display || !wd || !id) return false;
  gtk_widget_realize(wd);
  gdk_x11_display_error_trap_push(display);
  GdkWindow* host = gdk_x11_window_foreign_new_for_display(display, (Window)id);
  if (host) {
    gdk_window_set_transient_for(gtk_widget_get_window(wd), host);
    g_object_unref(host);
  }
  return gdk_x11_display_error_trap_pop(display) == 0 && host;
}
