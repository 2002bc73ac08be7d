// The OpenGL contexts of the window layer over GLX: made with the extension
// loader initialised, listed with a number of their own and the window they
// draw into, and made current for a release (shim/glcontext.h) on that window
// or, while they have none (or it went), on a hidden 1 x 1 window of their
// visual; and what was current before is put back after (GlxCurrent).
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

// Made on first use and never destroyed: an object may be released from a
// static destructor.
std::vector<Listed>& listed() {
  static std::vector<Listed>& list = *new std::vector<Listed>;
  return list;
}
std::uint64_t s_lastId = 0;

Listed* listedContext(GLXContext ctx) {
  for (Listed& l : listed())
    if (l.ctx == ctx) return &l;
  return nullptr;
}

Listed* listedId(std::uint64_t id) {
  for (Listed& l : listed())
    if (l.id == id) return &l;
  return nullptr;
}

// Whether ctx is a listed context and drawable its window or its hidden one.
bool drawsInto(GLXContext ctx, GLXDrawable drawable) {
  Listed* l = ctx && drawable ? listedContext(ctx) : nullptr;
  return l && (l->window == drawable || l->spare == drawable);
}

// X errors of the calls between construction and end() on dpy, and on also
// unless it is null, are caught instead of reaching the process's handler
// (which may end the program); end() tells whether there was one.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy, Display* also = nullptr) : mDpy{dpy, also != dpy ? also : nullptr} {
    sync();  // earlier requests' errors are not ours
    sFailed = false;
    mOld = XSetErrorHandler(Catch);
  }
  ~ErrorTrap() { end(); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool end() {
    if (mOld) {
      sync();
      XSetErrorHandler(mOld);
      mOld = nullptr;
    }
    return !sFailed;
  }

 private:
  void sync() {
    for (Display* d : mDpy)
      if (d) XSync(d, False);
  }
  static int Catch(Display*, XErrorEvent*) {
    sFailed = true;
    return 0;
  }
  static bool sFailed;
  Display* mDpy[2];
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

// Whether the window exists on the server. Checked before a context is made
// current on it: a failed attempt leaves the OpenGL library a drawable whose
// X resources are freed, with errors, at some later switch outside any trap.
bool windowLives(Display* dpy, Window window) {
  ErrorTrap trap(dpy);
  XWindowAttributes attrs;
  bool got = XGetWindowAttributes(dpy, window, &attrs) != 0;
  return trap.end() && got;
}

// The window the context can be made current on now: its own while it
// exists, else its hidden one.
GLXDrawable drawableOf(Listed* l) {
  if (l->window && windowLives(l->dpy, l->window)) return l->window;
  if (l->spare) return l->spare;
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
  listed().push_back(Listed{++s_lastId, dpy, ctx, visual->visual, visual->depth, visual->screen, drawable, 0, 0});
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
    listed().erase(listed().begin() + (l - listed().data()));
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
  GlxCurrent was = GlxCurrent::Now();
  mSwitched = true;
  mDisplay = was.dpy;
  mDraw = was.draw;
  mRead = was.read;
  mContext = was.context;
  mListed = was.listed;
  ErrorTrap trap(l->dpy, was.dpy);
  bool made = glXMakeCurrent(l->dpy, drawable, l->ctx);
  mCurrent = trap.end() && made;
}

SHIM_GLContextScope::~SHIM_GLContextScope() {
  if (mSwitched) GlxCurrent{(Display*)mDisplay, mDraw, mRead, (GLXContext)mContext, mListed}.restore();
}

GlxCurrent GlxCurrent::Now() {
  GLXContext context = glXGetCurrentContext();
  GLXDrawable draw = glXGetCurrentDrawable();
  return GlxCurrent{glXGetCurrentDisplay(), draw, glXGetCurrentReadDrawable(), context, drawsInto(context, draw)};
}

void GlxCurrent::restore() const {
  GLXContext now = glXGetCurrentContext();
  if (now == context && glXGetCurrentDrawable() == draw && glXGetCurrentReadDrawable() == read) return;
  bool again = context && (!listed || drawsInto(context, draw));
  if (!again && !now) return;
  Display* leaving = glXGetCurrentDisplay();
  ErrorTrap trap(again ? dpy : leaving, leaving);
  if (again)
    glXMakeContextCurrent(dpy, draw, read, context);
  else
    glXMakeCurrent(leaving, None, nullptr);
}
