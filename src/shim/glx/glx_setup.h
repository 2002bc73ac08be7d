// What every OpenGL surface of the window layer shares on GLX: the visual
// (double-buffered RGBA 8 bits per channel, depth 24, stencil 8; without
// stencil and alpha when the server has no such visual), a legacy context on
// it with the extension loader initialised, and the list of the contexts made
// so (shim/glcontext.h), each with the window it draws into. Main thread only.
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
