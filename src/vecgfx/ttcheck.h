// Checks of a TrueType font's bytes before the rasteriser reads them. The
// rasteriser trusts every offset and count in the file; these functions read
// the same structures with bounds checks, so that a damaged or hostile font is
// refused (or one glyph of it is) instead of being read out of bounds.
//
// ttCheckFont checks the tables the glyph store reads (head, hhea, maxp, hmtx,
// cmap, loca with every glyph offset inside glyf, kern) and finds the character
// map; ttGlyphIndex maps a code point with checked reads; ttCheckGlyph walks one
// glyph's outline (composites included) before it is rasterised. Plain
// functions over caller-owned bytes: any thread.
#pragma once

#include <cstdint>

struct TTlayout {
  uint32_t fileSize;
  uint32_t glyf, glyfLength;  // the glyph data table
  uint32_t loca;              // glyph offsets: numGlyphs + 1 entries
  int locaLong;               // 1: 32-bit offsets, 0: 16-bit (halved)
  int numGlyphs;
  uint32_t cmap, cmapLength;  // the chosen character map subtable
  int cmapFormat;             // 0, 4, 6, 12 or 13
  bool kernUsable;            // the first kern subtable is horizontal format 0 and in bounds
};

// True when data holds a TrueType font (glyf outlines) whose tables are in
// bounds and whose character map has a supported format; *out then describes it.
bool ttCheckFont(const unsigned char* data, int size, TTlayout* out);

// The glyph of a code point, 0 when the font has none (or the map points
// outside the font's glyphs).
int ttGlyphIndex(const unsigned char* data, const TTlayout& tt, uint32_t codepoint);

// True when the outline of glyph (and of every glyph it is made of) lies
// within its bytes, is placed by offsets (not by matching points), nests at
// most a few levels and keeps every transformed point within 16 bits.
bool ttCheckGlyph(const unsigned char* data, const TTlayout& tt, int glyph);
