// Blits: pixels moved from a source raster into a destination raster through a
// combiner of the mode word (pix/combine.h): straight copies of a rectangle,
// scaled copies (nearest, bilinear or box-averaged), rotated and general affine
// copies, and a 2:1 reduction. Positions are destination pixels; source
// rectangles of the scaled and rotated forms are floats in source pixels.
// Everything is clipped to both rasters; nothing is reported: missing rasters,
// empty areas, a zero weight and unsupported modes leave the destination alone.
// Main thread (the rasters take no locks).
#pragma once

#include "pix/bitmap.h"
#include "shim/types.h"  // RECT

// Resizes dest to src's size and copies every pixel.
void PIX_Copy(PIX_IBitmap* dest, PIX_IBitmap* src);

// Combines srcrect of src (null: all of it) into dest at (dstx, dsty). A source
// and destination that overlap within one raster are handled as if the source
// had been copied first.
void PIX_Blit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, const RECT* srcrect, float alpha, int mode);
void PIX_Blit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int srcx, int srcy, int srcw, int srch,
              float alpha, int mode);

// Draws the source rectangle scaled into the destination rectangle; a negative
// dstw or dsth mirrors. Filter bits 0x100 sample bilinearly (and average boxes
// when shrinking by 1.7 or more in both directions).
void PIX_ScaledBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx, float srcy,
                    float srcw, float srch, float alpha, int mode);

// Draws the source rectangle scaled into the destination rectangle, turned by
// angle (radians, clockwise on screen) about the centre of the source rectangle
// offset by (cx, cy) source pixels. clipToSource limits reading to the source
// rectangle (otherwise to the whole source).
void PIX_RotatedBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx,
                     float srcy, float srcw, float srch, float angle, bool clipToSource, float alpha, int mode,
                     float cx = 0.0f, float cy = 0.0f);

// The affine walk behind the rotated blit: destination pixel (i, j) of the
// rectangle samples the source at (srcx + i * dsdx + j * dsdy, srcy + i * dtdx +
// j * dtdy), the per-pixel steps changing by (dsdxdy, dtdxdy) per row.
void PIX_DeltaBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx, float srcy,
                   float srcw, float srch, double dsdx, double dtdx, double dsdy, double dtdy, double dsdxdy,
                   double dtdxdy, bool clipToSource, float alpha, int mode);

// The delta blit with a weight that starts at alpha and changes by dadx per
// pixel and dady per row (dadxdy: per-row change of dadx); modes by their low
// byte through the clamping combiners.
void PIX_DeltaBlitAlpha(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx,
                        float srcy, float srcw, float srch, double dsdx, double dtdx, double dsdy, double dtdy,
                        double dsdxdy, double dtdxdy, bool clipToSource, float alpha, int mode, double dadx,
                        double dady, double dadxdy);

// Mesh warp: the destination rectangle is cut into (cols - 1) x (rows - 1)
// cells; srcpoints holds cols x rows source (x, y) points for the grid's
// corners, row by row (with a weight as third value in the Alpha form).
void PIX_TransformBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth,
                       const float* srcpoints, int cols, int rows, float alpha, int mode);
void PIX_TransformBlit2(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth,
                        const double* srcpoints, int cols, int rows, float alpha, int mode);
void PIX_TransformBlit2Alpha(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth,
                             const double* srcpoints, int cols, int rows, int mode);

// dest pixel (x, y) becomes the mean of the source's 2 x 2 block at (2x, 2y).
void PIX_HalveBlitAA(PIX_IBitmap* dest, PIX_IBitmap* src);
