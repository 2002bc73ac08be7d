// What every OpenGL surface of the window layer shares on GLX: the visual
// (double-buffered RGBA 8 bits per channel, depth 24, stencil 8; without
// stencil and alpha when the server has no such visual) and a legacy context
// on it with the extension loader initialised. Main thread only.
#pragma once

#include <GL/glew.h>
#include <GL/glx.h>

// The visual to create OpenGL windows with on the display's default screen,
// or null; free it with XFree.
XVisualInfo* glxChooseVisual(Display* dpy);
// A legacy (compatibility) context on the visual, direct where possible, made
// current on drawable with the extension loader initialised; null when
// either fails (nothing is left behind then).
GLXContext glxCreateContext(Display* dpy, XVisualInfo* visual, GLXDrawable drawable);
