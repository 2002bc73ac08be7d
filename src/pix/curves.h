// Bezier curves: y of a quadratic or cubic curve at a given x, curves drawn as
// float line segments (pix/lines.h), and the area between a cubic curve and a
// row (or column) filled. The curves' x runs monotonic from the first to the
// last control point; colour, weight and mode as for lines. Main thread.
#pragma once

#include "pix/bitmap.h"

// y of the quadratic curve (x1, y1), (x2, y2), (x3, y3) at x; t (optional)
// gets the curve parameter. x at or before x1 gives y1, at or after x3 gives y3.
double PIX_Bezier_GetY(double x1, double x2, double x3, double y1, double y2, double y3, double x, double* t = nullptr);
// The same for the cubic curve with the four control points.
double PIX_CBezier_GetY(double x1, double x2, double x3, double x4, double y1, double y2, double y3, double y4,
                        double x, double* t = nullptr);

// Draws the curve as segments of at most about maxSegment pixels (0 or less: 1).
void PIX_DrawQBezier(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3,
                     PIX_pixel colour, float alpha, int mode, bool aa, double maxSegment = 10.0);
void PIX_DrawCBezier(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, PIX_pixel colour, float alpha, int mode, bool aa, double maxSegment = 10.0);
// Fills between the cubic curve and row fillY (column fillX for the X form).
void PIX_FillCBezier(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, int fillY, PIX_pixel colour, float alpha, int mode, double maxSegment = 10.0);
void PIX_FillCBezierX(PIX_IBitmap* dest, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4, int fillX, PIX_pixel colour, float alpha, int mode, double maxSegment = 10.0);

// Record of the acceleration protocol's cubic curve (operation 4).
struct PIX_Ext_DrawCBezier_acceldata {
  double x1, y1, x2, y2, x3, y3, x4, y4;
  PIX_pixel color;
  float alpha;
  int mode;
  bool aa;
  double maxSegment;
};
