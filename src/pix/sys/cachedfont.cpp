// Cached-font text: glyphs rendered once through the window layer, then
// blended from their cached coverage.
#include "pix/sys/cachedfont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "pix/combine.h"
#include "pix/rect.h"
#include "pix/sys/sysbitmap.h"
#include "shim/gdi.h"
#include "shim/text.h"

namespace {

// The scratch raster every font renders its characters into.
PIX_SysBitmap* s_tempbitmap = nullptr;
// Counts the living PIX_CachedFont objects: the constructor adds one, and the last destructor
// frees the scratch raster. The raster itself is made on first use.
int s_tempbitmap_refcnt = 0;

// Makes the scratch raster at least size x size, set up for white text on black.
PIX_SysBitmap* tempBitmap(int size) {
  if (!s_tempbitmap) s_tempbitmap = new PIX_SysBitmap();
  // The raster only grows. The text colours are set again after each resize; white on black makes
  // the brightness of a pixel the glyph's coverage.
  if (s_tempbitmap->getWidth() < size || s_tempbitmap->getHeight() < size) {
    s_tempbitmap->resize(size, size);
    HDC dc = s_tempbitmap->getDC();
    ::SetTextColor(dc, 0xFFFFFF);
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, 0);
  }
  return s_tempbitmap;
}

int _charSortFunc(const void* a, const void* b) {
  return static_cast<const PIX_CachedFont::Glyph*>(a)->code - static_cast<const PIX_CachedFont::Glyph*>(b)->code;
}

// Coverage renderers over one combiner: Normal scales the weight by the
// coverage, Mono draws every covered pixel at one weight, Effect does the same
// with the effect colour where the coverage is partial.
template <class C>
struct GlyphRenderer {
  static void Normal(const unsigned char* cov, PIX_pixel* d, int gw, std::ptrdiff_t span, int w, int h, int r, int g,
                     int b, int a256) {
    for (int y = 0; y < h; ++y, cov += gw, d += span)
      for (int x = 0; x < w; ++x) {
        int c = cov[x];
        if (!c) continue;
        // At full strength c + 1 lets coverage 255 reach the full weight 256. Otherwise an alpha
        // above 1 can strengthen thin coverage, up to the same limit: a256 = 512 turns 100 into
        // 200 and 200 into 256.
        int wt = a256 == 256 ? c + 1 : std::min(c * a256 / 256, 256);
        C::doPix(d + x, r, g, b, 255, wt);
      }
  }
  static void Effect(const unsigned char* cov, PIX_pixel* d, int gw, std::ptrdiff_t span, int w, int h, int r, int g,
                     int b, int a256, int er, int eg, int eb) {
    for (int y = 0; y < h; ++y, cov += gw, d += span)
      for (int x = 0; x < w; ++x) {
        int c = cov[x];
        // 255 is ink; other non-zero coverage is the 128 that RenderGlyph writes for shadow and
        // outline pixels. Mono glyphs hold just 0 and 255.
        if (c == 255)
          C::doPix(d + x, r, g, b, 255, a256);
        else if (c)
          C::doPix(d + x, er, eg, eb, 255, a256);
      }
  }
};

}  // namespace

PIX_CachedFont::PIX_CachedFont() {
  // A zeroed record has offset 0, which stands for a character not rendered yet.
  memset(m_lowglyphs, 0, sizeof m_lowglyphs);
  ++s_tempbitmap_refcnt;
}

PIX_CachedFont::~PIX_CachedFont() {
  if ((m_flags & PIX_FONT_OWNSFONT) && m_font) DeleteObject(m_font);
  if (--s_tempbitmap_refcnt == 0) {
    delete s_tempbitmap;
    s_tempbitmap = nullptr;
  }
}

void PIX_CachedFont::SetFromHFont(HGDIOBJ font, int flags) {
  // Must come before m_flags is overwritten, since the old flags tell whether the old font is
  // owned. Setting the same handle again keeps it alive.
  if ((m_flags & PIX_FONT_OWNSFONT) && m_font && m_font != font) DeleteObject(m_font);
  m_flags = flags;
  m_font = font;
  if (font) {
    HDC dc = tempBitmap(256)->getDC();
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    m_lineheight = tm.tmHeight;
    if (old) SelectObject(dc, old);
  }
  memset(m_lowglyphs, 0, sizeof m_lowglyphs);
  m_highglyphs.Resize(0);
  m_glyphpixels.Resize(0);
  // With this flag these 128 characters are all there will be: RenderGlyph refuses higher codes
  // later.
  if (flags & PIX_FONT_PRERENDER)
    for (int c = 0; c < 128; ++c) RenderGlyph((unsigned short)c);
}

// This setter and the next three return the previous value, so a caller can put it back. The cache
// holds coverage, not colour, so nothing needs rendering again.
PIX_pixel PIX_CachedFont::SetTextColor(PIX_pixel colour) { return std::exchange(m_textcolor, colour); }

PIX_pixel PIX_CachedFont::SetBkColor(PIX_pixel colour) { return std::exchange(m_bkcolor, colour); }

PIX_pixel PIX_CachedFont::SetEffectColor(PIX_pixel colour) { return std::exchange(m_effectcolor, colour); }

int PIX_CachedFont::SetBkMode(int mode) { return std::exchange(m_bkmode, mode); }

void PIX_CachedFont::SetCombineMode(int mode, float alpha) {
  m_combinemode = mode;
  m_alpha = alpha;
}

// Decodes one character into out and returns the length by which measure and DrawText step through
// the text.
int PIX_CachedFont::utf8char(const char* s, int len, unsigned short* out) {
  uint32_t cp = 0;
  int n = BASE_Utf8Read(s, len > 0 ? (size_t)len : 1, &cp);
  // The glyph cache holds the Basic Multilingual Plane; others show as spaces.
  *out = cp > 0xFFFF ? ' ' : (unsigned short)cp;
  return n;
}

// Low codes index a table and always find a record, rendered or not; higher codes need
// m_highglyphs sorted. A pointer into that array holds until it is resized or sorted.
PIX_CachedFont::Glyph* PIX_CachedFont::findChar(unsigned short code) {
  if (code < 128) return &m_lowglyphs[code];
  int n = (int)(m_highglyphs.GetSize() / (int64_t)sizeof(Glyph));
  if (n == 0) return nullptr;
  Glyph key{};
  key.code = code;
  return static_cast<Glyph*>(bsearch(&key, m_highglyphs.Get(), (size_t)n, sizeof(Glyph), _charSortFunc));
}

// Draws one character through the window layer into the scratch raster, appends its coverage to
// m_glyphpixels, reworks it there as the font flags ask (trimming, turning, thresholding) and
// files a record with its place and measures. It refuses without a font or with a line height
// above 1023.
bool PIX_CachedFont::RenderGlyph(unsigned short code) {
  if (m_lineheight > 1023 || !m_font) return false;
  bool appended = false;
  if (code >= 128 && !findChar(code)) {
    if (m_flags & PIX_FONT_PRERENDER) return false;
    int64_t old = m_highglyphs.GetSize();
    m_highglyphs.Resize(old + (int64_t)sizeof(Glyph));
    if (m_highglyphs.GetSize() != old + (int64_t)sizeof(Glyph)) return false;
    Glyph* g = reinterpret_cast<Glyph*>(static_cast<char*>(m_highglyphs.Get()) + old);
    memset(g, 0, sizeof *g);
    g->code = code;
    appended = true;
  }
  Glyph rec{};
  rec.code = code;
  // A negative offset records a failure: readyGlyph renders only on 0, so a character that could
  // not be drawn is not tried again at each use.
  rec.offset = -1;  // until the coverage is stored

  const int s = m_lineheight < 1 ? 10 : 2 * m_lineheight + 8;
  PIX_SysBitmap* tb = tempBitmap(s);
  HDC dc = tb->getDC();
  // Margin on both sides for ink that reaches outside the character's advance: 2 columns for a
  // line height under 16, 4 for one of 32.
  const int p = m_lineheight < 16 ? 2 : m_lineheight / 16 + 2;
  if (dc) {
    HGDIOBJ old = SelectObject(dc, m_font);
    char text[5];
    text[BASE_Utf8Encode(code, text)] = 0;
    RECT m{0, 0, 0, 0};
    SHIM_DrawText(dc, text, -1, &m, SHIM_DT_CALCRECT | SHIM_DT_SINGLELINE | SHIM_DT_NOPREFIX);
    int w = m.right, h = m.bottom;
    // The scratch raster may still hold an earlier character, so the whole padded area is
    // blackened first.
    PIX_FillRect(tb, 0, 0, w + 2 * p, h, 0, 1.0f, PIX_COMBINE_COPY);
    RECT box{p, 0, w + 2 * p, h};
    SHIM_DrawText(dc, text, -1, &box, SHIM_DT_SINGLELINE | SHIM_DT_NOPREFIX | SHIM_DT_NOCLIP);
    if (old) SelectObject(dc, old);
    int boxw = std::min(w + 2 * p, tb->getWidth());
    w = std::min(w, tb->getWidth());
    h = std::min(h, tb->getHeight());
    if (w >= 1 && h >= 1) {
      // Blurred with the margins included, so that the softened edge has room to spread before the
      // columns are trimmed.
      if (m_flags & PIX_FONT_BLUR) PIX_Blur(tb, tb, 0, 0, 0, 0, boxw, h);
      int64_t base = m_glyphpixels.GetSize();
      int64_t need = (int64_t)boxw * h;
      m_glyphpixels.Resize(base + need);
      if (m_glyphpixels.GetSize() == base + need) {
        unsigned char* cov = static_cast<unsigned char*>(m_glyphpixels.Get()) + base;
        const int span = tb->getRowSpan();
        // The kept columns start out as the character's advance and grow only where a margin
        // column has non-zero coverage, so a space keeps its full width.
        int left = p, right = std::min(p + w, boxw);
        for (int y = 0; y < h; ++y) {
          int row = tb->isFlipped() ? tb->getHeight() - 1 - y : y;
          const unsigned char* src = reinterpret_cast<const unsigned char*>(tb->getBits() + (size_t)row * span);
          unsigned char* dst = cov + (size_t)y * boxw;
          for (int x = 0; x < boxw; ++x) {
            unsigned char c = src[x * 4 + 2];
            if (m_flags & PIX_FONT_INVERT) c = (unsigned char)(255 - c);
            dst[x] = c;
            if (c && x < left) left = x;
            if (c && x >= right) right = x + 1;
          }
        }
        // Keep only the inked columns (and the advance between them).
        int gw = right - left;
        // Packing in place works from the top row down because each row moves to a lower address:
        // with boxw = 20, left = 3 and gw = 12, row 1 moves from 23 to 12. The two ranges may
        // overlap, hence memmove.
        for (int y = 0; y < h; ++y) memmove(cov + (size_t)y * gw, cov + (size_t)y * boxw + left, (size_t)gw);
        m_glyphpixels.Resize(base + (int64_t)gw * h);
        cov = static_cast<unsigned char*>(m_glyphpixels.Get()) + base;
        int gh = h;
        if (m_flags & PIX_FONT_VERTICAL) {
          std::vector<unsigned char> turned((size_t)gw * gh);
          bool ccw = (m_flags & PIX_FONT_BOTTOMUP) != 0;
          for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) {
              // Clockwise, the top row becomes the right-hand column; with BOTTOMUP it becomes the
              // left one. In a glyph 5 wide and 8 high the pixel (0, 0) goes to (7, 0) or to (0,
              // 4).
              int nx = ccw ? y : gh - 1 - y, ny = ccw ? gw - 1 - x : x;
              turned[(size_t)ny * gh + nx] = cov[(size_t)y * gw + x];
            }
          memcpy(cov, turned.data(), turned.size());
          std::swap(gw, gh);
        }
        if (m_flags & (PIX_FONT_MONO | PIX_FONT_SHADOW | PIX_FONT_OUTLINE)) {
          for (int i = 0; i < gw * gh; ++i) cov[i] = cov[i] > 130 ? 255 : 0;
          bool shadow = (m_flags & PIX_FONT_SHADOW) != 0, outline = !shadow && (m_flags & PIX_FONT_OUTLINE);
          // Tests for exactly 255, so the 128 marks written in this pass never breed further
          // marks.
          auto full = [&](int x, int y) { return x >= 0 && y >= 0 && x < gw && y < gh && cov[y * gw + x] == 255; };
          if (shadow || outline)
            for (int y = 0; y < gh; ++y)
              for (int x = 0; x < gw; ++x) {
                if (cov[y * gw + x]) continue;
                // A shadow falls to the right, below and diagonally between; an outline takes the
                // four direct neighbours. Marks stay inside the glyph's box, which is not widened
                // for them.
                bool mark = shadow ? full(x - 1, y) || full(x - 1, y - 1) || full(x, y - 1)
                                   : full(x - 1, y) || full(x + 1, y) || full(x, y - 1) || full(x, y + 1);
                if (mark) cov[y * gw + x] = 128;
              }
        }
        // Stored plus one, so that a glyph at the very start of m_glyphpixels does not look
        // unrendered.
        rec.offset = (int)base + 1;
        rec.width = gw;
        rec.height = gh;
        // The advance is the measured text width, not the kept one, which may include ink from the
        // margins. overhang is how many kept columns lie before the pen position.
        rec.advance = w;
        rec.overhang = p - left;
      }
    }
  }
  // Store the outcome in the record, which may have moved, then keep the
  // array sorted whatever happened.
  Glyph* g = code < 128 ? &m_lowglyphs[code] : nullptr;
  if (!g) {
    int n = (int)(m_highglyphs.GetSize() / (int64_t)sizeof(Glyph));
    Glyph* all = static_cast<Glyph*>(m_highglyphs.Get());
    // A plain scan, since a record just appended leaves the array unsorted until the qsort below.
    for (int i = 0; i < n && !g; ++i)
      if (all[i].code == code) g = &all[i];
  }
  if (g) *g = rec;
  int n = (int)(m_highglyphs.GetSize() / (int64_t)sizeof(Glyph));
  if (appended && n >= 2) qsort(m_highglyphs.Get(), (size_t)n, sizeof(Glyph), _charSortFunc);
  return rec.offset > 0;
}

// Renders on first use. The record returned is good until another character is rendered, so
// measure and DrawText finish with one before asking for the next.
PIX_CachedFont::Glyph* PIX_CachedFont::readyGlyph(unsigned short code) {
  Glyph* g = findChar(code);
  if (!g || g->offset == 0) {
    RenderGlyph(code);
    g = findChar(code);  // rendering may have moved or sorted the records
  }
  if (!g || g->offset <= 0) return nullptr;
  if ((int64_t)g->offset - 1 + (int64_t)g->width * g->height > m_glyphpixels.GetSize()) return nullptr;
  return g;
}

int PIX_CachedFont::measure(const char* text, int len, RECT* r, unsigned flags) {
  const bool vertical = (m_flags & PIX_FONT_VERTICAL) != 0;
  int penx = 0, peny = 0, width = 0, height = 0;
  for (int i = 0; i < len && text[i];) {
    unsigned short code;
    i += utf8char(text + i, len - i, &code);
    if (code == 13) continue;
    if (code == 10 && !(flags & PIX_DT_SINGLELINE)) {
      if (vertical)
        penx += m_lineheight, peny = 0;
      else
        penx = 0, peny += m_lineheight;
      continue;
    }
    if (code == 10) code = ' ';
    const Glyph* g = readyGlyph(code);
    if (!g) continue;
    if (vertical) {
      height = std::max({height, peny + g->advance, peny + g->height - g->overhang});
      width = std::max(width, penx + g->width);
      peny += g->advance;
    } else {
      // Ink may end beyond the advance: with the pen at 0, advance 8, width 11 and overhang 1 the
      // text is 10 wide. Only glyphs extend the size, so a line break at the end adds nothing.
      width = std::max({width, penx + g->advance, penx + g->width - g->overhang});
      height = std::max(height, peny + g->height);
      penx += g->advance;
    }
  }
  r->right = r->left + width;
  r->bottom = r->top + height;
  return vertical ? width : height;
}

int PIX_CachedFont::DrawText(PIX_IBitmap* bm, const char* text, int len, RECT* r, unsigned flags) {
  if (!text || !r || len == 0) {
    if (r && (flags & PIX_DT_CALCRECT)) r->right = r->left, r->bottom = r->top;
    return 0;
  }
  if (len < 0) len = (int)strlen(text);
  if (flags & PIX_DT_CALCRECT) return measure(text, len, r, flags);
  if (!bm || !bm->getBits()) return 0;
  // The alpha of this call only: the font's own stays as it was.
  float alpha = m_alpha;
  if (flags & PIX_DT_TEXTALPHA) alpha *= PIX_GETA(m_textcolor) / 255.0f;
  if (alpha == 0) return 0;
  const bool vertical = (m_flags & PIX_FONT_VERTICAL) != 0;
  const bool bottomUp = vertical && (m_flags & PIX_FONT_BOTTOMUP);
  int startx = r->left, starty = r->top;
  // The text is measured first only where the start depends on its size; bottom-up text starts at
  // its lower end.
  if (flags & (PIX_DT_VCENTER | PIX_DT_CENTER | PIX_DT_BOTTOM | PIX_DT_RIGHT) || bottomUp) {
    RECT m{0, 0, 0, 0};
    measure(text, len, &m, (flags & (PIX_DT_PASSON | PIX_DT_SINGLELINE)) | PIX_DT_CALCRECT);
    int tw = m.right, th = m.bottom;
    // Centring wins where both flags are set, over right here and over bottom below. A text 40
    // wide in a rectangle from 0 to 100 starts at 30.
    if (flags & PIX_DT_CENTER)
      startx += (r->right - r->left - tw) / 2;
    else if (flags & PIX_DT_RIGHT)
      startx = r->right - tw;
    if (flags & PIX_DT_VCENTER)
      starty += (r->bottom - r->top - th) / 2;
    else if (flags & PIX_DT_BOTTOM)
      starty = r->bottom - th;
    if (bottomUp) starty += th;
  }
  RECT clip{0, 0, bm->getWidth(), bm->getHeight()};
  if (!(flags & PIX_DT_NOCLIP)) {
    clip.left = std::max(clip.left, r->left);
    clip.top = std::max(clip.top, r->top);
    clip.right = std::min(clip.right, r->right);
    clip.bottom = std::min(clip.bottom, r->bottom);
  }
  if (clip.right <= clip.left || clip.bottom <= clip.top) return 0;
  int penx = startx, peny = starty, extent = vertical ? startx : starty;
  for (int i = 0; i < len && text[i];) {
    unsigned short code;
    i += utf8char(text + i, len - i, &code);
    if (code == 13) continue;
    if (code == 10 && !(flags & PIX_DT_SINGLELINE)) {
      if (vertical)
        penx += m_lineheight, peny = starty;
      else
        penx = startx, peny += m_lineheight;
      continue;
    }
    if (code == 10) code = ' ';
    const Glyph* g = readyGlyph(code);
    if (!g) continue;
    // Drawing goes down from a glyph's top, so upward text first steps up by the whole height and
    // afterwards gives back what exceeds the advance: height 11 and advance 8 make -11 + 3 = -8.
    if (bottomUp) peny -= g->height;
    drawGlyph(bm, *g, penx, peny, clip, alpha);
    if (vertical) {
      extent = std::max(extent, penx + g->width);
      peny += bottomUp ? g->height - g->advance : g->advance;
    } else {
      extent = std::max(extent, peny + g->height);
      penx += g->advance;
    }
  }
  return vertical ? extent - startx : extent - starty;
}

bool PIX_CachedFont::DrawGlyph(PIX_IBitmap* bm, unsigned short code, int x, int y, RECT* clip) {
  // Looks up without rendering: a character that DrawText, measure or prerendering has not brought
  // in yet answers false.
  const Glyph* g = findChar(code);
  if (!g || g->offset <= 0 || !clip) return false;
  return drawGlyph(bm, *g, x, y, *clip, m_alpha);
}

bool PIX_CachedFont::drawGlyph(PIX_IBitmap* bm, const Glyph& g, int x, int y, const RECT& clip, float alpha) {
  if (!bm) return false;
  if (!(m_flags & PIX_FONT_VERTICAL))
    x -= g.overhang;
  else if (m_flags & PIX_FONT_BOTTOMUP)
    y -= g.overhang;
  else
    y += g.overhang;
  if (x >= clip.right || y >= clip.bottom || x + g.width <= clip.left || y + g.height <= clip.top) return false;
  const unsigned char* cov = static_cast<const unsigned char*>(m_glyphpixels.Get()) + g.offset - 1;
  PIX_Ext_DrawGlyph_acceldata rec{x, y, m_textcolor, cov, g.width, g.height, alpha, m_combinemode};
  if (PIX_TryAccel(bm, PIX_EXT_DRAWGLYPH, &rec)) return true;

  int x0 = std::max(x, (int)clip.left), y0 = std::max(y, (int)clip.top);
  int x1 = std::min(x + g.width, (int)clip.right), y1 = std::min(y + g.height, (int)clip.bottom);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, bm->getWidth()), y1 = std::min(y1, bm->getHeight());
  if (x1 <= x0 || y1 <= y0) return false;
  const int w = x1 - x0, h = y1 - y0;
  // The background first: on a raster that fills on the graphics card the
  // pixels taken below are then read back with it, and the ink drawn into
  // them stays.
  if (m_bkmode == 1) PIX_FillRect(bm, x0, y0, w, h, m_bkcolor, alpha, m_combinemode & ~PIX_COMBINE_SRCALPHA);
  PIX_pixel* bits = bm->getBits();
  if (!bits) return m_bkmode == 1;
  cov += (size_t)(y0 - y) * g.width + (x0 - x);
  std::ptrdiff_t span = bm->getRowSpan();
  PIX_pixel* d = bits + (std::ptrdiff_t)y0 * span + x0;
  // A flipped raster stores its bottom row first, so going down the picture means stepping back in
  // memory.
  if (bm->isFlipped()) {
    d = bits + (std::ptrdiff_t)(bm->getHeight() - 1 - y0) * span + x0;
    span = -span;
  }

  const bool effect = (m_flags & (PIX_FONT_SHADOW | PIX_FONT_OUTLINE)) != 0;
  const bool flat = effect || (m_flags & PIX_FONT_MONO);
  const int r = PIX_GETR(m_textcolor), gr = PIX_GETG(m_textcolor), b = PIX_GETB(m_textcolor);
  const int er = PIX_GETR(m_effectcolor), eg = PIX_GETG(m_effectcolor), eb = PIX_GETB(m_effectcolor);
  if (flat && alpha == 1.0f && (m_combinemode & 0xFF) == 0) {
    // Plain copy at full strength: store the colour words themselves.
    for (int yy = 0; yy < h; ++yy, cov += g.width, d += span)
      for (int xx = 0; xx < w; ++xx)
        if (cov[xx]) d[xx] = cov[xx] == 255 || !effect ? m_textcolor : m_effectcolor;
    return true;
  }
  int a256 = (int)(alpha * 256);
  if (a256 <= 0) return true;
  // Effect takes this as the weight itself, so it is limited here; Normal limits after scaling by
  // the coverage.
  if (flat) a256 = std::min(a256, 256);
  pix_detail::withColorCombiner(m_combinemode, a256, [&](auto c) {
    typedef GlyphRenderer<decltype(c)> R;
    if (flat)
      R::Effect(cov, d, g.width, span, w, h, r, gr, b, a256, effect ? er : r, effect ? eg : gr, effect ? eb : b);
    else
      R::Normal(cov, d, g.width, span, w, h, r, gr, b, a256);
  });
  return true;
}
