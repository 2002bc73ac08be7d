/*
 * Turns Bezier curves into short straight steps for the line and polygon drawers, and solves a
 * curve for y at a given x. Cubics go through CBezPrep, which orders the points, finds the
 * parameters at the raster's edges with PIX_CBezier_GetY and picks the step count; the quadratic
 * drawer does the same inline. Clipping covers one axis only, x or, in the column form, y; the
 * other is left to the drawers called. No state is kept between calls.
 */
#include "pix/curves.h"

#include <algorithm>
#include <cmath>

#include "pix/combine.h"
#include "pix/lines.h"
#include "pix/polygons.h"

namespace {

// A cubic in polynomial form, its parameter range clipped to the raster's
// columns, and the number of segments to draw it with.
struct Cubic {
  double x[4], y[4];
  double ax, bx, cx, ay, by, cy;
  // Parameters where the visible part starts and ends; 0 and 1 when neither side is cut.
  double t0, t1;
  int steps;
  double X(double t) const { return ((ax * t + bx) * t + cx) * t + x[0]; }
  double Y(double t) const { return ((ay * t + by) * t + cy) * t + y[0]; }
};

// Takes any number of values. The negated comparison also refuses NaN, and the 1e7 limit keeps the
// later conversions to int in range.
bool finite8(std::initializer_list<double> v) {
  for (double d : v)
    if (!(std::fabs(d) < 1e7)) return false;
  return true;
}

// Orders the points so that x increases, forms the polynomial, clips the
// parameter range to [0, width] in x; 0 steps when nothing is left.
Cubic CBezPrep(int width, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
               double maxSegment) {
  // Steps start at 0, so each early return below means nothing to draw.
  Cubic c{{x1, x2, x3, x4}, {y1, y2, y3, y4}, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  // Reversing both arrays gives the same curve run backwards; the search in PIX_CBezier_GetY needs
  // x to rise.
  if (x4 < x1) {
    std::reverse(c.x, c.x + 4);
    std::reverse(c.y, c.y + 4);
  }
  // Coefficients of ((a*t + b)*t + c)*t + x[0], chosen so that t = 1 gives x[3]. Points 0, 10, 20,
  // 30 give c = 30, b = 0, a = 0.
  c.cx = 3 * (c.x[1] - c.x[0]);
  c.bx = 3 * (c.x[2] - c.x[1]) - c.cx;
  c.ax = c.x[3] - c.x[0] - c.cx - c.bx;
  c.cy = 3 * (c.y[1] - c.y[0]);
  c.by = 3 * (c.y[2] - c.y[1]) - c.cy;
  c.ay = c.y[3] - c.y[0] - c.cy - c.by;
  if (c.x[3] < 0 || c.x[0] > width) return c;
  // Called for the parameter alone; the returned y is dropped.
  if (c.x[0] < 0) PIX_CBezier_GetY(c.x[0], c.x[1], c.x[2], c.x[3], c.y[0], c.y[1], c.y[2], c.y[3], 0, &c.t0);
  if (c.x[3] > width) PIX_CBezier_GetY(c.x[0], c.x[1], c.x[2], c.x[3], c.y[0], c.y[1], c.y[2], c.y[3], width, &c.t1);
  if (c.t1 <= c.t0) return c;
  // The control polygon is never shorter than the curve, so its length serves as a cheap upper
  // estimate.
  double len = 0;
  for (int i = 0; i < 3; ++i) len += std::hypot(c.x[i + 1] - c.x[i], c.y[i + 1] - c.y[i]);
  if (maxSegment <= 0) maxSegment = 1;
  // The cap applies before the cast, so a tiny maxSegment cannot overflow the int. A length of 95
  // over the full range with maxSegment 10 gives 9 steps.
  c.steps = std::max(1, (int)std::min(1e5, len * (c.t1 - c.t0) / maxSegment));
  return c;
}

// Fills between the step (xa, ya)-(xb, yb) and row fill, columns xa up to
// (but not including) xb unless last; the X form swaps the axes.
void DoBezierFillSegment(PIX_IBitmap* dest, int xa, int ya, int xb, int yb, int fill, bool last, PIX_pixel colour,
                         float alpha, int mode, bool columns) {
  // Takes up to four corners as pairs, position along the curve's axis first, and swaps each pair
  // for the column form.
  auto poly = [&](std::initializer_list<int> pts) {
    int xs[4], ys[4], n = 0;
    auto it = pts.begin();
    for (; it != pts.end(); it += 2, ++n) {
      xs[n] = columns ? *(it + 1) : *it;
      ys[n] = columns ? *it : *(it + 1);
    }
    PIX_FillConvexPolygon(dest, xs, ys, n, colour, alpha, mode);
  };
  // A column shared by two steps would be combined twice, which shows at partial weight. A step
  // (10, 0)-(20, 10) becomes (10, 0)-(19, 9), and the next one starts at column 20.
  if (!last && xb > xa) {  // leave column xb to the next step
    yb = ya + (int)std::lround((double)(yb - ya) * (xb - 1 - xa) / (xb - xa));
    --xb;
  }
  // Also reached by a step one column wide, which the cut above has just narrowed to column xa.
  if (xb == xa) {
    if (columns)
      PIX_Line(dest, fill, xa, ya, xa, colour, alpha, mode, false);
    else
      PIX_Line(dest, xa, ya, xa, fill, colour, alpha, mode, false);
    return;
  }
  // A step crossing the fill row would give a self-crossing outline, not a convex polygon, so it
  // is split into two triangles. The test also ensures yb differs from ya for the division.
  if ((ya < fill) != (yb < fill) && ya != fill && yb != fill) {
    // From (0, 0) to (10, 10) with fill 4, xc is 4: the first triangle ends at column 4, the
    // second starts at column 5.
    const int xc = xa + (int)((double)(fill - ya) * (xb - xa) / (yb - ya));
    poly({xa, ya, xc, fill, xa, fill});
    if (xc + 1 <= xb) poly({xc + 1, fill, xb, yb, xb, fill});
    return;
  }
  poly({xa, ya, xb, yb, xb, fill, xa, fill});
}

void fillCubic(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
               double y4, int fill, PIX_pixel colour, float alpha, int mode, double maxSegment, bool columns) {
  if (!dest || !finite8({x1, y1, x2, y2, x3, y3, x4, y4})) return;
  // With the axes exchanged, the column form runs through the same code; here y must be the
  // monotonic coordinate.
  if (columns) std::swap(x1, y1), std::swap(x2, y2), std::swap(x3, y3), std::swap(x4, y4);
  const Cubic c = CBezPrep(columns ? dest->getHeight() : dest->getWidth(), x1, y1, x2, y2, x3, y3, x4, y4, maxSegment);
  if (c.steps < 1) return;
  // Floor rounds the same way on both sides of zero, where a cast would pull -0.5 to 0.
  int xa = (int)std::floor(c.X(c.t0)), ya = (int)std::floor(c.Y(c.t0));
  for (int i = 1; i <= c.steps; ++i) {
    const double t = c.t0 + (c.t1 - c.t0) * i / c.steps;
    const int xb = (int)std::floor(c.X(t)), yb = (int)std::floor(c.Y(t));
    DoBezierFillSegment(dest, xa, ya, xb, yb, fill, i == c.steps, colour, alpha, mode, columns);
    xa = xb, ya = yb;
  }
}

}  // namespace

double PIX_Bezier_GetY(double x1, double x2, double x3, double y1, double y2, double y3, double x, double* t) {
  double tt;
  if (x <= x1)
    tt = 0;
  else if (x >= x3)
    tt = 1;
  else {
    // Solves a*t*t + 2*b*t + x1 - x = 0, taking the root on which x rises. With x1, x2, x3 = 0, 1,
    // 4 and x = 1.5, a = 2 and b = 1 give t = (2 - 1) / 2 = 0.5. Evenly spaced points make a zero,
    // hence the linear case.
    const double a = x1 - 2 * x2 + x3, b = x2 - x1;
    if (std::fabs(a) < 1e-12)
      tt = (x - x1) / (2 * b);
    else
      tt = (std::sqrt(std::max(0.0, b * b - (x1 - x) * a)) - b) / a;
    tt = std::min(1.0, std::max(0.0, tt));
  }
  if (t) *t = tt;
  // The end points come back exactly, without rounding from the formula.
  if (tt == 0) return y1;
  if (tt == 1) return y3;
  return y1 * (1 - tt) * (1 - tt) + 2 * y2 * tt * (1 - tt) + y3 * tt * tt;
}

double PIX_CBezier_GetY(double x1, double x2, double x3, double x4, double y1, double y2, double y3, double y4,
                        double x, double* t) {
  auto at = [](double a, double b, double c, double d, double s) {
    const double u = 1 - s;
    return a * u * u * u + 3 * b * s * u * u + 3 * c * s * s * u + d * s * s * s;
  };
  double tt;
  if (x <= x1)
    tt = 0;
  else if (x >= x4)
    tt = 1;
  else {  // x runs monotonic: halve the parameter interval that holds x
    // The curve's x is below the target at lo and not below it at hi; 48 halvings narrow the
    // interval to 2^-48.
    double lo = 0, hi = 1;
    for (int i = 0; i < 48; ++i) {
      const double mid = 0.5 * (lo + hi);
      (at(x1, x2, x3, x4, mid) < x ? lo : hi) = mid;
    }
    tt = 0.5 * (lo + hi);
  }
  if (t) *t = tt;
  if (tt == 0) return y1;
  if (tt == 1) return y4;
  return at(y1, y2, y3, y4, tt);
}

void PIX_DrawQBezier(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3,
                     PIX_pixel colour, float alpha, int mode, bool aa, double maxSegment) {
  if (!dest || !finite8({x1, y1, x2, y2, x3, y3})) return;
  // The middle control point stays in place when the curve is reversed.
  if (x3 < x1) std::swap(x1, x3), std::swap(y1, y3);
  const int width = dest->getWidth();
  if (x3 < 0 || x1 > width) return;
  double t0 = 0, t1 = 1;
  if (x1 < 0) PIX_Bezier_GetY(x1, x2, x3, y1, y2, y3, 0, &t0);
  if (x3 > width) PIX_Bezier_GetY(x1, x2, x3, y1, y2, y3, width, &t1);
  if (t1 <= t0) return;
  if (maxSegment <= 0) maxSegment = 1;
  const double len = std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
  const int steps = std::max(1, (int)std::min(1e5, len * (t1 - t0) / maxSegment));
  auto point = [&](double t, double& x, double& y) {
    const double u = 1 - t;
    x = x1 * u * u + 2 * x2 * t * u + x3 * t * t;
    y = y1 * u * u + 2 * y2 * t * u + y3 * t * t;
  };
  double xa, ya;
  point(t0, xa, ya);
  for (int i = 1; i <= steps; ++i) {
    double xb, yb;
    point(t0 + (t1 - t0) * i / steps, xb, yb);
    PIX_FLine(dest, (float)xa, (float)ya, (float)xb, (float)yb, colour, alpha, mode, aa);
    xa = xb, ya = yb;
  }
}

void PIX_DrawCBezier(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, PIX_pixel colour, float alpha, int mode, bool aa, double maxSegment) {
  if (!dest || !finite8({x1, y1, x2, y2, x3, y3, x4, y4})) return;
  // The record carries the caller's points unordered and unclipped, and maxSegment as given; only
  // the weight is limited.
  PIX_Ext_DrawCBezier_acceldata rec{x1,   y1, x2,        y2, x3, y3, x4, y4, colour, pix_detail::clampAlpha(alpha),
                                    mode, aa, maxSegment};
  // When the bitmap takes the operation nothing is left to do; otherwise the curve is drawn as
  // lines here.
  if (PIX_TryAccel(dest, PIX_EXT_DRAWCBEZIER, &rec)) return;
  const Cubic c = CBezPrep(dest->getWidth(), x1, y1, x2, y2, x3, y3, x4, y4, maxSegment);
  if (c.steps < 1) return;
  double xa = c.X(c.t0), ya = c.Y(c.t0);
  for (int i = 1; i <= c.steps; ++i) {
    // Each t is worked out from i rather than summed, so rounding does not build up over many
    // steps.
    const double t = c.t0 + (c.t1 - c.t0) * i / c.steps, xb = c.X(t), yb = c.Y(t);
    PIX_FLine(dest, (float)xa, (float)ya, (float)xb, (float)yb, colour, alpha, mode, aa);
    xa = xb, ya = yb;
  }
}

void PIX_FillCBezier(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, int fillY, PIX_pixel colour, float alpha, int mode, double maxSegment) {
  fillCubic(dest, x1, y1, x2, y2, x3, y3, x4, y4, fillY, colour, alpha, mode, maxSegment, false);
}

void PIX_FillCBezierX(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4, int fillX, PIX_pixel colour, float alpha, int mode, double maxSegment) {
  fillCubic(dest, x1, y1, x2, y2, x3, y3, x4, y4, fillX, colour, alpha, mode, maxSegment, true);
}
