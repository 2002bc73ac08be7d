// Filled trapezoids, convex polygons and triangles with exact integer edge
// walking, clipped to the raster. Rows and span ends are inclusive. Colour,
// weight and mode as for lines (pix/lines.h): only the mode's low byte counts.
// Main thread.
#pragma once

#include "pix/bitmap.h"

// The trapezoid between row y1 spanning [x1a, x1b] and row y2 spanning
// [x2a, x2b]; rows and span ends may come in either order.
void PIX_FillTrapezoid(PIX_IBitmap* dest, int x1a, int x1b, int y1, int x2a, int x2b, int y2, PIX_pixel colour,
                       float alpha, int mode);
// A convex polygon of npoints points (at least 3); each row is filled once.
void PIX_FillConvexPolygon(PIX_IBitmap* dest, const int* x, const int* y, int npoints, PIX_pixel colour, float alpha,
                           int mode);
void PIX_FillTriangle(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int x3, int y3, PIX_pixel colour, float alpha,
                      int mode);

// Drawing state that the triangles of one mesh share (operation 15 of the
// acceleration protocol).
struct PIX_Ext_DrawTriangle_params {
  float alpha;  // weight 0..1 (limited to it) of the fill over what is there
};
// Record of the acceleration protocol's flat triangle (operation 15): a colour
// of channels 0..1 and three vertices in pixels of the raster, truncated to
// whole pixels; the triangle covers the pixels whose centres lie inside it.
// Colour goes over the destination by the block's alpha and the destination's
// alpha grows by it (up to opaque), as in a copy with source alpha. A null
// block draws opaque. Only a raster that accelerates it draws it: there is no
// memory form. A corner that is not a finite number makes the raster refuse
// the record (answer 0); corners however far outside still draw the part of
// the triangle that covers the raster.
struct PIX_Ext_DrawTriangle_acceldata {
  const PIX_Ext_DrawTriangle_params* params;
  double r, g, b;
  float x[3], y[3];
};
