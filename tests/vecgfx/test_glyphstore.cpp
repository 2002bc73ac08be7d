// The glyph store on its own: callbacks, atlas packing, growing and resetting
// the atlas, fallback fonts and the style stack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "needs.h"
#include "vecgfx/fnt.h"

namespace {

// Runs the glyph store with no drawing context behind it. makeStash points a store's callbacks at
// a Seen record, so a test can compare what the calls return with what the renderer side was told.
// Text goes through fntDrawText or through layout, which steps the iterator and collects quads;
// new glyphs leave a dirty rectangle until fntValidateTexture or a draw's upload takes it. A Seen
// has to outlive its store, because deleting the store still writes to it.
const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// What the stash's callbacks saw.
struct Seen {
  int updates = 0;
  int lastDirty[4] = {0, 0, 0, 0};
  int resizes = 0;
  std::vector<float> verts;
  std::vector<int> errors;
  bool deleted = false;
};

Seen* seen(void* u) { return static_cast<Seen*>(u); }

FNTstash* makeStash(Seen* s, int w, int h) {
  FNTsetup setup;
  std::memset(&setup, 0, sizeof(setup));
  setup.width = w;
  setup.height = h;
  setup.flags = FNT_ZERO_TOPLEFT;
  setup.userPtr = s;
  // The lambdas here capture nothing, as they must to convert to plain function pointers; userPtr
  // carries the record instead.
  setup.renderResize = [](void* u, int, int) {
    seen(u)->resizes++;
    return 1;
  };
  setup.renderUpdate = [](void* u, int* rect, const unsigned char*) {
    seen(u)->updates++;
    std::memcpy(seen(u)->lastDirty, rect, sizeof(int) * 4);
  };
  setup.renderDraw = [](void* u, const float* verts, const float*, const unsigned int*, int n) {
    seen(u)->verts.insert(seen(u)->verts.end(), verts, verts + 2 * n);
  };
  setup.renderDelete = [](void* u) { seen(u)->deleted = true; };
  FNTstash* stash = fntCreateInternal(&setup);
  if (stash != nullptr)
    fntSetErrorCallback(
        stash, [](void* u, int error, int) { seen(u)->errors.push_back(error); }, s);
  return stash;
}

class GlyphStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before the store is made: when it skips, stash stays null and TearDown expects no
    // delete callback.
    ZQ_SKIP_UNLESS(access(kSans, R_OK) == 0, "no DejaVu Sans font installed");
    stash = makeStash(&s, 256, 256);
    ASSERT_NE(stash, nullptr);
    sans = fntAddFont(stash, "sans", kSans);
    // The first font has id 0 and is used for text until fntSetFont picks another, so tests can
    // lay out text without selecting one.
    ASSERT_EQ(sans, 0);
    fntSetSize(stash, 24);
  }
  void TearDown() override {
    fntDeleteInternal(stash);
    if (stash != nullptr) {
      EXPECT_TRUE(s.deleted);
    }
  }

  // Quads of every glyph of text, laid out by the iterator.
  std::vector<FNTglyphQuad> layout(const char* text) {
    std::vector<FNTglyphQuad> quads;
    FNTiter it;
    if (!fntTextIterInit(stash, &it, 0, 0, text, nullptr)) return quads;
    FNTglyphQuad q;
    // Steps with another status yield no quad, so the result can be shorter than the text.
    while (fntTextIterNext(stash, &it, &q))
      if (it.stepStatus == FNT_STEP_GLYPH) quads.push_back(q);
    return quads;
  }

  Seen s;
  FNTstash* stash = nullptr;
  int sans = -1;
};

TEST_F(GlyphStore, GlyphRectanglesInTheAtlasNeverOverlap) {
  std::string text;
  // Takes each of the 94 printable ASCII characters after the space once. A repeated character at
  // one size would yield the same cached rectangle and count as an overlap.
  for (char c = '!'; c <= '~'; c++) text += c;
  std::vector<FNTglyphQuad> quads;
  for (float size : {11.0f, 17.0f, 24.0f, 32.0f, 40.0f}) {
    fntSetSize(stash, size);
    std::vector<FNTglyphQuad> q = layout(text.c_str());
    quads.insert(quads.end(), q.begin(), q.end());
  }
  ASSERT_GT(quads.size(), 200u);
  int w, h;
  // The error callback only records, so the atlas keeps this size throughout and one scale fits
  // the quads of the five font sizes.
  fntGetAtlasSize(stash, &w, &h);
  struct Rect {
    int x0, y0, x1, y1;
  };
  std::vector<Rect> rects;
  for (const FNTglyphQuad& q : quads) {
    // Texture coordinates are fractions of the atlas. Adding 0.5 before the cut rounds to the
    // nearest pixel, so 9.9999 becomes 10 and not 9.
    Rect r{(int)(q.s0 * w + 0.5f), (int)(q.t0 * h + 0.5f), (int)(q.s1 * w + 0.5f), (int)(q.t1 * h + 0.5f)};
    ASSERT_GE(r.x0, 0);
    ASSERT_LE(r.x1, w);
    ASSERT_LE(r.y1, h);
    rects.push_back(r);
  }
  for (size_t i = 0; i < rects.size(); i++)
    for (size_t j = i + 1; j < rects.size(); j++) {
      const Rect &a = rects[i], &b = rects[j];
      // The upper edges lie outside a rectangle, so two that merely touch count as apart.
      bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
      ASSERT_TRUE(apart) << i << " and " << j;
    }
  // 256 x 256 cannot hold all five sizes: the store said so.
  EXPECT_FALSE(s.errors.empty());
  EXPECT_EQ(s.errors[0], FNT_ATLAS_FULL);
}

TEST_F(GlyphStore, DrawTextBatchesSixVerticesPerGlyphAndUploadsTheDirtyPart) {
  float next = fntDrawText(stash, 10, 50, "Hz 100", nullptr);
  EXPECT_GT(next, 10.0f);
  // Six glyphs, the space among them, of six vertices with x and y: 72 floats.
  EXPECT_EQ(s.verts.size(), 6u * 6 * 2);
  EXPECT_EQ(s.updates, 1);
  EXPECT_EQ(s.lastDirty[0], 0);
  EXPECT_GT(s.lastDirty[2], 0);
  int dirty[4];
  EXPECT_EQ(fntValidateTexture(stash, dirty), 0);  // the update took it
  fntDrawText(stash, 10, 50, "Hz 100", nullptr);
  EXPECT_EQ(s.updates, 1);  // nothing new to rasterise

  // Growing keeps the glyphs; resetting drops them.
  ASSERT_EQ(fntExpandAtlas(stash, 512, 256), 1);
  int w, h;
  fntGetAtlasSize(stash, &w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(s.resizes, 1);
  std::vector<FNTglyphQuad> kept = layout("Hz");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(fntValidateTexture(stash, dirty), 1);  // the copied rows
  EXPECT_EQ(dirty[0], 0);
  // The old width: the pixels copied into the larger atlas need uploading again, since the
  // renderer's texture was resized.
  EXPECT_EQ(dirty[2], 256);
  EXPECT_EQ(fntValidateTexture(stash, dirty), 0);
  EXPECT_EQ(fntExpandAtlas(stash, 100, 100), 1);  // never shrinks
  fntGetAtlasSize(stash, &w, &h);
  EXPECT_EQ(w, 512);

  ASSERT_EQ(fntResetAtlas(stash, 128, 128), 1);
  layout("Hz");
  EXPECT_EQ(fntValidateTexture(stash, dirty), 1);
  EXPECT_LE(dirty[2], 128);
}

TEST_F(GlyphStore, AtlasSizesItCannotHoldAreRefusedAndChangeNothing) {
  ASSERT_EQ(layout("Hz").size(), 2u);
  int dirty[4];
  // Takes the pending rectangle, so a dirty result in the loop can only come from a refused call
  // or a glyph made again.
  fntValidateTexture(stash, dirty);
  // Sizes whose byte count wraps an int, beyond what a skyline node spans
  // (16 bits), or empty.
  struct Case {
    bool expand;
    int w, h;
  } cases[] = {{true, 256, 1 << 24},  {true, 65536, 65536}, {true, 40000, 256}, {false, 4, 1 << 30},
               {false, 65536, 65536}, {false, 40000, 256},  {false, 0, 0},      {false, -8, 8}};
  // 256 x 2^24, 65536 x 65536 and 4 x 2^30 are each 2^32, which wraps to 0 in 32 bits. The bytes
  // of 40000 x 256 would fit, but 40000 is above 32767, the most a signed 16-bit value holds.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expand ? "expand " : "reset ") + std::to_string(c.w) + " x " + std::to_string(c.h));
    int resizes = s.resizes;
    EXPECT_EQ(c.expand ? fntExpandAtlas(stash, c.w, c.h) : fntResetAtlas(stash, c.w, c.h), 0);
    EXPECT_EQ(s.resizes, resizes);  // the renderer kept its size too
    int w = 0, h = 0;
    fntGetAtlasSize(stash, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    // The glyphs are still where they were: nothing to rasterise again.
    EXPECT_EQ(layout("Hz").size(), 2u);
    EXPECT_EQ(fntValidateTexture(stash, dirty), 0);
  }
  Seen other;
  EXPECT_EQ(makeStash(&other, 65536, 65536), nullptr);
}

TEST_F(GlyphStore, FallbackFontDrawsWhatTheMainFontLacks) {
  ZQ_SKIP_UNLESS(access(kMono, R_OK) == 0, "no DejaVu Sans Mono font installed");
  int mono = fntAddFont(stash, "mono", kMono);
  // The same file again without a fallback, as the control: a fallback belongs to one font id, not
  // to the file behind it.
  int bare = fntAddFont(stash, "bare", kMono);
  ASSERT_GE(mono, 0);
  ASSERT_GE(bare, 0);
  ASSERT_EQ(fntAddFallbackFont(stash, mono, sans), 1);
  const char* digraph = "\xC7\x84";  // U+01C4, in the proportional face only

  auto width = [&](int font) {
    fntSetFont(stash, font);
    std::vector<FNTglyphQuad> q = layout(digraph);
    // -1 stands for anything but a single quad and cannot pass for a real width, which is
    // positive.
    return q.size() == 1 ? q[0].x1 - q[0].x0 : -1.0f;
  };
  float fromSans = width(sans);
  EXPECT_GT(fromSans, 0);
  EXPECT_FLOAT_EQ(width(mono), fromSans);
  EXPECT_NE(width(bare), fromSans);  // the missing-glyph box
}

TEST_F(GlyphStore, LargeIntricateGlyphOutgrowsTheScratchBlockSafely) {
  // The keyboard symbol at 600 pixels needs more working memory than the
  // 64000-byte scratch block holds.
  Seen big;
  FNTstash* large = makeStash(&big, 2048, 2048);
  ASSERT_NE(large, nullptr);
  ASSERT_EQ(fntAddFont(large, "sans", kSans), 0);
  fntSetSize(large, 600);
  FNTiter it;
  ASSERT_EQ(fntTextIterInit(large, &it, 0, 0, "\xE2\x8C\xA8", nullptr), 1);
  FNTglyphQuad q;
  ASSERT_EQ(fntTextIterNext(large, &it, &q), 1);
  EXPECT_EQ(it.stepStatus, FNT_STEP_GLYPH);
  EXPECT_GT(q.x1 - q.x0, 300.0f);
  // The scratch error is a report and not a failure: the step above still gave a glyph.
  EXPECT_NE(std::find(big.errors.begin(), big.errors.end(), FNT_SCRATCH_FULL), big.errors.end());
  // The glyph was rasterised: its middle row has ink.
  int w, h;
  const unsigned char* pixels = fntGetTextureData(large, &w, &h);
  int row = (int)((q.t0 + q.t1) * 0.5f * h), ink = 0;
  // Counts the pixels that are more than half covered; a row left empty would give 0.
  for (int x = (int)(q.s0 * w); x < (int)(q.s1 * w); x++) ink += pixels[row * w + x] > 128;
  EXPECT_GT(ink, 10);
  fntDeleteInternal(large);
}

TEST_F(GlyphStore, StyleStackReportsOverflowAndUnderflow) {
  fntPopState(stash);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0], FNT_STATES_UNDERFLOW);
  fntSetSize(stash, 30);
  // With the first state, 19 pushes fill 20 levels, so the next push is refused.
  for (int i = 0; i < 19; i++) fntPushState(stash);
  EXPECT_EQ(s.errors.size(), 1u);
  fntPushState(stash);
  EXPECT_EQ(s.errors.back(), FNT_STATES_OVERFLOW);
  // Clears the top state alone; the 19 pops below come back to the first one, still at size 30.
  fntClearState(stash);
  float lineh = 0;
  fntVertMetrics(stash, nullptr, nullptr, &lineh);
  EXPECT_NEAR(lineh, 12.0f, 0.01f);  // cleared to 12 pixels (this face has no line gap)
  for (int i = 0; i < 19; i++) fntPopState(stash);
  fntVertMetrics(stash, nullptr, nullptr, &lineh);
  EXPECT_NEAR(lineh, 30.0f, 0.01f);
}

}  // namespace
