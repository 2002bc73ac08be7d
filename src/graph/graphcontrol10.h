// GraphControl10: the control that shows the document. Inside its rectangle
// it draws, with the vector layer into an off-screen framebuffer bitmap, the
// spectrogram image, the two axes, any number of curves, the overview strip
// and the application's overlays; the GUI core draws that bitmap over the
// control (DrawGL). The application plugs its drawing and input handling in
// through GraphCustomDrawer and GraphCustomControl, and feeds data through
// the setters.
//
// Coordinates: curve points, axis positions and the drawing bounds are given
// normalised (0..1) and stored in pixels of the drawing space, whose origin
// is the control's bottom-left corner with y growing upward. Mouse
// coordinates handed to custom controls are relative to the control's
// top-left corner with y growing downward.
//
// Ownership: the graph owns its curves, axes, spectrogram displays, vector
// context and framebuffer bitmap; custom drawers, custom controls and the
// background and overlay bitmaps are not owned.
//
// Threads: everything runs on the main thread, except the dirty marks
// (SetMyDirty, UpdateSpectrogram), which the audio thread may post; those are
// atomic. Rendering happens in DrawGL only, with the GUI view's OpenGL
// context current, under the plug-in mutex. Value setters marked "locked"
// hold the plug-in mutex.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/heapbuf.h"
#include "base/strbuf.h"
#include "dsp/smoothers.h"
#include "fx/icontrol.h"

struct VXcontext;
class BASE_Mutex;
class GraphCurve4;
class PIX_IBitmap;
class SpectrogramDisplay;
class SpectrogramDisplayScroll;
class SpectrogramDisplayScroll2;
class ZqSpectrogram3;

// The application's drawing hooks; width and height are the graph's size in
// pixels, drawing happens in the graph's drawing space. A drawer leaves the
// vector layer's state stack as it found it.
class GraphCustomDrawer {
 public:
  virtual ~GraphCustomDrawer() = default;
  virtual bool HasOwnMutex() { return false; }
  // Before the spectrogram.
  virtual void PreDraw(VXcontext*, int, int) {}
  // After axes, curves, mini view and descriptions; before the separator
  // line and the overlay image.
  virtual void PostDraw(VXcontext*, int, int) {}
  // The top layer, over the finished picture (the overlay image included).
  // When only the top layer changes, the graph keeps the rest of its
  // picture and draws this alone over it again: for what moves often, such
  // as a play bar.
  virtual void DrawTop(VXcontext*, int, int) {}
  // What changed since this drawer last drew on a graph of width x height
  // pixels: kPictureChanged (what PreDraw and PostDraw draw), kTopChanged
  // (what DrawTop draws), both, or 0. The graph asks on the main thread
  // before every frame and draws only what changed.
  enum { kPictureChanged = 1, kTopChanged = 2 };
  virtual int Changes(int, int) { return 0; }
};

// The application's input hooks: coordinates relative to the graph's
// top-left corner, y downward.
class GraphCustomControl {
 public:
  virtual ~GraphCustomControl() = default;
  virtual void OnMouseDown(int, int, IMouseMod*) {}
  virtual void OnMouseUp(int, int, IMouseMod*) {}
  virtual void OnMouseDrag(int, int, int, int, IMouseMod*) {}
  virtual void OnMouseDblClick(int, int, IMouseMod*) {}
  virtual void OnMouseWheel(int, int, IMouseMod*, double) {}
  virtual bool OnKeyDown(int, int, int, IMouseMod*) { return false; }
  virtual void OnMouseOver(int, int, IMouseMod*) {}
  virtual void OnMouseOut() {}
  virtual void OnGUIIdle() {}
};

class GraphControl10 : public IControl {
 public:
  struct GraphAxisData {
    double mT;  // normalised position along the axis
    std::string mText;
  };
  struct GraphAxis {
    std::vector<GraphAxisData> mValues;
    int mColor[4] = {0, 0, 0, 0};
    int mLabelColor[4] = {0, 0, 0, 0};
    double mOffset = 0.0;   // vertical axis: pixels added to each tick's y
    double mOffsetX = 0.0;  // vertical axis: x of the labels
    double mOffsetY = 0.0;  // horizontal axis: normalised y of the labels
    bool mOverlay = false;  // labels get a shadow one pixel left and below
    int mLabelOverlayColor[4] = {0, 0, 0, 0};
    bool mLinesOverlay = false;  // grid lines get a second line beside them
    int mLinesOverlayColor[4] = {0, 0, 0, 0};
    double mFontSizeCoeff = 1.0;
    bool mXdBScale = false;
    bool mAlignTextRight = false;
    bool mAlignRight = false;  // mOffsetX follows the right edge on resize
  };
  // (value text, label text) pairs of an axis.
  typedef char* AxisPairs[][2];

  GraphControl10(IFxBase* plug, IGraphics* graphics, IRECT rect, int paramIdx, int numCurves, int numCurveValues,
                 const char* fontPath);
  ~GraphControl10() override;

  // Geometry and general state.
  // While disabled the graph shows nothing (DrawGL answers null); a change
  // marks it dirty so that what lies under it (or its picture) is shown.
  void SetEnabled(bool enabled);
  void SetClearColor(int r, int g, int b, int a);
  void GetSize(int* w, int* h);
  // Both rounded down to multiples of 4; a right-aligned vertical axis
  // follows the right edge.
  void Resize(int w, int h);
  void Resize(int numCurveValues) { SetNumCurveValues(numCurveValues); }
  void SetNumCurveValues(int numCurveValues);
  int GetNumCurveValues() const { return mNumCurveValues; }
  void SetBounds(double x0, double y0, double x1, double y1);
  // Any thread.
  void SetMyDirty(bool dirty) { mMyDirty = dirty; }
  void SetXScale(bool dB, double minX, double maxX);
  void SetYScaleFactor(double factor);
  void SetAutoAdjust(bool flag, double smoothCoeff);
  void SetSeparatorY0(double lineWidth, const int* color);
  void SetBackgroundImage(PIX_IBitmap* bitmap);
  void SetOverlayImage(PIX_IBitmap* bitmap);
  void SetDisablePointOffsetHack(bool flag) { mDisablePointOffsetHack = flag; }
  void SetRecreateWhiteImageHack(bool flag) { mRecreateWhiteImageHack = flag; }
  // For an application whose drawn data (curves, axes, spectrogram, custom
  // drawers) changes only on the main thread or through atomics: a frame
  // renders without the plug-in mutex, so the audio thread, which only tries
  // that mutex, never loses a block to a frame being drawn.
  void SetRenderWithoutPlugMutex(bool flag) { mRenderWithoutPlugMutex = flag; }
  // Needs the vector context; the font id, or -1.
  int InitFont(const char* path);
  // Deletes the vector context with every image the graph and its displays
  // made in it (they are uploaded again into the next one). Needs the OpenGL
  // context that the vector context was made in.
  void ExitVecGfx();
  double ConvertToBoundsX(double v) const;
  double ConvertToBoundsY(double v) const;
  static double MillisToPoints(long long ms, int sampleRate, int numSamplesPoint);
  void DBG_PrintCoords(int x, int y);

  // Axes. An add replaces (and frees) an axis that exists.
  void AddHAxis(AxisPairs data, int n, bool xDbScale, const int* color, const int* labelColor, double offsetY,
                const int* overlayColor, double fontSizeCoeff, const int* linesOverlayColor);
  void AddHAxis0(AxisPairs data, int n, bool xDbScale, const int* color, const int* labelColor, double offsetY,
                 const int* overlayColor, double fontSizeCoeff, const int* linesOverlayColor);
  // New ticks, the same style; nothing without a horizontal axis.
  void ReplaceHAxis(AxisPairs data, int n);
  void RemoveHAxis();
  void RemoveVAxis();
  // Over the first curve's Y range (-40..40 without curves).
  void AddVAxis(AxisPairs data, int n, const int* color, const int* labelColor, double offset, double offsetX,
                const int* overlayColor, double fontSizeCoeff, bool alignTextRight, const int* linesOverlayColor,
                bool alignRight);
  // Over the explicit range min..max (the boolean is not used).
  void AddVAxis(AxisPairs data, int n, const int* color, const int* labelColor, bool unused, double min, double max,
                double offset, const int* overlayColor, double fontSizeCoeff, bool alignTextRight,
                const int* linesOverlayColor, bool alignRight);
  void AddVAxis(AxisPairs data, int n, const int* color, const int* labelColor, bool unused, double min, double max,
                double offset, double offsetX, const int* overlayColor, double fontSizeCoeff, bool alignTextRight,
                const int* linesOverlayColor, bool alignRight);
  const GraphAxis* GetHAxis() const { return mHAxis; }
  const GraphAxis* GetVAxis() const { return mVAxis; }

  // Curve styles; an index not below the curve count is ignored.
  void SetCurveDescription(int i, const char* text, const int* color);
  void SetCurveColor(int i, int r, int g, int b);
  void SetCurveAlpha(int i, double alpha);
  void SetCurveLineWidth(int i, double width);
  void SetCurveBevel(int i, bool bevel);
  void SetCurveSmooth(int i, bool smooth);
  void SetCurveFill(int i, bool fill, double originY = 0.0);
  void SetCurveFillColor(int i, int r, int g, int b);
  void SetCurveFillAlpha(int i, double alpha);
  void SetCurveFillAlphaUp(int i, double alpha);
  void SetCurvePointSize(int i, double size);
  void SetCurvePointOverlay(int i, bool overlay);
  void SetCurvePointStyle(int i, bool points, bool polar, bool lines);
  void SetCurveSingleValueH(int i, bool flag);
  void SetCurveSingleValueV(int i, bool flag);
  void SetCurveXScale(int i, bool dB, double minX, double maxX);
  void SetCurveYScale(int i, bool dB, double minY, double maxY);
  void SetCurveLimitToBounds(int i, bool limit);
  void SetCurveColorWeight(int i, const BASE_TypedBuf<double>& weights);  // locked
  const GraphCurve4* GetCurve(int i) const;

  // Curve values (all locked). t is the normalised horizontal position, or
  // 1e16 (undefined).
  void SetCurveValue(int i, double t, double y);
  // Clears the curve, then value k (k below the point count and the
  // buffer's size) at t = k / (size - 1).
  void SetCurveValues3(int i, const BASE_TypedBuf<double>* values);
  // Clears the curve and sets the values decimated to the point count.
  void SetCurveValuesDecimate2(int i, const BASE_TypedBuf<double>* values, bool isSamples);
  void SetCurveValuesDecimate3(int i, const BASE_TypedBuf<double>* values, bool isSamples);
  void SetCurveValues(int i, const BASE_TypedBuf<double>* values);
  void SetCurveValues2(int i, const BASE_TypedBuf<double>* values);
  void SetCurveValuesDecimateSimple(int i, const BASE_TypedBuf<double>* values);
  void SetCurveValuesDecimate(int i, const BASE_TypedBuf<double>* values, bool isSamples);
  void SetCurveValuesXDbDecimate(int i, const BASE_TypedBuf<double>* magns, int bufferSize, double sampleRate,
                                 double decimFactor);
  void SetCurveValuesXDbDecimateDb(int i, const BASE_TypedBuf<double>* magns, int bufferSize, double sampleRate,
                                   double decimFactor, double minValueDb);
  void SetCurveSingleValueH(int i, double v);
  void SetCurveSingleValueV(int i, double v);
  void PushCurveValue(int i, double v);
  void ResetCurve(int i, double v);
  void CurveFillAllValues(int i, double v) { ResetCurve(i, v); }
  void SetCurveValuesPoint(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys);
  void SetCurveValuesPointEx(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys, bool square,
                             bool useWidth, bool shift);
  void SetCurveValuesPointWeight(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys,
                                 const BASE_TypedBuf<double>& weights);

  // Spectrogram.
  void SetSpectrogram(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1);
  SpectrogramDisplay* GetSpectrogramDisplay() { return mSpectrogramDisplay; }
  // Any thread: posts the request and marks the graph for redrawing.
  void UpdateSpectrogram(bool updateData, bool updateBgSpectrogram = false);
  void UpdateSpectrogramColormap(bool update);
  void SetSpectrogramScroll(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1);
  void SetSpectrogramScroll2(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1);
  SpectrogramDisplayScroll* GetSpectrogramDisplayScroll() { return mSpectroDisplayScroll; }
  SpectrogramDisplayScroll2* GetSpectrogramDisplayScroll2() { return mSpectroDisplayScroll2; }

  void AddCustomDrawer(GraphCustomDrawer* drawer);
  void AddCustomControl(GraphCustomControl* control);

  // IControl.
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;
  bool OnMouseDblClick(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, double delta) override;
  bool OnKeyDown(int x, int y, int key, IMouseMod* mod) override;
  void OnMouseOver(int x, int y, IMouseMod* mod) override;
  void OnMouseOut() override;
  // Nothing in the software pass.
  bool Draw(IGraphics*) override { return true; }
  // The cached framebuffer; rendered again first when marked dirty (only
  // in the pass after the software pass).
  PIX_GLBitmap* DrawGL(bool afterSoftwarePass) override;
  void ResetGL() override;
  // Redraws are decided by DrawGL.
  bool IsDirty() override { return false; }
  // Marked for a render (what it shows changed), or a custom drawer has a
  // change to draw.
  bool GLPictureChanged() override;
  void OnGUIIdle() override;
  // Creates the vector context (stencil strokes, antialiasing) and the font.
  void InitVecGfx();

 private:
  GraphCurve4* Curve(int i) const;
  // Applies set to curve i (when it exists) and marks the graph dirty.
  template <class F>
  void StyleCurve(int i, F set);
  void MarkDirty();
  BASE_Mutex* PlugMutex();
  GraphAxis* MakeAxis(AxisPairs data, int n, const int* color, const int* labelColor, const int* overlayColor,
                      const int* linesOverlayColor, double min, double max);
  void SetHAxis(GraphAxis* axis, bool xDbScale, double offsetY, double fontSizeCoeff);
  void SetVAxis(GraphAxis* axis);
  double ConvertX(const GraphCurve4* curve, double x, double width) const;
  double ConvertY(const GraphCurve4* curve, double y, double height) const;
  void SetDecimatedValues(int i, const BASE_TypedBuf<double>& decimated);
  // Clears curve i and sets the values decimated to the point count
  // (samples keep their extremes, in halving stages when staged).
  void SetCurveValuesDecimated(int i, const BASE_TypedBuf<double>* values, bool isSamples, bool staged);
  // The spectrum on the decibel frequency axis, decimated with or without a
  // decibel floor.
  void SetCurveValuesXDb(int i, const BASE_TypedBuf<double>* magns, int bufferSize, double sampleRate,
                         double decimFactor, bool dbFloor, double minValueDb);
  void SetCurveValuesPointImpl(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys, bool square,
                               bool useWidth, bool shift);

  // Rendering (graphcontrol10draw.cpp).
  // The custom drawers' changes (GraphCustomDrawer::Changes), or-ed.
  int DrawerChanges();
  // The whole scene into the scene bitmap.
  void DrawGraph();
  // The scene bitmap copied into the framebuffer bitmap, the drawers' top
  // layer drawn over it.
  void DrawTopLayer();
  void UploadImage(PIX_IBitmap* bitmap, int* image);
  void DrawImage(int image);
  void AutoAdjust();
  void DrawAxis(bool linesOnly);
  void DrawAxis(const GraphAxis* axis, bool horizontal, bool linesOnly);
  void DrawSeparatorY0();
  void DrawCurves();
  void SetCurveDrawStyle(GraphCurve4* curve);
  void SetCurveDrawStyleWeight(GraphCurve4* curve, double weight);
  void DrawLineCurve(GraphCurve4* curve);
  void DrawFillCurve(GraphCurve4* curve);
  void DrawLineCurveSVH(GraphCurve4* curve);
  void DrawFillCurveSVH(GraphCurve4* curve);
  void DrawLineCurveSVV(GraphCurve4* curve);
  void DrawFillCurveSVV(GraphCurve4* curve);
  void DrawPointCurve(GraphCurve4* curve);
  void DrawPointCurveLines(GraphCurve4* curve, bool fill);
  void DrawPointCurveLinesPolar(GraphCurve4* curve, bool fill);
  void DisplayCurveDescriptions();
  void SHIM_DrawText(VXcontext* vg, double x, double y, double fontSize, const char* text, const int* color, int halign,
                     int valign, double fontSizeCoeff);

  bool mEnabled = true;
  double mBounds[4] = {0.0, 0.0, 1.0, 1.0};
  int mNumCurveValues;
  int mNumCurves;
  std::vector<GraphCurve4*> mCurves;
  bool mAutoAdjust = false;
  ParamSmoother mAutoAdjustSmoother{1.0, 0.9, 10};
  double mAutoAdjustFactor = 1.0;
  double mYScaleFactor = 1.0;
  float mClearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  VXcontext* mVg = nullptr;
  std::atomic<bool> mMyDirty{true};
  bool mSeparatorY0 = false;
  double mSepY0LineWidth = 1.0;
  int mSepY0Color[4] = {0, 0, 0, 0};
  bool mXdBScale = false;
  double mMinX = 0.0, mMaxX = 1.0;
  GraphAxis* mHAxis = nullptr;
  GraphAxis* mVAxis = nullptr;
  BASE_String mFontPath;
  SpectrogramDisplay* mSpectrogramDisplay = nullptr;
  SpectrogramDisplayScroll* mSpectroDisplayScroll = nullptr;
  SpectrogramDisplayScroll2* mSpectroDisplayScroll2 = nullptr;
  std::vector<GraphCustomDrawer*> mCustomDrawers;
  std::vector<GraphCustomControl*> mCustomControls;
  PIX_IBitmap* mBgImage = nullptr;
  int mVxBgImage = 0;
  PIX_IBitmap* mOverlayImage = nullptr;
  int mVxOverlayImage = 0;
  int mWhitePixImg = -1;
  bool mNeedResizeGraph = false;
  bool mDisablePointOffsetHack = false;
  bool mRecreateWhiteImageHack = false;
  bool mRenderWithoutPlugMutex = false;
  bool mFontInitialized = false;
  // What DrawGL hands out: the scene with the top layer over it.
  PIX_GLBitmap* mPixFb = nullptr;
  // The scene alone, kept between renders so that a change of the top layer
  // alone costs a copy and the top layer.
  PIX_GLBitmap* mScenePixFb = nullptr;
};
