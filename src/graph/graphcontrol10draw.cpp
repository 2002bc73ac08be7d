// The graph's rendering into its framebuffer bitmap: layers in order,
// axes, curve styles, descriptions, and the OpenGL life cycle.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/mutex.h"
#include "dsp/utils.h"
#include "fx/ifxbase.h"
#include "graph/graphcontrol10.h"
#include "graph/graphcurve4.h"
#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramdisplayscroll.h"
#include "pix/blit.h"
#include "pix/gl/glsysbitmap.h"
#include "pix/rect.h"
#include "vecgfx/gl/vx_gl2.h"
#include "vecgfx/vx.h"

namespace {
// Curves mark a missing value with this exact number, so it is tested by plain equality and must
// never be the result of arithmetic.
const double kUndefined = GraphCurve4::kUndefined;
const float kLabelMargin = 2.8f;

// Reads both arrays without a bounds check: k has to be below the smaller of the two sizes, which
// is how the loops here choose their limit.
bool Defined(const GraphCurve4* c, int k) {
  return c->mXValues.Get()[k] != kUndefined && c->mYValues.Get()[k] != kUndefined;
}

// The casts don't clamp, unlike Channel: an entry of 256 would wrap to 0, so the four ints must
// lie in 0 to 255.
VXrgba Rgba(const int* c) {
  return vxRGBA((unsigned char)c[0], (unsigned char)c[1], (unsigned char)c[2], (unsigned char)c[3]);
}

// Clamping comes before the cast, so an overdriven colour saturates instead of wrapping; the
// fraction is cut off, and 0.5 * 255 gives 127.
unsigned char Channel(double v) { return (unsigned char)std::clamp(v, 0.0, 255.0); }

// The curve's fill colour (its own colour unless one was set) at alpha.
VXrgba FillColor(const GraphCurve4* c, double alpha) {
  const float* rgb = c->mFillColorSet ? c->mFillColor : c->mColor;
  return vxRGBA(Channel(rgb[0] * 255), Channel(rgb[1] * 255), Channel(rgb[2] * 255), Channel(alpha * 255));
}

// A rectangle filled (and, with stroke, outlined) in colour.
void FillRect(VXcontext* vg, float x, float y, float w, float h, VXrgba colour, bool stroke) {
  // Leaves its colours and path set in the context, so callers wrap it in save and restore. The
  // outline takes whatever stroke width is current.
  vxFillColor(vg, colour);
  vxStrokeColor(vg, colour);
  vxBeginPath(vg);
  vxRect(vg, x, y, w, h);
  vxFill(vg);
  if (stroke) vxStroke(vg);
}
}  // namespace

// Needs a current OpenGL context. On failure mVg stays null, the drawing methods return early, and
// the next call tries again.
void GraphControl10::InitVecGfx() {
  if (mVg) return;
  // Has to be set before glewInit, which reads it while loading the entry points.
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) return;
  mVg = vxCreateGL2(VX_CREATE_ANTIALIAS | VX_CREATE_STENCIL_STROKES | VX_CREATE_NO_CONVEX_FRINGE);
  if (!mVg) return;
  InitFont(mFontPath.Get());
}

// Combines the drawers' change bits with OR and no early exit, so every drawer is asked even after
// one has reported a change.
int GraphControl10::DrawerChanges() {
  int changes = 0;
  for (GraphCustomDrawer* d : mCustomDrawers) changes |= d->Changes(mRECT.W(), mRECT.H());
  return changes;
}

// A mark while disabled is pending too: the picture must leave the screen.
bool GraphControl10::GLPictureChanged() { return mMyDirty || (mEnabled && DrawerChanges() != 0); }

// Renders only when called with afterSoftwarePass; the other call just hands back the last
// finished bitmap, which is null until a frame has been made. The bitmap stays owned by this
// object, and ResetGL deletes it.
PIX_GLBitmap* GraphControl10::DrawGL(bool afterSoftwarePass) {
  if (!mEnabled) {
    // Shown as nothing: the mark is served by the frame that composed this.
    if (afterSoftwarePass) mMyDirty = false;
    return nullptr;
  }
  if (!afterSoftwarePass) return mPixFb;
  int changes = DrawerChanges();
  // A picture change becomes an ordinary dirty mark and so rebuilds the scene, while a top change
  // alone is kept apart in a local flag and costs only the copy and the top drawing.
  if (changes & GraphCustomDrawer::kPictureChanged) mMyDirty = true;
  bool top = (changes & GraphCustomDrawer::kTopChanged) != 0;
  if (!mDirty && !mMyDirty && !top && mPixFb) return mPixFb;
  // DrawGraph takes the same mutex again while this lock is held, so the mutex must allow one
  // thread to lock it twice.
  BASE_MutexLock lock(mRenderWithoutPlugMutex ? nullptr : PlugMutex());
  InitVecGfx();
  // The displays get the context before DrawGraph, which makes them update and draw.
  if (mSpectrogramDisplay) mSpectrogramDisplay->SetVxContext(mVg);
  if (mSpectroDisplayScroll) mSpectroDisplayScroll->SetVxContext(mVg);
  if (mSpectroDisplayScroll2) mSpectroDisplayScroll2->SetVxContext(mVg);
  // Cleared first, so that a mark posted while this frame renders is kept.
  bool scene = mMyDirty.exchange(false);
  if (scene) DrawGraph();
  // Must follow DrawGraph, since it copies the scene bitmap. With only a top change it reuses the
  // scene kept from an earlier frame.
  if (scene || top) DrawTopLayer();
  glDisable(GL_BLEND);
  return mPixFb;
}

// Nulling the pointers matters as much as deleting: DrawGraph and DrawTopLayer allocate their
// bitmaps only when they find null. A pointer obtained earlier from DrawGL is dangling after this.
void GraphControl10::ResetGL() {
  ExitVecGfx();
  delete mPixFb;
  mPixFb = nullptr;
  delete mScenePixFb;
  mScenePixFb = nullptr;
  MarkDirty();
}

// Raster pixels are 0xAARRGGBB words; the image wants bytes R, G, B, A.
void GraphControl10::UploadImage(PIX_IBitmap* bitmap, int* image) {
  // The row span may exceed the width, so source rows are stepped by span while the output is
  // packed tightly. With a width of 100 and a span of 104, row 2 starts at source pixel 208 but at
  // output byte 800.
  int w = bitmap->getWidth(), h = bitmap->getHeight(), span = bitmap->getRowSpan();
  const PIX_pixel* bits = bitmap->getBits();
  if (w <= 0 || h <= 0 || !bits) return;
  // Without the memory the image stays not uploaded (tried again next render).
  BASE_TypedBuf<unsigned char> rgba;
  if (!rgba.Resize(w * h * 4)) return;
  unsigned char* out = rgba.Get();
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++, out += 4) {
      PIX_pixel p = bits[size_t(y) * span + x];
      out[0] = PIX_GETR(p);
      out[1] = PIX_GETG(p);
      out[2] = PIX_GETB(p);
      out[3] = PIX_GETA(p);
    }
  }
  *image = vxCreateImageRGBA(mVg, w, h, VX_IMAGE_NEAREST_FILTER, rgba.Get());
}

// Flipped: the bitmap's first row at the top of the graph.
void GraphControl10::DrawImage(int image) {
  float w = mRECT.W(), h = mRECT.H();
  vxSave(mVg);
  // The pattern starts at y = h with a negative height because y grows upwards here: for h = 200,
  // image row 0 lies at y = 200 and the last row ends at y = 0.
  VXpaint paint = vxImagePattern(mVg, 0, h, w, -h, 0, image, 1.0f);
  vxBeginPath(mVg);
  // Reaches one unit past the right edge and one below zero: starting at h, a height of -(h + 1)
  // ends at y = -1.
  vxRect(mVg, 0, h, w + 1, -(h + 1));
  vxFillPaint(mVg, paint);
  vxFill(mVg);
  vxRestore(mVg);
}

// Renders everything but the drawers' top layer into mScenePixFb. Later calls paint over earlier
// ones, so the order of the calls inside the frame is the stacking order.
void GraphControl10::DrawGraph() {
  // Without a vector context nothing is uploaded or drawn.
  if (!mVg) return;
  BASE_MutexLock lock(mRenderWithoutPlugMutex ? nullptr : PlugMutex());
  int w = mRECT.W(), h = mRECT.H();
  // The spectrogram updates are done before vxBeginFrame, so the frame below draws the refreshed
  // data.
  if (mSpectrogramDisplay && mSpectrogramDisplay->DoUpdateSpectrogram()) mDirty = true;
  // An upload left undone is owed to the screen: the next frame tries again.
  if (mSpectrogramDisplay && mSpectrogramDisplay->IsUpdatePending()) mMyDirty = true;
  if (mSpectroDisplayScroll && mSpectroDisplayScroll->DoUpdateSpectrogram()) mDirty = true;
  if (mSpectroDisplayScroll2 && mSpectroDisplayScroll2->DoUpdateSpectrogram()) mDirty = true;
  // Zero means not uploaded yet. UploadImage leaves it at zero when it gives up, which is what
  // brings about the retry.
  if (mBgImage && mVxBgImage == 0) UploadImage(mBgImage, &mVxBgImage);
  if (mOverlayImage && mVxOverlayImage == 0) UploadImage(mOverlayImage, &mVxOverlayImage);
  if (!mFontInitialized) InitFont("");

  if (!mScenePixFb) {
    mScenePixFb = new PIX_GL_SysBitmap(0, 0);
    mScenePixFb->resize(w, h);
  }
  // The scene bitmap outlives the frame, so a new size is applied only when this flag asks for it.
  if (mNeedResizeGraph) {
    mScenePixFb->resize(w, h);
    mNeedResizeGraph = false;
  }
  // No explicit bind stands here: the vector frame relies on the clear leaving mScenePixFb as the
  // render target, so keep the clear ahead of vxBeginFrame.
  PIX_Clear(mScenePixFb, PIX_RGBA(Channel(mClearColor[0] * 255), Channel(mClearColor[1] * 255),
                                  Channel(mClearColor[2] * 255), Channel(mClearColor[3] * 255)));
  // With a pixel ratio of 1, the coordinates in all the drawing below are bitmap pixels.
  vxBeginFrame(mVg, w, h, 1.0f);
  if (mVxBgImage != 0) DrawImage(mVxBgImage);
  if (mAutoAdjust) AutoAdjust();
  for (GraphCustomDrawer* d : mCustomDrawers) d->PreDraw(mVg, w, h);
  if (mSpectrogramDisplay) mSpectrogramDisplay->DrawSpectrogram(w, h);
  if (mSpectroDisplayScroll) mSpectroDisplayScroll->DrawSpectrogram(w, h);
  if (mSpectroDisplayScroll2) mSpectroDisplayScroll2->DrawSpectrogram(w, h);
  // Tick lines go beneath the curves; the second call further down puts the labels above them,
  // where curves can't hide the text.
  DrawAxis(true);
  vxSave(mVg);
  DrawCurves();
  vxRestore(mVg);
  if (mSpectrogramDisplay) mSpectrogramDisplay->DrawMiniView(w, h);
  DrawAxis(false);
  DisplayCurveDescriptions();
  for (GraphCustomDrawer* d : mCustomDrawers) d->PostDraw(mVg, w, h);
  if (mSeparatorY0) DrawSeparatorY0();
  // Last in the scene, so it also covers the separator and the drawers' PostDraw output. Only
  // DrawTop, painted later into the other bitmap, lands above it.
  if (mVxOverlayImage != 0) DrawImage(mVxOverlayImage);
  vxEndFrame(mVg);
}

// Works on a copy, leaving mScenePixFb free of top drawings. That is what lets the top be redrawn
// repeatedly without rendering the curves again.
void GraphControl10::DrawTopLayer() {
  if (!mVg || !mScenePixFb) return;
  int w = mRECT.W(), h = mRECT.H();
  if (!mPixFb) mPixFb = new PIX_GL_SysBitmap(0, 0);
  mPixFb->resize(w, h);
  // A plain copy on the card; it leaves the framebuffer bitmap bound.
  PIX_Blit(mPixFb, mScenePixFb, 0, 0, nullptr, 1.0f, 0);
  // If the bind fails, the bitmap keeps the plain scene copy without the top drawings.
  if (!mPixFb->BindFBO()) return;
  vxBeginFrame(mVg, w, h, 1.0f);
  for (GraphCustomDrawer* d : mCustomDrawers) d->DrawTop(mVg, w, h);
  vxEndFrame(mVg);
}

// Undefined points are left out of the largest value.
void GraphControl10::AutoAdjust() {
  double m = -kUndefined;
  for (GraphCurve4* c : mCurves)
    for (int k = 0; k < c->mYValues.GetSize(); k++)
      if (c->mYValues.Get()[k] != kUndefined) m = std::max(m, c->mYValues.Get()[k]);
  // Scales the largest value to 0.75: a maximum of 1.5 gives 0.5, and one of 0.5 gives 1.5. A
  // maximum of zero or less gives 1.0, which also avoids dividing by zero.
  double target = m > 0.0 ? 0.75 / m : 1.0;
  // The smoother moves on once per rendered scene, not by elapsed time, so the factor approaches
  // its target only while scenes are being drawn.
  mAutoAdjustSmoother.SetNewValue(target);
  mAutoAdjustSmoother.Update();
  mAutoAdjustFactor = mAutoAdjustSmoother.GetCurrentValue();
}

void GraphControl10::DrawSeparatorY0() {
  float l = float(mSepY0LineWidth);
  vxSave(mVg);
  vxStrokeWidth(mVg, l);
  vxStrokeColor(mVg, Rgba(mSepY0Color));
  vxBeginPath(mVg);
  // A stroke is centred on its path, so half the width is added to keep all of it inside the
  // graph: a width of 2 covers y from 0 to 2.
  vxMoveTo(mVg, 0, l / 2);
  vxLineTo(mVg, float(mRECT.W()), l / 2);
  vxStroke(mVg);
  vxRestore(mVg);
}

// ---- Axes.

void GraphControl10::DrawAxis(bool linesOnly) {
  if (mHAxis) DrawAxis(mHAxis, true, linesOnly);
  if (mVAxis) DrawAxis(mVAxis, false, linesOnly);
}

// Draws either the lines or the labels of one axis, never both in one call. Both modes share the
// position calculation, which keeps labels and lines aligned.
void GraphControl10::DrawAxis(const GraphAxis* axis, bool horizontal, bool linesOnly) {
  float w = mRECT.W(), h = mRECT.H();
  int n = int(axis->mValues.size());
  // The first curve's decibel scale maps a vertical axis, when there is a
  // first curve.
  const GraphCurve4* first = mCurves.empty() ? nullptr : mCurves[0];
  vxSave(mVg);
  vxStrokeWidth(mVg, 1.0f);
  vxStrokeColor(mVg, Rgba(axis->mColor));
  for (int i = 0; i < n; i++) {
    double t = axis->mValues[size_t(i)].mT;
    const char* text = axis->mValues[size_t(i)].mText.c_str();
    // The end ticks get no line, as only inner ones do: five ticks give lines at 1, 2 and 3, and
    // an axis of one or two ticks gives none.
    bool inner = i > 0 && i < n - 1;
    float x, y;
    if (horizontal) {
      if (axis->mXdBScale) t = Utils::NormalizedXTodB(t, mMinX, mMaxX);
      x = float(t * w);
      // mOffsetY is a fraction of the height, whereas mOffsetX below is added directly as pixels.
      y = float(axis->mOffsetY * h + kLabelMargin);
    } else {
      if (first && first->mYdBScale) t = Utils::NormalizedXTodB(t, first->mMinY, first->mMaxY);
      x = float(axis->mOffsetX + kLabelMargin);
      // The bounds count downwards from the top while y grows upwards, hence 1 - mBounds[3]. With
      // bounds 0 and 0.8, t = 0 maps to 0.2 and t = 1 to 1.0. mOffset is in pixels and added after
      // the clamp, so it can still move the tick outside the graph.
      y = float(std::clamp((mBounds[3] - mBounds[1]) * t + (1.0 - mBounds[3]), 0.0, 1.0) * h + axis->mOffset);
    }
    if (linesOnly) {
      if (!inner) continue;
      float lx0 = horizontal ? x : 0, ly0 = horizontal ? 0 : y, lx1 = horizontal ? x : w, ly1 = horizontal ? h : y;
      vxBeginPath(mVg);
      vxMoveTo(mVg, lx0, ly0);
      vxLineTo(mVg, lx1, ly1);
      vxStroke(mVg);
      if (axis->mLinesOverlay) {
        // The overlay line is a second stroke one pixel to the left of a vertical line, or one
        // below a horizontal one.
        float dx = horizontal ? -1.0f : 0.0f, dy = horizontal ? 0.0f : -1.0f;
        vxStrokeColor(mVg, Rgba(axis->mLinesOverlayColor));
        vxBeginPath(mVg);
        vxMoveTo(mVg, lx0 + dx, ly0 + dy);
        vxLineTo(mVg, lx1 + dx, ly1 + dy);
        vxStroke(mVg);
        // Puts the axis colour back for the next tick, since the save and restore enclose the
        // whole loop.
        vxStrokeColor(mVg, Rgba(axis->mColor));
      }
      continue;
    }
    // Inner labels at the tick; the first and last inside the ends (an axis
    // of one tick draws both).
    auto label = [&](float lx, float ly, int halign, int valign) {
      // The overlay copy is drawn first and one pixel down and left, so the real label stays on
      // top of it.
      if (axis->mOverlay)
        SHIM_DrawText(mVg, lx - 1, ly - 1, 14, text, axis->mLabelOverlayColor, halign, valign, axis->mFontSizeCoeff);
      SHIM_DrawText(mVg, lx, ly, 14, text, axis->mLabelColor, halign, valign, axis->mFontSizeCoeff);
    };
    if (horizontal) {
      if (inner) label(x, y, VX_ALIGN_CENTER, VX_ALIGN_BOTTOM);
      if (i == 0) label(x + kLabelMargin, y, VX_ALIGN_LEFT, VX_ALIGN_BOTTOM);
      if (i == n - 1) label(x - kLabelMargin, y, VX_ALIGN_RIGHT, VX_ALIGN_BOTTOM);
    } else {
      int halign = axis->mAlignTextRight ? VX_ALIGN_RIGHT : VX_ALIGN_LEFT;
      if (inner) label(x, y, halign, VX_ALIGN_MIDDLE | VX_ALIGN_BOTTOM);
      // The first label is lifted by 10.5 and the last lowered by 21, which keeps text at the
      // bottom and top ends within the graph.
      if (i == 0) label(x, y + 10.5f, VX_ALIGN_LEFT, VX_ALIGN_BOTTOM);
      if (i == n - 1) label(x, y - 21.0f, VX_ALIGN_LEFT, VX_ALIGN_BOTTOM);
    }
  }
  vxRestore(mVg);
}

void GraphControl10::SHIM_DrawText(VXcontext* vg, double x, double y, double fontSize, const char* text,
                                   const int* color, int halign, int valign, double fontSizeCoeff) {
  // The save and restore keep font, alignment and colour from leaking to the caller. The face
  // called "font" must already be registered in this context.
  vxSave(vg);
  vxFontSize(vg, float(fontSize * fontSizeCoeff));
  vxFontFace(vg, "font");
  vxFontBlur(vg, 0);
  vxTextAlign(vg, halign | valign);
  vxFillColor(vg, Rgba(color));
  vxText(vg, float(x), float(y), text, nullptr);
  vxRestore(vg);
}

// ---- Curves.

void GraphControl10::DrawCurves() {
  // Later curves cover earlier ones. The style flags are tested in a fixed order: a horizontal
  // single value wins over a vertical one, both win over the point styles, and polar lines win
  // over plain ones.
  for (GraphCurve4* c : mCurves) {
    if (c->mSingleValueH) {
      // The SVH methods read element 0 unchecked, so an empty curve has to be skipped here.
      if (c->mYValues.GetSize() == 0) continue;
      if (c->mCurveFill) {
        DrawFillCurveSVH(c);
        DrawLineCurveSVH(c);
      }
      DrawLineCurveSVH(c);
    } else if (c->mSingleValueV) {
      if (c->mXValues.GetSize() == 0) continue;
      if (c->mCurveFill) {
        DrawFillCurveSVV(c);
        DrawLineCurveSVV(c);
      }
      DrawLineCurveSVV(c);
    } else if (!c->mPointStyle) {
      if (c->mCurveFill) DrawFillCurve(c);
      DrawLineCurve(c);
    } else if (c->mPointsAsLinesPolar) {
      DrawPointCurveLinesPolar(c, c->mCurveFill);
    } else if (!c->mPointsAsLines) {
      DrawPointCurve(c);
    } else {
      DrawPointCurveLines(c, c->mCurveFill);
    }
  }
}

// Only sets context state, so callers save before it and restore after it. The bevel join is
// switched on but not off here; the restore is what keeps it from reaching the next curve.
void GraphControl10::SetCurveDrawStyle(GraphCurve4* c) {
  vxStrokeWidth(mVg, float(c->mLineWidth));
  if (c->mBevelFlag) vxLineJoin(mVg, VX_BEVEL);
  const float* rgb = c->mColor;
  vxStrokeColor(mVg,
                vxRGBA(Channel(rgb[0] * 255), Channel(rgb[1] * 255), Channel(rgb[2] * 255), Channel(c->mAlpha * 255)));
  vxFillColor(
      mVg, vxRGBA(Channel(rgb[0] * 255), Channel(rgb[1] * 255), Channel(rgb[2] * 255), Channel(c->mFillAlpha * 255)));
}

// The weight scales colour and alpha alike: weight 0.5 with a colour channel of 1.0 and an alpha
// of 0.8 gives 127 and 63...
void GraphControl10::SetCurveDrawStyleWeight(GraphCurve4* c, double weight) {
  const float* rgb = c->mColor;
  double k = 255 * weight;
  vxStrokeColor(mVg, vxRGBA(Channel(rgb[0] * k), Channel(rgb[1] * k), Channel(rgb[2] * k), Channel(c->mAlpha * k)));
  vxFillColor(mVg, vxRGBA(Channel(rgb[0] * k), Channel(rgb[1] * k), Channel(rgb[2] * k), Channel(c->mFillAlpha * k)));
}

// Where several points fall into one pixel column only the lowest and the
// highest of them are stroked, in their order: the same ink with a fraction
// of the segments when a curve holds more points than the graph has pixels.
void GraphControl10::DrawLineCurve(GraphCurve4* c) {
  // A negative width means no line at all.
  if (c->mLineWidth < 0) return;
  vxSave(mVg);
  SetCurveDrawStyle(c);
  vxBeginPath(mVg);
  bool first = true;
  // Only the first defined point starts the path. Undefined points are skipped without a new
  // start, so the line bridges a gap with a straight segment.
  auto point = [&](int k) {
    float x = float(c->mXValues.Get()[k]), y = float(c->mYValues.Get()[k]);
    if (first) vxMoveTo(mVg, x, y);
    vxLineTo(mVg, x, y);
    first = false;
  };
  int n = std::min(c->mXValues.GetSize(), c->mYValues.GetSize());
  const double* xs = c->mXValues.Get();
  const double* ys = c->mYValues.Get();
  for (int k = 0; k < n;) {
    if (!Defined(c, k)) {
      k++;
      continue;
    }
    // The run of defined points in this pixel column.
    double column = std::floor(xs[k]);
    // Example: four points in one column with y of 5, 9, 2 and 7 give hi at the second and lo at
    // the third, so 9 and then 2 are drawn, and 5 and 7 are dropped.
    int lo = k, hi = k, end = k + 1;
    for (; end < n && Defined(c, end) && std::floor(xs[end]) == column; end++) {
      if (ys[end] < ys[lo]) lo = end;
      if (ys[end] > ys[hi]) hi = end;
    }
    // One or two points gain nothing from thinning. In a longer run of equal heights lo and hi
    // both stay at k, so a single point is drawn.
    if (end - k <= 2) {
      for (int q = k; q < end; q++) point(q);
    } else {
      point(std::min(lo, hi));
      if (lo != hi) point(std::max(lo, hi));
    }
    // end is at least k + 1, so the loop always advances.
    k = end;
  }
  vxStroke(mVg);
  vxRestore(mVg);
}

// Points closer than 2 pixels are joined into one quadrilateral down to the
// base line; the last point always closes one.
void GraphControl10::DrawFillCurve(GraphCurve4* c) {
  float h = mRECT.H();
  float base = float(c->mFillOriginY * h);
  int n = std::min(c->mXValues.GetSize(), c->mYValues.GetSize());
  vxSave(mVg);
  // The first pass fills between curve and base line, the second between curve and top edge, and
  // only when the up flag is set.
  for (int pass = 0; pass < 2; pass++) {
    bool up = pass == 1;
    if (up && c->mFillAlphaUpFlag == 0.0) break;
    vxFillColor(mVg, FillColor(c, up ? c->mFillAlphaUp : c->mFillAlpha));
    bool havePrev = false;
    float px = 0, py = 0;
    for (int k = 0; k < n; k++) {
      if (!Defined(c, k)) continue;
      float x = float(c->mXValues.Get()[k]), y = float(c->mYValues.Get()[k]);
      // A start point left of the graph is replaced by the next defined one, so no quadrilateral
      // begins at a negative x.
      if (!havePrev || px < 0) {
        px = x, py = y, havePrev = true;
        continue;
      }
      // From a start at x = 10, a point at 11 is passed over and one at 12 closes the shape from
      // 10 to 12.
      if (k != n - 1 && x - px < 2) continue;
      // The downward fill runs one pixel further right and so overlaps its neighbour; the upward
      // one ends exactly at the point.
      float right = up ? x : x + 1, edge = up ? h : base;
      vxBeginPath(mVg);
      vxMoveTo(mVg, px, py);
      vxLineTo(mVg, right, y);
      vxLineTo(mVg, right, edge);
      vxLineTo(mVg, px, edge);
      vxClosePath(mVg);
      vxFill(mVg);
      px = x, py = y;
    }
  }
  vxRestore(mVg);
}

void GraphControl10::DrawLineCurveSVH(GraphCurve4* c) {
  double v = c->mYValues.Get()[0];
  if (v == kUndefined || c->mLineWidth < 0) return;
  vxSave(mVg);
  SetCurveDrawStyle(c);
  vxBeginPath(mVg);
  vxMoveTo(mVg, 0, float(v));
  vxLineTo(mVg, float(mRECT.W()), float(v));
  vxStroke(mVg);
  vxRestore(mVg);
}

void GraphControl10::DrawFillCurveSVH(GraphCurve4* c) {
  double v = c->mYValues.Get()[0];
  if (v == kUndefined) return;
  float w = mRECT.W(), h = mRECT.H();
  vxSave(mVg);
  SetCurveDrawStyle(c);
  FillRect(mVg, 0, 0, w, float(v), FillColor(c, c->mFillAlpha), true);
  // The upper part runs from the value to the top: with v = 60 and h = 200 it is 140 high. It has
  // no outline, unlike the lower part.
  if (c->mFillAlphaUpFlag != 0.0) FillRect(mVg, 0, float(v), w, float(h - v), FillColor(c, c->mFillAlphaUp), false);
  vxRestore(mVg);
}

void GraphControl10::DrawLineCurveSVV(GraphCurve4* c) {
  double v = c->mYValues.GetSize() > 0 ? c->mYValues.Get()[0] : kUndefined;
  if (v == kUndefined || c->mLineWidth < 0) return;
  float w = mRECT.W(), h = mRECT.H();
  // The value is held as a pixel height and is rescaled to the width: 50 in a graph 200 high and
  // 400 wide gives x = 100.
  float x = float(v / h * w);
  vxSave(mVg);
  SetCurveDrawStyle(c);
  vxBeginPath(mVg);
  vxMoveTo(mVg, x, 0);
  vxLineTo(mVg, x, h);
  vxStroke(mVg);
  vxRestore(mVg);
}

void GraphControl10::DrawFillCurveSVV(GraphCurve4* c) {
  double v = c->mYValues.GetSize() > 0 ? c->mYValues.Get()[0] : kUndefined;
  if (v == kUndefined) return;
  float w = mRECT.W(), h = mRECT.H();
  float x = float(v / h * w);
  vxSave(mVg);
  SetCurveDrawStyle(c);
  // Fills from the value to the right edge, not from the left.
  FillRect(mVg, x, 0, w - x, h, FillColor(c, c->mFillAlpha), true);
  vxRestore(mVg);
}

void GraphControl10::DrawPointCurve(GraphCurve4* c) {
  vxSave(mVg);
  SetCurveDrawStyle(c);
  // Overlapping points add up to brighter ones in this mode; the restore at the end returns to
  // normal blending.
  if (c->mPointOverlay) vxGlobalCompositeOperation(mVg, VX_LIGHTER);
  // The one-pixel image is created at the first point curve and then shared by later ones, unless
  // the flag asks for a new one each time.
  if (mRecreateWhiteImageHack || mWhitePixImg == -1) {
    if (mWhitePixImg > 0) vxDeleteImage(mVg, mWhitePixImg);
    const unsigned char white[4] = {255, 255, 255, 255};
    mWhitePixImg = vxCreateImageRGBA(mVg, 1, 1, VX_IMAGE_NEAREST_FILTER, white);
  }
  int n = std::min(c->mXValues.GetSize(), c->mYValues.GetSize());
  // Weights count only when there is exactly one for each point; with a different number the
  // curve's plain style is used.
  bool weighted = c->mWeights.GetSize() == n;
  double half = c->mPointSize / 2;
  for (int k = 0; k < n; k++) {
    if (!Defined(c, k)) continue;
    if (weighted) SetCurveDrawStyleWeight(c, c->mWeights.Get()[k]);
    double x = c->mXValues.Get()[k], y = c->mYValues.Get()[k];
    // Shifts the square so that the point is its upper right corner: x = 10 and size 4 span 6 to
    // 10, or 8 to 12 with the shift disabled.
    if (!mDisablePointOffsetHack) x -= half, y -= half;
    const double corners[8] = {x - half, y - half, x + half, y - half, x + half, y + half, x - half, y + half};
    vxQuad(mVg, corners, mWhitePixImg);
  }
  vxRestore(mVg);
}

void GraphControl10::DrawPointCurveLines(GraphCurve4* c, bool fill) {
  int n = std::min(c->mXValues.GetSize(), c->mYValues.GetSize());
  if (n == 0) return;
  vxSave(mVg);
  SetCurveDrawStyle(c);
  // Replaces the line width just set by SetCurveDrawStyle, so it has to come after that call.
  vxStrokeWidth(mVg, float(c->mPointSize));
  vxBeginPath(mVg);
  vxMoveTo(mVg, float(c->mXValues.Get()[0]), float(c->mYValues.Get()[0]));
  for (int k = 0; k < n; k++)
    if (Defined(c, k)) vxLineTo(mVg, float(c->mXValues.Get()[k]), float(c->mYValues.Get()[k]));
  if (fill) {
    vxClosePath(mVg);
    vxFill(mVg);
  } else {
    vxStroke(mVg);
  }
  vxRestore(mVg);
}

// Unfilled, each defined point gets a ray from the bottom centre. Filled, each pair of successive
// defined points forms a triangle with that centre, so a single point draws nothing.
void GraphControl10::DrawPointCurveLinesPolar(GraphCurve4* c, bool fill) {
  int n = std::min(c->mXValues.GetSize(), c->mYValues.GetSize());
  float cx = mRECT.W() / 2.0f;
  vxSave(mVg);
  SetCurveDrawStyle(c);
  vxStrokeWidth(mVg, float(c->mPointSize));
  int prev = -1;
  for (int k = 0; k < n; k++) {
    if (!Defined(c, k)) continue;
    float x = float(c->mXValues.Get()[k]), y = float(c->mYValues.Get()[k]);
    vxBeginPath(mVg);
    vxMoveTo(mVg, cx, 0);
    if (fill) {
      if (prev >= 0) {
        vxLineTo(mVg, float(c->mXValues.Get()[prev]), float(c->mYValues.Get()[prev]));
        vxLineTo(mVg, x, y);
        vxClosePath(mVg);
        vxFill(mVg);
      }
    } else {
      vxLineTo(mVg, x, y);
      vxStroke(mVg);
    }
    prev = k;
  }
  vxRestore(mVg);
}

void GraphControl10::DisplayCurveDescriptions() {
  // Counts only curves that have a description, so the rows stay without gaps.
  int k = 0;
  float h = mRECT.H();
  for (GraphCurve4* c : mCurves) {
    if (!c->mDescription) continue;
    vxSave(mVg);
    double alpha = c->mAlpha;
    // The alpha is raised just long enough to set the style, so a faint curve still gets a solid
    // sample line, and is put back before anything else reads it.
    c->mAlpha = 1.0;
    SetCurveDrawStyle(c);
    c->mAlpha = alpha;
    // Rows go down from the top in steps of 12: with h = 200 the first is at 186 and the second at
    // 174.
    float y = h - (12.0f * k + 14.0f);
    vxBeginPath(mVg);
    vxMoveTo(mVg, 40, y);
    vxLineTo(mVg, 60, y);
    vxStroke(mVg);
    SHIM_DrawText(mVg, 65, y + 2, 14, c->mDescription, c->mDescrColor, VX_ALIGN_LEFT, VX_ALIGN_MIDDLE, 1.0);
    vxRestore(mVg);
    k++;
  }
}
