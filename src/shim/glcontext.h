// Which OpenGL context an object belongs to, and releasing it there: every
// OpenGL context the window layer makes (a view's, shim/glview.h, and a private
// window's, shim/glw.h) is named by a number for its whole life, never given
// to another context. A user of OpenGL notes the current one when it makes
// its objects (textures, framebuffers, programs) and releases them inside a
// SHIM_GLContextScope of that number: the release then reaches the context
// that holds them, whatever is current where it happens (another view's
// context, or none, as while a view is in no window), and is skipped when the
// context went, as the objects went with it. Objects made while a context
// the layer did not make was current (SHIM_CurrentGLContext() answers 0) are
// only forgotten: no scope reaches them, and they stay in that context until
// it goes.
//
// Main thread only. Defined by the OpenGL backend (src/shim/glx/).
#pragma once

#include <cstdint>

// The context current on this thread; 0 when none is, or when the current
// one was not made by the window layer.
std::uint64_t SHIM_CurrentGLContext();

// Makes a context current for the life of the scope and makes current again,
// when it ends, what was current before it (nothing, or another context).
// A view's context is made current even while the view is in no window (on
// a hidden window of the context's own). Nothing changes when the context is
// current already.
class SHIM_GLContextScope {
 public:
  explicit SHIM_GLContextScope(std::uint64_t context);
  ~SHIM_GLContextScope();
  SHIM_GLContextScope(const SHIM_GLContextScope&) = delete;
  SHIM_GLContextScope& operator=(const SHIM_GLContextScope&) = delete;

  // Whether the context is current inside the scope. False for 0, for a
  // context that went (its objects with it) and for one that cannot be made
  // current now (its objects stay with it until it goes); OpenGL must not be
  // called then.
  bool Current() const { return mCurrent; }

 private:
  bool mCurrent = false;
  bool mSwitched = false;  // another context (or none) was current before
  // What was current before, as the backend notes it: display, draw and read
  // drawables, context, and whether that is one of the layer's on its window.
  void* mDisplay = nullptr;
  unsigned long mDraw = 0, mRead = 0;
  void* mContext = nullptr;
  bool mListed = false;
};
