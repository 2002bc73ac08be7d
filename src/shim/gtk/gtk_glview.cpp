// OpenGL contexts of GTK layer views over GLX: each such view gets an X child
// window of its own (the OpenGL visual, on GDK's display connection) that
// covers the view's box and follows its size, and a legacy GLX context. The
// child selects only exposure: pointer and key events go on to the box, which
// turns them into the view's messages as before; its exposures become
// WM_PAINT. GTK never draws into the child, so nothing covers what OpenGL
// showed. When the box loses its X window (the view moves into another
// window, its frame is made again) the child goes but the context stays, and
// is made current on the child made in the new X window.
#include <algorithm>
#include <cmath>
#include <vector>

// The layer's own headers first: Xlib's macros (None...) would clash with its names.
#include "shim/events.h"
#include "shim/glview.h"
#include "shim/gtk/gtk_internal.h"

#include "shim/glx/glx_setup.h"

#include <gdk/gdkx.h>

namespace {

struct GLSurface {
  HWND view;
  Display* dpy;
  Window window = 0;
  Colormap colormap = 0;
  GLXContext context = nullptr;  // kept while the view has no window to draw in
  bool had_context = false;      // a context was made for the view before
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

// Takes down the surface's X window; the context stays (not current) for the
// window the view gets next, with every object made in it.
void release_window(GLSurface* s) {
  if (!s->window) return;
  GdkDisplay* gd = gdk_x11_lookup_xdisplay(s->dpy);
  if (gd) gdk_x11_display_error_trap_push(gd);
  if (s->context && glXGetCurrentContext() == s->context) glXMakeCurrent(s->dpy, None, nullptr);
  if (s->context) glxSetContextWindow(s->context, None);
  XDestroyWindow(s->dpy, s->window);
  if (s->colormap) XFreeColormap(s->dpy, s->colormap);
  if (gd) gdk_x11_display_error_trap_pop_ignored(gd);
  s->window = 0;
  s->colormap = 0;
}

// Takes down the X side of a surface: the window and the context.
void release_native(GLSurface* s) {
  release_window(s);
  if (s->context) glxDestroyContext(s->dpy, s->context);
  s->context = nullptr;
}

// The box's X window goes (and the child with it): let go of the child first.
void on_unrealize(GtkWidget*, gpointer p) { release_window((GLSurface*)p); }

bool make_native(GLSurface* s, GtkWidget* wd);

// The box has an X window again (the view moved into another window, or its
// frame was made again): the surface gets a window there, and the context it
// had goes on drawing into it.
void on_realize(GtkWidget* wd, gpointer p) {
  GLSurface* s = (GLSurface*)p;
  if (!s->window) make_native(s, wd);
}

// The surface's context, given a window first when the view's box has lost
// its X window and can have one now; null when it cannot be had.
GLXContext live_context(GLSurface* s) {
  if (s->window && s->context) return s->context;
  HWND v = s->view;
  GtkWidget* wd = shimgtk::widget(v);
  if (!wd || !gtk_widget_is_toplevel(gtk_widget_get_toplevel(wd))) return nullptr;
  ShimWindowRef keep(v);
  gtk_widget_realize(wd);  // realizing runs on_realize
  if (v->glctx == s && !s->window && gtk_widget_get_realized(wd)) make_native(s, wd);
  // A procedure told of a new context may have let go of it.
  return v->glctx == s && s->window ? s->context : nullptr;
}

int view_size(double v) { return std::max(1, (int)std::lround(v)); }

// An X window of the OpenGL visual that covers the box's window, below the
// views inside it; false (nothing left behind) when it cannot be made.
bool make_window(GLSurface* s, GtkWidget* wd, XVisualInfo* vi) {
  GdkWindow* gw = gtk_widget_get_window(wd);
  GdkDisplay* gd = gdk_window_get_display(gw);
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
  if (gdk_x11_display_error_trap_pop(gd) == 0) return true;
  release_window(s);
  return false;
}

// The context made current on the surface's window: the one the surface
// has, or, when it has none or that one cannot draw there, a new one
// (*replaced tells whether the surface had one before).
bool attach_context(GLSurface* s, XVisualInfo* vi, bool* replaced) {
  if (s->context) {
    GdkDisplay* gd = gdk_x11_lookup_xdisplay(s->dpy);
    gdk_x11_display_error_trap_push(gd);
    bool kept = glXMakeCurrent(s->dpy, s->window, s->context);
    if (gdk_x11_display_error_trap_pop(gd) == 0 && kept) {
      glxSetContextWindow(s->context, s->window);
      return true;
    }
    glxDestroyContext(s->dpy, s->context);
  }
  s->context = glxCreateContext(s->dpy, vi, s->window);
  *replaced = s->context && s->had_context;
  s->had_context = s->had_context || s->context;
  return s->context != nullptr;
}

// Gives the surface a window in the box's X window and its context. The
// context that was current stays current: giving a surface its window makes
// the surface's context current there, which must not take over the one the
// caller had (a surface's context that went meanwhile, or lost its window, is
// not made current again). A context made in place of one that could not be
// kept is told to the view (its owner makes its objects again) while it is
// current, last: the procedure may do anything, even let go of the surface.
bool make_native(GLSurface* s, GtkWidget* wd) {
  GdkWindow* gw = gtk_widget_get_window(wd);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
  gdk_window_ensure_native(gw);
  Display* dpy = s->dpy = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  XVisualInfo* vi = glxChooseVisual(dpy);
  if (!vi) return false;
  GlxCurrent was = GlxCurrent::Now();
  bool replaced = false;
  bool ok = make_window(s, wd, vi) && attach_context(s, vi, &replaced);
  XFree(vi);
  if (!ok) release_window(s);
  if (ok && replaced) SendMessage(s->view, SHIM_WM_GLCONTEXTRESET, 0, 0);
  was.restore();
  return ok;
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
    release_native(s);
    delete s;
    return nullptr;
  }
  g_signal_connect(wd, "unrealize", G_CALLBACK(on_unrealize), s);
  g_signal_connect(wd, "realize", G_CALLBACK(on_realize), s);
  s_surfaces.push_back(s);
  // Views already inside take X windows of their own above the surface, as
  // those made later do when they are realized.
  for (HWND c : view->children) {
    GtkWidget* cw = c->kind == ShimKind::View ? shimgtk::widget(c) : nullptr;
    if (GdkWindow* gw = cw && gtk_widget_get_realized(cw) ? gtk_widget_get_window(cw) : nullptr)
      gdk_window_ensure_native(gw);
  }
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
