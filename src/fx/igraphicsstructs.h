// The GUI's small value types: rectangles in view pixels, colours, text
// styles, skin-bitmap handles, mouse modifiers and blend settings. Plain
// structures passed by value or pointer; the operations here are the ones the
// whole GUI relies on bit for bit (rectangle emptiness, the one-sided
// intersection test, the union of dirty regions, the 0xAARRGGBB packing and
// the blend-to-raster-mode mapping). Any thread may use them; the GUI itself
// runs on the main thread.
#pragma once

#include <cstring>

#include "pix/bitmap.h"

class PIX_IFont;

// Integer rectangle in view pixels: origin top left, y down, R and B
// exclusive. All zeros is the empty rectangle; (5, 5, 5, 5) is not empty.
struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;

  IRECT() = default;
  IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

  bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  void Clear() { L = T = R = B = 0; }
  int W() const { return R - L; }
  int H() const { return B - T; }
  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }

  // Inclusive on this rectangle's right and bottom edges, exclusive on its
  // left and top ones: a rectangle touching another's left edge with its
  // right edge intersects it, not the other way round. Empty never
  // intersects.
  bool Intersects(const IRECT* o) const {
    if (Empty() || o->Empty()) return false;
    return R >= o->L && L < o->R && B >= o->T && T < o->B;
  }
  // The overlap when Intersects holds, else the empty rectangle.
  IRECT Intersect(const IRECT* o) const {
    if (!Intersects(o)) return IRECT();
    return IRECT(L > o->L ? L : o->L, T > o->T ? T : o->T, R < o->R ? R : o->R, B < o->B ? B : o->B);
  }
  // The bounding box; the empty rectangle is the identity.
  IRECT Union(const IRECT* o) const {
    if (Empty()) return *o;
    if (o->Empty()) return *this;
    return IRECT(L < o->L ? L : o->L, T < o->T ? T : o->T, R > o->R ? R : o->R, B > o->B ? B : o->B);
  }
  // The hit rule of controls: the empty rectangle holds no point, else
  // L <= x < R and T <= y < B.
  bool Contains(int x, int y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
};

// A colour, each channel 0..255.
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  bool operator!=(const IColor& o) const { return !(*this == o); }
};

// The raster pixel 0xAARRGGBB of a colour, and back.
inline PIX_pixel PackColor(const IColor* c) { return PIX_RGBA(c->R, c->G, c->B, c->A); }
inline IColor IColorOf(PIX_pixel p) { return IColor(PIX_GETA(p), PIX_GETR(p), PIX_GETG(p), PIX_GETB(p)); }

const IColor COLOR_TRANSPARENT(0, 0, 0, 0);
const IColor COLOR_BLACK(255, 0, 0, 0);
const IColor COLOR_GRAY(255, 127, 127, 127);
const IColor COLOR_WHITE(255, 255, 255, 255);
const IColor COLOR_RED(255, 255, 0, 0);
const IColor COLOR_GREEN(255, 0, 255, 0);
const IColor COLOR_BLUE(255, 0, 0, 255);
const IColor COLOR_YELLOW(255, 255, 255, 0);
const IColor COLOR_ORANGE(255, 255, 127, 0);
const IColor DEFAULT_TEXT_COLOR = COLOR_BLACK;
const IColor DEFAULT_TEXT_ENTRY_BGCOLOR = COLOR_WHITE;
const IColor DEFAULT_TEXT_ENTRY_FGCOLOR = COLOR_BLACK;

#define DEFAULT_FONT "Monaco"
#define DEFAULT_TEXT_SIZE 10
#define FONT_LEN 32

// A text style. The face name is always terminated (longer names are cut);
// mCached is filled by the GUI core's font cache, which owns the font.
struct IText {
  enum EStyle { kStyleNormal = 0, kStyleBold = 1, kStyleItalic = 2 };
  enum EAlign { kAlignNear = 0, kAlignCenter = 1, kAlignFar = 2 };
  enum EQuality { kQualityDefault = 0, kQualityNonAntiAliased = 1, kQualityAntiAliased = 2, kQualityClearType = 3 };

  char mFont[FONT_LEN];
  int mSize;
  IColor mColor;
  IColor mTextEntryBGColor;
  IColor mTextEntryFGColor;
  EStyle mStyle;
  EAlign mAlign;
  int mOrientation;  // degrees
  EQuality mQuality;
  PIX_IFont* mCached = nullptr;

  IText(int size = DEFAULT_TEXT_SIZE, const IColor* color = nullptr, const char* font = nullptr,
        EStyle style = kStyleNormal, EAlign align = kAlignCenter, int orientation = 0,
        EQuality quality = kQualityDefault, const IColor* textEntryBGColor = nullptr,
        const IColor* textEntryFGColor = nullptr)
      : mSize(size),
        mColor(color ? *color : DEFAULT_TEXT_COLOR),
        mTextEntryBGColor(textEntryBGColor ? *textEntryBGColor : DEFAULT_TEXT_ENTRY_BGCOLOR),
        mTextEntryFGColor(textEntryFGColor ? *textEntryFGColor : DEFAULT_TEXT_ENTRY_FGCOLOR),
        mStyle(style),
        mAlign(align),
        mOrientation(orientation),
        mQuality(quality) {
    SetFont(font ? font : DEFAULT_FONT);
  }
  explicit IText(const IColor* color) : IText(DEFAULT_TEXT_SIZE, color) {}

  void SetFont(const char* face) {
    strncpy(mFont, face ? face : "", FONT_LEN - 1);
    mFont[FONT_LEN - 1] = '\0';
  }
};

// Handle of a skin bitmap; the raster belongs to the process-wide bitmap
// cache (or to whoever made it). N frames of equal size, stacked vertically
// unless mFramesHorizontal.
struct IBitmap {
  PIX_IBitmap* mRaster = nullptr;
  int mWidth = 0, mHeight = 0;  // the whole bitmap
  int mFrameCount = 1;
  bool mFramesHorizontal = false;

  IBitmap() = default;
  IBitmap(PIX_IBitmap* raster, int w, int h, int frameCount = 1, bool framesHorizontal = false)
      : mRaster(raster), mWidth(w), mHeight(h), mFrameCount(frameCount), mFramesHorizontal(framesHorizontal) {}

  // Width and height of one frame.
  int FrameWidth() const { return mFramesHorizontal && mFrameCount > 0 ? mWidth / mFrameCount : mWidth; }
  int FrameHeight() const { return !mFramesHorizontal && mFrameCount > 0 ? mHeight / mFrameCount : mHeight; }
  // Where frame k (counted from 1) starts along the frames' axis:
  // floor((k - 1) * size / N + 0.5); frame below 2 or N below 2 give 0.
  int FrameOffset(int k) const;
  // The frame (from 1) that shows a normalised value: int((N - 1) * value +
  // 0.5) + 1 within 1..N; 1 for a single frame.
  int FrameForValue(double value) const;
};

// Mouse modifiers of one event. R is also set for a left-button event with
// Command (Ctrl) held; Cmd never for a right-button event.
struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false, Cmd = false;

  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false, bool cmd = false)
      : L(l), R(r), S(s), C(c), A(a), Cmd(cmd) {}
};

// How a control's bitmaps combine with what lies under them. The raster mode
// word and weight follow from the method (see BlendMode).
struct IChannelBlend {
  enum EBlendMethod : int {
    kBlendNone = 0,  // copy using source alpha
    kBlendCopy = 1,  // copy, source alpha ignored
    kBlendAdd = 2,   // the others use source alpha
    kBlendColorDodge = 3,
    kBlendMultiply = 4,
    kBlendOverlay = 5,
    kBlendHSVAdjust = 6,
  };
  EBlendMethod method = kBlendNone;
  float weight = 1.0f;  // 0..1

  IChannelBlend() = default;
  IChannelBlend(int m, float w = 1.0f) : method((EBlendMethod)m), weight(w) {}
};

// The raster mode word of a blend: 0x10000 (copy with source alpha) for no
// blend and for methods outside 1..6, 0 for method 1, 0x10000 | (method - 1)
// for 2..6.
int BlendMode(const IChannelBlend* blend);
// The raster weight of a blend: its weight, 1 with no blend.
inline float BlendWeight(const IChannelBlend* blend) { return blend ? blend->weight : 1.0f; }
