// OpenGL contexts of layer views: a view can be given an OpenGL context of its
// own (double-buffered RGBA 8 bits per channel, depth 24, stencil 8, a legacy
// context that offers OpenGL 2 with framebuffer objects where the driver has
// them; the extension loader is initialised once it is current). The context
// draws into a surface that covers the whole view and follows its size. The
// view's messages are unchanged; an exposed part of the surface arrives as
// WM_PAINT with wParam 0 (there is no drawing context: draw with OpenGL).
//
// Views made inside an OpenGL view show above its surface.
//
// The view owns its context: destroying the view releases it. The context,
// with every object made in it, lives through moves of the view into other
// windows; while the view is in no window it has no surface, and cannot be
// made current. Main thread only.
#pragma once

#include "shim/messages.h"
#include "shim/types.h"

// Sent to a view whose context had to be replaced by a new one (every texture,
// program and framebuffer made in the old one is gone): the new context is
// current when the procedure gets it, so the owner can make its objects again.
// wParam and lParam are 0.
constexpr UINT SHIM_WM_GLCONTEXTRESET = WM_USER + 0x7E0;

// With on, gives a view that has no context a new one (true when the view has
// one afterwards); with off, releases the view's context, clearing the current
// context first when it is this one (true).
bool SHIM_SetViewGL(HWND view, bool on);
// Whether the view has a context.
bool SHIM_GetViewGL(HWND view);
// Makes the view's context current; a null view clears the current context.
// True when a context was made current.
bool SHIM_SetGLContextToView(HWND view);
// Shows what was drawn into the view's back buffer (swaps the buffers).
void SHIM_SwapViewGL(HWND view);
