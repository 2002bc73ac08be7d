// Text in rasters through per-character glyph caches.
//
// PIX_CachedFont draws UTF-8 text into any raster without the platform's text
// drawing on the target: each character is rendered once, on first use, by the
// window layer's text drawing (white on black) into a scratch system bitmap
// shared by all fonts; its coverage is cut out, cropped to the inked columns
// and kept; later draws blend the coverage with the font's colour, alpha and
// combine mode (pix/combine.h). Characters 0-127 are found by index, others by
// binary search in a sorted array. Colours are 0xAARRGGBB. Main thread only
// (the scratch bitmap and every cache are unguarded).
#pragma once

#include "base/heapbuf.h"
#include "pix/bitmap.h"
#include "shim/types.h"  // HGDIOBJ, RECT

// Font flags (SetFromHFont).
enum : int {
  PIX_FONT_VERTICAL = 1,      // glyphs turned 90 degrees clockwise, lines run downwards
  PIX_FONT_BOTTOMUP = 2,      // with 1: turned counter-clockwise, characters advance upwards
  PIX_FONT_PRERENDER = 4,     // render 0-127 when attached; never render others later
  PIX_FONT_BLUR = 0x10,       // soften the rendering before the coverage is taken
  PIX_FONT_INVERT = 0x20,     // coverage becomes 255 minus itself
  PIX_FONT_MONO = 0x40,       // coverage above 130 is full, the rest empty
  PIX_FONT_SHADOW = 0x80,     // mono, plus half coverage right of and below the ink
  PIX_FONT_OUTLINE = 0x100,   // mono, plus half coverage around the ink (without 0x80)
  PIX_FONT_OWNSFONT = 0x200,  // the window-layer font is deleted with the font object
};

// DrawText flags.
enum : unsigned {
  PIX_DT_CALCRECT = 1,  // measure only: fill the rectangle's right and bottom
  PIX_DT_VCENTER = 2,
  PIX_DT_CENTER = 4,
  PIX_DT_BOTTOM = 0x10,  // when 2 is not set
  PIX_DT_RIGHT = 0x20,   // when 4 is not set
  PIX_DT_SINGLELINE = 0x40,
  PIX_DT_NOCLIP = 0x100,          // clip to the whole bitmap instead of the rectangle
  PIX_DT_TEXTALPHA = 0x40000000,  // scale the combine alpha by the text colour's alpha
  PIX_DT_PASSON = 0x80000000u,    // accepted and handed to the measuring pass
};

class PIX_IFont {
 public:
  virtual ~PIX_IFont() {}
  virtual void SetFromHFont(HGDIOBJ font, int flags) = 0;
  virtual PIX_pixel SetTextColor(PIX_pixel colour) = 0;
  virtual PIX_pixel SetBkColor(PIX_pixel colour) = 0;
  virtual PIX_pixel SetEffectColor(PIX_pixel colour) = 0;
  virtual int SetBkMode(int mode) = 0;
  virtual void SetCombineMode(int mode, float alpha) = 0;
  // Draws or measures len bytes of UTF-8 (len < 0: up to the NUL; 0: nothing); returns the
  // text's height (its width for vertical fonts). bm may be null to measure.
  virtual int DrawText(PIX_IBitmap* bm, const char* text, int len, RECT* r, unsigned flags) = 0;
  virtual PIX_pixel GetTextColor() = 0;
  virtual HGDIOBJ GetHFont() = 0;
  virtual int GetLineHeight() = 0;
  // Draws one cached glyph with its pen position at (x, y) inside clip.
  virtual bool DrawGlyph(PIX_IBitmap* bm, unsigned short code, int x, int y, RECT* clip) = 0;
};

class PIX_CachedFont : public PIX_IFont {
 public:
  PIX_CachedFont();
  ~PIX_CachedFont() override;
  PIX_CachedFont(const PIX_CachedFont&) = delete;
  PIX_CachedFont& operator=(const PIX_CachedFont&) = delete;

  // Attaches a window-layer font (null keeps the line height) and empties the cache.
  void SetFromHFont(HGDIOBJ font, int flags) override;
  PIX_pixel SetTextColor(PIX_pixel colour) override;
  PIX_pixel SetBkColor(PIX_pixel colour) override;
  PIX_pixel SetEffectColor(PIX_pixel colour) override;
  int SetBkMode(int mode) override;
  void SetCombineMode(int mode, float alpha) override;
  int DrawText(PIX_IBitmap* bm, const char* text, int len, RECT* r, unsigned flags) override;
  PIX_pixel GetTextColor() override { return m_textcolor; }
  HGDIOBJ GetHFont() override { return m_font; }
  int GetLineHeight() override { return m_lineheight; }
  bool DrawGlyph(PIX_IBitmap* bm, unsigned short code, int x, int y, RECT* clip) override;

  // One character from at most len bytes of UTF-8 (base/utf8.h's reading):
  // sets *out and answers the bytes used (at least 1). Invalid, overlong and
  // surrogate sequences give the first byte's own value; four-byte characters
  // give a space.
  static int utf8char(const char* s, int len, unsigned short* out);

  struct Glyph {
    int offset;  // 1 + byte offset of the coverage; 0 not rendered; -1 no glyph
    int width, height;
    int advance;  // pixels to the next character
    int code;
    int overhang;  // pixels the glyph starts left of the pen
  };

 private:
  Glyph* findChar(unsigned short code);
  bool RenderGlyph(unsigned short code);
  // A record ready to draw (rendered now if needed), or null.
  Glyph* readyGlyph(unsigned short code);
  int measure(const char* text, int len, RECT* r, unsigned flags);
  bool drawGlyph(PIX_IBitmap* bm, const Glyph& g, int x, int y, const RECT& clip, float alpha);

  PIX_pixel m_textcolor = 0;
  PIX_pixel m_bkcolor = 0xFFFFFFFF;
  PIX_pixel m_effectcolor = 0xFFFFFFFF;
  int m_bkmode = 0;
  int m_combinemode = 0;
  float m_alpha = 1.0f;
  int m_flags = 0;
  int m_lineheight = 0;
  Glyph m_lowglyphs[128];
  BASE_HeapBuf m_highglyphs{4096};  // Glyph records of codes 128 and above, sorted by code
  BASE_HeapBuf m_glyphpixels{65536};
  HGDIOBJ m_font = nullptr;
};
