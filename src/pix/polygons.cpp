/*
 * Fills trapezoids, and cuts convex polygons and triangles into them. PIX_FillConvexPolygon sorts
 * the vertices, follows a left and a right chain of edges downward and hands each band between
 * vertices to PIX_FillTrapezoid. That function clips against the raster, turns the two sides into
 * 16.16 slopes in an Edges record and picks a pixel routine from mode and weight. walk then steps
 * the edges row by row and passes the spans to that routine. Nothing is kept between calls.
 */
#include "pix/polygons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "pix/combine.h"

using namespace pix_detail;

namespace {

typedef std::int64_t i64;

// Edge walk of a clipped trapezoid: x positions, 16.16 slope magnitudes,
// fractional accumulators and directions of the left and right edges.
struct Edges {
  int width;
  std::ptrdiff_t step;
  PIX_pixel* row;
  int rows;
  i64 lx, rx;  // left inclusive, right exclusive
  i64 lslope, rslope;
  i64 lacc, racc;
  int ldir, rdir;
};

// Adds one row's slope magnitude and moves x by the whole pixels that carry out, keeping the
// fraction. With a slope of 0x18000 (1.5 pixels) the first row moves x by 1 and leaves 0x8000, the
// second moves it by 2 and leaves 0.
inline void advance(i64& x, i64& acc, i64 slope, int dir) {
  acc += slope;
  if (acc >= 0x10000) {
    x += (acc >> 16) * dir;
    acc &= 0xFFFF;
  }
}

// Calls fill(pointer, count) for every row's covered pixels.
template <class Fill>
void walk(Edges e, Fill fill) {
  // Upright sides give the same span on each row, and this branch does not clip: the caller must
  // already have limited lx and rx to the raster and dropped empty spans.
  if (e.lslope == 0 && e.rslope == 0) {
    PIX_pixel* p = e.row + e.lx;
    const int n = (int)(e.rx - e.lx);
    for (int y = 0; y < e.rows; ++y, p += e.step) fill(p, n);
    return;
  }
  for (int y = 0; y < e.rows; ++y, e.row += e.step) {
    const i64 start = std::max<i64>(e.lx, 0), end = std::min<i64>(e.width, e.rx);
    if (end > start) fill(e.row + start, (int)(end - start));
    advance(e.lx, e.lacc, e.lslope, e.ldir);
    advance(e.rx, e.racc, e.rslope, e.rdir);
  }
}

template <class C>
struct _PIX_Fill {
  static void FillClippedTrapezoid(const Edges& e, int r, int g, int b, int a, int aw) {
    walk(e, [&](PIX_pixel* p, int n) {
      for (int i = 0; i < n; ++i) C::doPix(p + i, r, g, b, a, aw);
    });
  }
};

template <class F>
struct _PIX_FillFast {
  static void FillClippedTrapezoidFAST(const Edges& e, PIX_pixel k) {
    walk(e, [&](PIX_pixel* p, int n) {
      for (int i = 0; i < n; ++i) F::doPix(p + i, k);
    });
  }
};

struct Pt {
  int x, y;
};

// Compares rather than subtracts, so coordinates far apart cannot overflow. The polygon code
// relies on the leftmost point of the top row coming first and a point of the lowest row last.
int _ysort(const void* a, const void* b) {
  const Pt* p = (const Pt*)a;
  const Pt* q = (const Pt*)b;
  if (p->y != q->y) return p->y < q->y ? -1 : 1;
  if (p->x != q->x) return p->x < q->x ? -1 : 1;
  return 0;
}

// The next vertex below vertex a on the left (dir -1) or right (+1) side.
int FindNextEdgeVertex(const Pt* pts, int a, int n, int dir) {
  // Returning a itself means that no vertex lies lower; the polygon loop ends when both sides
  // report that.
  int pick = a;
  float pickSlope = 0;
  for (int i = a + 1; i < n; ++i) {
    if (pts[i].y == pts[a].y) continue;
    const float slope = (float)((double)pts[i].x - pts[a].x) / (float)((double)pts[i].y - pts[a].y);
    // The left side takes the smallest dx/dy and the right side the largest: below (10,0), with
    // (4,3) at -2 and (8,4) at -0.5, left picks the first and right the second. On equal slopes
    // the later point wins, which passes over points in the middle of a straight edge.
    if (pick == a || slope == pickSlope || (dir < 0 ? slope < pickSlope : slope > pickSlope)) {
      pick = i;
      pickSlope = slope;
    }
  }
  return pick;
}

int FindXOnSegment(int x1, int y1, int x2, int y2, int y) {
  if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
  if (y <= y1) return x1;
  if (y >= y2) return x2;
  return toInt((double)x1 + (int)((float)((double)y - y1) * ((float)((double)x2 - x1) / (float)((double)y2 - y1))));
}

}  // namespace

void PIX_FillTrapezoid(PIX_IBitmap* dest, int x1a, int x1b, int y1, int x2a, int x2b, int y2, PIX_pixel colour,
                       float alpha, int mode) {
  Rows r;
  if (!dest || !rowsOf(dest, r)) return;
  if (y1 > y2) std::swap(y1, y2), std::swap(x1a, x2a), std::swap(x1b, x2b);
  i64 tl = std::min(x1a, x1b), tr = std::max(x1a, x1b), bl = std::min(x2a, x2b), br = std::max(x2a, x2b);
  i64 top = y1, bottom = y2;
  const int width = r.width, height = r.height;
  if ((tr < 0 && br < 0) || (tl >= width && bl >= width) || bottom < 0 || top >= height) return;
  if (tr >= width - 1 && br >= width - 1) tr = br = width - 1;
  if (tl <= 0 && bl <= 0) tl = bl = 0;

  const double s = bottom > top ? 65536.0 / (double)(bottom - top) : 0.0;
  // The limit of 2^29 is 8192 pixels per row; it keeps the row skip below, up to 2^31 rows times
  // the slope, within 64 bits.
  auto slopeOf = [&](i64 d) { return (i64)std::max(-536870912.0, std::min(536870912.0, (double)d * s)); };
  const i64 ls = slopeOf(bl - tl), rs = slopeOf(br - tr);
  Edges e{width, r.step, nullptr, 0, tl, tr, std::llabs(ls), std::llabs(rs), 0, 0, ls < 0 ? -1 : 1, rs < 0 ? -1 : 1};
  if (top < 0) {
    // Rows above the raster are skipped in one multiplication, leaving x and fraction as k calls
    // of advance would.
    const i64 k = -top;
    e.lacc = k * e.lslope;
    e.racc = k * e.rslope;
    e.lx += (e.lacc >> 16) * e.ldir, e.lacc &= 0xFFFF;
    e.rx += (e.racc >> 16) * e.rdir, e.racc &= 0xFFFF;
    top = 0;
  }
  bottom = std::min<i64>(bottom, height - 1);
  e.rows = (int)(bottom - top + 1);
  e.rx += 1;
  e.row = r.at(0, (int)top);
  if (e.lslope == 0 && e.rslope == 0) {
    e.lx = std::max<i64>(e.lx, 0);
    e.rx = std::min<i64>(e.rx, width);
    if (e.rx - e.lx < 1) return;
  }

  const int aw = weightOf(alpha);
  if ((mode & PIX_COMBINE_MASK) == 0) {
    // Another weight than these leaves the switch and goes through the per-channel combiner below.
    switch (aw) {
      case 256: _PIX_FillFast<_PIX_CombinePixelsClobber2FAST>::FillClippedTrapezoidFAST(e, colour); return;
      case 128:
        _PIX_FillFast<_PIX_CombinePixelsHalfMix2FAST>::FillClippedTrapezoidFAST(
            e, _PIX_CombinePixelsHalfMix2FAST::prep(colour));
        return;
      case 64:
        _PIX_FillFast<_PIX_CombinePixelsQuarterMix2FAST>::FillClippedTrapezoidFAST(
            e, _PIX_CombinePixelsQuarterMix2FAST::prep(colour));
        return;
      case 192:
        _PIX_FillFast<_PIX_CombinePixelsThreeQuarterMix2FAST>::FillClippedTrapezoidFAST(
            e, _PIX_CombinePixelsThreeQuarterMix2FAST::prep(colour));
        return;
    }
  }
  withColorCombiner(mode, aw, [&](auto k) {
    _PIX_Fill<decltype(k)>::FillClippedTrapezoid(e, PIX_GETR(colour), PIX_GETG(colour), PIX_GETB(colour),
                                                 PIX_GETA(colour), aw);
  });
}

void PIX_FillConvexPolygon(PIX_IBitmap* dest, const int* x, const int* y, int npoints, PIX_pixel colour, float alpha,
                           int mode) {
  if (!dest || !x || !y || npoints < 3) return;
  Pt fixed[512];
  std::unique_ptr<Pt[]> heap;
  Pt* pts = fixed;
  if (npoints > 512) {
    heap.reset(new (std::nothrow) Pt[(size_t)npoints]);
    if (!heap) return;
    pts = heap.get();
  }
  int minx = x[0], maxx = x[0];
  for (int i = 0; i < npoints; ++i) {
    pts[i] = Pt{x[i], y[i]};
    minx = std::min(minx, x[i]);
    maxx = std::max(maxx, x[i]);
  }
  std::qsort(pts, (size_t)npoints, sizeof(Pt), _ysort);

  const int y0 = pts[0].y;
  if (pts[npoints - 1].y == y0) {
    if (y0 >= 0 && y0 < dest->getHeight()) PIX_FillTrapezoid(dest, minx, maxx, y0, minx, maxx, y0, colour, alpha, mode);
    return;
  }
  int a1 = 0, b1 = 0;
  // Sorting by x within a row makes the last point of the top row its right end, while a1 stays at
  // the left end. A single top vertex starts both chains.
  for (int i = 1; i < npoints && pts[i].y == y0; ++i) {
    if (pts[i].x == pts[0].x) a1 = i;
    b1 = i;
  }
  int a2 = FindNextEdgeVertex(pts, a1, npoints, -1), b2 = FindNextEdgeVertex(pts, b1, npoints, 1);
  i64 cur = y0;
  for (int guard = 0; (a1 != a2 || b1 != b2) && guard <= 2 * npoints; ++guard) {
    const int yb = std::min(pts[a2].y, pts[b2].y);
    const int yc = (int)std::max<i64>(INT32_MIN, std::min<i64>(INT32_MAX, cur));
    PIX_FillTrapezoid(dest, FindXOnSegment(pts[a1].x, pts[a1].y, pts[a2].x, pts[a2].y, yc),
                      FindXOnSegment(pts[b1].x, pts[b1].y, pts[b2].x, pts[b2].y, yc), yc,
                      FindXOnSegment(pts[a1].x, pts[a1].y, pts[a2].x, pts[a2].y, yb),
                      FindXOnSegment(pts[b1].x, pts[b1].y, pts[b2].x, pts[b2].y, yb), yb, colour, alpha, mode);
    if (pts[a2].y == yb) a1 = a2, a2 = FindNextEdgeVertex(pts, a2, npoints, -1);
    if (pts[b2].y == yb) b1 = b2, b2 = FindNextEdgeVertex(pts, b2, npoints, 1);
    // The next band starts one row lower, so the shared row is not blended twice. The triangle
    // (0,0), (10,4), (0,8) gives rows 0 to 4 and then 5 to 8, whose right end starts at 10 +
    // (int)-2.5 = 8.
    cur = yb < cur ? (i64)yb - 1 : (i64)yb + 1;
  }
}

void PIX_FillTriangle(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int x3, int y3, PIX_pixel colour, float alpha,
                      int mode) {
  const int x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3};
  PIX_FillConvexPolygon(dest, x, y, 3, colour, alpha, mode);
}
