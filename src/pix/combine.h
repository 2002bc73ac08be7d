// Pixel combine modes: the mode word and weight that every drawing operation
// of the raster layer takes, and the per-pixel combiners that carry them out.
//
// A weight `alpha` (float, 1.0 = full strength; values outside 0..1 and NaN are
// taken as the nearest of 0 and 1) becomes the integer weight ia = alpha * 256
// truncated (0..256). A combiner is a class with one static inline
// doPix(dest, r, g, b, a, ia) that updates the destination pixel in place;
// drawing loops are templates instantiated once per combiner, so no pixel loop
// tests the mode. The whole-word combiners (the *FAST classes) take a packed
// value instead of channels. Pure functions: any thread.
#pragma once

#include <cmath>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pix/bitmap.h"

// Mode word: low byte combine mode, bits 8-15 filter, bit 16 source alpha.
enum {
  PIX_COMBINE_COPY = 0,
  PIX_COMBINE_ADD = 1,
  PIX_COMBINE_DODGE = 2,
  PIX_COMBINE_MUL = 3,
  PIX_COMBINE_OVERLAY = 4,
  PIX_COMBINE_HSVADJ = 5,
  PIX_COMBINE_CHANCOPY = 0xF0,  // PIX_Blit only: bits 0-1 source byte, 2-3 destination byte
  PIX_COMBINE_MASK = 0xFF,
  PIX_FILTER_MASK = 0xFF00,
  PIX_FILTER_BILINEAR = 0x100,
  PIX_COMBINE_SRCALPHA = 0x10000,
};

namespace pix_detail {

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The weight limited to 0..1 (NaN gives 0).
inline float clampAlpha(float alpha) {
  if (!(alpha > 0.0f)) return 0.0f;
  return alpha > 1.0f ? 1.0f : alpha;
}

// The integer weight 0..256 of a weight.
inline int weightOf(float alpha) { return (int)(clampAlpha(alpha) * 256.0f); }

// A float coordinate as an int, limited to +-2^30 (NaN gives 0), so that
// wild caller values cannot overflow the integer arithmetic that follows.
inline int toInt(double v) {
  if (!(v == v)) return 0;
  if (v > 1073741824.0) return 1073741824;
  if (v < -1073741824.0) return -1073741824;
  return (int)v;
}

// Logical rows of a raster: pointer to row 0 and the signed step between rows,
// in pixels (negative for a flipped raster).
struct Rows {
  PIX_pixel* row0 = nullptr;
  std::ptrdiff_t step = 0;
  int width = 0;
  int height = 0;
  PIX_pixel* at(int x, int y) const { return row0 + y * step + x; }
};

// Fills rows for bm; false when the raster has no pixels or no size.
inline bool rowsOf(PIX_IBitmap* bm, Rows& out) {
  PIX_pixel* bits = bm->getBits();
  int span = bm->getRowSpan();
  out.width = bm->getWidth();
  out.height = bm->getHeight();
  if (!bits || span <= 0 || out.width <= 0 || out.height <= 0) return false;
  if (bm->isFlipped()) {
    out.row0 = bits + (std::ptrdiff_t)(out.height - 1) * span;
    out.step = -(std::ptrdiff_t)span;
  } else {
    out.row0 = bits;
    out.step = span;
  }
  return true;
}

inline std::uint8_t* bytes(PIX_pixel* p) { return (std::uint8_t*)p; }

// n pixels of c from d on, with 16-byte stores where the row allows.
inline void fillRow(PIX_pixel* d, int n, PIX_pixel c) {
#ifdef __SSE2__
  for (; n > 0 && ((std::uintptr_t)d & 15); --n) *d++ = c;
  const __m128i v = _mm_set1_epi32((int)c);
  for (; n >= 16; n -= 16, d += 16) {
    _mm_store_si128((__m128i*)d, v);
    _mm_store_si128((__m128i*)(d + 4), v);
    _mm_store_si128((__m128i*)(d + 8), v);
    _mm_store_si128((__m128i*)(d + 12), v);
  }
  for (; n >= 4; n -= 4, d += 4) _mm_store_si128((__m128i*)d, v);
#endif
  for (; n > 0; --n) *d++ = c;
}

// Table of floor(65536 / i) - 1 for i = 1..255 and 0 for i = 0.
struct InvTab {
  int v[256];
  constexpr InvTab() : v() {
    for (int i = 1; i < 256; ++i) v[i] = 65536 / i - 1;
  }
};
constexpr InvTab kInvTab;

inline void hsvAdjust(PIX_pixel* dp, int r, int g, int b, int a, int w) {
  std::uint8_t* d = bytes(dp);
  int R = d[2], G = d[1], B = d[0];
  int hue, mx, mn;
  if (G > R) {
    mn = R < B ? R : B;
    if (G > B) {
      mx = G;
      hue = 128 + (B - R) * (kInvTab.v[mx - mn] + 1) / 1024;
    } else {
      mx = B;
      hue = 256 + (R - G) * (kInvTab.v[mx - mn] + 1) / 1024;
    }
  } else if (B >= R) {
    mx = B;
    mn = G;
    hue = 256 + (R - G) * (kInvTab.v[mx - mn] + 1) / 1024;
  } else {
    mx = R;
    mn = G < B ? G : B;
    hue = (G >= B ? 0 : 383) + (G - B) * (kInvTab.v[mx - mn] + 1) / 1024;
  }
  int sat = (mx - mn) * kInvTab.v[mx] / 256;
  int val = mx;

  hue += w * (r + r / 2 - 192) / 256;
  if (hue < 0)
    hue += 384;
  else if (hue >= 384)
    hue -= 384;
  sat = clamp255(sat + w * (g - 128) / 128);
  val = clamp255(val + w * (b - 128) / 128);

  int p = (256 - sat) * val / 256;
  auto q = [&](int x) { return val * (16384 - sat * x) / 16384; };
  int nr, ng, nb;
  if (hue < 64) {
    nr = val, ng = q(64 - hue), nb = p;
  } else if (hue < 128) {
    nr = q(hue - 64), ng = val, nb = p;
  } else if (hue < 192) {
    nr = p, ng = val, nb = q(192 - hue);
  } else if (hue < 256) {
    nr = p, ng = q(hue - 192), nb = val;
  } else if (hue < 320) {
    nr = q(320 - hue), ng = p, nb = val;
  } else {
    nr = val, ng = p, nb = q(hue - 320);
  }
  d[0] = (std::uint8_t)nb;
  d[1] = (std::uint8_t)ng;
  d[2] = (std::uint8_t)nr;
  // The source alpha value may be a whole weight (256); an alpha byte holds at most 255.
  d[3] = (std::uint8_t)clamp255(a);
}

inline int copyCh(int d, int s, int k) { return s + (d - s) * k / 256; }
inline int dodgeCh(int d, int s, int ia) {
  int k = s * ia / 256;
  return k < 255 ? clamp255(d * 256 / (256 - k)) : clamp255(d * 256);
}
inline int mulCh(int d, int s, int ia) { return (d * (s * ia + (256 - ia) * 256)) >> 16; }
inline int mulClampCh(int d, int s, int ia) {
  int v = d * (s * ia + (256 - ia) * 256);
  return v < 0 ? 0 : (v >= (1 << 24) ? 255 : v >> 16);
}
inline int overlayCh(int d, int s, int ia) {
  int S = s * ia + (256 - ia) * 128;
  int v = ((32768 - S) * d / 256 + S) * d;
  return v < 0 ? 0 : (v >= 0x800000 ? 255 : v >> 15);
}

}  // namespace pix_detail

// ---- Per-channel combiners -------------------------------------------------

struct _PIX_CombinePixelsClobberNoClamp {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int) { *d = PIX_RGBA(r, g, b, a); }
};
struct _PIX_CombinePixelsClobberClamp {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int) {
    using pix_detail::clamp255;
    *d = PIX_RGBA(clamp255(r), clamp255(g), clamp255(b), clamp255(a));
  }
};
struct _PIX_CombinePixelsCopyNoClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::copyCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    int k = 256 - ia;
    d[0] = (std::uint8_t)copyCh(d[0], b, k);
    d[1] = (std::uint8_t)copyCh(d[1], g, k);
    d[2] = (std::uint8_t)copyCh(d[2], r, k);
    d[3] = (std::uint8_t)copyCh(d[3], a, k);
  }
};
struct _PIX_CombinePixelsCopyClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::clamp255;
    using pix_detail::copyCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    int k = 256 - ia;
    d[0] = (std::uint8_t)clamp255(copyCh(d[0], b, k));
    d[1] = (std::uint8_t)clamp255(copyCh(d[1], g, k));
    d[2] = (std::uint8_t)clamp255(copyCh(d[2], r, k));
    d[3] = (std::uint8_t)clamp255(copyCh(d[3], a, k));
  }
};
struct _PIX_CombinePixelsHalfMixNoClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int) {
    std::uint8_t* d = pix_detail::bytes(dp);
    d[0] = (std::uint8_t)((d[0] + b) >> 1);
    d[1] = (std::uint8_t)((d[1] + g) >> 1);
    d[2] = (std::uint8_t)((d[2] + r) >> 1);
    d[3] = (std::uint8_t)((d[3] + a) >> 1);
  }
};
struct _PIX_CombinePixelsAdd {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::clamp255;
    std::uint8_t* d = pix_detail::bytes(dp);
    d[0] = (std::uint8_t)clamp255(d[0] + b * ia / 256);
    d[1] = (std::uint8_t)clamp255(d[1] + g * ia / 256);
    d[2] = (std::uint8_t)clamp255(d[2] + r * ia / 256);
    d[3] = (std::uint8_t)clamp255(d[3] + a * ia / 256);
  }
};
struct _PIX_CombinePixelsColorDodge {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::dodgeCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    d[0] = (std::uint8_t)dodgeCh(d[0], b, ia);
    d[1] = (std::uint8_t)dodgeCh(d[1], g, ia);
    d[2] = (std::uint8_t)dodgeCh(d[2], r, ia);
    d[3] = (std::uint8_t)dodgeCh(d[3], a, ia);
  }
};
struct _PIX_CombinePixelsMulNoClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::mulCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    d[0] = (std::uint8_t)mulCh(d[0], b, ia);
    d[1] = (std::uint8_t)mulCh(d[1], g, ia);
    d[2] = (std::uint8_t)mulCh(d[2], r, ia);
    d[3] = (std::uint8_t)mulCh(d[3], a, ia);
  }
};
struct _PIX_CombinePixelsMulClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::mulClampCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    d[0] = (std::uint8_t)mulClampCh(d[0], b, ia);
    d[1] = (std::uint8_t)mulClampCh(d[1], g, ia);
    d[2] = (std::uint8_t)mulClampCh(d[2], r, ia);
    d[3] = (std::uint8_t)mulClampCh(d[3], a, ia);
  }
};
struct _PIX_CombinePixelsOverlay {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::overlayCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    d[0] = (std::uint8_t)overlayCh(d[0], b, ia);
    d[1] = (std::uint8_t)overlayCh(d[1], g, ia);
    d[2] = (std::uint8_t)overlayCh(d[2], r, ia);
    d[3] = (std::uint8_t)overlayCh(d[3], a, ia);
  }
};
struct _PIX_CombinePixelsHSVAdjust {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int ia) {
    pix_detail::hsvAdjust(d, r, g, b, a, ia);
  }
};

// ---- Source-alpha combiners: the weight is scaled by the source alpha -----

struct _PIX_CombinePixelsCopySourceAlphaNoClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    if (a == 0) return;
    using pix_detail::copyCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    int w = ia * (a + 1) / 256;
    int k = 256 - w;
    d[0] = (std::uint8_t)copyCh(d[0], b, k);
    d[1] = (std::uint8_t)copyCh(d[1], g, k);
    d[2] = (std::uint8_t)copyCh(d[2], r, k);
    int na = d[3] + w;
    d[3] = (std::uint8_t)(na > 255 ? 255 : na);
  }
};
// Copy with source alpha at full weight: the weight argument is not used.
struct _PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmNoClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int) {
    if (a == 0) return;
    if (a == 255) {
      *dp = PIX_RGBA(r, g, b, 255);
      return;
    }
    using pix_detail::copyCh;
    std::uint8_t* d = pix_detail::bytes(dp);
    int k = 255 - a;
    d[0] = (std::uint8_t)copyCh(d[0], b, k);
    d[1] = (std::uint8_t)copyCh(d[1], g, k);
    d[2] = (std::uint8_t)copyCh(d[2], r, k);
    int na = d[3] + a;
    d[3] = (std::uint8_t)(na > 255 ? 255 : na);
  }
};
struct _PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmClamp {
  static inline void doPix(PIX_pixel* dp, int r, int g, int b, int a, int ia) {
    using pix_detail::clamp255;
    _PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmNoClamp::doPix(dp, clamp255(r), clamp255(g), clamp255(b),
                                                                   clamp255(a), ia);
  }
};
struct _PIX_CombinePixelsAddSourceAlpha {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int ia) {
    if (a == 0) return;
    _PIX_CombinePixelsAdd::doPix(d, r, g, b, a, ia * (a + 1) / 256);
  }
};
struct _PIX_CombinePixelsColorDodgeSourceAlpha {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int ia) {
    _PIX_CombinePixelsColorDodge::doPix(d, r, g, b, a, ia * (a + 1) / 256);
  }
};
struct _PIX_CombinePixelsMulSourceAlphaNoClamp {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int ia) {
    if (a == 0) return;
    _PIX_CombinePixelsMulNoClamp::doPix(d, r, g, b, a, ia * (a + 1) / 256);
  }
};
struct _PIX_CombinePixelsOverlaySourceAlpha {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int ia) {
    _PIX_CombinePixelsOverlay::doPix(d, r, g, b, a, ia * (a + 1) / 256);
  }
};
struct _PIX_CombinePixelsHSVAdjustSourceAlpha {
  static inline void doPix(PIX_pixel* d, int r, int g, int b, int a, int ia) {
    _PIX_CombinePixelsHSVAdjust::doPix(d, r, g, b, a, ia * (a + 1) / 256);
  }
};

// ---- Whole-word combiners ---------------------------------------------------

struct _PIX_CombinePixelsClobberFAST {
  static inline void doPix(PIX_pixel* d, PIX_pixel c) { *d = c; }
};
struct _PIX_CombinePixelsHalfMixFAST {
  static inline void doPix(PIX_pixel* d, PIX_pixel c) { *d = ((*d >> 1) & 0x7F7F7F7F) + ((c >> 1) & 0x7F7F7F7F); }
};
// The "2" forms take the colour part k precomputed by the caller.
struct _PIX_CombinePixelsHalfMix2FAST {
  static inline PIX_pixel prep(PIX_pixel c) { return (c >> 1) & 0x7F7F7F7F; }
  static inline void doPix(PIX_pixel* d, PIX_pixel k) { *d = k + ((*d >> 1) & 0x7F7F7F7F); }
};
struct _PIX_CombinePixelsQuarterMix2FAST {
  static inline PIX_pixel prep(PIX_pixel c) { return (c >> 2) & 0x3F3F3F3F; }
  static inline void doPix(PIX_pixel* d, PIX_pixel k) { *d = k + ((*d >> 2) & 0x3F3F3F3F) + ((*d >> 1) & 0x7F7F7F7F); }
};
struct _PIX_CombinePixelsThreeQuarterMix2FAST {
  static inline PIX_pixel prep(PIX_pixel c) { return ((c >> 1) & 0x7F7F7F7F) + ((c >> 2) & 0x3F3F3F3F); }
  static inline void doPix(PIX_pixel* d, PIX_pixel k) { *d = k + ((*d >> 2) & 0x3F3F3F3F); }
};
struct _PIX_CombinePixelsClobber2FAST {
  static inline PIX_pixel prep(PIX_pixel c) { return c; }
  static inline void doPix(PIX_pixel* d, PIX_pixel k) { *d = k; }
};

namespace pix_detail {

// Calls f(Combiner()) with the combiner a blit uses for (mode & 0x100FF) at
// the weight ia (1..256); false when the mode has none.
template <class F>
inline bool withBlitCombiner(int mode, int ia, F&& f) {
  if (ia <= 0) return false;
  switch (mode & 0x100FF) {
    case 0:
      if (ia >= 256)
        f(_PIX_CombinePixelsClobberNoClamp());
      else
        f(_PIX_CombinePixelsCopyNoClamp());
      return true;
    case 1: f(_PIX_CombinePixelsAdd()); return true;
    case 2: f(_PIX_CombinePixelsColorDodge()); return true;
    case 3: f(_PIX_CombinePixelsMulNoClamp()); return true;
    case 4: f(_PIX_CombinePixelsOverlay()); return true;
    case 5: f(_PIX_CombinePixelsHSVAdjust()); return true;
    case 0x10000:
      if (ia >= 256)
        f(_PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmNoClamp());
      else
        f(_PIX_CombinePixelsCopySourceAlphaNoClamp());
      return true;
    case 0x10001: f(_PIX_CombinePixelsAddSourceAlpha()); return true;
    case 0x10002: f(_PIX_CombinePixelsColorDodgeSourceAlpha()); return true;
    case 0x10003: f(_PIX_CombinePixelsMulSourceAlphaNoClamp()); return true;
    case 0x10004: f(_PIX_CombinePixelsOverlaySourceAlpha()); return true;
    case 0x10005: f(_PIX_CombinePixelsHSVAdjustSourceAlpha()); return true;
  }
  return false;
}

// Calls f(Combiner()) with the combiner the modes' low byte selects for
// colour drawing (fills, glyphs, antialiased shapes): copy for 0.
template <class F>
inline bool withColorCombiner(int mode, int ia, F&& f) {
  if (ia <= 0) return false;
  switch (mode & 0xFF) {
    case 0: f(_PIX_CombinePixelsCopyNoClamp()); return true;
    case 1: f(_PIX_CombinePixelsAdd()); return true;
    case 2: f(_PIX_CombinePixelsColorDodge()); return true;
    case 3: f(_PIX_CombinePixelsMulNoClamp()); return true;
    case 4: f(_PIX_CombinePixelsOverlay()); return true;
    case 5: f(_PIX_CombinePixelsHSVAdjust()); return true;
  }
  return false;
}

// As withColorCombiner, but copy at weight 128 is the half mix and at 256 a
// plain store (the plain line, circle and dashed-line drawers).
template <class F>
inline bool withLineCombiner(int mode, int ia, F&& f) {
  if (ia <= 0) return false;
  if ((mode & 0xFF) == 0) {
    if (ia == 128)
      f(_PIX_CombinePixelsHalfMixNoClamp());
    else if (ia == 256)
      f(_PIX_CombinePixelsClobberNoClamp());
    else
      f(_PIX_CombinePixelsCopyNoClamp());
    return true;
  }
  return withColorCombiner(mode, ia, f);
}

}  // namespace pix_detail

// The pixel that combining src onto dest gives (copy at full weight gives src;
// modes outside the twelve give dest).
PIX_pixel PIX_CombinePixels(PIX_pixel dest, PIX_pixel src, float alpha, int mode);
// Combines the colour (r, g, b, a) into *dest with the integer weight ia.
void PIX_CombinePixels2(PIX_pixel* dest, int r, int g, int b, int a, int ia, int mode);
// The same with the clamping combiners.
void PIX_CombinePixels2Clamp(PIX_pixel* dest, int r, int g, int b, int a, int ia, int mode);
