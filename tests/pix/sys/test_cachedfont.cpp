// Cached-font text: decoding, measuring, alignment, combine modes and the
// agreement of cached glyphs with the window layer's own text drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "pix/combine.h"
#include "pix/rect.h"
#include "pix/sys/cachedfont.h"
#include "pix/sys/sysbitmap.h"
#include "shim/gdi.h"
#include "shim/text.h"

namespace {

// The box starts inverted, so the first inked pixel sets all four sides. Right and bottom are
// exclusive. A raster without ink leaves right at -1, which AlphaModesAndTextAlpha reads as
// nothing drawn.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Compares whole words, so a pixel that differs from the background in its alpha byte alone still
// counts as ink. Successive drawings merge into one box unless the raster is cleared between them.
Box inkOf(PIX_IBitmap* bm, PIX_pixel background = 0) {
  Box b;
  for (int y = 0; y < bm->getHeight(); ++y)
    for (int x = 0; x < bm->getWidth(); ++x)
      if (PIX_GetPixel(bm, x, y) != background) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

class CachedFontTest : public ::testing::Test {
 protected:
  void SetUp() override { attach(0x600); }
  // Replaces the font and blanks the raster, so a test can call it again with other flags in
  // mid-run. Colours and combine modes set on the former font are gone afterwards; white text is
  // set anew here.
  void attach(int flags, int quality = 0) {
    font.reset(new PIX_CachedFont);
    font->SetFromHFont(CreateFont(18, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, (char)quality, 0, "Tahoma"), flags);
    font->SetTextColor(0xFFFFFFFF);
    PIX_Clear(&bm, 0);
  }
  // Starts from an empty rectangle at (5, 7), so the width is right - 5 and the height bottom - 7.
  // The null raster is allowed because PIX_DT_CALCRECT asks for measuring without drawing.
  RECT measure(const char* text, unsigned flags = 0, int len = -1) {
    RECT r{5, 7, 5, 7};
    font->DrawText(nullptr, text, len, &r, flags | PIX_DT_CALCRECT);
    return r;
  }

  PIX_MemBitmap bm{240, 60, 4};
  std::unique_ptr<PIX_CachedFont> font;
};

TEST(CachedFontUtf8, DecodesWithinTheGivenLength) {
  // Malformed or cut sequences give back their first byte as the code and use one byte: a lone
  // continuation byte, the overlong C0 80 and E0 80 80, the surrogate ED A0 80. Where len is
  // shorter than the sequence, the missing bytes do lie in the string, so the length itself must
  // stop the decoder. A four-byte character does not fit the 16-bit code and becomes one space
  // that uses all four bytes.
  const struct {
    const char* bytes;
    int len;
    unsigned short code;
    int used;
  } cases[] = {
      {"\xC3\xA9", 2, 0xE9, 2},
      {"\xF0\x9F\x98\x80", 4, ' ', 4},
      {"\x80", 1, 0x80, 1},
      {"\xC0\x80", 2, 0xC0, 1},
      {"\xC3\xA9", 1, 0xC3, 1},
      {"\xE2\x82\xAC", 3, 0x20AC, 3},
      {"\xE2\x82\xAC", 2, 0xE2, 1},
      {"\xED\xA0\x80", 3, 0xED, 1},
      {"\xE0\x80\x80", 3, 0xE0, 1},
      {"\xF0\x9F\x98\x80", 3, 0xF0, 1},
      {"A", 1, 'A', 1},
  };
  for (const auto& c : cases) {
    unsigned short code = 0;
    EXPECT_EQ(PIX_CachedFont::utf8char(c.bytes, c.len, &code), c.used) << c.bytes;
    EXPECT_EQ(code, c.code) << c.bytes;
  }
}

TEST_F(CachedFontTest, Measuring) {
  int lh = font->GetLineHeight();
  EXPECT_GT(lh, 15);
  RECT e = measure("");
  EXPECT_EQ(e.right, 5);
  EXPECT_EQ(e.bottom, 7);
  // An explicit length of 0 measures nothing although the string has text; -1 means up to the
  // terminator.
  e = measure("abc", 0, 0);
  EXPECT_EQ(e.right, 5);
  RECT b = measure("B");
  RECT two = measure("A\nB");
  // The first line counts a full line height and the last one the height it has when measured
  // alone.
  EXPECT_EQ(two.bottom - 7, lh + (b.bottom - 7));
  RECT one = measure("A\nB", PIX_DT_SINGLELINE);
  // On a single line the newline is as wide as a space and adds no height.
  EXPECT_EQ(one.right - 5, measure("A B").right - 5);
  EXPECT_EQ(one.bottom, b.bottom);
  // The measured width agrees with the window layer's text.
  HDC dc = SHIM_CreateMemContext(nullptr, 4, 4);
  SelectObject(dc, font->GetHFont());
  RECT w{0, 0, 0, 0};
  SHIM_DrawText(dc, "Hello, world", -1, &w, SHIM_DT_CALCRECT | SHIM_DT_SINGLELINE);
  SHIM_DeleteGfxContext(dc);
  EXPECT_EQ(measure("Hello, world").right - 5, w.right);
}

// Cached glyphs put down the same coverage as the window layer's own drawing
// of the whole string.
TEST_F(CachedFontTest, MatchesTheWindowLayersText) {
  // The two-byte character checks that both sides decode UTF-8 alike.
  const char* text = "Hello, w\xC3\xB6rld";
  PIX_SysBitmap ref(240, 60);
  HDC dc = ref.getDC();
  SelectObject(dc, font->GetHFont());
  SetTextColor(dc, 0xFFFFFF);
  RECT rr{10, 10, 240, 60};
  SHIM_DrawText(dc, text, -1, &rr, SHIM_DT_SINGLELINE | SHIM_DT_NOPREFIX);
  RECT r{10, 10, 240, 60};
  font->DrawText(&bm, text, -1, &r, 0);
  int differ = 0, inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x) {
      // The text is white on both sides, so the red byte is enough to compare coverage.
      int a = PIX_GETR(PIX_GetPixel(&ref, x, y)), c = PIX_GETR(PIX_GetPixel(&bm, x, y));
      if (a) ++inked;
      if (std::abs(a - c) > 2) ++differ;
    }
  // Keeps two blank rasters from passing as equal. The next check lets one inked pixel in fifty be
  // off by more than 2: with 1000 inked, 20 may differ.
  EXPECT_GT(inked, 100);
  EXPECT_LE(differ, inked / 50);
}

TEST_F(CachedFontTest, AlignmentAndClipping) {
  RECT m = measure("Label");
  int tw = m.right - 5;
  RECT r{20, 0, 220, 60};
  font->DrawText(&bm, "Label", -1, &r, PIX_DT_RIGHT);
  Box ink = inkOf(&bm);
  EXPECT_LE(ink.right, 220);
  // The last glyph may leave a little blank space at its right, so the ink may end up to three
  // pixels before the edge at 220.
  EXPECT_GE(ink.right, 217);
  PIX_Clear(&bm, 0);
  font->DrawText(&bm, "Label", -1, &r, PIX_DT_CENTER);
  Box centred = inkOf(&bm);
  PIX_Clear(&bm, 0);
  font->DrawText(&bm, "Label", -1, &r, 0);
  Box left = inkOf(&bm);
  // Comparing two ink edges cancels the blank space before the first glyph. In the 200 wide
  // rectangle a text width of 40 would shift the ink by 80.
  EXPECT_EQ(centred.left - left.left, (200 - tw) / 2);
  PIX_Clear(&bm, 0);
  RECT narrow{0, 0, 12, 60};
  font->DrawText(&bm, "Label", -1, &narrow, 0);
  EXPECT_LE(inkOf(&bm).right, 12);
  PIX_Clear(&bm, 0);
  font->DrawText(&bm, "Label", -1, &narrow, PIX_DT_NOCLIP);
  EXPECT_GT(inkOf(&bm).right, 12);
  EXPECT_EQ(font->DrawText(nullptr, "Label", -1, &r, 0), 0);
}

TEST_F(CachedFontTest, AlphaModesAndTextAlpha) {
  RECT r{0, 0, 240, 60};
  font->SetTextColor(0x00FFFFFF);  // alpha byte 0
  // With PIX_DT_TEXTALPHA the colour's alpha byte weighs the text, so alpha 0 draws nothing and
  // returns 0.
  EXPECT_EQ(font->DrawText(&bm, "Gone", -1, &r, PIX_DT_TEXTALPHA), 0);
  EXPECT_EQ(inkOf(&bm).right, -1);
  // The call's alpha did not stick to the font.
  font->SetTextColor(0xFFFFFFFF);
  EXPECT_GT(font->DrawText(&bm, "I", -1, &r, 0), 0);
  PIX_pixel full = 0;
  for (int y = 0; y < 60 && !full; ++y)
    for (int x = 0; x < 20; ++x)
      if (PIX_GetPixel(&bm, x, y) == 0xFFFFFFFF) full = 1;
  EXPECT_TRUE(full);
  // Half alpha in copy mode: fully covered pixels become mid grey.
  PIX_Clear(&bm, 0xFF000000);
  font->SetCombineMode(PIX_COMBINE_COPY, 0.5f);
  font->DrawText(&bm, "I", -1, &r, 0);
  int maxRed = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 20; ++x) maxRed = std::max(maxRed, PIX_GETR(PIX_GetPixel(&bm, x, y)));
  // Half of 255 is about 127; the tolerance takes up rounding. The maximum picks out full
  // coverage, as glyph edges come out darker.
  EXPECT_NEAR(maxRed, 127, 2);
  // Additive mode on grey adds.
  PIX_Clear(&bm, 0xFF404040);
  font->SetCombineMode(PIX_COMBINE_ADD, 1.0f);
  font->SetTextColor(0xFF202020);
  font->DrawText(&bm, "I", -1, &r, 0);
  int maxR = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 20; ++x) maxR = std::max(maxR, PIX_GETR(PIX_GetPixel(&bm, x, y)));
  // A fully covered pixel holds 0x40 + 0x20 = 0x60.
  EXPECT_NEAR(maxR, 0x60, 1);
}

TEST_F(CachedFontTest, HighCharactersStaySortedAndFound) {
  // The codes come in unsorted order, so new glyphs must be inserted before and between those
  // already held.
  const char* text = "\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE2\x82\xAC \xC3\xA9\xC3\xA0\xC3\xBC";  // żółć € éàü
  RECT r{0, 0, 240, 60};
  EXPECT_GT(font->DrawText(&bm, text, -1, &r, 0), 0);
  const unsigned short codes[] = {0x17C, 0xF3, 0x142, 0x107, 0x20AC, 0xE9, 0xE0, 0xFC};
  RECT clip{0, 0, 240, 60};
  // DrawGlyph finds glyphs that the DrawText call above has rendered, so that call must come
  // first. Only the return value matters here, hence the shared position.
  for (unsigned short c : codes) EXPECT_TRUE(font->DrawGlyph(&bm, c, 100, 30, &clip)) << c;
  EXPECT_FALSE(font->DrawGlyph(&bm, 0x416, 100, 30, &clip));  // never rendered
  // A pre-rendering font never grows its high characters.
  attach(0x600 | PIX_FONT_PRERENDER);
  EXPECT_EQ(measure("\xC3\xA9").right, 5);
  EXPECT_GT(measure("e").right, 5);
}

TEST_F(CachedFontTest, OutlineDrawsTheEffectColourAroundTheInk) {
  attach(0x600 | PIX_FONT_OUTLINE);
  // Must follow attach, which makes a new font object.
  font->SetEffectColor(0xFF0000FF);
  RECT r{0, 0, 240, 60};
  font->DrawText(&bm, "O", -1, &r, 0);
  int text = 0, effect = 0, other = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x) {
      PIX_pixel p = PIX_GetPixel(&bm, x, y);
      if (p == 0xFFFFFFFF)
        ++text;
      else if (p == 0xFF0000FF)
        ++effect;
      else if (p)
        ++other;
    }
  EXPECT_GT(text, 10);
  EXPECT_GT(effect, 10);
  // Each drawn pixel is exactly the text or the effect colour, so no blended edge shades may
  // appear.
  EXPECT_EQ(other, 0);
}

TEST_F(CachedFontTest, VerticalFontsTurnTheirGlyphs) {
  // Measured before attach replaces the horizontal font.
  RECT h = measure("Wide");
  attach(0x600 | PIX_FONT_VERTICAL);
  RECT v = measure("Wide");
  EXPECT_EQ(v.bottom - 7, h.right - 5);  // the advance now runs down
  RECT r{0, 0, 240, 60};
  PIX_MemBitmap tall(60, 240, 4);
  PIX_Clear(&tall, 0);
  // PIX_DT_NOCLIP keeps the rectangle's bottom of 60 from cutting text that now runs down a raster
  // 240 high.
  font->DrawText(&tall, "Wide", -1, &r, PIX_DT_NOCLIP);
  Box ink = inkOf(&tall);
  EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);
}

}  // namespace
