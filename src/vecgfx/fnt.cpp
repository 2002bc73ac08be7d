// The glyph store: fonts, the glyph cache, the skyline-packed atlas and string
// layout. The TrueType rasteriser is compiled into this file alone, with its
// working memory drawn from the stash's scratch block.
#include "vecgfx/fnt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/heapbuf.h"
#include "base/utf8.h"
#include "vecgfx/ttcheck.h"

namespace {
// Declared ahead because the STBTT_malloc macro below expands to it inside the included
// rasteriser, while its body needs FNTstash, which is defined further down.
void* scratchAlloc(size_t size, void* up);
// Does nothing, since blocks are not returned one by one: resetScratch takes the whole lot back at
// once.
void scratchFree(void*, void*) {}
// Set when one of the rasteriser's own consistency checks fails: the font or
// glyph being worked on is then refused instead of the program aborting.
thread_local bool t_rasteriserFailed = false;
}  // namespace

// A failed check only raises the flag and the rasteriser carries on, so a caller has to clear the
// flag before the call and test it afterwards, as getGlyph and fntAddFontMem do.
#define STBTT_assert(x) ((x) ? (void)0 : (void)(t_rasteriserFailed = true))
#define STBTT_STATIC
// The rasteriser passes the font's userdata as u. fntAddFontMem therefore points userdata at the
// stash, and scratchAlloc casts it back.
#define STBTT_malloc(x, u) scratchAlloc(x, u)
#define STBTT_free(x, u) scratchFree(x, u)
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

const int kScratchSize = 64000;
// Must stay a power of two, because getGlyph picks the bucket by masking the hash with kHashSize -
// 1.
const int kHashSize = 256;
const int kInitGlyphs = 256;
const int kInitFonts = 4;
// Vertices held before a flush. A quad takes 6, so 170 quads (1020 vertices) fit and the next one
// forces a flush.
const int kVertexCount = 1024;
const int kMaxStates = 20;
const int kMaxFallbacks = 20;
// Bounds the padding as well: a blur of 20 gives a pad of 22, so a glyph rectangle grows by at
// most 44 pixels each way.
const int kMaxBlur = 20;

}  // namespace

// One entry of the state stack. Values are stored as the setters receive them; range checks and
// rounding happen when text is laid out.
struct FNTstyle {
  int font;
  int align;
  float size;
  unsigned int color;
  float blur;
  float spacing;
};

// One cached glyph, keyed by code point, size and blur together, so the same character at two
// sizes takes two slots and two atlas rectangles.
struct FNTglyphSlot {
  uint32_t codepoint;
  // The glyph number in the font that drew it, which is a fallback's numbering when a fallback
  // supplied the glyph.
  int index;
  // The next slot in the same hash bucket, or -1 at the end. It is an index and not a pointer
  // because allocGlyph may move the array.
  int next;
  // The size is in tenths of a pixel, the blur in whole pixels.
  int16_t size, blur;
  // The atlas rectangle including the padding; x1 and y1 are exclusive.
  int16_t x0, y0, x1, y1;
  // The advance is in tenths of a pixel; the offsets are whole pixels from the pen to the padded
  // rectangle's corner.
  int16_t xadv, xoff, yoff;
};

// A loaded font with its own glyph cache. The rasteriser's font info refers into data, so those
// bytes must stay in place for as long as the face exists.
struct FNTface {
  stbtt_fontinfo font;
  TTlayout tt;  // the checked tables; code points are mapped through it
  char name[64];
  unsigned char* data;
  int dataSize;
  // Nonzero when the stash owns data and fntDeleteInternal must free it.
  unsigned char freeData;
  // These three are fractions of the font's ascent minus descent, so multiplying by a pixel size
  // gives pixels.
  float ascender;
  float descender;
  float lineh;
  FNTglyphSlot* glyphs;
  int cglyphs;
  int nglyphs;
  // First slot of each hash bucket, -1 when empty. Zero is a valid slot index, so a zeroed face is
  // not yet an empty cache and has to be filled with -1.
  int lut[kHashSize];
  // Indices into the stash's fonts, tried in the order they were added.
  int fallbacks[kMaxFallbacks];
  int nfallbacks;
};

// One flat stretch of the skyline: from x, for width pixels, the rows from y onward are free.
struct FNTskylineNode {
  int16_t x, y, width;
};

// The packer's state. The nodes are kept sorted by x, without gaps or overlaps, and together span
// the atlas width; addSkylineLevel restores this after each insertion and rectFits depends on it.
struct FNTskyline {
  int width, height;
  FNTskylineNode* nodes;
  int nnodes;
  int cnodes;
};

// Everything one text context owns. It is created zeroed, which lets fntDeleteInternal clean up a
// stash that was only partly built.
struct FNTstash {
  FNTsetup params;
  // Reciprocals of the atlas width and height, used to normalise texture coordinates. They must
  // change whenever params.width or params.height does.
  float itw, ith;
  BASE_TypedBuf<unsigned char> tex;  // the atlas, width x height bytes
  // Left, top, right and bottom of the changed pixels, the last two exclusive. Empty is stored
  // inverted as (width, height, 0, 0), so the first widenDirty simply takes over its rectangle.
  int dirtyRect[4];
  FNTface** fonts;
  FNTskyline* atlas;
  int cfonts;
  int nfonts;
  float verts[kVertexCount * 2];
  float tcoords[kVertexCount * 2];
  unsigned int colors[kVertexCount];
  int nverts;
  unsigned char* scratch;
  int nscratch;
  void* spill;  // heap blocks taken beyond the scratch block, chained
  // The stack of styles; the last one in use is the current style, and after creation there is at
  // least one.
  FNTstyle states[kMaxStates];
  int nstates;
  void (*handleError)(void* uptr, int error, int val);
  void* errorUptr;
};

namespace {

void reportError(FNTstash* stash, int error, int val) {
  if (stash->handleError != nullptr) stash->handleError(stash->errorUptr, error, val);
}

// Bump allocation from the scratch block; freed all at once per glyph. A
// large, intricate glyph can need more than the block, and the rasteriser does
// not survive a failed allocation (it writes through the null pointer or
// asserts), so the rest comes from the heap and goes at the next reset.
void* scratchAlloc(size_t size, void* up) {
  FNTstash* stash = static_cast<FNTstash*>(up);
  // Rounds up to a multiple of 16 (1 becomes 16, 17 becomes 32), so each offset handed out from
  // the block is a multiple of 16 too.
  size = (size + 0xf) & ~(size_t)0xf;
  if (size <= (size_t)(kScratchSize - stash->nscratch)) {
    unsigned char* ptr = stash->scratch + stash->nscratch;
    stash->nscratch += (int)size;
    return ptr;
  }
  // The request is capped before the sum, so the reported value is at most 64000 + 64000 and fits
  // an int whatever size was asked for.
  reportError(stash, FNT_SCRATCH_FULL, (int)(stash->nscratch + (size > (size_t)kScratchSize ? kScratchSize : size)));
  const size_t header = 16;  // the chain link, keeping the block 16-byte aligned
  unsigned char* block = static_cast<unsigned char*>(std::malloc(header + size));
  if (block == nullptr) return nullptr;
  // The old chain head is stored in the new block's first bytes, and the caller gets the address
  // just past this header.
  std::memcpy(block, &stash->spill, sizeof(void*));
  stash->spill = block;
  return block + header;
}

// Invalidates each pointer scratchAlloc has handed out since the last reset, so it may run only
// between uses of the rasteriser.
void resetScratch(FNTstash* stash) {
  stash->nscratch = 0;
  while (stash->spill != nullptr) {
    void* next;
    // The link lives inside the block, so it has to be read before the block is freed.
    std::memcpy(&next, stash->spill, sizeof(void*));
    std::free(stash->spill);
    stash->spill = next;
  }
}

// Mixes the higher bits down into the low ones, because getGlyph keeps just the low 8 bits. The
// arithmetic is unsigned, so overflow wraps harmlessly.
unsigned int hashint(unsigned int a) {
  a += ~(a << 15);
  a ^= (a >> 10);
  a += (a << 3);
  a ^= (a >> 6);
  a += ~(a << 11);
  a ^= (a >> 16);
  return a;
}

// Skyline allocator.

FNTskyline* allocAtlas(int w, int h, int nnodes) {
  FNTskyline* atlas = static_cast<FNTskyline*>(std::calloc(1, sizeof(FNTskyline)));
  if (atlas == nullptr) return nullptr;
  atlas->width = w;
  atlas->height = h;
  atlas->nodes = static_cast<FNTskylineNode*>(std::calloc(nnodes, sizeof(FNTskylineNode)));
  if (atlas->nodes == nullptr) {
    std::free(atlas);
    return nullptr;
  }
  atlas->cnodes = nnodes;
  // An empty atlas is a single stretch as wide as the atlas whose first free row is 0.
  atlas->nodes[0].x = 0;
  atlas->nodes[0].y = 0;
  atlas->nodes[0].width = (int16_t)w;
  atlas->nnodes = 1;
  return atlas;
}

void deleteAtlas(FNTskyline* atlas) {
  if (atlas == nullptr) return;
  std::free(atlas->nodes);
  std::free(atlas);
}

// Opens a place at idx and fills it. Returns 0 with the list unchanged when it cannot grow. Growth
// may move the array, so node pointers taken earlier must not be used after the call.
int insertNode(FNTskyline* atlas, int idx, int x, int y, int w) {
  if (atlas->nnodes + 1 > atlas->cnodes) {
    int cnodes = atlas->cnodes == 0 ? 8 : atlas->cnodes * 2;
    // The result goes to a separate variable because a failed realloc leaves the old array valid
    // and still owned by the atlas.
    FNTskylineNode* nodes = static_cast<FNTskylineNode*>(std::realloc(atlas->nodes, sizeof(FNTskylineNode) * cnodes));
    if (nodes == nullptr) return 0;
    atlas->nodes = nodes;
    atlas->cnodes = cnodes;
  }
  // Runs from the end downward so that no node is overwritten before it has been copied.
  for (int i = atlas->nnodes; i > idx; i--) atlas->nodes[i] = atlas->nodes[i - 1];
  atlas->nodes[idx].x = (int16_t)x;
  atlas->nodes[idx].y = (int16_t)y;
  atlas->nodes[idx].width = (int16_t)w;
  atlas->nnodes++;
  return 1;
}

void removeNode(FNTskyline* atlas, int idx) {
  if (atlas->nnodes == 0) return;
  for (int i = idx; i < atlas->nnodes - 1; i++) atlas->nodes[i] = atlas->nodes[i + 1];
  atlas->nnodes--;
}

void resetAtlasNodes(FNTskyline* atlas, int w, int h) {
  atlas->width = w;
  atlas->height = h;
  atlas->nnodes = 0;
  insertNode(atlas, 0, 0, 0, w);  // room for one node always exists
}

// Raises the skyline over a rectangle just placed at node idx. In a fresh 512-wide atlas, adding 2
// x 2 at (0, 0) inserts (x 0, y 2, width 2) and trims the old node to (x 2, y 0, width 510).
int addSkylineLevel(FNTskyline* atlas, int idx, int x, int y, int w, int h) {
  if (!insertNode(atlas, idx, x, y + h, w)) return 0;

  // Shrink or remove the nodes now lying under the new one.
  for (int i = idx + 1; i < atlas->nnodes; i++) {
    FNTskylineNode* prev = &atlas->nodes[i - 1];
    FNTskylineNode* node = &atlas->nodes[i];
    if (node->x >= prev->x + prev->width) break;
    int shrink = prev->x + prev->width - node->x;
    node->x = (int16_t)(node->x + shrink);
    node->width = (int16_t)(node->width - shrink);
    // A node that keeps some width now starts exactly where the new one ends, so the nodes after
    // it are already in place.
    if (node->width > 0) break;
    removeNode(atlas, i);
    // The following node has slid into slot i and must be looked at as well.
    i--;
  }

  // Merge neighbours of equal height.
  for (int i = 0; i < atlas->nnodes - 1; i++) {
    // Nodes (x 0, width 5) and (x 5, width 7) at the same y become one of width 12. Stepping i
    // back compares the widened node with its new neighbour, so a run of equal heights collapses
    // completely.
    if (atlas->nodes[i].y == atlas->nodes[i + 1].y) {
      atlas->nodes[i].width = (int16_t)(atlas->nodes[i].width + atlas->nodes[i + 1].width);
      removeNode(atlas, i + 1);
      i--;
    }
  }
  return 1;
}

// The y at which a w x h rectangle fits starting at node i, or -1.
int rectFits(const FNTskyline* atlas, int i, int w, int h) {
  // The rectangle's left edge is pinned to node i, and it rests on the highest y among the nodes
  // it spans. With nodes (x 0, y 5, width 4) and (x 4, y 9, width 10), a rectangle 6 wide starting
  // at the first lands at y 9.
  int x = atlas->nodes[i].x;
  int y = atlas->nodes[i].y;
  if (x + w > atlas->width) return -1;
  int spaceLeft = w;
  while (spaceLeft > 0) {
    if (i == atlas->nnodes) return -1;
    if (atlas->nodes[i].y > y) y = atlas->nodes[i].y;
    // Tested at each node, since y may have just risen.
    if (y + h > atlas->height) return -1;
    spaceLeft -= atlas->nodes[i].width;
    ++i;
  }
  return y;
}

// Tries each node as a left edge and takes the place whose far edge, y + rh, is smallest; on a tie
// the narrower node wins, which leaves wide stretches for wide glyphs. Returns 0 without touching
// rx and ry when there is no place or the node list cannot grow.
int addRect(FNTskyline* atlas, int rw, int rh, int* rx, int* ry) {
  int besth = atlas->height, bestw = atlas->width, besti = -1;
  int bestx = -1, besty = -1;
  for (int i = 0; i < atlas->nnodes; i++) {
    int y = rectFits(atlas, i, rw, rh);
    if (y == -1) continue;
    if (y + rh < besth || (y + rh == besth && atlas->nodes[i].width < bestw)) {
      besti = i;
      bestw = atlas->nodes[i].width;
      besth = y + rh;
      bestx = atlas->nodes[i].x;
      besty = y;
    }
  }
  if (besti == -1) return 0;
  if (!addSkylineLevel(atlas, besti, bestx, besty, rw, rh)) return 0;
  *rx = bestx;
  *ry = besty;
  return 1;
}

// Grows the dirty rectangle to the union of itself and the given one, so two distant changes also
// mark the area between them.
void widenDirty(FNTstash* stash, int x0, int y0, int x1, int y1) {
  stash->dirtyRect[0] = x0 < stash->dirtyRect[0] ? x0 : stash->dirtyRect[0];
  stash->dirtyRect[1] = y0 < stash->dirtyRect[1] ? y0 : stash->dirtyRect[1];
  stash->dirtyRect[2] = x1 > stash->dirtyRect[2] ? x1 : stash->dirtyRect[2];
  stash->dirtyRect[3] = y1 > stash->dirtyRect[3] ? y1 : stash->dirtyRect[3];
}

// A small opaque block that text and solid shapes can sample.
void addWhiteRect(FNTstash* stash, int w, int h) {
  int gx, gy;
  if (!addRect(stash->atlas, w, h, &gx, &gy)) return;
  // The atlas rows are params.width apart, so that field must already match the pixel buffer when
  // this runs.
  unsigned char* dst = &stash->tex.Get()[gx + gy * stash->params.width];
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) dst[x] = 0xff;
    dst += stash->params.width;
  }
  widenDirty(stash, gx, gy, gx + w, gy + h);
}

// Whether the atlas can be w x h: skyline nodes and glyph rectangles hold
// 16-bit positions, and the byte count then fits an int.
bool atlasSizeUsable(int w, int h) { return w > 0 && h > 0 && w <= INT16_MAX && h <= INT16_MAX; }

// Needs nstates to be at least 1; fntCreateInternal pushes the first state and fntPopState refuses
// to remove it.
FNTstyle* getState(FNTstash* stash) { return &stash->states[stash->nstates - 1]; }

// Leaves the font bytes alone, because whether they belong to the stash depends on freeData and on
// whether loading succeeded.
void freeFace(FNTface* font) {
  if (font == nullptr) return;
  std::free(font->glyphs);
  std::free(font);
}

// Appends a zeroed face and returns its index, or -1. Faces are allocated singly, so an FNTface
// pointer, such as the one an iterator holds, stays valid when the table of pointers is
// reallocated.
int allocFont(FNTstash* stash) {
  if (stash->nfonts + 1 > stash->cfonts) {
    int cfonts = stash->cfonts == 0 ? 8 : stash->cfonts * 2;
    FNTface** fonts = static_cast<FNTface**>(std::realloc(stash->fonts, sizeof(FNTface*) * cfonts));
    if (fonts == nullptr) return -1;
    stash->fonts = fonts;
    stash->cfonts = cfonts;
  }
  FNTface* font = static_cast<FNTface*>(std::calloc(1, sizeof(FNTface)));
  if (font == nullptr) return -1;
  font->glyphs = static_cast<FNTglyphSlot*>(std::malloc(sizeof(FNTglyphSlot) * kInitGlyphs));
  if (font->glyphs == nullptr) {
    freeFace(font);
    return -1;
  }
  font->cglyphs = kInitGlyphs;
  font->nglyphs = 0;
  stash->fonts[stash->nfonts++] = font;
  return stash->nfonts - 1;
}

// Returns an uninitialised slot at the end of the array, or null. The pointer holds only until the
// next allocGlyph on the same face, which may move the array.
FNTglyphSlot* allocGlyph(FNTface* font) {
  if (font->nglyphs + 1 > font->cglyphs) {
    int cglyphs = font->cglyphs == 0 ? 8 : font->cglyphs * 2;
    FNTglyphSlot* glyphs = static_cast<FNTglyphSlot*>(std::realloc(font->glyphs, sizeof(FNTglyphSlot) * cglyphs));
    if (glyphs == nullptr) return nullptr;
    font->glyphs = glyphs;
    font->cglyphs = cglyphs;
  }
  font->nglyphs++;
  return &font->glyphs[font->nglyphs - 1];
}

// Blur: a recursive exponential filter run forward and backward.
const int kAPrec = 16;
// The filter value carries 7 fraction bits and alpha has 16. The largest product stays below 65536
// * (255 << 7) = 2139095040, which still fits a 32-bit int; one more bit in either would overflow.
const int kZPrec = 7;

// Smooths each column downward and then upward, so the trail falls evenly on both sides. The first
// pixel of each run is skipped and z starts at 0, on the footing that the rectangle's border is
// empty.
void blurCols(unsigned char* dst, int w, int h, int dstStride, int alpha) {
  for (int x = 0; x < w; x++) {
    int z = 0;
    for (int y = dstStride; y < h * dstStride; y += dstStride) {
      // Moves z towards the pixel by alpha / 65536 of the distance. With alpha 32768, z 0 and a
      // pixel of 200, the target is 25600, z becomes 12800 and 100 is written.
      z += (alpha * (((int)(dst[y]) << kZPrec) - z)) >> kAPrec;
      dst[y] = (unsigned char)(z >> kZPrec);
    }
    // The edge pixel is cleared to keep the border empty, and the backward run starts again from
    // zero.
    dst[(h - 1) * dstStride] = 0;
    z = 0;
    for (int y = (h - 2) * dstStride; y >= 0; y -= dstStride) {
      z += (alpha * (((int)(dst[y]) << kZPrec) - z)) >> kAPrec;
      dst[y] = (unsigned char)(z >> kZPrec);
    }
    dst[0] = 0;
    dst++;
  }
}

// The same filter as blurCols, run along each row to the right and then to the left.
void blurRows(unsigned char* dst, int w, int h, int dstStride, int alpha) {
  for (int y = 0; y < h; y++) {
    int z = 0;
    for (int x = 1; x < w; x++) {
      z += (alpha * (((int)(dst[x]) << kZPrec) - z)) >> kAPrec;
      dst[x] = (unsigned char)(z >> kZPrec);
    }
    dst[w - 1] = 0;
    z = 0;
    for (int x = w - 2; x >= 0; x--) {
      z += (alpha * (((int)(dst[x]) << kZPrec) - z)) >> kAPrec;
      dst[x] = (unsigned char)(z >> kZPrec);
    }
    dst[0] = 0;
    dst += dstStride;
  }
}

void blurGlyph(FNTstash* stash, unsigned char* dst, int w, int h, int dstStride, int blur) {
  if (blur < 1) return;
  float sigma = (float)blur * 0.57735f;
  // A wider blur gives a smaller alpha and so a longer trail: blur 1 yields about 0.77 of 65536,
  // blur 20 about 0.17.
  int alpha = (int)((1 << kAPrec) * (1.0f - std::exp(-2.3f / (sigma + 1.0f))));
  (void)stash;
  // Columns and rows are each filtered twice, because a single exponential pass leaves a sharp
  // peak and the second rounds it off.
  blurCols(dst, w, h, dstStride, alpha);
  blurRows(dst, w, h, dstStride, alpha);
  blurCols(dst, w, h, dstStride, alpha);
  blurRows(dst, w, h, dstStride, alpha);
}

// Finds or rasterises a glyph; null when it is unavailable. *atlasFull is set
// when the only reason is that the atlas has no room left.
FNTglyphSlot* getGlyph(FNTstash* stash, FNTface* font, uint32_t codepoint, int16_t isize, int16_t iblur,
                       int* atlasFull) {
  *atlasFull = 0;
  // Sizes are in tenths, so anything under 0.2 pixels is refused, including the 0 that
  // sizeInTenths gives for negative or missing sizes.
  if (isize < 2) return nullptr;
  // Clamped before the cache search, so a blur of 25 and one of 20 share the same slot.
  if (iblur > kMaxBlur) iblur = kMaxBlur;
  // Room for the blur to spread, plus two pixels: the outermost is the cleared border that getQuad
  // trims off, and the other stays as a margin inside the quad.
  int pad = iblur + 2;

  resetScratch(stash);

  unsigned int h = hashint(codepoint) & (kHashSize - 1);
  for (int i = font->lut[h]; i != -1; i = font->glyphs[i].next) {
    const FNTglyphSlot* g = &font->glyphs[i];
    if (g->codepoint == codepoint && g->size == isize && g->blur == iblur) return &font->glyphs[i];
  }

  // Missing from the font: the first fallback that has it draws it.
  FNTface* renderFont = font;
  int g = ttGlyphIndex(font->data, font->tt, codepoint);
  // Only the font's own list is searched, not the fallbacks of a fallback. If none has the code
  // point, g stays 0 and the font's own glyph 0 is drawn.
  if (g == 0) {
    for (int i = 0; i < font->nfallbacks; i++) {
      FNTface* fallback = stash->fonts[font->fallbacks[i]];
      int fallbackIndex = ttGlyphIndex(fallback->data, fallback->tt, codepoint);
      if (fallbackIndex != 0) {
        g = fallbackIndex;
        renderFont = fallback;
        break;
      }
    }
  }

  // A damaged outline is refused before the rasteriser reads it.
  if (!ttCheckGlyph(renderFont->data, renderFont->tt, g)) return nullptr;

  float size = isize / 10.0f;
  // Taken from the font that draws, so a fallback glyph is fitted to the requested height by its
  // own metrics.
  float scale = stbtt_ScaleForPixelHeight(&renderFont->font, size);
  int advance, lsb, x0, y0, x1, y1;
  stbtt_GetGlyphHMetrics(&renderFont->font, g, &advance, &lsb);
  stbtt_GetGlyphBitmapBox(&renderFont->font, g, scale, scale, &x0, &y0, &x1, &y1);
  // An inverted box (its header says min > max) has no pixels to give; a box
  // larger than the atlas is refused by the allocator below.
  if (x1 < x0 || y1 < y0) return nullptr;
  // A box 10 pixels wide without blur has a pad of 2 and takes 14 atlas pixels.
  int gw = x1 - x0 + pad * 2;
  int gh = y1 - y0 + pad * 2;

  int gx, gy;
  int added = addRect(stash->atlas, gw, gh, &gx, &gy);
  // The callback may enlarge or reset the atlas, and the rectangle is then tried once more. A
  // reset also empties this font's cache, which is harmless here because no slot has been taken
  // yet and h depends on the code point alone.
  if (!added && stash->handleError != nullptr) {
    stash->handleError(stash->errorUptr, FNT_ATLAS_FULL, 0);
    added = addRect(stash->atlas, gw, gh, &gx, &gy);
  }
  if (!added) {
    *atlasFull = 1;
    return nullptr;
  }

  // The slot goes into the requested font even when a fallback draws the glyph, so the next lookup
  // finds it without walking the fallbacks again.
  FNTglyphSlot* glyph = allocGlyph(font);
  if (glyph == nullptr) return nullptr;
  glyph->codepoint = codepoint;
  glyph->size = isize;
  glyph->blur = iblur;
  glyph->index = g;
  glyph->x0 = (int16_t)gx;
  glyph->y0 = (int16_t)gy;
  glyph->x1 = (int16_t)(gx + gw);
  glyph->y1 = (int16_t)(gy + gh);
  // Clamped while still a float, because converting an out-of-range float to an integer is
  // undefined. An advance of 6 pixels is stored as 60.
  glyph->xadv = (int16_t)std::fmax(-32768.0f, std::fmin(32767.0f, scale * advance * 10.0f));
  glyph->xoff = (int16_t)(x0 - pad);
  glyph->yoff = (int16_t)(y0 - pad);
  // The new slot becomes the head of its bucket; the failure path below relies on that.
  glyph->next = font->lut[h];
  font->lut[h] = font->nglyphs - 1;

  // Read only now, as the callback above may have changed the atlas width.
  int width = stash->params.width;
  unsigned char* dst = &stash->tex.Get()[(glyph->x0 + pad) + (glyph->y0 + pad) * width];
  t_rasteriserFailed = false;
  // Draws inside the padding only, with the atlas width as the row stride so the pixels land
  // directly in the shared texture.
  stbtt_MakeGlyphBitmap(&renderFont->font, dst, gw - pad * 2, gh - pad * 2, width, scale, scale, g);
  if (t_rasteriserFailed) {
    // Forget the glyph; its atlas rectangle stays empty until the next reset.
    for (int y = 0; y < gh; y++) std::memset(&stash->tex.Get()[glyph->x0 + (glyph->y0 + y) * width], 0, gw);
    // Undoing is this simple because the glyph is both the head of its bucket and the last slot in
    // the array.
    font->lut[h] = glyph->next;
    font->nglyphs--;
    return nullptr;
  }

  // An empty border keeps neighbouring glyphs from bleeding into each other.
  dst = &stash->tex.Get()[glyph->x0 + glyph->y0 * width];
  // Runs before the blur, whose passes assume that the edge pixels are zero.
  for (int y = 0; y < gh; y++) {
    dst[y * width] = 0;
    dst[gw - 1 + y * width] = 0;
  }
  for (int x = 0; x < gw; x++) {
    dst[x] = 0;
    dst[x + (gh - 1) * width] = 0;
  }

  // The rasteriser has finished with its memory. The blur works on the padded rectangle, so it
  // spreads into the padding and not into neighbouring glyphs.
  if (iblur > 0) {
    resetScratch(stash);
    blurGlyph(stash, dst, gw, gh, width, iblur);
  }

  widenDirty(stash, glyph->x0, glyph->y0, glyph->x1, glyph->y1);
  return glyph;
}

// Sizes and blur of a style as the store keeps them; a negative, huge or
// missing value cannot make a glyph rectangle of negative or runaway size.
int16_t sizeInTenths(float size) {
  // 12.5 becomes 125, and digits beyond a tenth are dropped, so nearly equal sizes share cached
  // glyphs.
  float tenths = size * 10.0f;
  // Written as a negated comparison so that NaN, which fails every ordered comparison, also gives
  // 0.
  if (!(tenths > 0.0f)) return 0;
  return tenths >= 32767.0f ? (int16_t)32767 : (int16_t)tenths;
}

// Fractions are dropped: 2.9 becomes 2, and anything below 1 means no blur.
int16_t blurInPixels(float blur) {
  if (!(blur > 0.0f)) return 0;
  return blur >= 32767.0f ? (int16_t)32767 : (int16_t)blur;
}

// Pen positions are whole pixels, truncated toward zero.
void getQuad(FNTstash* stash, FNTface* font, int prevGlyphIndex, const FNTglyphSlot* glyph, float scale, float spacing,
             float* x, float* y, FNTglyphQuad* q) {
  // An index of -1 marks the first glyph or one after a gap. Kerning and letter spacing are both
  // skipped then, so spacing falls between glyphs and not before the first.
  if (prevGlyphIndex != -1) {
    float adv = stbtt_GetGlyphKernAdvance(&font->font, prevGlyphIndex, glyph->index) * scale;
    *x += std::trunc(adv + spacing + 0.5f);
  }

  // The atlas rectangle without its one-pixel empty border.
  float xoff = (int16_t)(glyph->xoff + 1);
  float yoff = (int16_t)(glyph->yoff + 1);
  float x0 = (float)(glyph->x0 + 1);
  float y0 = (float)(glyph->y0 + 1);
  float x1 = (float)(glyph->x1 - 1);
  float y1 = (float)(glyph->y1 - 1);

  // With the origin at the top left, y grows downward and the offset is added. Otherwise it is
  // subtracted and y1 ends up below y0, so callers taking minima and maxima must swap the two.
  if (stash->params.flags & FNT_ZERO_TOPLEFT) {
    float rx = std::trunc(*x + xoff);
    float ry = std::trunc(*y + yoff);
    q->x0 = rx;
    q->y0 = ry;
    q->x1 = rx + x1 - x0;
    q->y1 = ry + y1 - y0;
  } else {
    float rx = std::trunc(*x + xoff);
    float ry = std::trunc(*y - yoff);
    q->x0 = rx;
    q->y0 = ry;
    q->x1 = rx + x1 - x0;
    q->y1 = ry - y1 + y0;
  }
  // Normalised with the current atlas size, so a quad is valid only until the atlas is resized.
  q->s0 = x0 * stash->itw;
  q->t0 = y0 * stash->ith;
  q->s1 = x1 * stash->itw;
  q->t1 = y1 * stash->ith;

  *x += (int)(glyph->xadv / 10.0f + 0.5f);
}

// Uploads changed pixels before drawing, because the queued quads may sample glyphs rasterised
// since the last upload.
void flush(FNTstash* stash) {
  if (stash->dirtyRect[0] < stash->dirtyRect[2] && stash->dirtyRect[1] < stash->dirtyRect[3]) {
    // Without an update callback the dirty rectangle is kept, so fntValidateTexture can still hand
    // it out.
    if (stash->params.renderUpdate != nullptr) {
      stash->params.renderUpdate(stash->params.userPtr, stash->dirtyRect, stash->tex.Get());
      stash->dirtyRect[0] = stash->params.width;
      stash->dirtyRect[1] = stash->params.height;
      stash->dirtyRect[2] = 0;
      stash->dirtyRect[3] = 0;
    }
  }
  if (stash->nverts > 0) {
    if (stash->params.renderDraw != nullptr)
      stash->params.renderDraw(stash->params.userPtr, stash->verts, stash->tcoords, stash->colors, stash->nverts);
    // Emptied even when there is no draw callback, otherwise the vertex arrays would fill up.
    stash->nverts = 0;
  }
}

// Does no bounds check: the caller must flush first when its vertices would not fit.
void vertex(FNTstash* stash, float x, float y, float s, float t, unsigned int c) {
  stash->verts[stash->nverts * 2 + 0] = x;
  stash->verts[stash->nverts * 2 + 1] = y;
  stash->tcoords[stash->nverts * 2 + 0] = s;
  stash->tcoords[stash->nverts * 2 + 1] = t;
  stash->colors[stash->nverts] = c;
  stash->nverts++;
}

// The distance from the caller's y to the baseline. For top alignment with an ascender of 0.8 and
// isize 200 (20 pixels) it is 16, so the baseline lies 16 pixels below y; the sign flips when y
// grows upward. With several flags set, the first one tested wins.
float getVertAlign(FNTstash* stash, const FNTface* font, int align, int16_t isize) {
  float offset = 0.0f;
  if (align & FNT_ALIGN_TOP)
    offset = font->ascender * (float)isize / 10.0f;
  else if (align & FNT_ALIGN_MIDDLE)
    offset = (font->ascender + font->descender) / 2.0f * (float)isize / 10.0f;
  else if (align & FNT_ALIGN_BASELINE)
    offset = 0.0f;
  else if (align & FNT_ALIGN_BOTTOM)
    offset = font->descender * (float)isize / 10.0f;
  return (stash->params.flags & FNT_ZERO_TOPLEFT) ? offset : -offset;
}

// The pen's start after the horizontal alignment of the top style.
float alignedX(FNTstash* stash, int align, float x, float y, const char* str, const char* end) {
  // Left needs no measuring. Right and centre lay the text out once through fntTextBounds, which
  // also fills the glyph cache for the drawing that follows.
  if (align & FNT_ALIGN_LEFT) return x;
  if (align & FNT_ALIGN_RIGHT) return x - fntTextBounds(stash, x, y, str, end, nullptr);
  if (align & FNT_ALIGN_CENTER) return x - fntTextBounds(stash, x, y, str, end, nullptr) * 0.5f;
  return x;
}

// Lays the code points of str..end out from the pen (x, y) and hands each
// available glyph's quad to visit; unavailable glyphs break the kerning chain.
template <typename Visit>
void forEachGlyph(FNTstash* stash, FNTface* font, const FNTstyle* state, int16_t isize, const char* str,
                  const char* end, float* x, float* y, Visit visit) {
  int16_t iblur = blurInPixels(state->blur);
  // The scale of the requested font, used for kerning only; getGlyph works out its own for the
  // font that draws.
  float scale = stbtt_ScaleForPixelHeight(&font->font, isize / 10.0f);
  uint32_t codepoint = 0;
  int prevGlyphIndex = -1;
  while (str != end) {
    int n = BASE_Utf8Next(str, (size_t)(end - str), &codepoint);
    if (n == 0) break;  // an ill-formed sequence ends the drawable part
    str += n;
    int atlasFull;
    FNTglyphSlot* glyph = getGlyph(stash, font, codepoint, isize, iblur, &atlasFull);
    // A glyph that is unavailable leaves the pen where it was.
    if (glyph != nullptr) {
      FNTglyphQuad q;
      getQuad(stash, font, prevGlyphIndex, glyph, scale, state->spacing, x, y, &q);
      visit(q);
    }
    prevGlyphIndex = glyph != nullptr ? glyph->index : -1;
  }
}

// The end of the text str..end: null means up to the NUL, and an end before
// the start an empty text.
const char* textEnd(const char* str, const char* end) {
  if (end == nullptr) return str + std::strlen(str);
  return end < str ? str : end;
}

// The face of the top style, or null when it has none.
FNTface* styleFont(FNTstash* stash) {
  // Checked before getState, which would read through the pointer.
  if (stash == nullptr) return nullptr;
  const FNTstyle* state = getState(stash);
  if (state->font < 0 || state->font >= stash->nfonts) return nullptr;
  FNTface* font = stash->fonts[state->font];
  return font->data != nullptr ? font : nullptr;
}

}  // namespace

FNTstash* fntCreateInternal(const FNTsetup* setup) {
  // The parentheses zero the members, so at whichever step creation fails, fntDeleteInternal sees
  // null pointers and zero counts for what was not yet made.
  FNTstash* stash = new (std::nothrow) FNTstash();
  if (stash == nullptr) return nullptr;
  stash->params = *setup;
  // Checked before any multiplication: 32767 * 32767 = 1073676289 still fits an int.
  if (!atlasSizeUsable(stash->params.width, stash->params.height)) goto error;

  stash->scratch = static_cast<unsigned char*>(std::malloc(kScratchSize));
  if (stash->scratch == nullptr) goto error;

  if (stash->params.renderCreate != nullptr &&
      stash->params.renderCreate(stash->params.userPtr, stash->params.width, stash->params.height) == 0)
    goto error;

  stash->atlas = allocAtlas(stash->params.width, stash->params.height, 256);
  if (stash->atlas == nullptr) goto error;

  stash->fonts = static_cast<FNTface**>(std::calloc(kInitFonts, sizeof(FNTface*)));
  if (stash->fonts == nullptr) goto error;
  stash->cfonts = kInitFonts;
  stash->nfonts = 0;

  stash->itw = 1.0f / stash->params.width;
  stash->ith = 1.0f / stash->params.height;
  if (!stash->tex.Set(nullptr, stash->params.width * stash->params.height)) goto error;

  stash->dirtyRect[0] = stash->params.width;
  stash->dirtyRect[1] = stash->params.height;
  stash->dirtyRect[2] = 0;
  stash->dirtyRect[3] = 0;

  // Placed while the skyline is empty, so it lands in the corner at (0, 0), where fntDrawDebug
  // samples it.
  addWhiteRect(stash, 2, 2);
  // The push has to come first, because fntClearState writes to the top state and there is none
  // yet.
  fntPushState(stash);
  fntClearState(stash);
  return stash;

error:
  fntDeleteInternal(stash);
  return nullptr;
}

void fntDeleteInternal(FNTstash* stash) {
  if (stash == nullptr) return;
  if (stash->params.renderDelete != nullptr) stash->params.renderDelete(stash->params.userPtr);
  for (int i = 0; i < stash->nfonts; i++) {
    FNTface* font = stash->fonts[i];
    // Only faces added with freeData own their bytes; the rest belong to whoever passed them in.
    if (font->freeData) std::free(font->data);
    freeFace(font);
  }
  // Frees heap blocks still chained from the last glyph, which nothing could reach once the stash
  // is gone.
  resetScratch(stash);
  deleteAtlas(stash->atlas);
  std::free(stash->fonts);
  std::free(stash->scratch);
  delete stash;
}

void fntSetErrorCallback(FNTstash* stash, void (*callback)(void* uptr, int error, int val), void* uptr) {
  if (stash == nullptr) return;
  stash->handleError = callback;
  stash->errorUptr = uptr;
}

void fntGetAtlasSize(FNTstash* stash, int* width, int* height) {
  if (stash == nullptr) return;
  *width = stash->params.width;
  *height = stash->params.height;
}

// Grows the atlas and keeps the cached glyphs, whose slots hold pixel positions that do not move.
// It does not shrink: a smaller dimension is raised to the current one, and if nothing grows the
// call returns 1 at once.
int fntExpandAtlas(FNTstash* stash, int width, int height) {
  if (stash == nullptr) return 0;
  if (width < stash->params.width) width = stash->params.width;
  if (height < stash->params.height) height = stash->params.height;
  if (width == stash->params.width && height == stash->params.height) return 1;
  if (!atlasSizeUsable(width, height)) return 0;

  // Queued vertices carry coordinates normalised by the old size, so they must be drawn before it
  // changes.
  flush(stash);
  if (stash->params.renderResize != nullptr && stash->params.renderResize(stash->params.userPtr, width, height) == 0)
    return 0;

  BASE_TypedBuf<unsigned char> data;
  if (!data.Set(nullptr, width * height)) return 0;
  // Copied row by row because the stride changes: pixel (x, y) moves from y * old width + x to y *
  // new width + x.
  for (int i = 0; i < stash->params.height; i++)
    std::memcpy(&data.Get()[(size_t)i * width], &stash->tex.Get()[(size_t)i * stash->params.width],
                stash->params.width);
  // The added strip joins the skyline as a free stretch: going from 512 to 1024 appends (x 512, y
  // 0, width 512). Extra height needs no node, as rectFits compares against the atlas height.
  if (width > stash->params.width &&
      !insertNode(stash->atlas, stash->atlas->nnodes, stash->params.width, 0, width - stash->params.width))
    return 0;
  stash->tex = std::move(data);
  stash->atlas->width = width;
  stash->atlas->height = height;

  // The highest point of the skyline bounds the rows in use, so only that part of the old width is
  // marked for upload.
  int maxy = 0;
  for (int i = 0; i < stash->atlas->nnodes; i++)
    if (stash->atlas->nodes[i].y > maxy) maxy = stash->atlas->nodes[i].y;
  stash->dirtyRect[0] = 0;
  stash->dirtyRect[1] = 0;
  stash->dirtyRect[2] = stash->params.width;
  stash->dirtyRect[3] = maxy;

  // Updated last, since the copy, the new node and the dirty rectangle above all need the old
  // size.
  stash->params.width = width;
  stash->params.height = height;
  stash->itw = 1.0f / width;
  stash->ith = 1.0f / height;
  return 1;
}

// Empties the atlas and starts again at the given size, which may be smaller. Fonts, fallbacks and
// styles stay, and glyphs are rasterised again when next asked for.
int fntResetAtlas(FNTstash* stash, int width, int height) {
  if (stash == nullptr || !atlasSizeUsable(width, height)) return 0;
  // Queued quads still refer to the old glyph positions and must be drawn before the pixels go.
  flush(stash);
  if (stash->params.renderResize != nullptr && stash->params.renderResize(stash->params.userPtr, width, height) == 0)
    return 0;

  // The pixels first: a failure then leaves allocator and pixels in step.
  if (!stash->tex.Set(nullptr, width * height)) return 0;
  resetAtlasNodes(stash->atlas, width, height);

  stash->dirtyRect[0] = width;
  stash->dirtyRect[1] = height;
  stash->dirtyRect[2] = 0;
  stash->dirtyRect[3] = 0;

  // Cached slots point at rectangles that no longer exist, so each font's cache is emptied; the
  // slot arrays keep their capacity.
  for (int i = 0; i < stash->nfonts; i++) {
    FNTface* font = stash->fonts[i];
    font->nglyphs = 0;
    for (int j = 0; j < kHashSize; j++) font->lut[j] = -1;
  }

  // Has to precede addWhiteRect, which uses params.width as its row stride.
  stash->params.width = width;
  stash->params.height = height;
  stash->itw = 1.0f / width;
  stash->ith = 1.0f / height;

  addWhiteRect(stash, 2, 2);
  return 1;
}

int fntAddFont(FNTstash* stash, const char* name, const char* path) {
  FILE* fp = std::fopen(path, "rb");
  if (fp == nullptr) return -1;
  // These are declared up here because a goto may not jump forward over an initialised variable;
  // the braces around idx below serve the same end.
  unsigned char* data = nullptr;
  long dataSize = -1;
  size_t readed = 0;
  if (std::fseek(fp, 0, SEEK_END) == 0) dataSize = std::ftell(fp);
  // The upper limit keeps the size within the int that fntAddFontMem takes; an empty file is
  // refused as well.
  if (dataSize <= 0 || dataSize > 0x7fffffffL || std::fseek(fp, 0, SEEK_SET) != 0) goto error;
  data = static_cast<unsigned char*>(std::malloc((size_t)dataSize));
  if (data == nullptr) goto error;
  readed = std::fread(data, 1, (size_t)dataSize, fp);
  std::fclose(fp);
  // Cleared so that the error path does not close the file a second time.
  fp = nullptr;
  if (readed != (size_t)dataSize) goto error;
  {
    // The final 1 hands the buffer to the stash on success, which frees it in fntDeleteInternal.
    int idx = fntAddFontMem(stash, name, data, (int)dataSize, 1);
    if (idx == -1) goto error;  // the bytes are still ours
    return idx;
  }

error:
  std::free(data);
  if (fp != nullptr) std::fclose(fp);
  return -1;
}

// Registers a font from memory and returns its index, or -1. The bytes are not copied, so with
// freeData 0 the caller must keep them alive as long as the stash uses the font.
int fntAddFontMem(FNTstash* stash, const char* name, unsigned char* data, int dataSize, int freeData) {
  if (stash == nullptr || data == nullptr || dataSize <= 0) return -1;
  int idx = allocFont(stash);
  if (idx == -1) return -1;
  FNTface* font = stash->fonts[idx];

  std::strncpy(font->name, name != nullptr ? name : "", sizeof(font->name));
  // strncpy adds no terminator when the name fills the buffer, so names are cut to 63 bytes here.
  font->name[sizeof(font->name) - 1] = '\0';
  for (int i = 0; i < kHashSize; i++) font->lut[i] = -1;
  font->dataSize = dataSize;
  font->data = data;
  font->freeData = (unsigned char)freeData;

  // Loading may draw on the scratch block through userdata, so it starts from an empty one.
  resetScratch(stash);
  font->font.userdata = stash;
  int ascent = 0, descent = 0, lineGap = 0;
  int fh = 0;
  t_rasteriserFailed = false;
  // The order matters: ttCheckFont goes first, so the rasteriser parses the tables only after they
  // have passed.
  if (!ttCheckFont(data, dataSize, &font->tt) || !stbtt_InitFont(&font->font, data, 0) || t_rasteriserFailed)
    goto error;
  font->font.userdata = stash;
  // Kerning comes from a checked kern table only; the positioning table's
  // lookups are not read.
  font->font.gpos = 0;
  // With both table offsets at zero, the rasteriser's kerning query returns 0 for each pair.
  if (!font->tt.kernUsable) font->font.kern = 0;

  stbtt_GetFontVMetrics(&font->font, &ascent, &descent, &lineGap);
  fh = ascent - descent;
  // Without a positive vertical extent the font has no scale for any pixel
  // height (a negative one would turn every glyph box inside out).
  if (fh <= 0) goto error;
  // With ascent 800, descent -200 and line gap 90, fh is 1000 and the results are 0.8, -0.2 and
  // 1.09.
  font->ascender = (float)ascent / (float)fh;
  font->descender = (float)descent / (float)fh;
  font->lineh = (float)(fh + lineGap) / (float)fh;
  return idx;

error:
  // The caller keeps its data on failure.
  freeFace(font);
  // The failed face is the last one in the table, so lowering the count removes it and leaves the
  // other indices unchanged.
  stash->nfonts--;
  return -1;
}

// When two fonts share a name, the one added first is returned.
int fntGetFontByName(FNTstash* stash, const char* name) {
  if (stash == nullptr || name == nullptr) return -1;
  for (int i = 0; i < stash->nfonts; i++)
    if (std::strcmp(stash->fonts[i]->name, name) == 0) return i;
  return -1;
}

int fntAddFallbackFont(FNTstash* stash, int base, int fallback) {
  if (stash == nullptr || base < 0 || base >= stash->nfonts || fallback < 0 || fallback >= stash->nfonts) return 0;
  FNTface* baseFont = stash->fonts[base];
  if (baseFont->nfallbacks >= kMaxFallbacks) return 0;
  // Earlier fallbacks take precedence. A code point already cached for the base font keeps its
  // slot until fntResetAtlas, because getGlyph searches the cache first.
  baseFont->fallbacks[baseFont->nfallbacks++] = fallback;
  return 1;
}

void fntPushState(FNTstash* stash) {
  if (stash->nstates >= kMaxStates) {
    reportError(stash, FNT_STATES_OVERFLOW, 0);
    return;
  }
  // The new state starts as a copy of the current one, so changes made after a push are undone by
  // the matching pop.
  if (stash->nstates > 0)
    std::memcpy(&stash->states[stash->nstates], &stash->states[stash->nstates - 1], sizeof(FNTstyle));
  stash->nstates++;
}

void fntPopState(FNTstash* stash) {
  // The bottom state cannot be popped, which is what keeps getState's index from going negative.
  if (stash->nstates <= 1) {
    reportError(stash, FNT_STATES_UNDERFLOW, 0);
    return;
  }
  stash->nstates--;
}

void fntClearState(FNTstash* stash) {
  FNTstyle* state = getState(stash);
  state->size = 12.0f;
  state->color = 0xffffffff;
  // Index 0 is the first font added; while there is none, styleFont returns null and drawing does
  // nothing.
  state->font = 0;
  state->blur = 0;
  state->spacing = 0;
  state->align = FNT_ALIGN_LEFT | FNT_ALIGN_BASELINE;
}

void fntSetSize(FNTstash* stash, float size) { getState(stash)->size = size; }
void fntSetColor(FNTstash* stash, unsigned int color) { getState(stash)->color = color; }
void fntSetSpacing(FNTstash* stash, float spacing) { getState(stash)->spacing = spacing; }
void fntSetBlur(FNTstash* stash, float blur) { getState(stash)->blur = blur; }
void fntSetAlign(FNTstash* stash, int align) { getState(stash)->align = align; }
// Any index is accepted here; styleFont checks the range at each use, so -1 simply means no font.
void fntSetFont(FNTstash* stash, int font) { getState(stash)->font = font; }

// Returns the pen's x after the text, so calls can be chained with left alignment. Without a
// usable font it returns x unchanged.
float fntDrawText(FNTstash* stash, float x, float y, const char* str, const char* end) {
  FNTface* font = styleFont(stash);
  if (font == nullptr) return x;
  const FNTstyle* state = getState(stash);
  int16_t isize = sizeInTenths(state->size);
  end = textEnd(str, end);
  // Done while y is still the caller's, because fntTextBounds applies the vertical alignment
  // itself.
  x = alignedX(stash, state->align, x, y, str, end);
  y += getVertAlign(stash, font, state->align, isize);

  forEachGlyph(stash, font, state, isize, str, end, &x, &y, [&](const FNTglyphQuad& q) {
    // Long text goes out in several batches. Flushing here also uploads the glyph just rasterised,
    // before its quad is queued.
    if (stash->nverts + 6 > kVertexCount) flush(stash);
    // Two triangles sharing the diagonal from (x0, y0) to (x1, y1).
    vertex(stash, q.x0, q.y0, q.s0, q.t0, state->color);
    vertex(stash, q.x1, q.y1, q.s1, q.t1, state->color);
    vertex(stash, q.x1, q.y0, q.s1, q.t0, state->color);
    vertex(stash, q.x0, q.y0, q.s0, q.t0, state->color);
    vertex(stash, q.x0, q.y1, q.s0, q.t1, state->color);
    vertex(stash, q.x1, q.y1, q.s1, q.t1, state->color);
  });
  flush(stash);
  return x;
}

// Copies the style into the iterator, so later style changes do not affect a running iteration.
// The text is only pointed to and must outlive the iterator.
int fntTextIterInit(FNTstash* stash, FNTiter* iter, float x, float y, const char* str, const char* end) {
  std::memset(iter, 0, sizeof(*iter));
  FNTface* font = styleFont(stash);
  if (font == nullptr) return 0;
  const FNTstyle* state = getState(stash);
  iter->font = font;
  iter->isize = sizeInTenths(state->size);
  iter->iblur = blurInPixels(state->blur);
  iter->scale = stbtt_ScaleForPixelHeight(&font->font, iter->isize / 10.0f);

  end = textEnd(str, end);
  x = alignedX(stash, state->align, x, y, str, end);
  y += getVertAlign(stash, font, state->align, iter->isize);

  iter->x = iter->nextx = x;
  iter->y = iter->nexty = y;
  iter->spacing = state->spacing;
  iter->str = str;
  iter->next = str;
  iter->end = end;
  iter->codepoint = 0;
  iter->prevGlyphIndex = -1;
  iter->stepStatus = FNT_STEP_INCOMPLETE;
  return 1;
}

// Advances by one code point and returns 0 at the end. The quad is written only when stepStatus
// becomes FNT_STEP_GLYPH, so callers must check that before using it.
int fntTextIterNext(FNTstash* stash, FNTiter* iter, FNTglyphQuad* quad) {
  const char* str = iter->next;
  iter->str = iter->next;
  if (str == iter->end) return 0;
  iter->stepStatus = FNT_STEP_INCOMPLETE;
  int n = BASE_Utf8Next(str, (size_t)(iter->end - str), &iter->codepoint);
  if (n == 0) {
    // An ill-formed sequence ends the drawable part.
    iter->utf8state = 1;
    // This step still returns 1, with the status left incomplete; the next call then finds the end
    // and returns 0.
    iter->next = iter->end;
    return 1;
  }
  iter->next = str + n;
  // x and y keep the pen from before this glyph, while nextx and nexty move on past it.
  iter->x = iter->nextx;
  iter->y = iter->nexty;
  int atlasFull;
  FNTglyphSlot* glyph = getGlyph(stash, iter->font, iter->codepoint, iter->isize, iter->iblur, &atlasFull);
  if (glyph != nullptr) {
    getQuad(stash, iter->font, iter->prevGlyphIndex, glyph, iter->scale, iter->spacing, &iter->nextx, &iter->nexty,
            quad);
    iter->stepStatus = FNT_STEP_GLYPH;
  } else {
    // Separates a full atlas, where more room would help, from a glyph that cannot be had at all.
    iter->stepStatus = atlasFull ? FNT_STEP_ATLAS_FULL : FNT_STEP_NO_GLYPH;
  }
  iter->prevGlyphIndex = glyph != nullptr ? glyph->index : -1;
  return 1;
}

// Measures by running the same layout as drawing, so it may rasterise glyphs and fill the atlas.
// The return value is the pen advance, which can differ from the box width.
float fntTextBounds(FNTstash* stash, float x, float y, const char* str, const char* end, float* bounds) {
  FNTface* font = styleFont(stash);
  if (font == nullptr) return 0;
  const FNTstyle* state = getState(stash);
  int16_t isize = sizeInTenths(state->size);

  y += getVertAlign(stash, font, state->align, isize);
  // Starts as a point at the pen, so empty text gives a box of zero size and the box always
  // includes the starting position.
  float minx = x, maxx = x, miny = y, maxy = y;
  float startx = x;
  end = textEnd(str, end);

  bool topLeft = stash->params.flags & FNT_ZERO_TOPLEFT;
  forEachGlyph(stash, font, state, isize, str, end, &x, &y, [&](const FNTglyphQuad& q) {
    minx = std::fmin(minx, q.x0);
    maxx = std::fmax(maxx, q.x1);
    miny = std::fmin(miny, topLeft ? q.y0 : q.y1);
    maxy = std::fmax(maxy, topLeft ? q.y1 : q.y0);
  });

  float advance = x - startx;
  if (state->align & FNT_ALIGN_LEFT) {
  } else if (state->align & FNT_ALIGN_RIGHT) {
    // The text was laid out as if left-aligned, so the box is shifted afterwards. An advance of 40
    // moves it left by 40 for right alignment and by 20 for centred.
    minx -= advance;
    maxx -= advance;
  } else if (state->align & FNT_ALIGN_CENTER) {
    minx -= advance * 0.5f;
    maxx -= advance * 0.5f;
  }

  if (bounds != nullptr) {
    bounds[0] = minx;
    bounds[1] = miny;
    bounds[2] = maxx;
    bounds[3] = maxy;
  }
  return advance;
}

// Depends on the style alone and not on any text, so lines of different content get equal heights.
// The outputs stay untouched when there is no font.
void fntLineBounds(FNTstash* stash, float y, float* miny, float* maxy) {
  FNTface* font = styleFont(stash);
  if (font == nullptr) return;
  const FNTstyle* state = getState(stash);
  int16_t isize = sizeInTenths(state->size);

  y += getVertAlign(stash, font, state->align, isize);
  // At 20 pixels with ascender 0.8 and line height 1.2, a baseline at y 100 gives 84 to 108 when y
  // grows downward.
  if (stash->params.flags & FNT_ZERO_TOPLEFT) {
    *miny = y - font->ascender * (float)isize / 10.0f;
    *maxy = *miny + font->lineh * isize / 10.0f;
  } else {
    // y grows upward: the line reaches from the ascender down by one line height.
    *maxy = y + font->ascender * (float)isize / 10.0f;
    *miny = *maxy - font->lineh * isize / 10.0f;
  }
}

void fntVertMetrics(FNTstash* stash, float* ascender, float* descender, float* lineh) {
  FNTface* font = styleFont(stash);
  if (font == nullptr) return;
  // Uses the size rounded to tenths, so the metrics agree with the glyphs as drawn.
  int16_t isize = sizeInTenths(getState(stash)->size);
  if (ascender != nullptr) *ascender = font->ascender * isize / 10.0f;
  if (descender != nullptr) *descender = font->descender * isize / 10.0f;
  if (lineh != nullptr) *lineh = font->lineh * isize / 10.0f;
}

// The pointer stays the stash's property. Fetch it again after fntExpandAtlas or fntResetAtlas,
// which replace the pixels and may change the row width.
const unsigned char* fntGetTextureData(FNTstash* stash, int* width, int* height) {
  if (width != nullptr) *width = stash->params.width;
  if (height != nullptr) *height = stash->params.height;
  return stash->tex.Get();
}

// For callers that upload the texture themselves: hands out the changed rectangle once and marks
// it clean, so the caller must upload it when 1 comes back. On 0, dirty is not written.
int fntValidateTexture(FNTstash* stash, int* dirty) {
  if (stash->dirtyRect[0] < stash->dirtyRect[2] && stash->dirtyRect[1] < stash->dirtyRect[3]) {
    dirty[0] = stash->dirtyRect[0];
    dirty[1] = stash->dirtyRect[1];
    dirty[2] = stash->dirtyRect[2];
    dirty[3] = stash->dirtyRect[3];
    stash->dirtyRect[0] = stash->params.width;
    stash->dirtyRect[1] = stash->params.height;
    stash->dirtyRect[2] = 0;
    stash->dirtyRect[3] = 0;
    return 1;
  }
  return 0;
}

void fntDrawDebug(FNTstash* stash, float x, float y) {
  int w = stash->params.width;
  int h = stash->params.height;
  // One texel in from the corner is the middle of the 2 x 2 white block, so sampling there gives
  // solid white even with filtering.
  float u = w == 0 ? 0 : (1.0f / w);
  float v = h == 0 ? 0 : (1.0f / h);

  if (stash->nverts + 6 + 6 > kVertexCount) flush(stash);

  // Translucent background under the atlas, sampled from the white block.
  vertex(stash, x + 0, y + 0, u, v, 0x0fffffff);
  vertex(stash, x + w, y + h, u, v, 0x0fffffff);
  vertex(stash, x + w, y + 0, u, v, 0x0fffffff);
  vertex(stash, x + 0, y + 0, u, v, 0x0fffffff);
  vertex(stash, x + 0, y + h, u, v, 0x0fffffff);
  vertex(stash, x + w, y + h, u, v, 0x0fffffff);

  // The whole atlas at one pixel per texel, drawn over the background.
  vertex(stash, x + 0, y + 0, 0, 0, 0xffffffff);
  vertex(stash, x + w, y + h, 1, 1, 0xffffffff);
  vertex(stash, x + w, y + 0, 1, 0, 0xffffffff);
  vertex(stash, x + 0, y + 0, 0, 0, 0xffffffff);
  vertex(stash, x + 0, y + h, 0, 1, 0xffffffff);
  vertex(stash, x + w, y + h, 1, 1, 0xffffffff);

  // The skyline, one pixel thick.
  for (int i = 0; i < stash->atlas->nnodes; i++) {
    const FNTskylineNode* n = &stash->atlas->nodes[i];
    if (stash->nverts + 6 > kVertexCount) flush(stash);
    // A node's y is its first free row, so the line runs just past the occupied pixels.
    float nx0 = x + n->x, ny0 = y + n->y, nx1 = x + n->x + n->width, ny1 = y + n->y + 1;
    vertex(stash, nx0, ny0, u, v, 0xc00000ff);
    vertex(stash, nx1, ny1, u, v, 0xc00000ff);
    vertex(stash, nx1, ny0, u, v, 0xc00000ff);
    vertex(stash, nx0, ny0, u, v, 0xc00000ff);
    vertex(stash, nx0, ny1, u, v, 0xc00000ff);
    vertex(stash, nx1, ny1, u, v, 0xc00000ff);
  }
  flush(stash);
}
