// The raster graphics layer in one include: bitmaps, combine modes, blits,
// rectangle/pixel/glyph operations, lines, round shapes, polygons, PNG loading.
#pragma once

#include "pix/bitmap.h"
#include "pix/blit.h"
#include "pix/circles.h"
#include "pix/combine.h"
#include "pix/curves.h"
#include "pix/lines.h"
#include "pix/png.h"
#include "pix/polygons.h"
#include "pix/rect.h"
