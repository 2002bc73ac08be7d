// OpenGL contexts of GTK layer views over GLX: each such view gets an X child
// window of its own (the OpenGL visual, on GDK's display connection) that
// covers the view's box and follows its size, and a legacy GLX context. The
// child selects only exposure: pointer and key events go on to the box, which
// turns them into the view's messages as before; its exposures become
// WM_PAINT. GTK never draws into the child, so nothing covers what OpenGL
// showed.
#include <algorithm>
#include <cmath>
#include <vector>

// The layer's own headers first: Xlib's macros (None...) would clash with its names.
#include "shim/events.h"
#include "shim/gtk/gtk_internal.h"

#include "shim/glx/glx_setup.h"

#include <gdk/gdkx.h>

namespace {

struct GLSurface {
  HWND view;
  Display* dpy;
  Window window = 0;
  Colormap colormap = 0;
  GLXContext context = nullptr;
  bool paint_pending = false;
};

std::vector<GLSurface*> s_surfaces;

GLSurface* surface_of_window(Window w) {
  for (GLSurface* s : s_surfaces)
    if (s->window == w) return s;
  return nullptr;
}

gboolean paint_later(gpointer p) {
  HWND v = (HWND)p;
  if (ShimWindow_IsLive(v) && v->glctx) {
    GLSurface* s = (GLSurface*)v->glctx;
    s->paint_pending = false;
    ShimView_Paint(v, nullptr, 0, 0, v->w, v->h);
  }
  ShimWindow_Release(v);
  return G_SOURCE_REMOVE;
}

// Exposures of the OpenGL windows, seen before GDK (which does not know them).
GdkFilterReturn expose_filter(GdkXEvent* xev, GdkEvent*, gpointer) {
  XEvent* e = (XEvent*)xev;
  if (e->type != Expose) return GDK_FILTER_CONTINUE;
  GLSurface* s = surface_of_window(e->xexpose.window);
  if (!s) return GDK_FILTER_CONTINUE;
  if (e->xexpose.count == 0 && !s->paint_pending) {
    s->paint_pending = true;
    ShimWindow_Retain(s->view);
    g_idle_add(paint_later, s->view);
  }
  return GDK_FILTER_REMOVE;
}

// Takes down the X side of a surface (the window and the context).
void release_native(GLSurface* s) {
  if (!s->window && !s->context) return;
  GdkDisplay* gd = gdk_x11_lookup_xdisplay(s->dpy);
  if (gd) gdk_x11_display_error_trap_push(gd);
  if (s->context) {
    if (glXGetCurrentContext() == s->context) glXMakeCurrent(s->dpy, None, nullptr);
    glXDestroyContext(s->dpy, s->context);
  }
  if (s->window) XDestroyWindow(s->dpy, s->window);
  if (s->colormap) XFreeColormap(s->dpy, s->colormap);
  if (gd) gdk_x11_display_error_trap_pop_ignored(gd);
  s->window = 0;
  s->colormap = 0;
  s->context = nullptr;
}

// The box's X window goes (and the child with it): let go of both first.
void on_unrealize(GtkWidget*, gpointer p) { release_native((GLSurface*)p); }

bool make_native(GLSurface* s, GtkWidget* wd);

// The box has an X window again (the view moved into another window): the
// surface and its context are made anew there.
void on_realize(GtkWidget* wd, gpointer p) {
  GLSurface* s = (GLSurface*)p;
  if (!s->context) make_native(s, wd);
}

// The surface's context, made again first when the view's box has lost its
// X window and can have one now; null when it cannot be had.
GLXContext live_context(GLSurface* s) {
  if (s->context) return s->context;
  GtkWidget* wd = shimgtk::widget(s->view);
  if (!wd || !gtk_widget_is_toplevel(gtk_widget_get_toplevel(wd))) return nullptr;
  gtk_widget_realize(wd);  // realizing runs on_realize
  if (!s->context && gtk_widget_get_realized(wd)) make_native(s, wd);
  return s->context;
}

int view_size(double v) { return std::max(1, (int)std::lround(v)); }

bool make_native(GLSurface* s, GtkWidget* wd) {
  GdkWindow* gw = gtk_widget_get_window(wd);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
  gdk_window_ensure_native(gw);
  GdkDisplay* gd = gdk_window_get_display(gw);
  s->dpy = GDK_DISPLAY_XDISPLAY(gd);
  XVisualInfo* vi = glxChooseVisual(s->dpy);
  if (!vi) return false;
  Window parent = GDK_WINDOW_XID(gw);
  gdk_x11_display_error_trap_push(gd);
  s->colormap = XCreateColormap(s->dpy, parent, vi->visual, AllocNone);
  XSetWindowAttributes attrs{};
  attrs.colormap = s->colormap;
  attrs.border_pixel = 0;
  attrs.event_mask = ExposureMask;
  s->window = XCreateWindow(s->dpy, parent, 0, 0, view_size(s->view->w), view_size(s->view->h), 0, vi->depth,
                            InputOutput, vi->visual, CWColormap | CWBorderPixel | CWEventMask, &attrs);
  XLowerWindow(s->dpy, s->window);  // views inside stay above the surface
  XMapWindow(s->dpy, s->window);
  XSync(s->dpy, False);
  bool ok = gdk_x11_display_error_trap_pop(gd) == 0;
  if (ok) s->context = glxCreateContext(s->dpy, vi, s->window);
  XFree(vi);
  if (ok && s->context) return true;
  release_native(s);
  return false;
}

}  // namespace

void* ShimGtkPlatform::gl_create(HWND view) {
  GtkWidget* wd = shimgtk::widget(view);
  if (!wd) return nullptr;
  gtk_widget_realize(wd);
  if (!gtk_widget_get_realized(wd)) return nullptr;
  static bool filtering = false;
  if (!filtering) gdk_window_add_filter(nullptr, expose_filter, nullptr);
  filtering = true;
  GLSurface* s = new GLSurface{view, nullptr};
  if (!make_native(s, wd)) {
    delete s;
    return nullptr;
  }
  g_signal_connect(wd, "unrealize", G_CALLBACK(on_unrealize), s);
  g_signal_connect(wd, "realize", G_CALLBACK(on_realize), s);
  s_surfaces.push_back(s);
  return s;
}

void ShimGtkPlatform::gl_release(HWND view) {
  GLSurface* s = (GLSurface*)view->glctx;
  if (!s) return;
  if (GtkWidget* wd = shimgtk::widget(view)) g_signal_handlers_disconnect_by_data(wd, s);
  release_native(s);
  s_surfaces.erase(std::find(s_surfaces.begin(), s_surfaces.end(), s));
  delete s;
}

bool ShimGtkPlatform::gl_make_current(HWND view) {
  if (!view) {
    if (Display* dpy = glXGetCurrentDisplay()) glXMakeCurrent(dpy, None, nullptr);
    return false;
  }
  GLSurface* s = (GLSurface*)view->glctx;
  return s && live_context(s) && glXMakeCurrent(s->dpy, s->window, s->context);
}

bool ShimGtkPlatform::gl_ready(HWND view) {
  GLSurface* s = (GLSurface*)view->glctx;
  return s && live_context(s);
}

void ShimGtkPlatform::gl_swap(HWND view) {
  GLSurface* s = (GLSurface*)view->glctx;
  if (s && s->window) glXSwapBuffers(s->dpy, s->window);
}

void shimgtk::gl_follow_size(HWND view, int w, int h) {
  GLSurface* s = (GLSurface*)view->glctx;
  if (s && s->window) XResizeWindow(s->dpy, s->window, std::max(1, w), std::max(1, h));
}
