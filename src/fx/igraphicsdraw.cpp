// IGraphics: drawing into the draw bitmap, text through cached fonts, and the
// process-wide bitmap and font caches.
//
// Every drawing operation is one raster-layer call on the draw bitmap: the
// colour packed as 0xAARRGGBB, the blend as weight and mode word (no blend:
// weight 1, copy using source alpha). Only the bitmap blits (straight and
// turned) are clipped to the draw rectangle; the rest rely on the raster
// layer's clipping to the bitmap.
#include <cmath>
#include <cstring>

#include "base/mutex.h"
#include "fx/igraphics.h"
#include "fx/log.h"
#include "pix/blit.h"
#include "pix/circles.h"
#include "pix/lines.h"
#include "pix/polygons.h"
#include "pix/rect.h"
#include "pix/sys/cachedfont.h"
#include "shim/keys.h"
#include "shim/text.h"

namespace {

const int kBilinear = 0x100;
const int kCopyUsingSourceAlpha = 0x10000;
const int kAddUsingSourceAlpha = 0x10001;

// A view onto a rectangle (inside its bounds) of a top-down raster in memory,
// which it does not own: what is drawn into the view lands in that rectangle
// and nowhere else. Lives no longer than the raster; the drawing thread.
class RasterWindow : public PIX_IBitmap {
 public:
  RasterWindow(PIX_IBitmap* raster, const IRECT& r) : mRaster(raster), mR(r) {}
  PIX_pixel* getBits() override {
    PIX_pixel* bits = mRaster->getBits();
    return bits ? bits + (size_t)mR.T * mRaster->getRowSpan() + mR.L : nullptr;
  }
  int getWidth() override { return mR.W(); }
  int getHeight() override { return mR.H(); }
  int getRowSpan() override { return mRaster->getRowSpan(); }
  bool resize(int, int) override { return false; }

 private:
  PIX_IBitmap* mRaster;
  IRECT mR;
};

// Appends key to keys, which own their keys; deletes key when the list
// cannot grow.
template <class Key>
bool Keep(BASE_PtrList<Key>* keys, Key* key) {
  if (keys->Add(key)) return true;
  delete key;
  return false;
}

// Process-wide store of skin bitmaps by resource id (-1: made at run time).
// Owns the rasters. Any thread.
class BitmapStorage {
 public:
  BitmapStorage() = default;
  BitmapStorage(const BitmapStorage&) = delete;
  BitmapStorage& operator=(const BitmapStorage&) = delete;
  ~BitmapStorage() {
    for (int i = 0; i < mKeys.GetSize(); i++) delete mKeys.Get(i)->bitmap;
    mKeys.Empty(true);
  }
  PIX_IBitmap* Find(int id) {
    BASE_MutexLock lock(&mMutex);
    for (int i = 0; i < mKeys.GetSize(); i++) {
      if (mKeys.Get(i)->id == id) return mKeys.Get(i)->bitmap;
    }
    return nullptr;
  }
  // Holds bitmap under id; false, with nothing kept (the caller keeps
  // bitmap), when the entry cannot be held.
  bool Add(PIX_IBitmap* bitmap, int id) {
    BASE_MutexLock lock(&mMutex);
    return Keep(&mKeys, new BitmapKey{id, bitmap});
  }
  // Deletes the first entry holding bitmap, with the bitmap.
  void Remove(PIX_IBitmap* bitmap) {
    BASE_MutexLock lock(&mMutex);
    for (int i = 0; i < mKeys.GetSize(); i++) {
      BitmapKey* key = mKeys.Get(i);
      if (key->bitmap != bitmap) continue;
      mKeys.Delete(i);
      delete key->bitmap;
      delete key;
      return;
    }
  }

 private:
  struct BitmapKey {
    int id;
    PIX_IBitmap* bitmap;
  };
  BASE_PtrList<BitmapKey> mKeys;  // owned, with their bitmaps
  BASE_Mutex mMutex;
};

// Process-wide store of fonts by size, orientation, style and face (colour,
// alignment and quality take no part). Owns the fonts. Any thread.
class FontStorage {
 public:
  FontStorage() = default;
  FontStorage(const FontStorage&) = delete;
  FontStorage& operator=(const FontStorage&) = delete;
  ~FontStorage() {
    for (int i = 0; i < mKeys.GetSize(); i++) delete mKeys.Get(i)->font;
    mKeys.Empty(true);
  }
  PIX_IFont* Find(const IText* text) {
    BASE_MutexLock lock(&mMutex);
    for (int i = 0; i < mKeys.GetSize(); i++) {
      FontKey* key = mKeys.Get(i);
      if (key->size == text->mSize && key->orientation == text->mOrientation && key->style == text->mStyle &&
          !strcmp(key->face, text->mFont))
        return key->font;
    }
    return nullptr;
  }
  // Holds font for text's style; false, with nothing kept (the caller
  // keeps font), when the entry cannot be held.
  bool Add(PIX_IFont* font, const IText* text) {
    BASE_MutexLock lock(&mMutex);
    FontKey* key = new FontKey{text->mSize, text->mOrientation, text->mStyle, {}, font};
    CopyBounded(key->face, text->mFont, sizeof(key->face));
    return Keep(&mKeys, key);
  }

 private:
  struct FontKey {
    int size;
    int orientation;
    int style;
    char face[36];
    PIX_IFont* font;
  };
  BASE_PtrList<FontKey> mKeys;  // owned, with their fonts
  BASE_Mutex mMutex;
};

BitmapStorage s_bitmapCache;
FontStorage s_fontCache;

// A window-layer font of h pixels for the style, adopted by font (which then
// owns it); the resulting line height.
int AdoptSystemFont(PIX_CachedFont* font, const IText* text, int h) {
  int quality = text->mQuality == IText::kQualityDefault       ? SHIM_QUALITY_DEFAULT
                : text->mQuality >= IText::kQualityAntiAliased ? SHIM_QUALITY_ANTIALIASED
                                                               : SHIM_QUALITY_NONANTIALIASED;
  int angle = text->mOrientation * 10;
  HGDIOBJ hfont = CreateFont(h, 0, angle, angle, text->mStyle == IText::kStyleBold ? 700 : 400,
                             text->mStyle == IText::kStyleItalic, 0, 0, 0, 0, 0, (char)quality, 0, text->mFont);
  if (!hfont) return 0;
  font->SetFromHFont(hfont, PIX_FONT_OWNSFONT);
  return font->GetLineHeight();
}

// A bitmap of raster (w x h, frames frames), which the store owns from now
// on; without room in the store, raster is deleted and the bitmap has none.
IBitmap Stored(PIX_IBitmap* raster, int w, int h, int frames) {
  if (!s_bitmapCache.Add(raster, -1)) {
    delete raster;
    return IBitmap(nullptr, 0, 0, frames, false);
  }
  return IBitmap(raster, w, h, frames, false);
}

float ClampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

int IBitmap::FrameOffset(int k) const {
  if (k < 2 || mFrameCount < 2) return 0;
  double size = mFramesHorizontal ? mWidth : mHeight;
  return (int)floor((double)(k - 1) * size / (double)mFrameCount + 0.5);
}

int IBitmap::FrameForValue(double value) const {
  int n = mFrameCount;
  if (n < 2) return 1;
  int state = (int)((n - 1) * value + 0.5) + 1;
  return state < 1 ? 1 : (state > n ? n : state);
}

int BlendMode(const IChannelBlend* blend) {
  if (!blend) return kCopyUsingSourceAlpha;
  switch (blend->method) {
    case IChannelBlend::kBlendCopy: return 0;
    case IChannelBlend::kBlendAdd:
    case IChannelBlend::kBlendColorDodge:
    case IChannelBlend::kBlendMultiply:
    case IChannelBlend::kBlendOverlay:
    case IChannelBlend::kBlendHSVAdjust: return kCopyUsingSourceAlpha | (blend->method - 1);
    default: return kCopyUsingSourceAlpha;
  }
}

// ---- bitmaps

IBitmap IGraphics::LoadIBitmap(int id, const char* name, int nStates, bool framesAreHorizontal) {
  PIX_IBitmap* raster = s_bitmapCache.Find(id);
  if (!raster) {
    raster = OSLoadBitmap(id, name);
    // A bitmap the store cannot hold is not loaded.
    if (raster && !s_bitmapCache.Add(raster, id)) {
      delete raster;
      raster = nullptr;
    }
  }
  if (!raster) return IBitmap(nullptr, 0, 0, nStates, framesAreHorizontal);
  return IBitmap(raster, raster->getWidth(), raster->getHeight(), nStates, framesAreHorizontal);
}

void IGraphics::RetainBitmap(IBitmap* bitmap) {
  // Without room in the store the bitmap stays held as it was.
  if (bitmap && bitmap->mRaster) s_bitmapCache.Add(bitmap->mRaster, -1);
}

void IGraphics::ReleaseBitmap(IBitmap* bitmap) {
  if (bitmap && bitmap->mRaster) s_bitmapCache.Remove(bitmap->mRaster);
}

IBitmap IGraphics::ScaleBitmap(IBitmap* bitmap, int w, int h) {
  PIX_IBitmap* raster = new PIX_MemBitmap(w, h, 4);
  PIX_ScaledBlit(raster, bitmap->mRaster, 0, 0, w, h, 0.0f, 0.0f, (float)bitmap->mWidth, (float)bitmap->mHeight, 1.0f,
                 kBilinear);
  return Stored(raster, w, h, bitmap->mFrameCount);
}

IBitmap IGraphics::CropBitmap(IBitmap* bitmap, IRECT* r) {
  int w = r->W(), h = r->H();
  PIX_IBitmap* raster = new PIX_MemBitmap(w, h, 4);
  PIX_Blit(raster, bitmap->mRaster, 0, 0, r->L, r->T, w, h, 1.0f, 0);
  return Stored(raster, w, h, bitmap->mFrameCount);
}

void IGraphics::GetResourceDir(BASE_String* dir) {
  const char* folder = SHIM_ResourceFolder();
  dir->Set(folder ? folder : "");
  if (dir->GetLength() > 0) dir->Append("/");
}

// ---- fonts and text

PIX_IFont* IGraphics::CacheFont(IText* text) {
  PIX_IFont* cached = s_fontCache.Find(text);
  if (cached) {
    text->mCached = cached;
    return cached;
  }
  PIX_CachedFont* font = new PIX_CachedFont();
  int h = text->mSize > 2 ? text->mSize : 2;
  int lineHeight = AdoptSystemFont(font, text, h);
  if (lineHeight > 0 && lineHeight != h) {
    // Once: the size whose line height comes closest to the asked height.
    int size = (int)floor((double)h * h / lineHeight + 0.5);
    lineHeight = AdoptSystemFont(font, text, size > 2 ? size : 2);
  }
  if (lineHeight <= 0) {  // no font, or one that has no height to lay text out with
    delete font;
    return nullptr;
  }
  if (!s_fontCache.Add(font, text)) {
    delete font;
    return nullptr;
  }
  text->mCached = font;
  return font;
}

bool IGraphics::DrawIText(IText* text, const char* str, IRECT* r, bool measure) {
  if (!str || !*str) return true;
  PIX_IFont* font = text->mCached ? text->mCached : CacheFont(text);
  if (!font) return false;
  font->SetTextColor(PackColor(&text->mColor));
  unsigned flags = PIX_DT_NOCLIP;
  if (text->mColor.A != 255) flags |= PIX_DT_TEXTALPHA;
  if (text->mAlign == IText::kAlignCenter) flags |= PIX_DT_CENTER;
  if (text->mAlign == IText::kAlignFar) flags |= PIX_DT_RIGHT;
  if (!measure) {
    RECT box = {r->L, r->T, r->R, r->B};
    if (mDrawBitmap) font->DrawText(mDrawBitmap, str, -1, &box, flags);
    return true;
  }
  RECT box = {0, 0, 0, 0};
  font->DrawText(nullptr, str, -1, &box, flags | PIX_DT_CALCRECT);
  int w = box.right - box.left, h = box.bottom - box.top;
  if (text->mAlign == IText::kAlignCenter) {
    r->L = (int)((r->L + r->R) * 0.5) - w / 2;
    r->R = r->L + w;
  } else if (text->mAlign == IText::kAlignFar) {
    r->L = r->R - w;
  } else {
    r->R = r->L + w;
  }
  r->B = r->T + h;
  return true;
}

bool IGraphics::MeasureIText(IText* text, const char* str, IRECT* r) { return DrawIText(text, str, r, true); }

// ---- drawing

bool IGraphics::DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY, const IChannelBlend* blend) {
  IRECT r = dest->Intersect(&mDrawRECT);
  if (r.Empty() || !bitmap || !bitmap->mRaster || !mDrawBitmap) return true;
  PIX_Blit(mDrawBitmap, bitmap->mRaster, r.L, r.T, srcX + r.L - dest->L, srcY + r.T - dest->T, r.W(), r.H(),
           BlendWeight(blend), BlendMode(blend));
  return true;
}

bool IGraphics::DrawBitmap(IBitmap* bitmap, IRECT* dest, int frame, const IChannelBlend* blend) {
  int offset = bitmap->FrameOffset(frame);
  return bitmap->mFramesHorizontal ? DrawBitmap(bitmap, dest, offset, 0, blend)
                                   : DrawBitmap(bitmap, dest, 0, offset, blend);
}

bool IGraphics::DrawRotatedBitmap(IBitmap* bitmap, int destCtrX, int destCtrY, double angle, int yOffsetZeroDeg,
                                  const IChannelBlend* blend) {
  if (!bitmap || !bitmap->mRaster || !mDrawBitmap) return true;
  IRECT all(0, 0, mDrawBitmap->getWidth(), mDrawBitmap->getHeight());
  IRECT clip = mDrawRECT.Intersect(&all);
  if (clip.W() <= 0 || clip.H() <= 0) return true;
  // Turned into a view of the draw rectangle alone, placed relative to it.
  RasterWindow view(mDrawBitmap, clip);
  int w = bitmap->mWidth, h = bitmap->mHeight;
  PIX_RotatedBlit(&view, bitmap->mRaster, destCtrX - w / 2 - clip.L, destCtrY - h / 2 - clip.T, w, h, 0.0f, 0.0f,
                  (float)w, (float)h, (float)angle, false, BlendWeight(blend), BlendMode(blend) | kBilinear, 0.0f,
                  (float)yOffsetZeroDeg);
  return true;
}

bool IGraphics::DrawRotatedMask(IBitmap* base, IBitmap* mask, IBitmap* top, int x, int y, double angle,
                                const IChannelBlend* blend) {
  if (!mTmpBitmap) mTmpBitmap = new PIX_MemBitmap(0, 0, 4);
  int w = base->mWidth, h = base->mHeight;
  PIX_Copy(mTmpBitmap, base->mRaster);
  PIX_ClearRect(mTmpBitmap, 0, 0, w, h, 0x00FFFFFF, 0);
  float rad = (float)(angle * M_PI / 180.0);
  float cx = (w % 2) ? -0.5f : 0.0f;
  PIX_RotatedBlit(mTmpBitmap, mask->mRaster, 0, 0, w, h, 0.0f, 0.0f, (float)mask->mWidth, (float)mask->mHeight, rad,
                  true, 1.0f, kAddUsingSourceAlpha | kBilinear, cx, 0.0f);
  PIX_RotatedBlit(mTmpBitmap, top->mRaster, 0, 0, w, h, 0.0f, 0.0f, (float)top->mWidth, (float)top->mHeight, rad, true,
                  1.0f, kCopyUsingSourceAlpha | kBilinear, cx, 0.0f);
  IBitmap scratch(mTmpBitmap, w, h);
  IRECT dest(x, y, x + w, y + h);
  return DrawBitmap(&scratch, &dest, 0, 0, blend);
}

bool IGraphics::DrawPoint(const IColor* color, float x, float y, const IChannelBlend* blend, bool) {
  PIX_PutPixel(mDrawBitmap, (int)(x + 0.5f), (int)(y + 0.5f), PackColor(color), BlendWeight(blend), BlendMode(blend));
  return true;
}

PIX_pixel* IGraphics::PixelAt(int x, int y) {
  if (!mDrawBitmap || x < 0 || y < 0 || x >= mDrawBitmap->getWidth() || y >= mDrawBitmap->getHeight()) return nullptr;
  PIX_pixel* bits = mDrawBitmap->getBits();
  return bits ? bits + (size_t)y * mDrawBitmap->getRowSpan() + x : nullptr;
}

bool IGraphics::ForcePixel(const IColor* color, int x, int y) {
  PIX_pixel* p = PixelAt(x, y);
  if (p) *p = PackColor(color);
  return true;
}

IColor IGraphics::GetPoint(int x, int y) {
  PIX_pixel* p = PixelAt(x, y);
  return p ? IColorOf(*p) : COLOR_TRANSPARENT;
}

bool IGraphics::DrawLine(const IColor* color, float x1, float y1, float x2, float y2, const IChannelBlend* blend,
                         bool antiAlias) {
  PIX_Line(mDrawBitmap, (int)x1, (int)y1, (int)x2, (int)y2, PackColor(color), BlendWeight(blend), BlendMode(blend),
           antiAlias);
  return true;
}

bool IGraphics::DrawArc(const IColor* color, float cx, float cy, float r, float minAngle, float maxAngle,
                        const IChannelBlend* blend, bool antiAlias) {
  PIX_Arc(mDrawBitmap, cx, cy, r, minAngle, maxAngle, PackColor(color), BlendWeight(blend), BlendMode(blend),
          antiAlias);
  return true;
}

bool IGraphics::DrawCircle(const IColor* color, float cx, float cy, float r, const IChannelBlend* blend,
                           bool antiAlias) {
  PIX_Circle(mDrawBitmap, cx, cy, r, PackColor(color), BlendWeight(blend), BlendMode(blend), antiAlias);
  return true;
}

bool IGraphics::RoundRect(const IColor* color, IRECT* r, const IChannelBlend* blend, int cornerRadius, bool antiAlias) {
  PIX_RoundRect(mDrawBitmap, (float)r->L, (float)r->T, (float)r->W(), (float)r->H(), cornerRadius, PackColor(color),
                BlendWeight(blend), BlendMode(blend), antiAlias);
  return true;
}

bool IGraphics::FillRoundRect(const IColor* color, IRECT* r, const IChannelBlend* blend, int cr, bool antiAlias) {
  PIX_pixel c = PackColor(color);
  float a = BlendWeight(blend);
  int mode = BlendMode(blend);
  int w = r->W(), h = r->H();
  PIX_FillRect(mDrawBitmap, r->L + cr, r->T, w - 2 * cr, h, c, a, mode);
  PIX_FillRect(mDrawBitmap, r->L, r->T + cr, cr, h - 2 * cr, c, a, mode);
  PIX_FillRect(mDrawBitmap, r->R - cr, r->T + cr, cr, h - 2 * cr, c, a, mode);
  PIX_FillCircle(mDrawBitmap, (float)(r->L + cr), (float)(r->T + cr), (float)cr, c, a, mode, antiAlias);
  PIX_FillCircle(mDrawBitmap, (float)(r->R - cr - 1), (float)(r->B - cr - 1), (float)cr, c, a, mode, antiAlias);
  PIX_FillCircle(mDrawBitmap, (float)(r->R - cr - 1), (float)(r->T + cr), (float)cr, c, a, mode, antiAlias);
  PIX_FillCircle(mDrawBitmap, (float)(r->L + cr), (float)(r->B - cr - 1), (float)cr, c, a, mode, antiAlias);
  return true;
}

bool IGraphics::FillIRect(const IColor* color, IRECT* r, const IChannelBlend* blend) {
  PIX_FillRect(mDrawBitmap, r->L, r->T, r->W(), r->H(), PackColor(color), BlendWeight(blend), BlendMode(blend));
  return true;
}

bool IGraphics::FillCircle(const IColor* color, int cx, int cy, float r, const IChannelBlend* blend, bool antiAlias) {
  PIX_FillCircle(mDrawBitmap, (float)cx, (float)cy, r, PackColor(color), BlendWeight(blend), BlendMode(blend),
                 antiAlias);
  return true;
}

bool IGraphics::FillTriangle(const IColor* color, int x1, int y1, int x2, int y2, int x3, int y3,
                             const IChannelBlend* blend) {
  PIX_FillTriangle(mDrawBitmap, x1, y1, x2, y2, x3, y3, PackColor(color), BlendWeight(blend), BlendMode(blend));
  return true;
}

bool IGraphics::FillIConvexPolygon(const IColor* color, int* x, int* y, int npoints, const IChannelBlend* blend) {
  PIX_FillConvexPolygon(mDrawBitmap, x, y, npoints, PackColor(color), BlendWeight(blend), BlendMode(blend));
  return true;
}

bool IGraphics::DrawVerticalLine(const IColor* color, int xi, int yLo, int yHi) {
  PIX_Line(mDrawBitmap, xi, yLo, xi, yHi, PackColor(color), 1.0f, 0, false);
  return true;
}

bool IGraphics::DrawHorizontalLine(const IColor* color, int yi, int xLo, int xHi) {
  PIX_Line(mDrawBitmap, xLo, yi, xHi, yi, PackColor(color), 1.0f, 0, false);
  return true;
}

bool IGraphics::DrawRect(const IColor* color, IRECT* r) {
  DrawHorizontalLine(color, r->T, r->L, r->R);
  DrawHorizontalLine(color, r->B, r->L, r->R);
  DrawVerticalLine(color, r->L, r->T, r->B);
  DrawVerticalLine(color, r->R, r->T, r->B);
  return true;
}

bool IGraphics::DrawVerticalLine(const IColor* color, IRECT* r, float x) {
  return DrawVerticalLine(color, r->L + (int)((float)r->W() * ClampUnit(x)), r->T, r->B);
}

bool IGraphics::DrawHorizontalLine(const IColor* color, IRECT* r, float y) {
  return DrawHorizontalLine(color, r->B - (int)((float)r->H() * ClampUnit(y)), r->L, r->R);
}

bool IGraphics::DrawRadialLine(const IColor* color, float cx, float cy, float angle, float rMin, float rMax,
                               const IChannelBlend* blend, bool antiAlias) {
  float s = sinf(angle), c = cosf(angle);
  return DrawLine(color, cx + s * rMin, cy - c * rMin, cx + s * rMax, cy - c * rMax, blend, antiAlias);
}

PIX_pixel* IGraphics::GetBits() { return mDrawBitmap ? mDrawBitmap->getBits() : nullptr; }
