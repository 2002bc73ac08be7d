// A private OpenGL context for a drawing component: a hidden 1 x 1 window with
// its own legacy OpenGL context (OpenGL 2 or later with framebuffer objects),
// entered and left around the owner's drawing. Main thread only. The object
// owns its window and context.
#pragma once

struct GLWview;
class IGraphics;

class GLContext3 {
 public:
  // g, the GUI core the owner belongs to, is not kept: the context needs nothing of it.
  GLContext3(const char* name, IGraphics* g);
  virtual ~GLContext3();
  GLContext3(const GLContext3&) = delete;
  GLContext3& operator=(const GLContext3&) = delete;

  bool IsInitialized() const { return mView != nullptr; }
  // Makes the private context current; false without one.
  bool Enter();
  // Flushes the context's buffer; the context stays current.
  void Leave();
  // Prints the pending OpenGL error, if any, to standard error.
  void DebugPrintGLError();
  // Whether single-channel 32-bit float textures can be made; when not,
  // MissingFloatTextures names what the context lacks.
  bool HasFloatTextures() const { return mFloatMissing == nullptr; }
  const char* MissingFloatTextures() const { return mFloatMissing; }

 private:
  GLWview* mView = nullptr;
  const char* mFloatMissing = "no context";
};
