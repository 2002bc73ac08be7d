// Straight lines: integer and float lines, plain or antialiased, dashed
// horizontal and vertical lines, rectangle outlines, and the line clippers.
// Lines include both end points and are clipped to the raster before any pixel
// is touched. Colour 0xAARRGGBB (its alpha byte is only the fourth channel of
// the combine, never a weight); only the mode's low byte is read (0 copy,
// 1 add, 2 dodge, 3 multiply, 4 overlay, 5 HSV adjust; above 5 nothing).
// Main thread.
#pragma once

#include "pix/bitmap.h"

void PIX_Line(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, PIX_pixel colour, float alpha, int mode, bool aa);
void PIX_FLine(PIX_IBitmap* dest, float x1, float y1, float x2, float y2, PIX_pixel colour, float alpha, int mode,
               bool aa);
// A vertical or horizontal line drawn pxon pixels on, pxoff off from its top
// (left) end; other lines draw nothing.
void PIX_DashedLine(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int pxon, int pxoff, PIX_pixel colour,
                    float alpha, int mode, bool aa);
// Outline through (x, y), (x + w, y), (x + w, y + h), (x, y + h).
void PIX_DrawRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel colour, float alpha, int mode);
// Fills (x + 1, y + 1, w - 1, h - 1) with fill, then outlines (x, y, w, h) with border.
void PIX_BorderedRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel fill, PIX_pixel border, float alpha,
                      int mode);

// Clip a segment in place to [xlo, xhi) x [ylo, yhi); true when something is left.
bool PIX_ClipLine(int* x1, int* y1, int* x2, int* y2, int xlo, int ylo, int xhi, int yhi);
bool PIX_ClipFLine(float* x1, float* y1, float* x2, float* y2, float xlo, float ylo, float xhi, float yhi);
// The same against [0, width) x [0, height) (the float form one pixel tighter,
// so that an antialiased pixel pair stays inside).
bool ClipLine(int* x1, int* y1, int* x2, int* y2, int width, int height);
bool ClipFLine(float* x1, float* y1, float* x2, float* y2, int width, int height);
