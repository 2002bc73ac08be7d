// Fonts and text: loading, the glyph cache and its atlas, layout and alignment,
// measuring, line breaking, and strings that are tiny or malformed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/heapbuf.h"
#include "needs.h"
#include "vecgfx/fnt.h"
#include "vecgfx/recorder.h"

namespace {

// The skin's font from the resource folder, else the system's copy.
std::string fontPath() {
  std::vector<std::string> candidates;
  if (const char* res = std::getenv("ZQ_VEXEL_RESOURCES")) candidates.push_back(std::string(res) + "/font.ttf");
  candidates.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  for (const std::string& p : candidates)
    if (access(p.c_str(), R_OK) == 0) return p;
  return "";
}

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The 94 printable ASCII characters and the 64 Latin-1 letters from U+00C0:
// more 80-pixel glyphs than the first atlas holds.
std::string printableGlyphs() {
  std::string text;
  for (unsigned cp = 0x21; cp < 0x7F; cp++) text += (char)cp;
  for (unsigned cp = 0xC0; cp < 0x100; cp++) {
    text += (char)(0xC0 | (cp >> 6));
    text += (char)(0x80 | (cp & 0x3F));
  }
  return text;
}

struct Box {
  float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
  void add(float x, float y) {
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  }
};

Box boxOf(const std::vector<VXvertex>& verts) {
  Box b;
  for (const VXvertex& v : verts) b.add(v.x, v.y);
  return b;
}

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    path = fontPath();
    ZQ_SKIP_UNLESS(!path.empty(), "no DejaVu Sans font installed");
    ctx = rec.create();
    ASSERT_NE(ctx, nullptr);
    font = vxCreateFont(ctx, "font", path.c_str());
    ASSERT_GE(font, 0);
    vxBeginFrame(ctx, 800, 600, 1.0f);
    vxFontFace(ctx, "font");
    vxFontSize(ctx, 20);
  }
  void TearDown() override { vxDeleteInternal(ctx); }

  // Draws and returns the triangle list handed to the renderer.
  std::vector<VXvertex> draw(float x, float y, const char* s, const char* end = nullptr, float* next = nullptr) {
    float r = vxText(ctx, x, y, s, end);
    if (next != nullptr) *next = r;
    EXPECT_EQ(rec.calls.back().kind, RecordedCall::Triangles);
    return rec.calls.back().verts;
  }
  int atlasUpdates() const { return rec.count("updateTexture"); }
  int fontImages() const { return rec.count("createTexture"); }

  std::string path;
  Recorder rec;
  VXcontext* ctx = nullptr;
  int font = -1;
};

TEST_F(Text, StringIsDrawnAsTwoTrianglesPerGlyphOverTheFontImage) {
  float next = 0;
  std::vector<VXvertex> v = draw(100, 200, "Hz 100", nullptr, &next);
  EXPECT_EQ(v.size(), 6u * 6);
  const RecordedCall& call = rec.calls.back();
  int atlas = rec.images.begin()->first;
  EXPECT_EQ(call.paint.image, atlas);
  EXPECT_GT(next, 100 + 40);
  EXPECT_LT(next, 100 + 80);
  // The glyphs reached the font image.
  const RecordedImage& img = rec.images[atlas];
  int ink = 0;
  for (unsigned char p : img.pixels) ink += p > 128;
  EXPECT_GT(ink, 100);
}

TEST_F(Text, CapitalLetterStandsOnTheBaselineInAnUpwardSpace) {
  std::vector<VXvertex> v = draw(50, 100, "H");
  ASSERT_EQ(v.size(), 6u);
  Box b = boxOf(v);
  // One pixel of empty margin below the baseline, the letter above it.
  EXPECT_FLOAT_EQ(b.miny, 99.0f);
  EXPECT_GT(b.maxy, 112.0f);
  EXPECT_LT(b.maxy, 120.0f);
  // Triangles c0 c1 c2 and c0 c2 c3, c0 being the quad's corner at the top left.
  EXPECT_FLOAT_EQ(v[0].x, v[3].x);
  EXPECT_FLOAT_EQ(v[0].y, v[3].y);
  EXPECT_FLOAT_EQ(v[2].x, v[4].x);
  EXPECT_FLOAT_EQ(v[0].y, v[1].y);
  EXPECT_FLOAT_EQ(v[1].x, v[2].x);
  EXPECT_FLOAT_EQ(v[5].x, v[0].x);
  EXPECT_GT(v[0].y, v[2].y);
  EXPECT_LT(v[0].x, v[1].x);
  EXPECT_LT(v[0].u, v[1].u);
  EXPECT_LT(v[0].v, v[2].v);
}

TEST_F(Text, BoundsArePositiveStableAndHoldTheInk) {
  float bounds[4];
  float advance = vxTextBounds(ctx, 10, 300, "Hz 100", nullptr, bounds);
  EXPECT_GT(advance, 40.0f);
  EXPECT_GT(bounds[2] - bounds[0], 40.0f);
  EXPECT_GT(bounds[3] - bounds[1], 15.0f);

  for (int frame = 0; frame < 3; frame++) {
    vxEndFrame(ctx);
    vxBeginFrame(ctx, 800, 600, 1.0f);
    vxFontFace(ctx, "font");
    vxFontSize(ctx, 20);
    float again[4];
    EXPECT_FLOAT_EQ(vxTextBounds(ctx, 10, 300, "Hz 100", nullptr, again), advance);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(again[i], bounds[i]);
  }

  float next = 0;
  Box ink = boxOf(draw(10, 300, "Hz 100", nullptr, &next));
  EXPECT_FLOAT_EQ(next, 10 + advance);
  EXPECT_LE(bounds[0], ink.minx + 1);
  EXPECT_GE(bounds[2], ink.maxx - 1);
  // The line's extent holds the letters, ascender to descender.
  EXPECT_LE(bounds[1], ink.miny + 1);
  EXPECT_GE(bounds[3], ink.maxy - 1);

  // Under a transform the bounds stay in the caller's units.
  vxScale(ctx, 2, 2);
  EXPECT_NEAR(vxTextBounds(ctx, 10, 300, "Hz 100", nullptr, nullptr), advance, 1.0f);
}

TEST_F(Text, GlyphsAreCachedSoTheSameStringRasterisesNothingNew) {
  draw(10, 10, "Hz 100");
  int updates = atlasUpdates();
  EXPECT_GE(updates, 1);
  std::vector<VXvertex> first = draw(10, 10, "Hz 100");
  EXPECT_EQ(atlasUpdates(), updates);
  std::vector<VXvertex> second = draw(10, 10, "Hz 100");
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); i++) EXPECT_FLOAT_EQ(first[i].u, second[i].u);
  // Another size is another glyph.
  vxFontSize(ctx, 21);
  draw(10, 10, "H");
  EXPECT_EQ(atlasUpdates(), updates + 1);
  // Blur above 20 is made and cached as blur 20.
  vxFontBlur(ctx, 25);
  draw(10, 10, "H");
  vxFontBlur(ctx, 20);
  int blurred = atlasUpdates();
  draw(10, 10, "H");
  EXPECT_EQ(atlasUpdates(), blurred);
}

TEST_F(Text, AlignmentMovesTheQuads) {
  float advance = vxTextBounds(ctx, 0, 0, "Hz 100", nullptr, nullptr);
  Box left = boxOf(draw(400, 300, "Hz 100"));

  vxTextAlign(ctx, VX_ALIGN_RIGHT | VX_ALIGN_BASELINE);
  Box right = boxOf(draw(400, 300, "Hz 100"));
  EXPECT_NEAR(right.minx, left.minx - advance, 1.0f);
  vxTextAlign(ctx, VX_ALIGN_CENTER | VX_ALIGN_BASELINE);
  Box centre = boxOf(draw(400, 300, "Hz 100"));
  EXPECT_NEAR(centre.minx, left.minx - advance / 2, 1.0f);

  float ascender = 0, descender = 0, lineh = 0;
  vxTextMetrics(ctx, &ascender, &descender, &lineh);
  EXPECT_GT(ascender, 0);
  EXPECT_LT(descender, 0);
  EXPECT_GT(lineh, ascender - descender - 0.01f);

  struct Case {
    int align;
    float shift;  // of the glyphs, y growing upward
  } cases[] = {
      {VX_ALIGN_TOP, -ascender},
      {VX_ALIGN_MIDDLE, -(ascender + descender) / 2},
      {VX_ALIGN_BOTTOM, -descender},
      {VX_ALIGN_TOP | VX_ALIGN_BOTTOM | VX_ALIGN_MIDDLE, -ascender},  // top wins
      {VX_ALIGN_BASELINE | VX_ALIGN_BOTTOM, 0},
  };
  for (const Case& c : cases) {
    vxTextAlign(ctx, VX_ALIGN_LEFT | c.align);
    Box b = boxOf(draw(400, 300, "Hz 100"));
    EXPECT_NEAR(b.miny, left.miny + c.shift, 1.0f) << c.align;
    EXPECT_NEAR(b.minx, left.minx, 0.01f) << c.align;
  }
}

TEST_F(Text, TinyAndMalformedStringsNeitherCrashNorResetTheAtlas) {
  draw(10, 10, "Hz");
  int images = fontImages();
  int updates = atlasUpdates();

  vxFontSize(ctx, 0.1f);  // below a renderable size
  float next = 0;
  EXPECT_TRUE(draw(10, 10, "Hz 100", nullptr, &next).empty());
  EXPECT_FLOAT_EQ(next, 10.0f);

  vxFontSize(ctx, 20);
  vxResetTransform(ctx);
  vxScale(ctx, 0, 0);  // a collapsed transform
  EXPECT_TRUE(draw(10, 10, "Hz").empty());
  vxResetTransform(ctx);

  struct Case {
    const char* text;
    size_t vertices;
  } cases[] = {
      {"\x80"
       "abc",
       0},  // starts inside a sequence: nothing after it draws
      {"\xC3\x28"
       "abc",
       0},           // an invalid continuation
      {"H\xC3", 6},  // ends inside a sequence: H once, not twice
      {"H\xE2\x82", 6},
      {"\xC3\xA9t\xC3\xA9", 18},  // valid two-byte letters
      {"", 0},
  };
  for (const Case& c : cases) {
    float x = 0;
    std::vector<VXvertex> v = draw(10, 10, c.text, nullptr, &x);
    EXPECT_EQ(v.size(), c.vertices) << c.text;
    EXPECT_TRUE(std::isfinite(x));
  }
  EXPECT_EQ(fontImages(), images);
  // Only the accented letters were new.
  EXPECT_LE(atlasUpdates(), updates + 2);

  float bounds[4];
  float a = vxTextBounds(ctx, 0, 0,
                         "\xC3\x28"
                         "abcdef",
                         nullptr, bounds);
  EXPECT_FLOAT_EQ(a, 0.0f);
  EXPECT_FLOAT_EQ(bounds[0], bounds[2]);
}

TEST_F(Text, EndBeforeTheStartIsAnEmptyText) {
  // Only the bytes of the word, on the heap: a reading past them is caught.
  std::vector<char> word = {'H', 'e', 'l', 'l', 'o'};
  const char* start = word.data() + 3;
  const char* end = word.data() + 1;
  float next = 0;
  EXPECT_TRUE(draw(10, 10, start, end, &next).empty());
  EXPECT_FLOAT_EQ(next, 10.0f);
  float bounds[4];
  EXPECT_FLOAT_EQ(vxTextBounds(ctx, 10, 10, start, end, bounds), 0.0f);
  EXPECT_FLOAT_EQ(bounds[0], bounds[2]);
  VXglyphPosition positions[8];
  EXPECT_EQ(vxTextGlyphPositions(ctx, 10, 10, start, end, positions, 8), 0);
  VXtextRow rows[4];
  EXPECT_EQ(vxTextBreakLines(ctx, start, end, 100, rows, 4), 0);
}

TEST_F(Text, OutlandishSizesBlursAndPositionsAreSafe) {
  vxFontBlur(ctx, -5);  // no blur, not a negative margin
  EXPECT_EQ(draw(10, 10, "Hz").size(), 12u);
  vxFontBlur(ctx, 0);
  size_t calls = rec.calls.size();
  EXPECT_TRUE(std::isnan(vxText(ctx, NAN, 10, "Hz", nullptr)));
  EXPECT_EQ(rec.calls.size(), calls);                // nothing drawn
  EXPECT_EQ(draw(1e30f, -1e30f, "Hz").size(), 12u);  // far away, but whole
  vxFontSize(ctx, 1e9f);                             // larger than any atlas
  EXPECT_TRUE(draw(10, 10, "H").empty());
  vxFontSize(ctx, -3);
  EXPECT_TRUE(draw(10, 10, "H").empty());
}

TEST_F(Text, FullAtlasMovesToALargerOneAndTheNextFrameKeepsOnlyIt) {
  vxFontSize(ctx, 80);
  std::string text = printableGlyphs();
  int first = rec.images.begin()->first;
  size_t before = rec.calls.size();
  vxText(ctx, 0, 300, text.c_str(), nullptr);
  std::vector<const RecordedCall*> calls;
  for (size_t i = before; i < rec.calls.size(); i++) calls.push_back(&rec.calls[i]);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front()->paint.image, first);  // what fitted is drawn with the old image
  int larger = calls.back()->paint.image;
  ASSERT_NE(larger, first);
  ASSERT_EQ(rec.images.count(first + 1), 1u);
  EXPECT_EQ(rec.images[first + 1].w, 1024);
  EXPECT_EQ(rec.images[first + 1].h, 512);
  EXPECT_GE(rec.images[larger].w, 1024);
  size_t glyphs = 0;
  for (const RecordedCall* c : calls) glyphs += c->verts.size() / 6;
  EXPECT_EQ(glyphs, 94u + 64u);  // every glyph exactly once

  vxEndFrame(ctx);
  EXPECT_EQ(rec.images.count(first), 0u);
  EXPECT_EQ(rec.images.size(), 1u);

  vxBeginFrame(ctx, 800, 600, 1.0f);
  vxFontFace(ctx, "font");
  vxFontSize(ctx, 80);
  int images = fontImages();
  vxText(ctx, 0, 300, "A", nullptr);
  EXPECT_EQ(rec.calls.back().paint.image, larger);
  EXPECT_EQ(fontImages(), images);
}

// Without the memory for the larger atlas the atlas and its image stay:
// what fitted is drawn with the old image, the glyph that did not fit is
// left out, a glyph that still fits is uploaded to the old image (with its
// own rows, not the larger image's), and the next frame draws the cached
// glyphs from it.
TEST_F(Text, AnAtlasThatCannotGrowKeepsItsImage) {
  vxFontSize(ctx, 80);
  std::string text = printableGlyphs();
  int first = rec.images.begin()->first;
  size_t before = rec.calls.size();
  BASE_FailHeapAllocationsAfter(0, 512 * 1024);  // the next atlas, 1024 x 512 bytes
  vxText(ctx, 0, 300, text.c_str(), nullptr);
  vxFontSize(ctx, 4);
  vxText(ctx, 0, 100, "xyz", nullptr);
  BASE_FailHeapAllocationsAfter(-1);
  size_t glyphs = 0;
  for (size_t i = before; i < rec.calls.size(); i++) {
    EXPECT_EQ(rec.calls[i].paint.image, first);
    glyphs += rec.calls[i].verts.size() / 6;
  }
  EXPECT_GT(glyphs, 0u);
  EXPECT_LT(glyphs, 94u + 64u + 3u);
  for (const auto& image : rec.images) {
    if (image.first != first) {
      EXPECT_EQ(image.second.updates, 0) << image.first;
    }
  }

  vxEndFrame(ctx);
  vxBeginFrame(ctx, 800, 600, 1.0f);
  vxFontFace(ctx, "font");
  vxFontSize(ctx, 80);
  vxText(ctx, 0, 300, "!", nullptr);
  EXPECT_EQ(rec.calls.back().paint.image, first);
}

TEST_F(Text, UnknownFaceDrawsNothing) {
  vxFontFace(ctx, "Font");  // names are compared exactly
  size_t calls = rec.calls.size();
  EXPECT_FLOAT_EQ(vxText(ctx, 12, 34, "Hz", nullptr), 12.0f);
  EXPECT_EQ(rec.calls.size(), calls);
  EXPECT_FLOAT_EQ(vxTextBounds(ctx, 0, 0, "Hz", nullptr, nullptr), 0.0f);
  for (int face : {-1, 7}) {  // no face, and an id no font has
    vxFontFaceId(ctx, face);
    float bounds[4] = {5, 6, 7, 8};
    EXPECT_FLOAT_EQ(vxTextBounds(ctx, 12, 34, "Hz", nullptr, bounds), 0.0f);
    for (float b : bounds) EXPECT_EQ(b, 0.0f) << "face " << face;
  }
  EXPECT_EQ(vxFindFont(ctx, nullptr), -1);
  EXPECT_EQ(vxFindFont(ctx, "font"), font);
}

TEST_F(Text, FontsThatCannotLoadFailWithoutLeaks) {
  EXPECT_EQ(vxCreateFont(ctx, "missing", "/nonexistent/font.ttf"), -1);

  // Garbage, and a font cut short: its tables point past the end of the file.
  std::vector<unsigned char> data = readFile(path);
  ASSERT_GT(data.size(), 4000u);
  const std::string garbage = "not a font at all";
  const std::string truncated(data.begin(), data.begin() + 4000);
  for (const std::string& bytes : {garbage, truncated}) {
    char file[] = "/tmp/zq-vecgfx-font-XXXXXX";
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    EXPECT_EQ(vxCreateFont(ctx, "broken", file), -1);
    unlink(file);
  }

  // A font whose ascent equals its descent has no height to scale by.
  int tables = (data[4] << 8) | data[5];
  size_t hhea = 0;
  for (int i = 0; i < tables; i++) {
    const unsigned char* rec = &data[12 + 16 * i];
    if (std::memcmp(rec, "hhea", 4) == 0) hhea = (rec[8] << 24) | (rec[9] << 16) | (rec[10] << 8) | rec[11];
  }
  ASSERT_NE(hhea, 0u);
  data[hhea + 6] = data[hhea + 4];  // descender = ascender
  data[hhea + 7] = data[hhea + 5];
  EXPECT_EQ(vxCreateFontMem(ctx, "flat", data.data(), (int)data.size(), 0), -1);
  // With ownership offered, a failure leaves the bytes with the caller.
  unsigned char* owned = static_cast<unsigned char*>(std::malloc(data.size()));
  std::memcpy(owned, data.data(), data.size());
  EXPECT_EQ(vxCreateFontMem(ctx, "flat", owned, (int)data.size(), 1), -1);
  std::free(owned);

  // The font loaded before still draws.
  EXPECT_EQ(draw(0, 0, "H").size(), 6u);
}

TEST_F(Text, NamesAreCutAndFallbacksLimited) {
  std::string longName(80, 'n');
  int id = vxCreateFont(ctx, longName.c_str(), path.c_str());
  ASSERT_GE(id, 0);
  EXPECT_EQ(vxFindFont(ctx, std::string(63, 'n').c_str()), id);
  EXPECT_EQ(vxFindFont(ctx, longName.c_str()), -1);

  for (int i = 0; i < 20; i++) EXPECT_EQ(vxAddFallbackFontId(ctx, font, id), 1);
  EXPECT_EQ(vxAddFallbackFontId(ctx, font, id), 0);
  EXPECT_EQ(vxAddFallbackFontId(ctx, -1, id), 0);
  EXPECT_EQ(vxAddFallbackFont(ctx, "font", "nothing"), 0);
}

TEST_F(Text, BreakingLinesAtWordsNewlinesAndLongWords) {
  float word = vxTextBounds(ctx, 0, 0, "hello world", nullptr, nullptr);
  VXtextRow rows[8];
  const char* text = "hello world again\nnext  line";
  int n = vxTextBreakLines(ctx, text, nullptr, word + 2, rows, 8);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(rows[0].start, rows[0].end), "hello world");
  EXPECT_EQ(std::string(rows[1].start, rows[1].end), "again");
  EXPECT_EQ(std::string(rows[2].start, rows[2].end), "next  line");
  for (int i = 0; i < n; i++) EXPECT_LE(rows[i].width, word + 2);

  float narrow = vxTextBounds(ctx, 0, 0, "hel", nullptr, nullptr);
  n = vxTextBreakLines(ctx, "helloworld", nullptr, narrow + 1, rows, 8);
  ASSERT_GE(n, 3);
  EXPECT_EQ(std::string(rows[0].start, rows[0].end), "hel");
  EXPECT_EQ(rows[n - 1].end, rows[n - 1].next);
  for (int i = 0; i < n; i++) {
    std::string row(rows[i].start, rows[i].end);
    EXPECT_FLOAT_EQ(rows[i].width, vxTextBounds(ctx, 0, 0, row.c_str(), nullptr, nullptr)) << row;
    EXPECT_LE(rows[i].width, narrow + 1) << row;
  }

  // A box draws one row under the other.
  size_t before = rec.calls.size();
  vxTextBox(ctx, 0, 500, word + 2, text, nullptr);
  ASSERT_EQ(rec.calls.size(), before + 3);
  EXPECT_GT(boxOf(rec.calls[before].verts).miny, boxOf(rec.calls[before + 1].verts).maxy - 1);
  float bounds[4];
  vxTextBoxBounds(ctx, 0, 500, word + 2, text, nullptr, bounds);
  EXPECT_LE(bounds[1], boxOf(rec.calls[before + 2].verts).miny + 1);
  EXPECT_GE(bounds[3], boxOf(rec.calls[before].verts).maxy - 1);

  VXglyphPosition pos[16];
  int np = vxTextGlyphPositions(ctx, 5, 0, "Hz\xC3\xA9", nullptr, pos, 16);
  ASSERT_EQ(np, 3);
  EXPECT_FLOAT_EQ(pos[0].x, 5.0f);
  EXPECT_LT(pos[0].x, pos[1].x);
  EXPECT_EQ(pos[2].str - pos[0].str, 2);
}

// Ideographs break after any character: every row is as wide as its own
// glyphs measure, not one glyph more, so a right-aligned box ends each row at
// the box's right edge.
TEST_F(Text, RowsBrokenAtIdeographsKeepTheirOwnWidth) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"ideographs", "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80"},
      {"kana", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A"},
      {"hangul after a word", "ab \xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82\xEA\xB0\x83"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float one = vxTextBounds(ctx, 0, 0, "\xE4\xB8\x80", nullptr, nullptr);
    ASSERT_GT(one, 0.0f);
    const float box = 2.5f * one;
    VXtextRow rows[8];
    int n = vxTextBreakLines(ctx, c.text, nullptr, box, rows, 8);
    ASSERT_GE(n, 2);
    // A row's text, without the white space it may end with (which has no
    // width of its own in the row).
    auto rowText = [&](int i) {
      std::string row(rows[i].start, rows[i].end);
      return row.substr(0, row.find_last_not_of(' ') + 1);
    };
    for (int i = 0; i < n; i++) {
      EXPECT_FLOAT_EQ(rows[i].width, vxTextBounds(ctx, 0, 0, rowText(i).c_str(), nullptr, nullptr)) << "row " << i;
      EXPECT_LE(rows[i].width, box) << "row " << i;
    }

    // Right-aligned: the ink of each row ends where its glyphs' ink ends
    // when the row is drawn ending at the box's right edge (glyph quads sit
    // on whole pixels).
    vxTextAlign(ctx, VX_ALIGN_RIGHT | VX_ALIGN_BASELINE);
    size_t before = rec.calls.size();
    vxTextBox(ctx, 0, 500, box, c.text, nullptr);
    ASSERT_EQ(rec.calls.size(), before + (size_t)n);
    vxTextAlign(ctx, VX_ALIGN_LEFT | VX_ALIGN_BASELINE);
    for (int i = 0; i < n; i++) {
      float bounds[4];
      float advance = vxTextBounds(ctx, 0, 0, rowText(i).c_str(), nullptr, bounds);
      EXPECT_NEAR(boxOf(rec.calls[before + i].verts).maxx, box - advance + bounds[2], 1.5f) << "row " << i;
    }
  }
}

}  // namespace
