// Windows of other programs, known by their X11 window ids: where they are,
// and frames of ours kept above them; the X server's stacking order of ours.
#include <algorithm>
#include <vector>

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
  int lower = shimgtk::screen_height() - y - a.height, left = x - shimgtk::screen_left();
  *r = RECT{left, lower, left + a.width, lower + a.height};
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

namespace {

// The child of the root window that holds X window w (itself, or the window
// manager's frame around it); 0 when w is gone.
Window top_level_of(Display* dpy, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root || !parent) return w;
    w = parent;
  }
}

}  // namespace

std::vector<HWND> ShimGtkPlatform::frames_front_to_back() {
  std::vector<HWND> frames = ShimFrame_List();
  GdkDisplay* display = X11Display();
  if (!display) return frames;
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> stack;  // bottom to top
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n) && kids) {
    stack.assign(kids, kids + n);
    XFree(kids);
  }
  // Each frame's place in the stack; frames not on the screen go last.
  std::vector<std::pair<long, HWND>> placed;
  for (HWND f : frames) {
    GtkWidget* wd = shimgtk::widget(f);
    GdkWindow* gw = wd ? gtk_widget_get_window(wd) : nullptr;
    long place = -1;
    if (gw && GDK_IS_X11_WINDOW(gw)) {
      Window top = top_level_of(dpy, GDK_WINDOW_XID(gw));
      auto it = std::find(stack.begin(), stack.end(), top);
      if (top && it != stack.end()) place = (long)(it - stack.begin());
    }
    placed.emplace_back(place, f);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < placed.size(); ++i) frames[i] = placed[i].second;
  return frames;
}
