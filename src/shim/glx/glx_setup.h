// What every OpenGL surface of the window layer shares on GLX: the visual
// (double-buffered RGBA 8 bits per channel, depth 24, stencil 8; without
// stencil and alpha when the server has no such visual), a legacy context on
// it with the extension loader initialised, and the list of the contexts made
// so (shim/glcontext.h), each with the window it draws into, and the note of
// what is current that a switch of contexts puts back. Main thread only.
#pragma once

#include <GL/glew.h>
#include <GL/glx.h>

// The visual to create OpenGL windows with on the display's default screen,
// or null; free it with XFree.
XVisualInfo* glxChooseVisual(Display* dpy);
// A legacy (compatibility) context on the visual, direct where possible, made
// current on drawable with the extension loader initialised, and listed with
// drawable as its window; null when either fails (nothing is left behind
// then). Destroy it with glxDestroyContext.
GLXContext glxCreateContext(Display* dpy, XVisualInfo* visual, GLXDrawable drawable);
// The window a listed context draws into from now on; None while it has none
// (a release in it then makes it current on a hidden window of its own).
void glxSetContextWindow(GLXContext ctx, GLXDrawable window);
// Takes the context off the list and destroys it, after making nothing
// current when it was.
void glxDestroyContext(Display* dpy, GLXContext ctx);

// What is current on this thread: a context on its display and drawables, or
// none (all null). Now() notes it; restore() makes it current again after
// another context was made current meanwhile. A listed context noted on its
// window (or hidden one) that went meanwhile, or no longer has that window,
// is not made current again: nothing is current then, as it is when nothing
// was. X errors of the switch are caught on both displays, the noted one and
// that of the context let go (which may still draw into its window).
struct GlxCurrent {
  Display* dpy;
  GLXDrawable draw, read;
  GLXContext context;
  bool listed;  // a listed context on its window or its hidden one

  static GlxCurrent Now();
  void restore() const;
};
