// Round shapes: circle outlines, filled discs, arcs and rounded-rectangle
// outlines, plain (midpoint) or antialiased, clipped to the raster. Centre and
// radius in pixels (floats); angles in radians, 0 pointing up and growing
// clockwise (the point at angle t is (cx + r sin t, cy - r cos t)). Colour,
// weight and mode as for lines (pix/lines.h): only the mode's low byte counts.
// Every covered pixel is combined once. Main thread.
#pragma once

#include "pix/bitmap.h"

void PIX_Circle(PIX_IBitmap* dest, float cx, float cy, float r, PIX_pixel colour, float alpha, int mode, bool aa);
void PIX_FillCircle(PIX_IBitmap* dest, float cx, float cy, float r, PIX_pixel colour, float alpha, int mode, bool aa);
// The arc between the two angles, clockwise from the smaller.
void PIX_Arc(PIX_IBitmap* dest, float cx, float cy, float r, float minAngle, float maxAngle, PIX_pixel colour,
             float alpha, int mode, bool aa);
// Outline of the rectangle (x, y, w, h) with corners of radius cornerRadius
// (limited to half the width and height; below 2 a plain rectangle outline).
void PIX_RoundRect(PIX_IBitmap* dest, float x, float y, float w, float h, int cornerRadius, PIX_pixel colour,
                   float alpha, int mode, bool aa);
