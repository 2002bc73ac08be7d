// Rectangle, pixel and glyph operations: writing or reading a raster without a
// source raster. Rectangles are x, y, width, height in destination pixels and
// are clipped to the raster; colours are 0xAARRGGBB; weight and mode word as in
// pix/combine.h. Nothing is reported: missing rasters, empty areas, a zero
// weight and unsupported modes leave the raster alone. Main thread.
#pragma once

#include "pix/bitmap.h"

// Every pixel becomes colour.
void PIX_Clear(PIX_IBitmap* dest, PIX_pixel colour);
// Each pixel p of the rectangle becomes (p & andMask) | orBits.
void PIX_ClearRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel andMask, PIX_pixel orBits);
// Combines colour into the rectangle; with 0x10000 the weight is scaled by the
// colour's alpha.
void PIX_FillRect(PIX_IBitmap* dest, int x, int y, int w, int h, PIX_pixel colour, float alpha, int mode);
// The pixel at (x, y), or 0 outside the raster.
PIX_pixel PIX_GetPixel(PIX_IBitmap* dest, int x, int y);
void PIX_PutPixel(PIX_IBitmap* dest, int x, int y, PIX_pixel colour, float alpha, int mode);
// Draws ch rows of cw 8-bit coverage values (rows cspan bytes apart) at (x, y)
// in colour; each value scales the weight.
void PIX_DrawGlyphEx(PIX_IBitmap* dest, int x, int y, PIX_pixel colour, const unsigned char* coverage, int cw,
                     int cspan, int ch, float alpha, int mode);
void PIX_DrawGlyph(PIX_IBitmap* dest, int x, int y, PIX_pixel colour, const unsigned char* coverage, int cw, int ch,
                   float alpha, int mode);
// Writes a softened copy of the source rectangle at (dstx, dsty): each pixel is
// half itself plus an eighth of each of its four neighbours. dest may be src.
void PIX_Blur(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int srcx, int srcy, int srcw, int srch);

// Fills the rectangle with a colour that starts at (r, g, b, a) (1.0 = full)
// and changes by the d*dx amounts per pixel rightward and d*dy per row down;
// the per-pixel alpha is both the weight and the source alpha.
void PIX_GradRect(PIX_IBitmap* dest, int dstx, int dsty, int dstw, int dsth, float r, float g, float b, float a,
                  float drdx, float dgdx, float dbdx, float dadx, float drdy, float dgdy, float dbdy, float dady,
                  int mode);
// Each channel c becomes clamp(c * scale + offset) (channel units).
void PIX_MultiplyAddRect(PIX_IBitmap* dest, int x, int y, int w, int h, float rsc, float gsc, float bsc, float asc,
                         float radd, float gadd, float badd, float aadd);
// Calls proc(pixel pointer, parm) for every pixel of the rectangle, row by row.
void PIX_ProcessRect(PIX_IBitmap* dest, int x, int y, int w, int h, void (*proc)(PIX_pixel* px, void* parm),
                     void* parm);
// Pixels whose colour (lower 24 bits) equals colour become transparent, all
// others opaque.
void PIX_SetAlphaFromColorMask(PIX_IBitmap* dest, PIX_pixel colour);
// Flood fill from (x, y) of the pixels that match the seed under matchMask:
// each becomes newColour | (pixel & keepMask).
void PIX_SimpleFill(PIX_IBitmap* dest, int x, int y, PIX_pixel newColour, PIX_pixel matchMask, PIX_pixel keepMask);
// Compares two rasters under mask (see the layer's notes): 0 when equal. With
// box (left, top, width, height), answers 1 and the bounding box of the
// differences, or 0 and a zero box.
int PIX_BitmapCmpEx(PIX_IBitmap* a, PIX_IBitmap* b, PIX_pixel mask, int* box);
int PIX_BitmapCmp(PIX_IBitmap* a, PIX_IBitmap* b, int* box);
