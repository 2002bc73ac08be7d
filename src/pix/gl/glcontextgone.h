// Releasing OpenGL objects when their context is going: a view whose context
// can no longer be made current (its window is being destroyed, or the
// context was released) clears the current context and releases its objects
// inside a PIX_GL_ContextGoneScope. There no OpenGL context is current, and
// every release of an object (framebuffer bitmaps, the vector layer's
// programs, buffers, textures and framebuffers) only forgets its names: the
// objects go with their context, and an OpenGL call without a current context
// is undefined. Main thread only, like every OpenGL use of these layers.
#pragma once

class PIX_GL_ContextGoneScope {
 public:
  // gone false: the scope changes nothing (a context is current).
  explicit PIX_GL_ContextGoneScope(bool gone = true);
  ~PIX_GL_ContextGoneScope();
  PIX_GL_ContextGoneScope(const PIX_GL_ContextGoneScope&) = delete;
  PIX_GL_ContextGoneScope& operator=(const PIX_GL_ContextGoneScope&) = delete;

 private:
  bool mGone;
};

// Whether releases may call OpenGL: false inside a scope made with gone set.
bool PIX_GL_HasCurrentContext();
