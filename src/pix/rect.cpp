/*
 * Writes, reads and compares rasters directly in memory. The usual path is to offer the request to
 * the raster through PIX_TryAccel where there is a record for it, get at the rows with rowsOf,
 * clip, turn alpha into a weight and run a loop. Solid fills that copy plainly at weight 64, 128,
 * 192 or 256 go through fillExact; others use a loop instantiated for the combiner that the mode
 * selects. PIX_GradRect steps its colours in 16.16 instead, with a weight of its own for each
 * pixel.
 */
#include "pix/rect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pix/combine.h"

using namespace pix_detail;

namespace {

typedef std::int64_t i64;

// Clips the rectangle to the raster; false when nothing of it is left.
bool clipRect(const Rows& r, int& x, int& y, int& w, int& h) {
  // 64 bits, so that cutting a far negative x or y off the size cannot overflow: x = -5 with w =
  // 20 gives x = 0 and w = 15. The arguments change only when something is left.
  i64 X = x, Y = y, W = w, H = h;
  if (X < 0) W += X, X = 0;
  if (Y < 0) H += Y, Y = 0;
  if (X >= r.width || Y >= r.height || W <= 0 || H <= 0) return false;
  x = (int)X, y = (int)Y;
  w = (int)std::min<i64>(W, r.width - X);
  h = (int)std::min<i64>(H, r.height - Y);
  return true;
}

// A gradient's channel value (16.16) as the combiners take it. Far beyond the
// channel range every combiner saturates, so the value is limited to where
// none of their products can overflow.
const i64 kGradChannelLimit = 32767;
inline int gradChannel(i64 v) { return (int)std::clamp<i64>(v >> 16, -kGradChannelLimit, kGradChannelLimit); }

// The gradient's start value v (16.16) moved by sx pixels and sy rows of
// steps dx and dy, exact wherever a pixel of the w x h rectangle that follows
// can still tell. A start so far out that no step over the rectangle brings
// it back within the channel limit is held just beyond that reach, which
// draws the same pixels and keeps every later sum within 64 bits.
i64 gradSkip(i64 v, i64 dx, i64 dy, i64 sx, i64 sy, int w, int h) {
  __extension__ typedef __int128 i128;
  const i128 cap = (i128)1 << 61;
  // The farthest the value can travel over the rectangle, plus one unit more than the channel
  // limit. With dx one unit, dy 0 and w = 100 it is 32868 units: a start held at -32868 is still
  // at -32769 after 99 steps, so gradChannel gives -32767 for each pixel, as the true value would.
  i128 reach = (i128)std::abs(dx) * w + (i128)std::abs(dy) * h + ((kGradChannelLimit + 1) << 16);
  if (reach > cap) reach = cap;
  i128 moved = (i128)v + (i128)dx * sx + (i128)dy * sy;
  return (i64)std::clamp(moved, -reach, reach);
}

// Solid-colour loops, one instance per combiner.
template <class C>
struct _PIX_Template_Blit1 {
  static void solidBlit(PIX_pixel* d, std::ptrdiff_t step, int w, int h, int r, int g, int b, int a, int ia) {
    for (int y = 0; y < h; ++y, d += step)
      for (int x = 0; x < w; ++x) C::doPix(d + x, r, g, b, a, ia);
  }
  // Red, green, blue and weight in 16.16, stepped per pixel and per row; the
  // weight is also the source alpha value.
  static void gradBlit(PIX_pixel* d, std::ptrdiff_t step, int w, int h, i64 r, i64 g, i64 b, i64 a, i64 drdx, i64 dgdx,
                       i64 dbdx, i64 dadx, i64 drdy, i64 dgdy, i64 dbdy, i64 dady) {
    for (int y = 0; y < h; ++y, d += step) {
      // The row's start values stay untouched while these copies move right, so the next row
      // begins one vertical step from this one's start.
      i64 pr = r, pg = g, pb = b, pa = a;
      for (int x = 0; x < w; ++x) {
        int ia = (int)std::clamp<i64>(pa >> 16, 0, 256);
        if (ia > 0) C::doPix(d + x, gradChannel(pr), gradChannel(pg), gradChannel(pb), ia, ia);
        pr += drdx, pg += dgdx, pb += dbdx, pa += dadx;
      }
      r += drdy, g += dgdy, b += dbdy, a += dady;
    }
  }
};

template <class F>
void solidBlitFAST(PIX_pixel* d, std::ptrdiff_t step, int w, int h, PIX_pixel k) {
  for (int y = 0; y < h; ++y, d += step)
    for (int x = 0; x < w; ++x) F::doPix(d + x, k);
}

// Writes colour at one of the whole-word weights 64, 128, 192, 256; false for
// any other weight.
bool fillExact(PIX_pixel* d, std::ptrdiff_t step, int w, int h, PIX_pixel c, int ia) {
  // Correct only for plain copying, as it never sees the mode: callers first check that the masked
  // mode is 0. When it answers false nothing has been written, and they go on to the general
  // combiner.
  switch (ia) {
    case 256:
      for (int y = 0; y < h; ++y, d += step) fillRow(d, w, c);
      return true;
    case 128:
      solidBlitFAST<_PIX_CombinePixelsHalfMix2FAST>(d, step, w, h, _PIX_CombinePixelsHalfMix2FAST::prep(c));
      return true;
    case 64:
      solidBlitFAST<_PIX_CombinePixelsQuarterMix2FAST>(d, step, w, h, _PIX_CombinePixelsQuarterMix2FAST::prep(c));
      return true;
    case 192:
      solidBlitFAST<_PIX_CombinePixelsThreeQuarterMix2FAST>(d, step, w, h,
                                                            _PIX_CombinePixelsThreeQuarterMix2FAST::prep(c));
      return true;
  }
  return false;
}

template <class C>
struct GlyphDrawImpl {
  // The coverage scales the weight down: ia = 128 and coverage 128 give 64, and full coverage 255
  // at ia = 256 gives 255. Coverage 0 leaves the pixel as it is.
  static void DrawGlyph(PIX_pixel* d, std::ptrdiff_t step, const unsigned char* cov, int cspan, int w, int h, int r,
                        int g, int b, int a, int ia) {
    for (int y = 0; y < h; ++y, d += step, cov += cspan)
      for (int x = 0; x < w; ++x)
        if (cov[x]) C::doPix(d + x, r, g, b, a, ia * cov[x] / 256);
  }
};

}  // namespace

void PIX_Clear(PIX_IBitmap* dest, PIX_pixel colour) {
  if (!dest) return;
  // A true answer means the raster has done the work, so its memory rows are asked for only after
  // a refusal. The accelerated operations below keep the same order.
  if (PIX_TryAccel(dest, PIX_EXT_CLEAR, &colour)) return;
  Rows r;
  if (!rowsOf(dest, r)) return;
  for (int y = 0; y < r.height; ++y) fillRow(r.at(0, y), r.width, colour);
}

// For example, andMask 0xFF000000 with orBits 0x00112233 replaces the colour and keeps the alpha:
// 0x80ABCDEF becomes 0x80112233.
void PIX_ClearRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel andMask, PIX_pixel orBits) {
  Rows r;
  if (!dest || !rowsOf(dest, r) || !clipRect(r, x, y, w, h)) return;
  for (int j = 0; j < h; ++j) {
    PIX_pixel* d = r.at(x, y + j);
    for (int i = 0; i < w; ++i) d[i] = (d[i] & andMask) | orBits;
  }
}

void PIX_FillRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel colour, float alpha, int mode) {
  if (!dest) return;
  alpha = clampAlpha(alpha);
  // The record takes the rectangle unclipped and the alpha before the colour's own alpha scales
  // it; the flag that asks for that scaling travels along in mode.
  PIX_Ext_FillRect_acceldata rec{x, y, w, h, colour, alpha, mode};
  if (PIX_TryAccel(dest, PIX_EXT_FILLRECT, &rec)) return;
  if (mode & PIX_COMBINE_SRCALPHA) alpha = alpha * (float)PIX_GETA(colour) / 255.0f;
  Rows r;
  if (!rowsOf(dest, r) || !clipRect(r, x, y, w, h)) return;
  const int ia = weightOf(alpha);
  if (ia <= 0) return;
  PIX_pixel* d = r.at(x, y);
  if ((mode & PIX_COMBINE_MASK) == 0 && fillExact(d, r.step, w, h, colour, ia)) return;
  withColorCombiner(mode, ia, [&](auto c) {
    _PIX_Template_Blit1<decltype(c)>::solidBlit(d, r.step, w, h, PIX_GETR(colour), PIX_GETG(colour), PIX_GETB(colour),
                                                ia, ia);
  });
}

PIX_pixel PIX_GetPixel(PIX_IBitmap* dest, int x, int y) {
  if (!dest) return 0;
  PIX_Ext_GetPixel_acceldata rec{x, y, 0};
  if (PIX_TryAccel(dest, PIX_EXT_GETPIXEL, &rec)) return rec.px;
  Rows r;
  if (!rowsOf(dest, r) || x < 0 || y < 0 || x >= r.width || y >= r.height) return 0;
  return *r.at(x, y);
}

void PIX_PutPixel(PIX_IBitmap* dest, int x, int y, PIX_pixel colour, float alpha, int mode) {
  if (!dest) return;
  alpha = clampAlpha(alpha);
  PIX_Ext_PutPixel_acceldata rec{x, y, colour, alpha, mode};
  if (PIX_TryAccel(dest, PIX_EXT_PUTPIXEL, &rec)) return;
  Rows r;
  if (!rowsOf(dest, r) || x < 0 || y < 0 || x >= r.width || y >= r.height) return;
  const int ia = weightOf(alpha);
  if (ia <= 0) return;
  PIX_pixel* d = r.at(x, y);
  if ((mode & PIX_COMBINE_MASK) == 0 && fillExact(d, r.step, 1, 1, colour, ia)) return;
  withColorCombiner(mode, ia, [&](auto c) {
    decltype(c)::doPix(d, PIX_GETR(colour), PIX_GETG(colour), PIX_GETB(colour), PIX_GETA(colour), ia);
  });
}

void PIX_DrawGlyphEx(PIX_IBitmap* dest, int x, int y, PIX_pixel colour, const unsigned char* coverage, int cw,
                     int cspan, int ch, float alpha, int mode) {
  if (!dest || !coverage) return;
  alpha = clampAlpha(alpha);
  // The record has no field for the distance between rows, so only tightly packed coverage can be
  // offered.
  if (cspan == cw) {
    PIX_Ext_DrawGlyph_acceldata rec{x, y, colour, coverage, cw, ch, alpha, mode};
    if (PIX_TryAccel(dest, PIX_EXT_DRAWGLYPH, &rec)) return;
  }
  // Tested in 64 bits before the cuts below, so that cw + x and ch + y cannot overflow and a cut
  // leaves a positive size.
  if ((i64)x <= -(i64)cw || (i64)y <= -(i64)ch) return;
  // Subtracting the negative x moves the coverage on: x = -3 with cw = 8 skips 3 bytes and leaves
  // 5 columns. x is zeroed last because both other steps read it.
  if (x < 0) coverage -= x, cw += x, x = 0;
  if (y < 0) coverage -= (i64)y * cspan, ch += y, y = 0;
  Rows r;
  if (cw <= 0 || ch <= 0 || !rowsOf(dest, r) || x >= r.width || y >= r.height) return;
  cw = std::min(cw, r.width - x);
  ch = std::min(ch, r.height - y);
  const int ia = weightOf(alpha);
  if (ia <= 0) return;
  PIX_pixel* d = r.at(x, y);
  withColorCombiner(mode, ia, [&](auto c) {
    GlyphDrawImpl<decltype(c)>::DrawGlyph(d, r.step, coverage, cspan, cw, ch, PIX_GETR(colour), PIX_GETG(colour),
                                          PIX_GETB(colour), PIX_GETA(colour), ia);
  });
}

void PIX_DrawGlyph(PIX_IBitmap* dest, int x, int y, PIX_pixel colour, const unsigned char* coverage, int cw, int ch,
                   float alpha, int mode) {
  PIX_DrawGlyphEx(dest, x, y, colour, coverage, cw, cw, ch, alpha, mode);
}

void PIX_Blur(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int srcx, int srcy, int srcw, int srch) {
  if (!dest || !src) return;
  Rows dr, sr;
  if (!rowsOf(dest, dr) || !rowsOf(src, sr)) return;
  // Cut to the source: a clipped-away left or top edge moves the destination too.
  i64 dx = dstx, dy = dsty, sx = srcx, sy = srcy, w = srcw, h = srch;
  if (sx < 0) dx -= sx, w += sx, sx = 0;
  if (sy < 0) dy -= sy, h += sy, sy = 0;
  w = std::min<i64>(w, sr.width - sx);
  h = std::min<i64>(h, sr.height - sy);
  if (dx < 0) sx -= dx, w += dx, dx = 0;
  if (dy < 0) sy -= dy, h += dy, dy = 0;
  if (dx >= dr.width || dy >= dr.height) return;
  w = std::min<i64>(w, dr.width - dx);
  h = std::min<i64>(h, dr.height - dy);
  // Each pixel needs at least one neighbour beside it and one above or below, even at a border.
  if (w < 2 || h < 2) return;
  const int W = (int)w, H = (int)h;

  const PIX_pixel* s = sr.at((int)sx, (int)sy);
  std::ptrdiff_t sstep = sr.step;
  std::vector<PIX_pixel> copy;
  if (dr.row0 == sr.row0) {  // in place: read from a copy of the area
    copy.resize((size_t)W * H);
    // Without the copy, writing d[x] would change the left and upper neighbours of pixels still to
    // come. It is packed top row first, whatever the sign of the source step.
    for (int y = 0; y < H; ++y) std::memcpy(&copy[(size_t)y * W], s + y * sstep, (size_t)W * 4);
    s = copy.data();
    sstep = W;
  }
  // These shift all four channels in one word; the mask drops the bits that slid in from the
  // channel above. Rounding each part down keeps the sum below 256 (at most 127 + 63 + 63 = 253),
  // so the additions never carry into a neighbouring channel.
  auto half = [](PIX_pixel p) { return (p >> 1) & 0x7F7F7F7F; };
  auto quarter = [](PIX_pixel p) { return (p >> 2) & 0x3F3F3F3F; };
  auto eighth = [](PIX_pixel p) { return (p >> 3) & 0x1F1F1F1F; };
  for (int y = 0; y < H; ++y) {
    const PIX_pixel* row = s + y * sstep;
    const PIX_pixel* up = y > 0 ? row - sstep : nullptr;
    const PIX_pixel* down = y < H - 1 ? row + sstep : nullptr;
    PIX_pixel* d = dr.at((int)dx, (int)dy + y);
    for (int x = 0; x < W; ++x) {
      // At a border the one neighbour there counts a quarter in place of two eighths, keeping the
      // total weight at one. Borders are those of the clipped area; pixels beyond it are not read.
      PIX_pixel v = up && down ? eighth(up[x]) + eighth(down[x]) : quarter(up ? up[x] : down[x]);
      PIX_pixel hz = x == 0       ? quarter(row[1])
                     : x == W - 1 ? quarter(row[x - 1])
                                  : eighth(row[x - 1]) + eighth(row[x + 1]);
      d[x] = half(row[x]) + v + hz;
    }
  }
}

void PIX_GradRect(PIX_IBitmap* dest, int dstx, int dsty, int dstw, int dsth, float r, float g, float b, float a,
                  float drdx, float dgdx, float dbdx, float dadx, float drdy, float dgdy, float dbdy, float dady,
                  int mode) {
  Rows rows;
  if (!dest || !rowsOf(dest, rows)) return;
  for (float v : {r, g, b, a, drdx, dgdx, dbdx, dadx, drdy, dgdy, dbdy, dady})
    if (!(v > -1e4f && v < 1e4f)) return;
  auto fx = [](double v, double scale) { return (i64)(v * scale * 65536.0); };
  // Alpha is scaled by 256, not 255, because it serves as the weight: 1.0 gives 256, the full
  // weight.
  i64 R = fx(r, 255), G = fx(g, 255), B = fx(b, 255), A = fx(a, 256);
  i64 rdx = fx(drdx, 255), gdx = fx(dgdx, 255), bdx = fx(dbdx, 255), adx = fx(dadx, 256);
  i64 rdy = fx(drdy, 255), gdy = fx(dgdy, 255), bdy = fx(dbdy, 255), ady = fx(dady, 256);
  const int x0 = dstx, y0 = dsty;
  if (!clipRect(rows, dstx, dsty, dstw, dsth)) return;
  // clipRect has moved dstx and dsty to the visible corner, so this is how much was cut: dstx =
  // -10 gives 10, and the gradient starts ten steps in.
  const i64 skipx = (i64)dstx - x0, skipy = (i64)dsty - y0;
  R = gradSkip(R, rdx, rdy, skipx, skipy, dstw, dsth), G = gradSkip(G, gdx, gdy, skipx, skipy, dstw, dsth);
  B = gradSkip(B, bdx, bdy, skipx, skipy, dstw, dsth), A = gradSkip(A, adx, ady, skipx, skipy, dstw, dsth);
  PIX_pixel* d = rows.at(dstx, dsty);
  auto run = [&](auto c) {
    _PIX_Template_Blit1<decltype(c)>::gradBlit(d, rows.step, dstw, dsth, R, G, B, A, rdx, gdx, bdx, adx, rdy, gdy, bdy,
                                               ady);
  };
  switch (mode & PIX_COMBINE_MASK) {
    case 0:
      // The clobber combiner is chosen only where the weight is full over the whole rectangle; a
      // weight that steps, even upward, takes the other one.
      if ((A >> 16) >= 256 && adx == 0 && ady == 0)
        run(_PIX_CombinePixelsClobberClamp());
      else
        run(_PIX_CombinePixelsCopyClamp());
      break;
    case 1: run(_PIX_CombinePixelsAdd()); break;
    case 2: run(_PIX_CombinePixelsColorDodge()); break;
    case 3: run(_PIX_CombinePixelsMulClamp()); break;
    case 4: run(_PIX_CombinePixelsOverlay()); break;
    case 5: run(_PIX_CombinePixelsHSVAdjust()); break;
  }
}

void PIX_MultiplyAddRect(PIX_IBitmap* dest, int x, int y, int w, int h, float rsc, float gsc, float bsc, float asc,
                         float radd, float gadd, float badd, float aadd) {
  Rows r;
  if (!dest || !rowsOf(dest, r) || !clipRect(r, x, y, w, h)) return;
  // Fixed point with 8 fractional bits: scale 0.5 and offset 10 become 128 and 2560, and a channel
  // of 200 gives (25600 + 2560) >> 8 = 110.
  auto fixed = [](float v) { return (i64)toInt((double)v * 256.0); };
  // Blue comes first because the loop below goes through the pixel's bytes in memory order, the
  // lowest byte of 0xAARRGGBB first.
  const i64 sc[4] = {fixed(bsc), fixed(gsc), fixed(rsc), fixed(asc)};
  const i64 ad[4] = {fixed(badd), fixed(gadd), fixed(radd), fixed(aadd)};
  for (int j = 0; j < h; ++j) {
    PIX_pixel* d = r.at(x, y + j);
    for (int i = 0; i < w; ++i) {
      std::uint8_t* p = bytes(d + i);
      for (int k = 0; k < 4; ++k) {
        i64 v = (p[k] * sc[k] + ad[k]) >> 8;
        p[k] = (std::uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
}

void PIX_ProcessRect(PIX_IBitmap* dest, int x, int y, int w, int h, void (*proc)(PIX_pixel*, void*), void* parm) {
  Rows r;
  if (!dest || !proc || !rowsOf(dest, r) || !clipRect(r, x, y, w, h)) return;
  for (int j = 0; j < h; ++j) {
    PIX_pixel* d = r.at(x, y + j);
    for (int i = 0; i < w; ++i) proc(d + i, parm);
  }
}

void PIX_SetAlphaFromColorMask(PIX_IBitmap* dest, PIX_pixel colour) {
  Rows r;
  if (!dest || !rowsOf(dest, r)) return;
  for (int y = 0; y < r.height; ++y) {
    PIX_pixel* d = r.at(0, y);
    for (int x = 0; x < r.width; ++x) {
      // The pixel's alpha is cut off before comparing, so colour has to come with a zero top byte
      // to match.
      PIX_pixel rgb = d[x] & 0xFFFFFF;
      d[x] = rgb == colour ? rgb : rgb | 0xFF000000;
    }
  }
}

void PIX_SimpleFill(PIX_IBitmap* dest, int x, int y, PIX_pixel newColour, PIX_pixel matchMask, PIX_pixel keepMask) {
  Rows r;
  if (!dest || !rowsOf(dest, r) || x < 0 || y < 0 || x >= r.width || y >= r.height) return;
  const PIX_pixel seed = *r.at(x, y) & matchMask;
  auto matches = [&](PIX_pixel p) { return (p & matchMask) == seed; };
  // Fills one row outward from column x and reports whether that column matched. The loops below
  // stop at the first row where it does not, so matching pixels reachable only by going round an
  // obstacle in column x are left alone.
  auto fillRow = [&](int row) {
    PIX_pixel* d = r.at(0, row);
    if (!matches(d[x])) return false;
    int a = x, b = x;
    while (a > 0 && matches(d[a - 1])) --a;
    while (b < r.width - 1 && matches(d[b + 1])) ++b;
    for (int i = a; i <= b; ++i) d[i] = newColour | (d[i] & keepMask);
    return true;
  };
  for (int row = y; row < r.height && fillRow(row); ++row) {}
  for (int row = y - 1; row >= 0 && fillRow(row); --row) {}
}

int PIX_BitmapCmpEx(PIX_IBitmap* a, PIX_IBitmap* b, PIX_pixel mask, int* box) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  // With a missing raster or differing sizes the function ends before box is written. A positive
  // answer here means that b is the larger.
  if (a->getWidth() != b->getWidth()) return b->getWidth() - a->getWidth();
  if (a->getHeight() != b->getHeight()) return b->getHeight() - a->getHeight();
  Rows ra, rb;
  bool ha = rowsOf(a, ra), hb = rowsOf(b, rb);
  if (box) box[0] = box[1] = box[2] = box[3] = 0;
  if (!ha || !hb) return ha == hb ? 0 : (ha ? 1 : -1);
  // Inside-out bounds, so the first difference sets all four and rt < 0 afterwards means there was
  // none.
  int l = ra.width, t = ra.height, rt = -1, bt = -1;
  for (int y = 0; y < ra.height; ++y) {
    const PIX_pixel* pa = ra.at(0, y);
    const PIX_pixel* pb = rb.at(0, y);
    if (!box && mask == 0xFFFFFFFF) {
      int c = std::memcmp(pa, pb, (size_t)ra.width * 4);
      if (c) return c;
      continue;
    }
    for (int x = 0; x < ra.width; ++x) {
      if (((pa[x] ^ pb[x]) & mask) == 0) continue;
      if (!box) return 1;
      l = std::min(l, x), rt = std::max(rt, x), t = std::min(t, y), bt = std::max(bt, y);
    }
  }
  if (!box || rt < 0) return 0;
  // rt and bt are inclusive: differences in columns 3 and 7 give a width of 5.
  box[0] = l, box[1] = t, box[2] = rt - l + 1, box[3] = bt - t + 1;
  return 1;
}

int PIX_BitmapCmp(PIX_IBitmap* a, PIX_IBitmap* b, int* box) { return PIX_BitmapCmpEx(a, b, 0xFFFFFFFF, box); }
