// The glyph store: loaded TrueType fonts, glyphs rasterised on demand into one
// single-channel atlas packed by a skyline allocator and found again through a
// 256-bucket hash per font, and the layout of UTF-8 strings into textured quads.
//
// Sizes are kept in tenths of a pixel (16-bit), blur in whole pixels (at most 20
// when a glyph is made). The atlas is width x height coverage bytes, row by row
// from y = 0. With FNT_ZERO_BOTTOMLEFT quads are built for a y axis that points
// up. The rasteriser's working memory comes from a 64000-byte scratch block
// (a large glyph's excess from the heap, given back at the next glyph).
//
// A stash belongs to one vector context and is used on that context's thread.
// Failures are return values (and, if installed, the error callback).
#pragma once

#include <cstdint>

#include "vecgfx/vx.h"

struct FNTstash;
struct FNTface;

enum FNTflags {
  FNT_ZERO_TOPLEFT = 1,
  FNT_ZERO_BOTTOMLEFT = 2,
};

// Alignment bits, shared with VXalign.
enum FNTalign {
  FNT_ALIGN_LEFT = 1,
  FNT_ALIGN_CENTER = 2,
  FNT_ALIGN_RIGHT = 4,
  FNT_ALIGN_TOP = 8,
  FNT_ALIGN_MIDDLE = 16,
  FNT_ALIGN_BOTTOM = 32,
  FNT_ALIGN_BASELINE = 64,
};

enum FNTerrorCode {
  FNT_ATLAS_FULL = 1,
  FNT_SCRATCH_FULL = 2,
  FNT_STATES_OVERFLOW = 3,
  FNT_STATES_UNDERFLOW = 4,
};

// What the last step of a text iterator produced. Only FNT_STEP_ATLAS_FULL is
// helped by a larger atlas; a glyph below a renderable size is FNT_STEP_NO_GLYPH,
// and bytes that end without completing a code point are FNT_STEP_INCOMPLETE.
enum FNTstepStatus {
  FNT_STEP_GLYPH = 0,       // the quad holds the glyph
  FNT_STEP_NO_GLYPH = 1,    // a code point, but no glyph for it
  FNT_STEP_ATLAS_FULL = 2,  // a code point whose glyph did not fit into the atlas
  FNT_STEP_INCOMPLETE = 3,  // no code point completed
};

struct FNTsetup {
  int width, height;
  unsigned char flags;
  void* userPtr;
  int (*renderCreate)(void* uptr, int width, int height);
  int (*renderResize)(void* uptr, int width, int height);
  void (*renderUpdate)(void* uptr, int* rect, const unsigned char* data);
  void (*renderDraw)(void* uptr, const float* verts, const float* tcoords, const unsigned int* colors, int nverts);
  void (*renderDelete)(void* uptr);
};

struct FNTglyphQuad {
  float x0, y0, s0, t0;
  float x1, y1, s1, t1;
};

struct FNTiter {
  float x, y, nextx, nexty, scale, spacing;
  uint32_t codepoint;
  int16_t isize, iblur;
  FNTface* font;
  int prevGlyphIndex;  // -1: none, or the last glyph was unavailable
  const char* str;
  const char* next;
  const char* end;
  uint32_t utf8state;  // 0; 1 once an ill-formed sequence ended the drawable part
  int stepStatus;      // FNTstepStatus of the last step
};

FNTstash* fntCreateInternal(const FNTsetup* setup);
void fntDeleteInternal(FNTstash* stash);

void fntSetErrorCallback(FNTstash* stash, void (*callback)(void* uptr, int error, int val), void* uptr);
void fntGetAtlasSize(FNTstash* stash, int* width, int* height);
// A larger atlas keeping the glyphs (Expand) or empty (Reset): 1; 0, the
// atlas as it was, when a side is below 1 or above 32767, the renderer
// refuses the size or its memory cannot be had.
int fntExpandAtlas(FNTstash* stash, int width, int height);
int fntResetAtlas(FNTstash* stash, int width, int height);

// Fonts: index, or -1 on failure. fntAddFontMem takes ownership of data only on
// success and only with freeData; on failure the caller keeps it.
int fntAddFont(FNTstash* stash, const char* name, const char* path);
int fntAddFontMem(FNTstash* stash, const char* name, unsigned char* data, int dataSize, int freeData);
int fntGetFontByName(FNTstash* stash, const char* name);
int fntAddFallbackFont(FNTstash* stash, int base, int fallback);

// The style stack (20 levels).
void fntPushState(FNTstash* stash);
void fntPopState(FNTstash* stash);
void fntClearState(FNTstash* stash);
void fntSetSize(FNTstash* stash, float size);
void fntSetColor(FNTstash* stash, unsigned int color);
void fntSetSpacing(FNTstash* stash, float spacing);
void fntSetBlur(FNTstash* stash, float blur);
void fntSetAlign(FNTstash* stash, int align);
void fntSetFont(FNTstash* stash, int font);

// Layout with the top style. bounds: min x, min y, max x, max y. A text is the
// bytes str..end; end null: up to the NUL; end before str: no bytes.
float fntDrawText(FNTstash* stash, float x, float y, const char* string, const char* end);
float fntTextBounds(FNTstash* stash, float x, float y, const char* string, const char* end, float* bounds);
void fntLineBounds(FNTstash* stash, float y, float* miny, float* maxy);
void fntVertMetrics(FNTstash* stash, float* ascender, float* descender, float* lineh);

int fntTextIterInit(FNTstash* stash, FNTiter* iter, float x, float y, const char* str, const char* end);
int fntTextIterNext(FNTstash* stash, FNTiter* iter, FNTglyphQuad* quad);

const unsigned char* fntGetTextureData(FNTstash* stash, int* width, int* height);
// Copies out and resets the dirty rectangle; 0 when nothing changed.
int fntValidateTexture(FNTstash* stash, int* dirty);
void fntDrawDebug(FNTstash* stash, float x, float y);
