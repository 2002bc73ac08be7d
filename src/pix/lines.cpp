/*
 * Draws straight lines into a pixel raster by clipping first and then stepping a pixel pointer, so
 * most loops run without bounds tests. PIX_Line and PIX_DashedLine first offer the unclipped line
 * to PIX_TryAccel and return when it accepts. Otherwise they fetch the rows, clip both ends and
 * pick a run from the clipped line's shape; the combiner helpers then supply the run's pixel
 * formula for the mode and weight. Shape tests must follow the clip, because moving an end to an
 * edge can change the slope. The rectangle functions are built from these lines and a fill.
 */
#include "pix/lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pix/combine.h"
#include "pix/rect.h"

using namespace pix_detail;

namespace {

typedef std::int64_t i64;

// Bounds a computed offset before the cast, since converting an out-of-range double to an integer
// is undefined. NaN fails v == v and becomes 0; the limit of 1e15 leaves ample room for adding a
// coordinate without overflow.
inline i64 clampI64(double v) {
  if (!(v == v)) return 0;
  return (i64)std::max(-1e15, std::min(1e15, v));
}
inline int clampInt(i64 v) { return (int)std::max<i64>(INT32_MIN, std::min<i64>(INT32_MAX, v)); }

// Cohen-Sutherland on [0, w) x [0, h): the end with a non-zero outcode moves
// to the edge of its highest outcode bit, computed from the first end.
bool clipLine64(i64& x1, i64& y1, i64& x2, i64& y2, i64 w, i64 h) {
  // Bits 1 and 2 mean left and right, 4 and 8 above and below. In an empty box (w or h at most 0)
  // each point gets a code, so the clip can't succeed.
  auto code = [&](i64 x, i64 y) { return (x < 0 ? 1 : x >= w ? 2 : 0) | (y < 0 ? 4 : y >= h ? 8 : 0); };
  int c1 = code(x1, y1), c2 = code(x2, y2);
  // At most 33 moves, then one last test. In a 100 x 100 box, (0,0)-(200,100) has its second end
  // at code 10: bit 8 moves it to (200,99), then bit 2 to (99,49), and the next pass accepts.
  for (int pass = 0; pass <= 33; ++pass) {
    if (!(c1 | c2)) return true;
    // Both ends beyond the same side: nothing is visible. Passing this test also means the other
    // end is not beyond the side handled below, so dx or dy, whichever divides there, is not zero.
    if (c1 & c2) return false;
    if (pass == 33) break;
    int c = c1 ? c1 : c2;
    double dx = (double)x2 - x1, dy = (double)y2 - y1;
    i64 nx, ny;
    if (c & 8)
      nx = x1 + clampI64((h - y1) * dx / dy), ny = h - 1;
    else if (c & 4)
      nx = x1 + clampI64((0 - y1) * dx / dy), ny = 0;
    else if (c & 2)
      nx = w - 1, ny = y1 + clampI64(dy * (w - x1) / dx);
    else
      nx = 0, ny = y1 + clampI64(dy * (0 - x1) / dx);
    if (c1)
      x1 = nx, y1 = ny, c1 = code(x1, y1);
    else
      x2 = nx, y2 = ny, c2 = code(x2, y2);
  }
  return false;
}

// The float clipper accepts only positions below w - 1 and h - 1, and moves an end beyond them to
// w - 2 or h - 2. An antialiased pixel's neighbour one further on therefore still lies in the
// raster. A raster one pixel wide or high has no accepted position.
bool clipFLine(double& x1, double& y1, double& x2, double& y2, double w, double h) {
  auto code = [&](double x, double y) { return (x < 0 ? 1 : x >= w - 1 ? 2 : 0) | (y < 0 ? 4 : y >= h - 1 ? 8 : 0); };
  int c1 = code(x1, y1), c2 = code(x2, y2);
  for (int pass = 0; pass <= 33; ++pass) {
    if (!(c1 | c2)) return true;
    if (c1 & c2) return false;
    if (pass == 33) break;
    int c = c1 ? c1 : c2;
    double dx = x2 - x1, dy = y2 - y1, nx, ny;
    if (c & 8)
      nx = x1 + (h - 1 - y1) * dx / dy, ny = h - 2;
    else if (c & 4)
      nx = x1 + (0 - y1) * dx / dy, ny = 0;
    else if (c & 2)
      nx = w - 2, ny = y1 + dy * (w - 1 - x1) / dx;
    else
      nx = 0, ny = y1 + dy * (0 - x1) / dx;
    if (c1)
      x1 = nx, y1 = ny, c1 = code(x1, y1);
    else
      x2 = nx, y2 = ny, c2 = code(x2, y2);
  }
  return false;
}

// The channels unpacked once per line, so the pixel loops don't repeat it.
struct Colour {
  int r, g, b, a;
  explicit Colour(PIX_pixel c) : r(PIX_GETR(c)), g(PIX_GETG(c)), b(PIX_GETB(c)), a(PIX_GETA(c)) {}
};

// Runs of pixels along a fixed step (horizontal, vertical, diagonal).
template <class C>
struct __PIX_LineClassSimple {
  static void PIX_HorizLine(PIX_pixel* p, int n, const Colour& c, int aw) { run(p, 1, n, c, aw); }
  static void PIX_VertLine(PIX_pixel* p, std::ptrdiff_t span, int n, const Colour& c, int aw) {
    run(p, span, n, c, aw);
  }
  static void PIX_DiagLine(PIX_pixel* p, int n, int xstep, std::ptrdiff_t ystep, const Colour& c, int aw) {
    run(p, xstep + ystep, n + 1, c, aw);
  }
  // Main pixels at three quarters of the weight; after each but the last its
  // horizontal and vertical neighbours toward the next at a quarter.
  static void PIX_DiagLineAA(PIX_pixel* p, int n, int xstep, std::ptrdiff_t ystep, const Colour& c, int aw) {
    // At a full weight of 256 this gives 192 and 64. Below a weight of 4 the side weight is 0 and
    // the neighbours are skipped.
    const int wm = aw * 3 / 4, ws = aw / 4;
    for (int i = 0; i <= n; ++i, p += xstep + ystep) {
      C::doPix(p, c.r, c.g, c.b, c.a, wm);
      // Stopping before the last pixel keeps both neighbours inside the box spanned by the two
      // clipped ends, and so inside the raster.
      if (i < n && ws > 0) {
        C::doPix(p + xstep, c.r, c.g, c.b, c.a, ws);
        C::doPix(p + ystep, c.r, c.g, c.b, c.a, ws);
      }
    }
  }
  static void run(PIX_pixel* p, std::ptrdiff_t step, int n, const Colour& c, int aw) {
    for (int i = 0; i < n; ++i, p += step) C::doPix(p, c.r, c.g, c.b, c.a, aw);
  }
};

template <class F>
void runFAST(PIX_pixel* p, std::ptrdiff_t step, int n, PIX_pixel k) {
  for (int i = 0; i < n; ++i, p += step) F::doPix(p, k);
}

// Packed formulas of a plain copy at the weights 1, 1/2, 1/4 and 3/4; false
// for any other weight.
bool runExact(PIX_pixel* p, std::ptrdiff_t step, int n, PIX_pixel c, float alpha) {
  // The comparisons are exact on purpose: a nearby weight has to take the general combiner. Where
  // a formula has a prep step, it runs once on the colour, outside the loop. On false no pixel has
  // been touched, so the caller can draw the whole run itself.
  if (alpha == 1.0f)
    runFAST<_PIX_CombinePixelsClobber2FAST>(p, step, n, c);
  else if (alpha == 0.5f)
    runFAST<_PIX_CombinePixelsHalfMix2FAST>(p, step, n, _PIX_CombinePixelsHalfMix2FAST::prep(c));
  else if (alpha == 0.25f)
    runFAST<_PIX_CombinePixelsQuarterMix2FAST>(p, step, n, _PIX_CombinePixelsQuarterMix2FAST::prep(c));
  else if (alpha == 0.75f)
    runFAST<_PIX_CombinePixelsThreeQuarterMix2FAST>(p, step, n, _PIX_CombinePixelsThreeQuarterMix2FAST::prep(c));
  else
    return false;
  return true;
}

template <class C>
struct __PIX_LineClass {
  // Walks from both ends toward the middle with a 16.16 error term; da + 1
  // pixels along the major axis, each combined once.
  static void PIX_LineImpl(PIX_pixel* p0, PIX_pixel* p1, int derr, std::ptrdiff_t major, int da, std::ptrdiff_t minor,
                           const Colour& c, int aw, bool aa) {
    // Pairs of pixels to draw. With da = 5 there are 3 pairs for 6 pixels; with da = 4 there are 2
    // pairs, and the single middle pixel is drawn after the loop.
    const int n = (da + 1) / 2;
    if (!aa) {
      int err = 0;
      for (int i = 0; i < n; ++i) {
        C::doPix(p0, c.r, c.g, c.b, c.a, aw);
        C::doPix(p1, c.r, c.g, c.b, c.a, aw);
        err += derr;
        // A minor step is taken once the error reaches half a pixel, and a whole pixel is then
        // taken off, so err may go negative. For da = 4 and derr = 16384 the second pass reaches
        // 32768 and steps. derr is below 0x10000, so one step per pass is enough.
        if (err >= 0x8000) p0 += minor, p1 -= minor, err -= 0x10000;
        p0 += major, p1 -= major;
      }
      if (!(da & 1)) C::doPix(p0, c.r, c.g, c.b, c.a, aw);
      return;
    }
    // The two ends lie exactly on the line and take the full weight without a neighbour. They are
    // drawn here, which is why the loop below runs only n - 1 times.
    C::doPix(p0, c.r, c.g, c.b, c.a, aw);
    C::doPix(p1, c.r, c.g, c.b, c.a, aw);
    p0 += major, p1 -= major;
    int err = derr;
    // Splits the weight by the top eight bits of the error, which stays below 0x10000. For aw =
    // 128 and e = 64 the main pixel gets (191 * 128) >> 8 = 95 and the neighbour 32.
    auto weights = [&](int& wm, int& wn) {
      int e = err >> 8;
      if (aw == 256)
        wm = 255 - e, wn = e;
      else
        wm = ((255 - e) * aw) >> 8, wn = (aw * e) >> 8;
    };
    int wm, wn;
    if (da >= 3) {
      for (int i = 0; i < n - 1; ++i) {
        weights(wm, wn);
        C::doPix(p0, c.r, c.g, c.b, c.a, wm);
        C::doPix(p1, c.r, c.g, c.b, c.a, wm);
        if (wn > 0) {
          C::doPix(p0 + minor, c.r, c.g, c.b, c.a, wn);
          C::doPix(p1 - minor, c.r, c.g, c.b, c.a, wn);
        }
        err += derr;
        // Unlike the plain walk, this one steps only after a whole pixel, because the fraction is
        // shown through the neighbour's weight instead of being rounded.
        if (err >= 0x10000) p0 += minor, p1 -= minor, err -= 0x10000;
        p0 += major, p1 -= major;
      }
    }
    // An even da leaves one pixel where the two walks meet. It is drawn from p0 alone so that it
    // isn't combined twice.
    if (!(da & 1)) {
      weights(wm, wn);
      C::doPix(p0, c.r, c.g, c.b, c.a, wm);
      if (wn > 0) C::doPix(p0 + minor, c.r, c.g, c.b, c.a, wn);
    }
  }

  // Antialiased float line: major positions a0..a1 (whole pixels), minor
  // position m (16.16) stepping by slope; its fraction splits the weight
  // between the pixel and its minor neighbour.
  static void PIX_FLineImpl(const Rows& r, bool xmajor, int a0, int a1, i64 m, i64 slope, const Colour& c, int aw) {
    for (int a = a0; a <= a1; ++a, m += slope) {
      // The shift takes the whole part and the mask the fraction. With m at 2.25 and aw = 256, mi
      // is 2 and f is 16384, so the pixel gets 192 and its neighbour 64.
      int mi = (int)(m >> 16);
      int f = (int)(m & 0xFFFF);
      int w1 = (aw * (65536 - f)) >> 16, w2 = (aw * f) >> 16;
      int x = xmajor ? a : mi, y = xmajor ? mi : a;
      // Tested per pixel because m accumulates a truncated slope and comes from rounded
      // arithmetic. The neighbour gets its own test below, since it may be outside when the main
      // pixel is inside.
      if (x < 0 || y < 0 || x >= r.width || y >= r.height) continue;
      PIX_pixel* p = r.at(x, y);
      if (w1 > 0) C::doPix(p, c.r, c.g, c.b, c.a, w1);
      int x2 = xmajor ? x : x + 1, y2 = xmajor ? y + 1 : y;
      if (w2 > 0 && x2 < r.width && y2 < r.height) C::doPix(r.at(x2, y2), c.r, c.g, c.b, c.a, w2);
    }
  }

  static void DashedLine(PIX_pixel* p, std::ptrdiff_t step, int n, int pxon, int pxoff, const Colour& c, int aw) {
    // The caller has checked that pxon is at least 1 and that the sum fits an int, so the
    // remainder below is defined. With 3 on and 2 off, pixels 0 to 2 are drawn, 3 and 4 skipped,
    // and 5 starts again.
    const int period = pxon + pxoff;
    for (int i = 0; i < n; ++i, p += step)
      if (i % period < pxon) C::doPix(p, c.r, c.g, c.b, c.a, aw);
  }
};

}  // namespace

bool PIX_ClipLine(int* x1, int* y1, int* x2, int* y2, int xlo, int ylo, int xhi, int yhi) {
  // Shifts the box to start at 0, as clipLine64 expects. The differences are taken in 64 bits
  // because two int coordinates can lie further apart than an int holds.
  i64 a = (i64)*x1 - xlo, b = (i64)*y1 - ylo, c = (i64)*x2 - xlo, d = (i64)*y2 - ylo;
  bool ok = clipLine64(a, b, c, d, (i64)xhi - xlo, (i64)yhi - ylo);
  *x1 = clampInt(a + xlo), *y1 = clampInt(b + ylo), *x2 = clampInt(c + xlo), *y2 = clampInt(d + ylo);
  // The ends have been written back even when this is false, so a caller that still needs the
  // original coordinates must keep a copy.
  return ok;
}

// Works in doubles relative to the low corner, with the box size passed through toInt. As in the
// integer form, the ends may be changed when the answer is false.
bool PIX_ClipFLine(float* x1, float* y1, float* x2, float* y2, float xlo, float ylo, float xhi, float yhi) {
  double a = (double)*x1 - xlo, b = (double)*y1 - ylo, c = (double)*x2 - xlo, d = (double)*y2 - ylo;
  bool ok = clipFLine(a, b, c, d, toInt((double)xhi - xlo), toInt((double)yhi - ylo));
  *x1 = (float)(a + xlo), *y1 = (float)(b + ylo), *x2 = (float)(c + xlo), *y2 = (float)(d + ylo);
  return ok;
}

bool ClipLine(int* x1, int* y1, int* x2, int* y2, int width, int height) {
  return PIX_ClipLine(x1, y1, x2, y2, 0, 0, width, height);
}

bool ClipFLine(float* x1, float* y1, float* x2, float* y2, int width, int height) {
  return PIX_ClipFLine(x1, y1, x2, y2, 0.0f, 0.0f, (float)width, (float)height);
}

void PIX_Line(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, PIX_pixel colour, float alpha, int mode, bool aa) {
  if (!dest) return;
  alpha = clampAlpha(alpha);
  PIX_Ext_Line_acceldata rec{(float)x1, (float)y1, (float)x2, (float)y2, colour, alpha, mode, aa};
  // Offered before the rows are fetched and before clipping, so the accelerated form gets the
  // caller's own coordinates and mode.
  if (PIX_TryAccel(dest, PIX_EXT_LINE, &rec)) return;
  Rows r;
  if (!rowsOf(dest, r) || (mode & PIX_COMBINE_MASK) > 5) return;
  if (!ClipLine(&x1, &y1, &x2, &y2, r.width, r.height)) return;

  const bool copy = (mode & PIX_COMBINE_MASK) == 0;
  const int aw = weightOf(alpha);
  const Colour c(colour);
  const int dx = x2 - x1, dy = y2 - y1;

  // A single point also comes here: dy is 0 and n becomes 1. One coordinate is the same at both
  // ends, so the two minimums give the left or top end, and the run can go forward whatever order
  // the ends came in.
  if (dy == 0 || dx == 0) {
    std::ptrdiff_t step = dy == 0 ? 1 : r.step;
    int n = (dy == 0 ? std::abs(dx) : std::abs(dy)) + 1;
    PIX_pixel* p = r.at(std::min(x1, x2), std::min(y1, y2));
    if (copy && runExact(p, step, n, colour, alpha)) return;
    withLineCombiner(mode, aw, [&](auto k) { __PIX_LineClassSimple<decltype(k)>::run(p, step, n, c, aw); });
    return;
  }

  // n steps make n + 1 pixels. The signs of xs and ys carry the direction, so the ends need no
  // swap.
  if (std::abs(dx) == std::abs(dy)) {
    const int n = std::abs(dx), xs = dx > 0 ? 1 : -1;
    const std::ptrdiff_t ys = dy > 0 ? r.step : -r.step;
    PIX_pixel* p = r.at(x1, y1);
    // An opaque copy uses the packed formulas: a plain store, or the three-quarter and quarter
    // mixes with the colour prepared once. The weights match those of PIX_DiagLineAA at 256.
    if (copy && alpha == 1.0f) {
      if (!aa) {
        runFAST<_PIX_CombinePixelsClobber2FAST>(p, xs + ys, n + 1, colour);
        return;
      }
      const PIX_pixel k3 = _PIX_CombinePixelsThreeQuarterMix2FAST::prep(colour);
      const PIX_pixel k1 = _PIX_CombinePixelsQuarterMix2FAST::prep(colour);
      for (int i = 0; i <= n; ++i, p += xs + ys) {
        _PIX_CombinePixelsThreeQuarterMix2FAST::doPix(p, k3);
        if (i < n) {
          _PIX_CombinePixelsQuarterMix2FAST::doPix(p + xs, k1);
          _PIX_CombinePixelsQuarterMix2FAST::doPix(p + ys, k1);
        }
      }
      return;
    }
    if (!aa)
      withLineCombiner(mode, aw,
                       [&](auto k) { __PIX_LineClassSimple<decltype(k)>::PIX_DiagLine(p, n, xs, ys, c, aw); });
    else
      withColorCombiner(mode, aw,
                        [&](auto k) { __PIX_LineClassSimple<decltype(k)>::PIX_DiagLineAA(p, n, xs, ys, c, aw); });
    return;
  }

  // General line: order the ends so that the major coordinate increases.
  const bool xmajor = std::abs(dy) < std::abs(dx);
  // Both coordinates are swapped together so that the segment stays the same. dminor is computed
  // afterwards because its sign depends on the order.
  if ((xmajor && x2 < x1) || (!xmajor && y2 < y1)) std::swap(x1, x2), std::swap(y1, y2);
  const int da = xmajor ? x2 - x1 : y2 - y1;
  const int dminor = xmajor ? y2 - y1 : x2 - x1;
  const std::ptrdiff_t major = xmajor ? 1 : r.step;
  const std::ptrdiff_t minor = xmajor ? (dminor > 0 ? r.step : -r.step) : (dminor > 0 ? 1 : -1);
  // The minor distance per major pixel in 16.16. For (0,0)-(10,4) it is 0.4 * 65536 = 26214. The
  // horizontal, vertical and diagonal cases have returned, so da is at least 2 and the ratio is
  // below 1.
  const int derr = (int)((double)std::abs(dminor) / da * 65536.0);
  PIX_pixel* p0 = r.at(x1, y1);
  PIX_pixel* p1 = r.at(x2, y2);
  auto draw = [&](auto k) { __PIX_LineClass<decltype(k)>::PIX_LineImpl(p0, p1, derr, major, da, minor, c, aw, aa); };
  if (aa)
    withColorCombiner(mode, aw, draw);
  else
    withLineCombiner(mode, aw, draw);
}

void PIX_FLine(PIX_IBitmap* dest, float x1, float y1, float x2, float y2, PIX_pixel colour, float alpha, int mode,
               bool aa) {
  if (!dest) return;
  if (!aa) {
    // Without antialiasing the ends become whole pixels and PIX_Line does the rest, including the
    // alpha clamp and the accelerated path.
    PIX_Line(dest, toInt(x1), toInt(y1), toInt(x2), toInt(y2), colour, alpha, mode, false);
    return;
  }
  alpha = clampAlpha(alpha);
  Rows r;
  const int aw = weightOf(alpha);
  if (!rowsOf(dest, r) || aw <= 0 || (mode & PIX_COMBINE_MASK) > 5) return;
  double a = x1, b = y1, c = x2, d = y2;
  // Written as a negated "all below" so that NaN is refused too: its comparisons are false, and in
  // the clipper it would get outcode 0 and count as inside.
  if (!(std::fabs(a) < 1e9 && std::fabs(b) < 1e9 && std::fabs(c) < 1e9 && std::fabs(d) < 1e9)) return;
  if (!clipFLine(a, b, c, d, r.width, r.height)) return;
  const bool xmajor = std::fabs(d - b) < std::fabs(c - a);
  // s is the major coordinate and m the minor one, so the rest of the code needs no separate case
  // for steep lines.
  double s0 = xmajor ? a : b, s1 = xmajor ? c : d, m0 = xmajor ? b : a, m1 = xmajor ? d : c;
  if (s1 < s0) std::swap(s0, s1), std::swap(m0, m1);
  const double slope = s1 > s0 ? (m1 - m0) / (s1 - s0) : 0.0;
  // Only whole major positions between the ends are drawn; a segment that spans none gives a0 > a1
  // and an empty loop. The start is moved along the slope to a0: for (0.5,2)-(4.5,4) the slope is
  // 0.5, a0 is 1, a1 is 4, and m starts at 2.25.
  const int a0 = (int)std::ceil(s0), a1 = (int)std::floor(s1);
  const i64 m = (i64)((m0 + (a0 - s0) * slope) * 65536.0);
  const Colour col(colour);
  withColorCombiner(mode, aw, [&](auto k) {
    __PIX_LineClass<decltype(k)>::PIX_FLineImpl(r, xmajor, a0, a1, m, (i64)(slope * 65536.0), col, aw);
  });
}

void PIX_DashedLine(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int pxon, int pxoff, PIX_pixel colour,
                    float alpha, int mode, bool aa) {
  if (!dest) return;
  alpha = clampAlpha(alpha);
  PIX_Ext_DashedLine_acceldata rec{(float)x1, (float)y1, (float)x2, (float)y2, pxon, pxoff, colour, alpha, mode, aa};
  if (PIX_TryAccel(dest, PIX_EXT_DASHEDLINE, &rec)) return;
  Rows r;
  // Besides needing a raster, this keeps the dash period from being zero or overflowing an int.
  if (!rowsOf(dest, r) || pxon < 1 || pxoff < 0 || (i64)pxon + pxoff > INT32_MAX) return;
  if (x1 != x2 && y1 != y2) return;
  // Clipping can't tilt the line: its zero dx or dy makes each correction zero on that axis.
  if (!ClipLine(&x1, &y1, &x2, &y2, r.width, r.height)) return;
  const std::ptrdiff_t step = y1 == y2 ? 1 : r.step;
  const int n = (y1 == y2 ? std::abs(x2 - x1) : std::abs(y2 - y1)) + 1;
  // The walk starts at the left or top end, so the pattern doesn't depend on which end was given
  // first. aa matters only to the accelerated form.
  PIX_pixel* p = r.at(std::min(x1, x2), std::min(y1, y2));
  const int aw = weightOf(alpha);
  const Colour c(colour);
  withLineCombiner(mode, aw, [&](auto k) { __PIX_LineClass<decltype(k)>::DashedLine(p, step, n, pxon, pxoff, c, aw); });
}

// The far edges are held at the int limits, as a plain sum could overflow. Since lines include
// both ends, each corner belongs to two of them and is combined twice.
void PIX_DrawRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel colour, float alpha, int mode) {
  const int r = clampInt((i64)x + w), b = clampInt((i64)y + h);
  PIX_Line(dest, x, y, r, y, colour, alpha, mode, false);
  PIX_Line(dest, r, y, r, b, colour, alpha, mode, false);
  PIX_Line(dest, r, b, x, b, colour, alpha, mode, false);
  PIX_Line(dest, x, b, x, y, colour, alpha, mode, false);
}

void PIX_BorderedRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel fill, PIX_pixel border, float alpha,
                      int mode) {
  // The inside, one pixel in from each edge; a corner or size beyond the
  // coordinates is held at their limit (a negative size stays negative).
  PIX_FillRect(dest, clampInt((i64)x + 1), clampInt((i64)y + 1), clampInt((i64)w - 1), clampInt((i64)h - 1), fill,
               alpha, mode);
  // The outline doesn't overlap the fill for positive sizes: with x = 10 and w = 5 the fill covers
  // columns 11 to 14 and the outline stands at 10 and 15.
  PIX_DrawRect(dest, x, y, w, h, border, alpha, mode);
}
