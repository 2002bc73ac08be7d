// Bringing a child process's windows to the front: its top-level X windows are
// found by their _NET_WM_PID, raised, and the window manager (when one runs) is
// asked to activate them.
#include <unistd.h>

#include <vector>

#include "shim/gtk/gtk_internal.h"
#include "shim/threads.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace {

// The process id a window names in _NET_WM_PID, or -1.
long window_pid(Display* dpy, Window w, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1)
    pid = (long)*(unsigned long*)data;
  if (data) XFree(data);
  return pid;
}

// The windows of pid among the root's children and, under a window manager
// that frames its clients, their children.
void windows_of(Display* dpy, Window parent, Atom pid_atom, long pid, int depth, std::vector<Window>* out) {
  Window root, up, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, parent, &root, &up, &kids, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
    if (window_pid(dpy, kids[i], pid_atom) == pid)
      out->push_back(kids[i]);
    else if (depth > 0)
      windows_of(dpy, kids[i], pid_atom, pid, depth - 1, out);
  }
  if (kids) XFree(kids);
}

void activate(Display* dpy, Window w) {
  Window root = DefaultRootWindow(dpy);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // on the user's behalf
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XRaiseWindow(dpy, w);
}

}  // namespace

void SHIM_MakeProcessFront(HANDLE process) {
  int pid = SHIM_GetProcessId(process);
  GdkDisplay* gd = gdk_display_get_default();
  if (pid <= 0 || !gd || !GDK_IS_X11_DISPLAY(gd)) return;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gd);
  Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  std::vector<Window> found;
  for (int tries = 0; tries < 20 && found.empty(); ++tries) {
    if (tries) usleep(50000);
    gdk_x11_display_error_trap_push(gd);  // windows may go while they are read
    windows_of(dpy, DefaultRootWindow(dpy), pid_atom, pid, 1, &found);
    gdk_x11_display_error_trap_pop_ignored(gd);
  }
  gdk_x11_display_error_trap_push(gd);
  for (Window w : found) activate(dpy, w);
  XFlush(dpy);
  gdk_x11_display_error_trap_pop_ignored(gd);
}
