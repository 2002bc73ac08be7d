// IGraphics: the GUI core of the plug-in framework, as far as the plug-in
// base and the standalone adapter reach it: it shows parameter values
// (SetParameterFromPlug), makes its draw bitmaps (PrepDraw), changes size
// (Resize, which rebuilds the bitmaps and asks the plug-in to fit the window
// with ResizeGraphics) and opens its view in a parent window. The platform's
// GUI core derives from it and supplies these operations. The plug-in base
// owns the core once it is attached; main thread only.
#pragma once

class IFxBase;

class IGraphics {
public:
  // fps <= 0 becomes 25.
  IGraphics(IFxBase* plug, int width, int height, int fps) : mPlug(plug), mWidth(width), mHeight(height),
        mFPS(fps > 0 ? fps : 25) {}
  virtual ~IGraphics() {}

  // Hands a parameter's value to every control bound to it: value is
  // normalised (0..1) when normalized is set, else plain and normalised
  // through the parameter. Neither the parameter nor the plug-in is touched.
  virtual void SetParameterFromPlug(int paramIdx, double value, bool normalized) = 0;
  // Makes the draw bitmaps at the current size.
  virtual void PrepDraw() = 0;
  // New size in pixels: controls are dropped, the bitmaps rebuilt, and the
  // plug-in's ResizeGraphics(w, h) fits the window to it.
  virtual void Resize(int w, int h) = 0;

  // Opens the view inside parent (a window of the window layer); the view, or
  // null when none could be made.
  virtual void* OpenWindow(void* parent) = 0;
  virtual void CloseWindow() = 0;
  virtual void* GetWindow() = 0;
  virtual bool WindowIsOpen() { return GetWindow() != nullptr; }

  IFxBase* GetPlug() const { return mPlug; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }

protected:
  IFxBase* mPlug;  // not owned
  int mWidth, mHeight;
  int mFPS;
};
