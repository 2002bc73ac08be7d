// The small OpenGL windowing layer over Xlib and GLX: each view opens its own
// display connection, an X window with a double-buffered RGBA visual (depth 24,
// stencil 8) and a legacy GLX context; GLEW is initialised once the context is
// current. X events are translated into GLW events for the view's callback.
#include "shim/glw.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/utf8.h"
#include "shim/glx/glx_setup.h"

// The window settings here, such as size, class, parent and hints, are read by glwCreateWindow,
// and setting them later does not reach the window. eventFunc and ignoreKeyRepeat are read as
// events arrive, so they can change at any time.
struct GLWview {
  void* handle = nullptr;
  // Owned copy from strdup, so it is released with free.
  char* className = nullptr;
  int contextType = 1;
  unsigned long transientFor = 0;
  unsigned long parent = 0;
  // The wanted size at first, then the size of the last configure event dispatched.
  int width = 640, height = 480;
  int minWidth = 0, minHeight = 0;
  // Least ratio as numerator and denominator, then the greatest in the same order.
  int aspect[4] = {0, 0, 0, 0};
  bool ignoreKeyRepeat = false;
  bool resizable = false;
  // Follows the show and hide calls made here, not the window manager: a window the user iconifies
  // still reads as visible.
  bool visible = false;
  bool hidden = false;
  GLWeventFunc eventFunc = nullptr;
  // Window-system internals.
  Display* dpy = nullptr;
  XVisualInfo* visual = nullptr;
  Colormap colormap = 0;
  Window window = 0;
  GLXContext context = nullptr;
  Atom deleteAtom = 0;
};

GLWview* glwInit() { return new GLWview; }

void glwInitWindowSize(GLWview* v, int w, int h) {
  v->width = w;
  v->height = h;
}
void glwInitWindowMinSize(GLWview* v, int w, int h) {
  v->minWidth = w;
  v->minHeight = h;
}
void glwInitWindowAspectRatio(GLWview* v, int minNum, int minDen, int maxNum, int maxDen) {
  v->aspect[0] = minNum;
  v->aspect[1] = minDen;
  v->aspect[2] = maxNum;
  v->aspect[3] = maxDen;
}
void glwInitWindowClass(GLWview* v, const char* name) {
  free(v->className);
  v->className = name ? strdup(name) : nullptr;
}
void glwInitWindowParent(GLWview* v, unsigned long parent) { v->parent = parent; }
void glwInitResizable(GLWview* v, bool resizable) { v->resizable = resizable; }
void glwInitTransientFor(GLWview* v, unsigned long window) { v->transientFor = window; }
void glwInitContextType(GLWview* v, int type) { v->contextType = type; }
void glwSetHandle(GLWview* v, void* handle) { v->handle = handle; }
void glwIgnoreKeyRepeat(GLWview* v, bool ignore) { v->ignoreKeyRepeat = ignore; }
void glwSetEventFunc(GLWview* v, GLWeventFunc func) { v->eventFunc = func; }
void glwInitHidden(GLWview* v, bool hidden) { v->hidden = hidden; }
void* glwGetHandle(GLWview* v) { return v->handle; }
bool glwGetVisible(GLWview* v) { return v->visible; }
void glwGetSize(GLWview* v, int* w, int* h) {
  if (w) *w = v->width;
  if (h) *h = v->height;
}

// Releases every window-system object of the view, in reverse order of making.
static void releaseWindow(GLWview* v) {
  // A null dpy means nothing is held, so glwDestroy can call this again after a failed
  // glwCreateWindow.
  if (!v->dpy) return;
  if (v->context) glxDestroyContext(v->dpy, v->context);
  v->context = nullptr;
  if (v->window) XDestroyWindow(v->dpy, v->window);
  if (v->colormap) XFreeColormap(v->dpy, v->colormap);
  if (v->visual) XFree(v->visual);
  // The connection closes last because the releases above are made through it.
  XCloseDisplay(v->dpy);
  v->window = 0;
  v->colormap = 0;
  v->visual = nullptr;
  v->dpy = nullptr;
  v->visible = false;
}

// The sizes are minimums to glXChooseVisual. When no visual has alpha and stencil as well, the
// second list asks for neither, so a stencil buffer is not certain. The caller releases the result
// with XFree; it is null when both lists fail.
XVisualInfo* glxChooseVisual(Display* dpy) {
  int full[] = {GLX_RGBA,
                GLX_DOUBLEBUFFER,
                GLX_RED_SIZE,
                8,
                GLX_GREEN_SIZE,
                8,
                GLX_BLUE_SIZE,
                8,
                GLX_ALPHA_SIZE,
                8,
                GLX_DEPTH_SIZE,
                24,
                GLX_STENCIL_SIZE,
                8,
                None};
  int plain[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                 8,        GLX_DEPTH_SIZE,   24,           None};
  XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), full);
  if (!vi) vi = glXChooseVisual(dpy, DefaultScreen(dpy), plain);
  return vi;
}

static void setSizeHints(GLWview* v) {
  // The structure comes zeroed, so the flags can be built up with OR.
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  // Equal least and greatest sizes tell the window manager that the window cannot be resized: the
  // default view sends 640 x 480 for both. A minimum size therefore counts only for a resizable
  // view.
  if (!v->resizable) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = v->width;
    hints->min_height = hints->max_height = v->height;
  } else if (v->minWidth > 0 || v->minHeight > 0) {
    hints->flags |= PMinSize;
    hints->min_width = v->minWidth;
    hints->min_height = v->minHeight;
  }
  // One flag covers both ratios, so they are sent together or not at all.
  if (v->aspect[1] > 0 && v->aspect[3] > 0) {
    hints->flags |= PAspect;
    hints->min_aspect.x = v->aspect[0];
    hints->min_aspect.y = v->aspect[1];
    hints->max_aspect.x = v->aspect[2];
    hints->max_aspect.y = v->aspect[3];
  }
  XSetWMNormalHints(v->dpy, v->window, hints);
  XFree(hints);
}

// A view that is already open, or whose context type is not 1, gets -1 and stays as it is.
// Failures after the connection opens go through releaseWindow, so no half-made window stays
// behind.
int glwCreateWindow(GLWview* v, const char* title) {
  if (v->dpy || v->contextType != 1) return -1;
  v->dpy = XOpenDisplay(nullptr);
  if (!v->dpy) return -1;
  v->visual = glxChooseVisual(v->dpy);
  if (!v->visual) {
    releaseWindow(v);
    return -1;
  }
  // Window ids are valid across the whole X server, so the parent may come from another display
  // connection.
  Window root = v->parent ? (Window)v->parent : RootWindow(v->dpy, v->visual->screen);
  // The chosen visual may differ from the parent's. The window then needs a colormap of its own
  // visual and an explicit border pixel, or X refuses it with BadMatch.
  v->colormap = XCreateColormap(v->dpy, root, v->visual->visual, AllocNone);
  XSetWindowAttributes attrs{};
  attrs.colormap = v->colormap;
  attrs.border_pixel = 0;
  // A new event case in translate may need its mask added here. ClientMessage needs none.
  attrs.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask;
  // X refuses a window with a width or height of 0, so such sizes become 1 for the window while
  // the record keeps its values.
  int w = v->width > 0 ? v->width : 1, h = v->height > 0 ? v->height : 1;
  v->window = XCreateWindow(v->dpy, root, 0, 0, w, h, 0, v->visual->depth, InputOutput, v->visual->visual,
                            CWColormap | CWBorderPixel | CWEventMask, &attrs);
  if (!v->window) {
    releaseWindow(v);
    return -1;
  }
  if (title) XStoreName(v->dpy, v->window, title);
  if (v->className) {
    XClassHint cls{v->className, v->className};
    XSetClassHint(v->dpy, v->window, &cls);
  }
  v->deleteAtom = XInternAtom(v->dpy, "WM_DELETE_WINDOW", False);
  // With this protocol registered, the window manager asks for a close with a ClientMessage, which
  // translate turns into GLW_CLOSE, instead of cutting the connection.
  XSetWMProtocols(v->dpy, v->window, &v->deleteAtom, 1);
  // Hints are set while the window is unmapped, since window managers read them when it is mapped.
  setSizeHints(v);
  if (v->transientFor) XSetTransientForHint(v->dpy, v->window, (Window)v->transientFor);

  v->context = glxCreateContext(v->dpy, v->visual, v->window);
  if (!v->context) {
    releaseWindow(v);
    return -1;
  }
  if (!v->transientFor && !v->hidden) glwShowWindow(v);
  return 0;
}

void glwShowWindow(GLWview* v) {
  if (!v->window) return;
  XMapWindow(v->dpy, v->window);
  // Without the flush the map request could wait in Xlib's output buffer.
  XFlush(v->dpy);
  v->visible = true;
}

void glwHideWindow(GLWview* v) {
  if (!v->window) return;
  XUnmapWindow(v->dpy, v->window);
  XFlush(v->dpy);
  v->visible = false;
}

bool glwEnterContext(GLWview* v) { return v && v->context && glXMakeCurrent(v->dpy, v->window, v->context); }

// The context stays current afterwards; the swap is the only effect.
void glwLeaveContext(GLWview* v, bool flush) {
  if (v && v->context && flush) glXSwapBuffers(v->dpy, v->window);
}

// Configure and expose handlers run with the view's context current. For other events nothing is
// made current, so a handler that calls OpenGL there must enter the context itself.
void glwDispatchEvent(GLWview* v, const GLWevent* e) {
  switch (e->type) {
    case GLW_NONE: return;
    case GLW_CONFIGURE:
      // Stored before the callback runs, so glwGetSize answers the new size inside it.
      v->width = e->width;
      v->height = e->height;
      glwEnterContext(v);
      if (v->eventFunc) v->eventFunc(v, e);
      return;
    case GLW_EXPOSE:
      // X may split one exposure into several rectangles. With counts 2, 1, 0 only the last
      // reaches the handler, which must therefore redraw the whole view and not just the event's
      // rectangle.
      if (e->count != 0) return;
      glwEnterContext(v);
      if (v->eventFunc) v->eventFunc(v, e);
      glwLeaveContext(v, true);
      return;
    default:
      if (v->eventFunc) v->eventFunc(v, e);
  }
}

// Shift with Ctrl gives 1 + 8 = 9. Lock and pointer button bits of the X state are dropped.
static int modifierState(unsigned int x) {
  int s = 0;
  if (x & ShiftMask) s |= GLW_MOD_SHIFT;
  if (x & Mod4Mask) s |= GLW_MOD_CONTROL;
  if (x & Mod1Mask) s |= GLW_MOD_OPTION;
  if (x & ControlMask) s |= GLW_MOD_COMMAND;
  return s;
}

static int specialKey(KeySym k) {
  // The function key symbols are consecutive: F5 gives 0xE000 + 4 = 0xE004.
  if (k >= XK_F1 && k <= XK_F12) return GLW_KEY_F1 + (int)(k - XK_F1);
  switch (k) {
    case XK_Up: return GLW_KEY_UP;
    case XK_Down: return GLW_KEY_DOWN;
    case XK_Left: return GLW_KEY_LEFT;
    case XK_Right: return GLW_KEY_RIGHT;
    case XK_Insert: return GLW_KEY_INSERT;
    case XK_Home: return GLW_KEY_HOME;
    case XK_End: return GLW_KEY_END;
    case XK_Page_Up: return GLW_KEY_PAGE_UP;
    case XK_Page_Down: return GLW_KEY_PAGE_DOWN;
    case XK_Shift_L:
    case XK_Shift_R: return GLW_KEY_SHIFT;
    case XK_Super_L:
    case XK_Super_R: return GLW_KEY_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return GLW_KEY_OPTION;
    case XK_Control_L:
    case XK_Control_R: return GLW_KEY_COMMAND;
    default: return 0;
  }
}

// The code point a key symbol types, 0 for none.
static uint32_t keysymCodePoint(KeySym k) {
  // In these Latin-1 ranges the key symbol equals the code point.
  if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) return (uint32_t)k;
  // Other Unicode characters are 0x01000000 plus the code point: 0x010020AC gives 0x20AC, the euro
  // sign.
  if (k >= 0x01000100 && k <= 0x0110FFFF) return (uint32_t)(k - 0x01000000);
  if (k == XK_Return || k == XK_KP_Enter) return '\r';
  if (k == XK_Tab) return '\t';
  if (k == XK_BackSpace) return 8;
  if (k == XK_Escape) return 27;
  if (k == XK_Delete) return 127;
  return 0;
}

// X delivers an auto-repeated key as a release immediately followed by a press
// with the same time stamp and key code.
static bool isRepeatRelease(Display* dpy, const XKeyEvent& k) {
  // XPeekEvent blocks on an empty queue, so this test must come first.
  if (!XEventsQueued(dpy, QueuedAfterReading)) return false;
  XEvent next;
  XPeekEvent(dpy, &next);
  return next.type == KeyPress && next.xkey.time == k.time && next.xkey.keycode == k.keycode;
}

// The time, pointer place and modifiers of a button, motion or key event.
template <typename XPointerEvent>
static void setPointer(GLWevent& e, const XPointerEvent& p) {
  e.time = p.time;
  e.x = p.x;
  e.y = p.y;
  e.xroot = p.x_root;
  e.yroot = p.y_root;
  e.state = modifierState(p.state);
}

// Translates one X event; returns false when it does not become a GLW event.
static bool translate(GLWview* v, XEvent& x, GLWevent& e, bool& lastWasRepeat) {
  // Fields that an event type does not set read as 0, such as x and y of a configure event.
  e = GLWevent{};
  e.view = v;
  switch (x.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = x.xbutton;
      setPointer(e, b);
      // X reports a wheel step as a press and a release of buttons 4 to 7. Only the press becomes
      // a scroll event, so a step counts once: button 5 gives dy -1 and dx 0.
      if (b.button >= 4 && b.button <= 7) {
        if (x.type == ButtonRelease) return false;
        e.type = GLW_SCROLL;
        e.dy = b.button == 4 ? 1.f : b.button == 5 ? -1.f : 0.f;
        e.dx = b.button == 6 ? 1.f : b.button == 7 ? -1.f : 0.f;
        return true;
      }
      e.type = x.type == ButtonPress ? GLW_BUTTON_PRESS : GLW_BUTTON_RELEASE;
      // X numbers the middle button 2 and the right one 3. Buttons 4 to 7 have returned above, so
      // button 8 gives 4 and 9 gives 5.
      e.button = b.button == 1 ? 1 : b.button == 3 ? 2 : b.button == 2 ? 3 : (int)b.button - 4;
      return true;
    }
    case MotionNotify:
      e.type = GLW_MOTION;
      setPointer(e, x.xmotion);
      e.hint = 0;
      e.focus = 1;
      return true;
    case ConfigureNotify:
      e.type = GLW_CONFIGURE;
      e.width = x.xconfigure.width;
      e.height = x.xconfigure.height;
      return true;
    case Expose:
      e.type = GLW_EXPOSE;
      e.x = x.xexpose.x;
      e.y = x.xexpose.y;
      e.width = x.xexpose.width;
      e.height = x.xexpose.height;
      e.count = x.xexpose.count;
      return true;
    case ClientMessage:
      if ((Atom)x.xclient.data.l[0] != v->deleteAtom) return false;
      e.type = GLW_CLOSE;
      return true;
    case KeyPress:
    case KeyRelease: {
      XKeyEvent& k = x.xkey;
      // The release half of a repeat is dropped whatever ignoreKeyRepeat says, so a held key gives
      // several presses and one release at the end.
      if (x.type == KeyRelease && isRepeatRelease(v->dpy, k)) {
        lastWasRepeat = true;
        return false;
      }
      // Only the press right after a dropped release counts as a repeat; with ignoreKeyRepeat it
      // is dropped too, leaving one press and one release.
      bool repeat = x.type == KeyPress && lastWasRepeat;
      lastWasRepeat = false;
      if (repeat && v->ignoreKeyRepeat) return false;
      e.type = x.type == KeyPress ? GLW_KEY_PRESS : GLW_KEY_RELEASE;
      setPointer(e, k);
      e.keycode = (int)k.keycode;
      char buf[8];
      KeySym sym = NoSymbol;
      // Called for the key symbol alone; buf is not read. Shift changes the symbol but Ctrl does
      // not, so Ctrl with A still reports the letter a.
      XLookupString(&k, buf, sizeof buf, &sym, nullptr);
      e.special = specialKey(sym);
      uint32_t cp = keysymCodePoint(sym);
      std::memset(e.utf8, 0, sizeof e.utf8);
      BASE_Utf8Encode(cp, e.utf8);
      e.character = cp ? glwDecodeUTF8((const uint8_t*)e.utf8) : 0;
      return true;
    }
    default: return false;
  }
}

// XPeekEvent blocks until an event is queued and leaves it queued.
void glwWaitForEvent(GLWview* v) {
  if (!v->dpy) return;
  XEvent x;
  XPeekEvent(v->dpy, &x);
}

int glwProcessEvents(GLWview* v) {
  if (!v->dpy) return 0;
  // Must outlive one turn of the loop, as a release and its repeat press are separate events. It
  // need not outlive the call: the press is already queued when the release is dropped.
  bool lastWasRepeat = false;
  while (XPending(v->dpy)) {
    XEvent x;
    XNextEvent(v->dpy, &x);
    GLWevent e;
    if (translate(v, x, e, lastWasRepeat)) glwDispatchEvent(v, &e);
  }
  return 0;
}

void glwPostRedisplay(GLWview* v) {
  if (!v->window) return;
  // The event goes through the X server, so drawing happens in a later turn of glwProcessEvents,
  // not here. The zeroed count passes the expose test in glwDispatchEvent.
  XEvent x{};
  x.xexpose.type = Expose;
  x.xexpose.display = v->dpy;
  x.xexpose.window = v->window;
  x.xexpose.width = v->width;
  x.xexpose.height = v->height;
  XSendEvent(v->dpy, v->window, False, ExposureMask, &x);
  XFlush(v->dpy);
}

unsigned long glwGetNativeWindow(GLWview* v) { return v ? v->window : 0; }
void* glwGetContext(GLWview* v) { return v ? (void*)v->context : nullptr; }
void glwGrabFocus(GLWview*) {}

// The pointer given to glwSetHandle is not released; it stays the caller's.
void glwDestroy(GLWview* v) {
  if (!v) return;
  releaseWindow(v);
  free(v->className);
  delete v;
}

void glwDestroyVanto(GLWview* v) { glwDestroy(v); }
