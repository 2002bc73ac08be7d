// The OpenGL contexts of the window layer over GLX: made with the extension
// loader initialised, listed with a number of their own and the window they
// draw into, and made current for a release (shim/glcontext.h) on that window
// or, while they have none, on a hidden 1 x 1 window of their visual.
#include "shim/glcontext.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

#include "shim/glx/glx_setup.h"

namespace {

struct Listed {
  std::uint64_t id;
  Display* dpy;
  GLXContext ctx;
  Visual* visual;
  int depth, screen;
  GLXDrawable window;  // None while the context has no window
  Window spare;        // the hidden window, made when first needed
  Colormap spareColours;
};

// Never destroyed: an object may be released from a static destructor.
std::vector<Listed>& s_listed = *new std::vector<Listed>;
std::uint64_t s_lastId = 0;

Listed* listedContext(GLXContext ctx) {
  for (Listed& l : s_listed)
    if (l.ctx == ctx) return &l;
  return nullptr;
}

Listed* listedId(std::uint64_t id) {
  for (Listed& l : s_listed)
    if (l.id == id) return &l;
  return nullptr;
}

// X errors of the calls between construction and end() are caught instead
// of reaching the process's handler (which may end the program); end() tells
// whether there was one.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy) : mDpy(dpy) {
    XSync(mDpy, False);  // earlier requests' errors are not ours
    sFailed = false;
    mOld = XSetErrorHandler(Catch);
  }
  ~ErrorTrap() { end(); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool end() {
    if (mOld) {
      XSync(mDpy, False);
      XSetErrorHandler(mOld);
      mOld = nullptr;
    }
    return !sFailed;
  }

 private:
  static int Catch(Display*, XErrorEvent*) {
    sFailed = true;
    return 0;
  }
  static bool sFailed;
  Display* mDpy;
  XErrorHandler mOld;
};
bool ErrorTrap::sFailed = false;

void dropSpare(Listed* l) {
  if (!l->spare && !l->spareColours) return;
  ErrorTrap trap(l->dpy);
  if (l->spare) XDestroyWindow(l->dpy, l->spare);
  if (l->spareColours) XFreeColormap(l->dpy, l->spareColours);
  l->spare = 0;
  l->spareColours = 0;
}

// The window the context can be made current on now: its own, or its hidden one.
GLXDrawable drawableOf(Listed* l) {
  if (l->window || l->spare) return l->window ? l->window : l->spare;
  ErrorTrap trap(l->dpy);
  Window root = RootWindow(l->dpy, l->screen);
  l->spareColours = XCreateColormap(l->dpy, root, l->visual, AllocNone);
  XSetWindowAttributes attrs{};
  attrs.colormap = l->spareColours;
  attrs.border_pixel = 0;
  l->spare =
      XCreateWindow(l->dpy, root, 0, 0, 1, 1, 0, l->depth, InputOutput, l->visual, CWColormap | CWBorderPixel, &attrs);
  if (!trap.end()) dropSpare(l);
  return l->spare;
}

}  // namespace

GLXContext glxCreateContext(Display* dpy, XVisualInfo* visual, GLXDrawable drawable) {
  GLXContext ctx = glXCreateContext(dpy, visual, nullptr, True);
  if (!ctx) ctx = glXCreateContext(dpy, visual, nullptr, False);
  if (!ctx) return nullptr;
  if (!glXMakeCurrent(dpy, drawable, ctx)) {
    glXDestroyContext(dpy, ctx);
    return nullptr;
  }
  GLenum err = glewInit();
  if (err != GLEW_OK) {
    fprintf(stderr, "OpenGL extensions could not be loaded: %s\n", (const char*)glewGetErrorString(err));
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, ctx);
    return nullptr;
  }
  glGetError();  // the loader may leave an error from probing
  s_listed.push_back(Listed{++s_lastId, dpy, ctx, visual->visual, visual->depth, visual->screen, drawable, 0, 0});
  return ctx;
}

void glxSetContextWindow(GLXContext ctx, GLXDrawable window) {
  Listed* l = listedContext(ctx);
  if (!l) return;
  l->window = window;
  if (window) dropSpare(l);
}

void glxDestroyContext(Display* dpy, GLXContext ctx) {
  if (glXGetCurrentContext() == ctx) glXMakeCurrent(dpy, None, nullptr);
  if (Listed* l = listedContext(ctx)) {
    dropSpare(l);
    s_listed.erase(s_listed.begin() + (l - s_listed.data()));
  }
  glXDestroyContext(dpy, ctx);
}

std::uint64_t SHIM_CurrentGLContext() {
  GLXContext ctx = glXGetCurrentContext();
  Listed* l = ctx ? listedContext(ctx) : nullptr;
  return l ? l->id : 0;
}

SHIM_GLContextScope::SHIM_GLContextScope(std::uint64_t context) {
  Listed* l = context ? listedId(context) : nullptr;
  if (!l) return;
  GLXContext current = glXGetCurrentContext();
  if (current == l->ctx) {
    mCurrent = true;
    return;
  }
  GLXDrawable drawable = drawableOf(l);
  if (!drawable) return;
  mSwitched = true;
  mDisplay = glXGetCurrentDisplay();
  mDraw = glXGetCurrentDrawable();
  mRead = glXGetCurrentReadDrawable();
  mContext = current;
  mOwnDisplay = l->dpy;
  ErrorTrap trap(l->dpy);
  bool made = glXMakeCurrent(l->dpy, drawable, l->ctx);
  mCurrent = trap.end() && made;
}

SHIM_GLContextScope::~SHIM_GLContextScope() {
  if (!mSwitched) return;
  if (mContext) {
    Display* dpy = (Display*)mDisplay;
    ErrorTrap trap(dpy);
    glXMakeContextCurrent(dpy, mDraw, mRead, (GLXContext)mContext);
  } else if (glXGetCurrentContext()) {
    glXMakeCurrent((Display*)mOwnDisplay, None, nullptr);
  }
}
