// Text of the vector context: fonts, text state, drawing strings as triangle
// lists over the font atlas, measuring, glyph positions and line breaking.
#include <cmath>
#include <cstring>

#include "vecgfx/vx_internal.h"

namespace {

float quantize(float a, float d) { return ((int)(a / d + 0.5f)) * d; }

// The state transform's scale, in hundredths, between 0.01 and 4. The lower
// bound keeps a collapsed transform from dividing positions by zero.
float fontScale(const VXdrawState* state) {
  float s = vxAverageScale(state->xform);
  if (!(s > 0.0f)) s = 0.0f;
  if (s > 4.0f) s = 4.0f;
  s = quantize(s, 0.01f);
  return s < 0.01f ? 0.01f : s;
}

float textScale(VXcontext* ctx) { return fontScale(vxState(ctx)) * ctx->devicePxRatio; }

void setFontStyle(VXcontext* ctx, float scale) {
  const VXdrawState* state = vxState(ctx);
  fntSetSize(ctx->fs, state->fontSize * scale);
  fntSetSpacing(ctx->fs, state->letterSpacing * scale);
  fntSetBlur(ctx->fs, state->fontBlur * scale);
  fntSetAlign(ctx->fs, state->textAlign);
  fntSetFont(ctx->fs, state->fontId);
}

// Uploads the part of the atlas that changed to the current font image.
void flushTextTexture(VXcontext* ctx) {
  int dirty[4];
  if (!fntValidateTexture(ctx->fs, dirty)) return;
  int fontImage = ctx->fontImages[ctx->fontImageIdx];
  if (fontImage == 0) return;
  int iw, ih;
  const unsigned char* data = fntGetTextureData(ctx->fs, &iw, &ih);
  ctx->params.renderUpdateTexture(ctx->params.userPtr, fontImage, dirty[0], dirty[1], dirty[2] - dirty[0],
                                  dirty[3] - dirty[1], data);
}

// Moves to the next, larger font image and starts its atlas empty. Without
// the memory for the larger atlas the current image and atlas stay (a new
// image is kept for the next attempt): 0.
int allocTextAtlas(VXcontext* ctx) {
  flushTextTexture(ctx);
  if (ctx->fontImageIdx >= VX_MAX_FONTIMAGES - 1) return 0;
  int iw = 0, ih = 0;
  if (ctx->fontImages[ctx->fontImageIdx + 1] != 0) {
    vxImageSize(ctx, ctx->fontImages[ctx->fontImageIdx + 1], &iw, &ih);
  } else {
    vxImageSize(ctx, ctx->fontImages[ctx->fontImageIdx], &iw, &ih);
    if (iw > ih)
      ih *= 2;
    else
      iw *= 2;
    if (iw > VX_MAX_FONTIMAGE_SIZE || ih > VX_MAX_FONTIMAGE_SIZE) iw = ih = VX_MAX_FONTIMAGE_SIZE;
    if (iw <= 0 || ih <= 0) return 0;
    int image = ctx->params.renderCreateTexture(ctx->params.userPtr, VX_TEX_ALPHA, iw, ih, 0, nullptr);
    // Without a new image the glyphs would go to an atlas nobody shows.
    if (image == 0) return 0;
    ctx->fontImages[ctx->fontImageIdx + 1] = image;
  }
  if (!fntResetAtlas(ctx->fs, iw, ih)) return 0;
  ++ctx->fontImageIdx;
  return 1;
}

void renderText(VXcontext* ctx, const VXvertex* verts, int nverts) {
  VXdrawState* state = vxState(ctx);
  VXpaint paint = state->fill;
  paint.image = ctx->fontImages[ctx->fontImageIdx];
  vxMultiplyAlphaPaint(&paint, state->alpha);
  ctx->params.renderTriangles(ctx->params.userPtr, &paint, state->compositeOperation, &state->scissor, verts, nverts);
  ctx->drawCallCount++;
  ctx->textTriCount += nverts / 3;
}

// One step of the iterator; when the glyph did not fit, takes a larger atlas
// and steps again from the same place.
int iterStep(VXcontext* ctx, FNTiter* iter, FNTiter* prevIter, FNTglyphQuad* q) {
  if (!fntTextIterNext(ctx->fs, iter, q)) return 0;
  if (iter->stepStatus == FNT_STEP_ATLAS_FULL && allocTextAtlas(ctx)) {
    *iter = *prevIter;
    fntTextIterNext(ctx->fs, iter, q);
  }
  *prevIter = *iter;
  return 1;
}

bool isCjk(uint32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF);
}

enum CodepointType { kSpace, kNewline, kChar, kCjkChar };

// A text box lays its rows out left-aligned, keeping the vertical alignment;
// returns the horizontal alignment and the step from one row to the next
// (downward: y grows upward).
int beginTextBox(VXcontext* ctx, float* rowStep) {
  VXdrawState* state = vxState(ctx);
  int halign = state->textAlign & (VX_ALIGN_LEFT | VX_ALIGN_CENTER | VX_ALIGN_RIGHT);
  int valign = state->textAlign & (VX_ALIGN_TOP | VX_ALIGN_MIDDLE | VX_ALIGN_BOTTOM | VX_ALIGN_BASELINE);
  float lineh = 0;
  vxTextMetrics(ctx, nullptr, nullptr, &lineh);
  *rowStep = -lineh * state->lineHeight;
  state->textAlign = VX_ALIGN_LEFT | valign;
  return halign;
}

// Where a row of the given width starts inside a box row.
float rowShift(int halign, float breakRowWidth, float width) {
  if (halign & VX_ALIGN_LEFT) return 0;
  if (halign & VX_ALIGN_CENTER) return breakRowWidth * 0.5f - width * 0.5f;
  if (halign & VX_ALIGN_RIGHT) return breakRowWidth - width;
  return 0;
}

}  // namespace

int vxCreateFont(VXcontext* ctx, const char* name, const char* filename) { return fntAddFont(ctx->fs, name, filename); }

int vxCreateFontMem(VXcontext* ctx, const char* name, unsigned char* data, int ndata, int freeData) {
  return fntAddFontMem(ctx->fs, name, data, ndata, freeData);
}

int vxFindFont(VXcontext* ctx, const char* name) {
  if (name == nullptr) return -1;
  return fntGetFontByName(ctx->fs, name);
}

int vxAddFallbackFontId(VXcontext* ctx, int baseFont, int fallbackFont) {
  if (baseFont == -1 || fallbackFont == -1) return 0;
  return fntAddFallbackFont(ctx->fs, baseFont, fallbackFont);
}

int vxAddFallbackFont(VXcontext* ctx, const char* baseFont, const char* fallbackFont) {
  return vxAddFallbackFontId(ctx, vxFindFont(ctx, baseFont), vxFindFont(ctx, fallbackFont));
}

void vxFontSize(VXcontext* ctx, float size) { vxState(ctx)->fontSize = size; }
void vxFontBlur(VXcontext* ctx, float blur) { vxState(ctx)->fontBlur = blur; }
void vxTextLetterSpacing(VXcontext* ctx, float spacing) { vxState(ctx)->letterSpacing = spacing; }
void vxTextLineHeight(VXcontext* ctx, float lineHeight) { vxState(ctx)->lineHeight = lineHeight; }
void vxTextAlign(VXcontext* ctx, int align) { vxState(ctx)->textAlign = align; }
void vxFontFaceId(VXcontext* ctx, int font) { vxState(ctx)->fontId = font; }
void vxFontFace(VXcontext* ctx, const char* font) { vxState(ctx)->fontId = vxFindFont(ctx, font); }

float vxText(VXcontext* ctx, float x, float y, const char* string, const char* end) {
  VXdrawState* state = vxState(ctx);
  float scale = textScale(ctx);
  float invscale = 1.0f / scale;
  if (end == nullptr) end = string + std::strlen(string);
  if (state->fontId == -1) return x;
  // A position that is not a number has nowhere to put glyphs.
  if (!std::isfinite(x * scale) || !std::isfinite(y * scale)) return x;

  setFontStyle(ctx, scale);

  int len = (int)(end - string);
  int cverts = (len > 2 ? len : 2) * 6;
  VXvertex* verts = vxAllocTempVerts(ctx, cverts);
  if (verts == nullptr) return x;

  FNTiter iter, prevIter;
  if (!fntTextIterInit(ctx->fs, &iter, x * scale, y * scale, string, end)) return x;
  prevIter = iter;
  FNTglyphQuad q;
  int nverts = 0;
  while (fntTextIterNext(ctx->fs, &iter, &q)) {
    if (iter.stepStatus == FNT_STEP_ATLAS_FULL) {
      // Draw what was gathered with the old atlas, then retry on a larger one.
      if (nverts != 0) {
        renderText(ctx, verts, nverts);
        nverts = 0;
      }
      if (!allocTextAtlas(ctx)) break;
      iter = prevIter;
      fntTextIterNext(ctx->fs, &iter, &q);
      if (iter.stepStatus != FNT_STEP_GLYPH) break;
    }
    prevIter = iter;
    // Tiny glyphs and bytes after a malformed sequence draw nothing.
    if (iter.stepStatus != FNT_STEP_GLYPH) continue;

    float c[4 * 2];
    vxTransformPoint(&c[0], &c[1], state->xform, q.x0 * invscale, q.y0 * invscale);
    vxTransformPoint(&c[2], &c[3], state->xform, q.x1 * invscale, q.y0 * invscale);
    vxTransformPoint(&c[4], &c[5], state->xform, q.x1 * invscale, q.y1 * invscale);
    vxTransformPoint(&c[6], &c[7], state->xform, q.x0 * invscale, q.y1 * invscale);
    if (nverts + 6 <= cverts) {
      // y grows upward here: order the corners to keep the triangles' orientation.
      vxSetVertex(&verts[nverts++], c[0], c[1], q.s0, q.t0);
      vxSetVertex(&verts[nverts++], c[2], c[3], q.s1, q.t0);
      vxSetVertex(&verts[nverts++], c[4], c[5], q.s1, q.t1);
      vxSetVertex(&verts[nverts++], c[0], c[1], q.s0, q.t0);
      vxSetVertex(&verts[nverts++], c[4], c[5], q.s1, q.t1);
      vxSetVertex(&verts[nverts++], c[6], c[7], q.s0, q.t1);
    }
  }

  flushTextTexture(ctx);
  renderText(ctx, verts, nverts);
  return iter.nextx / scale;
}

void vxTextBox(VXcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end) {
  VXdrawState* state = vxState(ctx);
  if (state->fontId == -1) return;
  int oldAlign = state->textAlign;
  float rowStep;
  int halign = beginTextBox(ctx, &rowStep);

  VXtextRow rows[2];
  int nrows;
  while ((nrows = vxTextBreakLines(ctx, string, end, breakRowWidth, rows, 2)) > 0) {
    for (int i = 0; i < nrows; i++) {
      const VXtextRow* row = &rows[i];
      vxText(ctx, x + rowShift(halign, breakRowWidth, row->width), y, row->start, row->end);
      y += rowStep;
    }
    string = rows[nrows - 1].next;
  }
  state->textAlign = oldAlign;
}

float vxTextBounds(VXcontext* ctx, float x, float y, const char* string, const char* end, float* bounds) {
  const VXdrawState* state = vxState(ctx);
  // Without a usable font the box is all zero, never left as the caller had it.
  if (bounds != nullptr) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
  if (state->fontId == -1) return 0;
  float scale = textScale(ctx);
  float invscale = 1.0f / scale;
  setFontStyle(ctx, scale);

  float width = fntTextBounds(ctx->fs, x * scale, y * scale, string, end, bounds);
  if (bounds != nullptr) {
    // Use line bounds for the height, so that all lines of a font are equally tall.
    fntLineBounds(ctx->fs, y * scale, &bounds[1], &bounds[3]);
    for (int i = 0; i < 4; i++) bounds[i] *= invscale;
  }
  return width * invscale;
}

void vxTextBoxBounds(VXcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end,
                     float* bounds) {
  VXdrawState* state = vxState(ctx);
  if (state->fontId == -1) {
    if (bounds != nullptr) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
    return;
  }
  float scale = textScale(ctx);
  float invscale = 1.0f / scale;
  int oldAlign = state->textAlign;
  float rowStep;
  int halign = beginTextBox(ctx, &rowStep);

  float minx = x, maxx = x, miny = y, maxy = y;
  setFontStyle(ctx, scale);
  float rminy = 0, rmaxy = 0;
  fntLineBounds(ctx->fs, 0, &rminy, &rmaxy);
  rminy *= invscale;
  rmaxy *= invscale;

  VXtextRow rows[2];
  int nrows;
  while ((nrows = vxTextBreakLines(ctx, string, end, breakRowWidth, rows, 2)) > 0) {
    for (int i = 0; i < nrows; i++) {
      const VXtextRow* row = &rows[i];
      float dx = rowShift(halign, breakRowWidth, row->width);
      minx = std::fmin(minx, x + row->minx + dx);
      maxx = std::fmax(maxx, x + row->maxx + dx);
      miny = std::fmin(miny, y + rminy);
      maxy = std::fmax(maxy, y + rmaxy);
      y += rowStep;
    }
    string = rows[nrows - 1].next;
  }
  state->textAlign = oldAlign;

  if (bounds != nullptr) {
    bounds[0] = minx;
    bounds[1] = miny;
    bounds[2] = maxx;
    bounds[3] = maxy;
  }
}

int vxTextGlyphPositions(VXcontext* ctx, float x, float y, const char* string, const char* end,
                         VXglyphPosition* positions, int maxPositions) {
  const VXdrawState* state = vxState(ctx);
  if (state->fontId == -1) return 0;
  float scale = textScale(ctx);
  float invscale = 1.0f / scale;
  if (end == nullptr) end = string + std::strlen(string);
  if (string == end || maxPositions <= 0) return 0;
  setFontStyle(ctx, scale);

  FNTiter iter, prevIter;
  if (!fntTextIterInit(ctx->fs, &iter, x * scale, y * scale, string, end)) return 0;
  prevIter = iter;
  FNTglyphQuad q;
  int npos = 0;
  while (iterStep(ctx, &iter, &prevIter, &q)) {
    if (iter.stepStatus == FNT_STEP_INCOMPLETE) break;
    if (iter.stepStatus != FNT_STEP_GLYPH) q.x0 = q.x1 = iter.x;
    positions[npos].str = iter.str;
    positions[npos].x = iter.x * invscale;
    positions[npos].minx = std::fmin(iter.x, q.x0) * invscale;
    positions[npos].maxx = std::fmax(iter.nextx, q.x1) * invscale;
    npos++;
    if (npos >= maxPositions) break;
  }
  return npos;
}

void vxTextMetrics(VXcontext* ctx, float* ascender, float* descender, float* lineh) {
  const VXdrawState* state = vxState(ctx);
  if (state->fontId == -1) return;
  float scale = textScale(ctx);
  float invscale = 1.0f / scale;
  setFontStyle(ctx, scale);
  fntVertMetrics(ctx->fs, ascender, descender, lineh);
  if (ascender != nullptr) *ascender *= invscale;
  if (descender != nullptr) *descender *= invscale;
  if (lineh != nullptr) *lineh *= invscale;
}

int vxTextBreakLines(VXcontext* ctx, const char* string, const char* end, float breakRowWidth, VXtextRow* rows,
                     int maxRows) {
  const VXdrawState* state = vxState(ctx);
  if (maxRows <= 0 || state->fontId == -1) return 0;
  float scale = textScale(ctx);
  float invscale = 1.0f / scale;
  if (end == nullptr) end = string + std::strlen(string);
  if (string == end) return 0;
  setFontStyle(ctx, scale);
  breakRowWidth *= scale;

  // The row being built (rowStart null: skipping white space before it), the
  // last place where it may break, and the start of the current word; x
  // positions are absolute, widths relative to the row's start.
  const char* rowStart = nullptr;
  const char* rowEnd = nullptr;
  float rowStartX = 0, rowWidth = 0, rowMinX = 0, rowMaxX = 0;
  const char* breakEnd = nullptr;
  float breakWidth = 0, breakMaxX = 0;
  const char* wordStart = nullptr;
  float wordStartX = 0, wordMinX = 0;
  int type = kSpace, ptype = kSpace;
  uint32_t pcodepoint = 0;
  int nrows = 0;

  auto emit = [&](const char* start, const char* stop, const char* next, float width, float minx, float maxx) {
    rows[nrows].start = start;
    rows[nrows].end = stop;
    rows[nrows].next = next;
    rows[nrows].width = width * invscale;
    rows[nrows].minx = minx * invscale;
    rows[nrows].maxx = maxx * invscale;
    nrows++;
    return nrows >= maxRows;
  };
  auto startRow = [&](const FNTiter& it, const FNTglyphQuad& quad, float startX, const char* start, float minX) {
    rowStartX = startX;
    rowStart = start;
    rowEnd = it.next;
    rowWidth = it.nextx - rowStartX;
    rowMinX = minX - rowStartX;
    rowMaxX = quad.x1 - rowStartX;
    breakEnd = rowStart;
    breakWidth = 0;
    breakMaxX = 0;
  };

  FNTiter iter, prevIter;
  if (!fntTextIterInit(ctx->fs, &iter, 0, 0, string, end)) return 0;
  prevIter = iter;
  FNTglyphQuad q;
  // The current character starts a word.
  auto startWord = [&] {
    wordStart = iter.str;
    wordStartX = iter.x;
    wordMinX = q.x0;
  };
  while (iterStep(ctx, &iter, &prevIter, &q)) {
    // Bytes after a malformed sequence end the text.
    if (iter.stepStatus == FNT_STEP_INCOMPLETE) break;
    if (iter.stepStatus != FNT_STEP_GLYPH) q.x0 = q.x1 = iter.x;

    uint32_t cp = iter.codepoint;
    if (cp == 9 || cp == 11 || cp == 12 || cp == 32 || cp == 0xA0)
      type = kSpace;
    else if (cp == 10)
      type = pcodepoint == 13 ? kSpace : kNewline;
    else if (cp == 13)
      type = pcodepoint == 10 ? kSpace : kNewline;
    else if (cp == 0x85)
      type = kNewline;
    else
      type = isCjk(cp) ? kCjkChar : kChar;
    bool isChar = type == kChar || type == kCjkChar;

    if (type == kNewline) {
      if (emit(rowStart != nullptr ? rowStart : iter.str, rowEnd != nullptr ? rowEnd : iter.str, iter.next, rowWidth,
               rowMinX, rowMaxX))
        return nrows;
      // White space at the start of the next row is skipped.
      breakEnd = rowStart;
      breakWidth = 0;
      breakMaxX = 0;
      rowStart = nullptr;
      rowEnd = nullptr;
      rowWidth = rowMinX = rowMaxX = 0;
    } else if (rowStart == nullptr) {
      if (isChar) {
        startRow(iter, q, iter.x, iter.str, q.x0);
        startWord();
      }
    } else {
      float nextWidth = iter.nextx - rowStartX;
      // The row as it stands without this character.
      float keptWidth = rowWidth, keptMaxX = rowMaxX;
      if (isChar) {
        rowEnd = iter.next;
        rowWidth = iter.nextx - rowStartX;
        rowMaxX = q.x1 - rowStartX;
      }
      // The end of a word (or the place before any ideograph) is a place to
      // break; the row broken there ends before this character.
      if (((ptype == kChar || ptype == kCjkChar) && type == kSpace) || type == kCjkChar) {
        breakEnd = iter.str;
        breakWidth = keptWidth;
        breakMaxX = keptMaxX;
      }
      if ((ptype == kSpace && isChar) || type == kCjkChar) {
        startWord();
      }
      if (isChar && nextWidth > breakRowWidth) {
        if (breakEnd == rowStart) {
          // One word wider than the row: break it at this character.
          if (emit(rowStart, iter.str, iter.str, keptWidth, rowMinX, keptMaxX)) return nrows;
          startRow(iter, q, iter.x, iter.str, q.x0);
          startWord();
        } else {
          // Break after the last word; the new row starts with the current word.
          if (emit(rowStart, breakEnd, wordStart, breakWidth, rowMinX, breakMaxX)) return nrows;
          startRow(iter, q, wordStartX, wordStart, wordMinX);
        }
      }
    }
    pcodepoint = iter.codepoint;
    ptype = type;
  }

  if (rowStart != nullptr) emit(rowStart, rowEnd, end, rowWidth, rowMinX, rowMaxX);
  return nrows;
}
