// The GUI's value types, the core's drawing operations on its draw bitmap,
// fonts and measured text, and bitmap text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fx/ibitmaptext.h"
#include "fx/igraphics.h"
#include "pix/rect.h"
#include "pix/sys/cachedfont.h"
#include "support_guicontrols.h"

namespace {

TEST(GuiTypes, RectangleIntersectionIsOneSidedAndUnionKeepsTheOther) {
  // The two rectangles share the edge x = 10. The test compares R with >= but L with <, so the
  // answer depends on which rectangle is asked.
  IRECT left(0, 0, 10, 10), right(10, 0, 20, 10);
  EXPECT_TRUE(left.Intersects(&right)) << "its right edge 10 >= the other's left 10";
  EXPECT_FALSE(right.Intersects(&left)) << "its left 10 is not below the other's right 10";
  EXPECT_FALSE(IRECT().Intersects(&left));
  // Empty is not a test of area: a rectangle of no size at 5,5 does not count as empty, while a
  // default one does.
  EXPECT_FALSE(IRECT(5, 5, 5, 5).Empty());
  IRECT q(5, -5, 30, 7);
  EXPECT_EQ(left.Intersect(&q), IRECT(5, 0, 10, 7));
  // Touching rectangles give an intersection of width 0 in this order and an empty one in the
  // other, in step with Intersects.
  EXPECT_EQ(left.Intersect(&right), IRECT(10, 0, 10, 10));
  EXPECT_TRUE(right.Intersect(&left).Empty());
  IRECT a(3, 4, 5, 6), empty;
  // An empty operand is left out of a union. Its coordinates must not take part in the minimum and
  // maximum, or they could stretch the result.
  EXPECT_EQ(empty.Union(&a), a);
  EXPECT_EQ(a.Union(&empty), a);
  EXPECT_TRUE(empty.Union(&empty).Empty());
  IRECT b(-2, 5, 4, 9);
  // The smaller left and top and the larger right and bottom are taken: min(3, -2), min(4, 5),
  // max(5, 4), max(6, 9).
  EXPECT_EQ(a.Union(&b), IRECT(-2, 4, 5, 9));
  EXPECT_FALSE(IRECT().Contains(0, 0));
  // Left and top belong to the rectangle, right and bottom do not: x = 3 is inside 3 to 5 and x =
  // 5 is outside.
  EXPECT_TRUE(a.Contains(3, 4));
  EXPECT_FALSE(a.Contains(5, 4));
}

TEST(GuiTypes, ColoursPackAsAarrggbb) {
  EXPECT_EQ(PackColor(&COLOR_ORANGE), 0xFFFF7F00u);
  IColor odd(0x1FF, 0x100, 0x12, -1);  // only the low byte of each channel counts
  // The channels come in the order alpha, red, green, blue: 0x1FF keeps FF, 0x100 keeps 00, 0x12
  // stays and -1 becomes FF.
  EXPECT_EQ(PackColor(&odd), 0xFF0012FFu);
  EXPECT_EQ(IColorOf(0x80102030u), IColor(0x80, 0x10, 0x20, 0x30));
}

TEST(GuiTypes, FramesStartWhereTheStripIsCut) {
  // These bitmaps have no pixels behind them, since frame offsets and sizes follow from the given
  // dimensions alone.
  IBitmap stacked(nullptr, 30, 90, 3);
  // Frames count from 1, so frame 3 starts at 2 * 90 / 3 = 60. Frame 0 is treated like the first.
  EXPECT_EQ(stacked.FrameOffset(3), 60);
  EXPECT_EQ(stacked.FrameOffset(1), 0);
  EXPECT_EQ(stacked.FrameOffset(0), 0);
  EXPECT_EQ(stacked.FrameHeight(), 30);
  IBitmap uneven(nullptr, 10, 100, 3);
  EXPECT_EQ(uneven.FrameOffset(2), 33);  // 33.3 rounds down
  // The offset is worked out from the full height, 2 * 100 / 3. Adding up rounded frame heights
  // would give 66 and drift further with each frame.
  EXPECT_EQ(uneven.FrameOffset(3), 67);  // 66.7 rounds up
  IBitmap single(nullptr, 10, 100, 1);
  EXPECT_EQ(single.FrameOffset(5), 0);
  IBitmap knob(nullptr, 56, 56 * 180, 180);
  EXPECT_EQ(knob.FrameForValue(0.0), 1);
  // 1 + 0.5 * 179 = 90.5 rounds up to 91. Values outside 0 to 1 are held at the first or last
  // frame, so they never point beyond the strip.
  EXPECT_EQ(knob.FrameForValue(0.5), 91);
  EXPECT_EQ(knob.FrameForValue(1.0), 180);
  EXPECT_EQ(knob.FrameForValue(1.5), 180);
  EXPECT_EQ(knob.FrameForValue(-1.0), 1);
  EXPECT_EQ(single.FrameForValue(0.7), 1);
  IBitmap sideBySide(nullptr, 180, 20, 6, true);
  // The last argument lays the frames side by side, so the offset runs along x: 3 * 180 / 6 = 90.
  EXPECT_EQ(sideBySide.FrameOffset(4), 90);
  EXPECT_EQ(sideBySide.FrameWidth(), 30);
}

TEST(GuiTypes, BlendMethodsMapToRasterModes) {
  struct Case {
    int method;
    // Method 1 is plain copying, mode 0. Methods 2 to 6 map to 0x10000 + method - 1, while 0 and
    // numbers outside the range fall back to 0x10000.
    int mode;
  } cases[] = {{0, 0x10000}, {1, 0},       {2, 0x10001}, {3, 0x10002}, {4, 0x10003},
               {5, 0x10004}, {6, 0x10005}, {7, 0x10000}, {-1, 0x10000}};
  for (const Case& c : cases) {
    IChannelBlend blend(c.method, 0.5f);
    EXPECT_EQ(BlendMode(&blend), c.mode) << "method " << c.method;
    EXPECT_FLOAT_EQ(BlendWeight(&blend), 0.5f);
  }
  // No blend at all means the default mode at full weight, so callers may leave the argument out.
  EXPECT_EQ(BlendMode(nullptr), 0x10000);
  EXPECT_FLOAT_EQ(BlendWeight(nullptr), 1.0f);
}

// A core with a 40 x 30 draw bitmap cleared to black and the whole bitmap as
// the draw rectangle.
struct Canvas {
  // plug has to be declared before gui, which is given its address on construction.
  GesturePlug plug;
  RecordingGraphics gui{&plug, 40, 30};
  Canvas() {
    // PrepDraw comes first, because the lines below need the draw bitmap to be there.
    gui.PrepDraw();
    PIX_Clear(gui.GetDrawBitmap(), 0xFF000000);
    *gui.GetDrawRECT() = IRECT(0, 0, 40, 30);
  }
  PIX_pixel At(int x, int y) { return PIX_GetPixel(gui.GetDrawBitmap(), x, y); }
  // Pixels of the colour, as "x,y" strings.
  std::vector<std::string> Find(PIX_pixel colour) {
    // The search goes row by row from the top, so the first entry is the topmost match and the
    // last one the lowest. Tests rely on this order.
    std::vector<std::string> found;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++)
        if (At(x, y) == colour) found.push_back(std::to_string(x) + "," + std::to_string(y));
    return found;
  }
};

// A strip of n stacked frames of w x h, frame k filled with the grey level k.
PIX_MemBitmap* FrameStrip(int w, int h, int n) {
  // The caller owns the strip. k counts from 0 here while frames count from 1, hence k + 1; it
  // also keeps the first frame apart from the black of the canvas. Levels fit one byte, so n may
  // be at most 255.
  PIX_MemBitmap* strip = new PIX_MemBitmap(w, h * n, 4);
  for (int k = 0; k < n; k++) PIX_FillRect(strip, 0, k * h, w, h, PIX_RGBA(k + 1, k + 1, k + 1, 255), 1.0f, 0);
  return strip;
}

TEST(GuiDraw, BitmapsAreClippedToTheDrawRectangle) {
  Canvas c;
  std::unique_ptr<PIX_MemBitmap> src(new PIX_MemBitmap(20, 10, 4));
  // The red value of each column is its own x, so a drawn pixel tells which source column it came
  // from.
  for (int x = 0; x < 20; x++) PIX_FillRect(src.get(), x, 0, 1, 10, PIX_RGBA(x, 0, 0, 255), 1.0f, 0);
  IBitmap bitmap(src.get(), 20, 10);
  *c.gui.GetDrawRECT() = IRECT(10, 0, 40, 30);
  IRECT dest(5, 5, 25, 15);  // overhangs the draw rectangle by 5 on the left
  c.gui.DrawBitmap(&bitmap, &dest, 0, 0);
  EXPECT_EQ(c.At(9, 5), 0xFF000000u) << "left of the draw rectangle: untouched";
  // Column 10 of the canvas lies 10 - 5 = 5 columns into the bitmap. Clipping has to move the
  // source start along with the target, or column 0 would appear here.
  EXPECT_EQ(c.At(10, 5), PIX_RGBA(5, 0, 0, 255)) << "reading starts 5 columns further right";
  EXPECT_EQ(c.At(24, 14), PIX_RGBA(19, 0, 0, 255));

  Canvas outside;
  *outside.gui.GetDrawRECT() = IRECT(30, 20, 40, 30);
  IRECT far(0, 0, 20, 10);
  outside.gui.DrawBitmap(&bitmap, &far, 0, 0);
  // 40 * 30 = 1200 pixels, the whole canvas, are still black.
  EXPECT_EQ(outside.Find(0xFF000000u).size(), 1200u) << "wholly outside: no pixel changes";
}

// A turned bitmap overhanging the draw rectangle's corner: outside it nothing
// changes, inside every pixel is what an unclipped draw gives.
TEST(GuiDraw, RotatedBitmapsAreClippedToTheDrawRectangle) {
  std::unique_ptr<PIX_MemBitmap> src(new PIX_MemBitmap(16, 16, 4));
  PIX_Clear(src.get(), PIX_RGBA(200, 100, 50, 255));
  IBitmap bitmap(src.get(), 16, 16);
  // The same turned bitmap is drawn on both canvases, so the unclipped one gives the expected
  // colour of each pixel inside the clip.
  Canvas whole, clipped;
  const IRECT clip(10, 10, 40, 30);
  *clipped.gui.GetDrawRECT() = clip;
  for (Canvas* c : {&whole, &clipped}) c->gui.DrawRotatedBitmap(&bitmap, 12, 12, 0.6);
  int inside_drawn = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) {
      bool in = x >= clip.L && x < clip.R && y >= clip.T && y < clip.B;
      PIX_pixel want = in ? whole.At(x, y) : 0xFF000000u;
      ASSERT_EQ(clipped.At(x, y), want) << x << "," << y << (in ? " inside" : " outside");
      if (in && want != 0xFF000000u) inside_drawn++;
    }
  // Without this check and the next, the loop would also pass if nothing were drawn or if the
  // bitmap did not overhang the corner.
  EXPECT_GT(inside_drawn, 30) << "the part inside is drawn";
  EXPECT_NE(whole.At(8, 4), 0xFF000000u) << "the unclipped draw reaches past the corner";
}

TEST(GuiDraw, FramesAndMethodOneCopyPlainly) {
  Canvas c;
  std::unique_ptr<PIX_MemBitmap> strip(FrameStrip(4, 4, 3));
  IBitmap bitmap(strip.get(), 4, 12, 3);
  IRECT dest(0, 0, 4, 4);
  c.gui.DrawBitmap(&bitmap, &dest, 3);
  EXPECT_EQ(c.At(1, 1), PIX_RGBA(3, 3, 3, 255));
  // Mode 0 stores the colour with its alpha of 0 as it is; a blending fill would leave the strip
  // unchanged.
  PIX_FillRect(strip.get(), 0, 0, 4, 4, 0x00FFFFFF, 1.0f, 0);  // frame 1: transparent white
  IChannelBlend copy(IChannelBlend::kBlendCopy);
  c.gui.DrawBitmap(&bitmap, &dest, 1, &copy);
  EXPECT_EQ(c.At(1, 1), 0x00FFFFFFu) << "method 1 ignores the bitmap's alpha";
  // Frame 3 is drawn again first, to put a known opaque colour back in place of the copied pixel.
  c.gui.DrawBitmap(&bitmap, &dest, 3);
  c.gui.DrawBitmap(&bitmap, &dest, 1);
  EXPECT_EQ(c.At(1, 1), PIX_RGBA(3, 3, 3, 255)) << "no blend: transparent source leaves the pixel";
}

TEST(GuiDraw, LinesAndRectanglesLandOnTheirEdges) {
  Canvas c;
  IColor white = COLOR_WHITE;
  IRECT r(10, 10, 20, 20);
  c.gui.DrawRect(&white, &r);
  // The loop includes 20: an outline is drawn on the right and bottom edges themselves. Each side
  // has 11 pixels and the corners are shared, so 4 * 11 - 4 = 40.
  for (int i = 10; i <= 20; i++) {
    EXPECT_EQ(c.At(i, 10), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(i, 20), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(10, i), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(20, i), 0xFFFFFFFFu);
  }
  EXPECT_EQ(c.Find(0xFFFFFFFFu).size(), 40u);

  Canvas h;
  IRECT band(0, 5, 10, 25);
  // The position is a fraction measured from the bottom: 0 lies at B = 25 and 1 at T = 5. For
  // vertical lines it runs from the left, 0 + 0.5 * 10 = 5.
  h.gui.DrawHorizontalLine(&white, &band, 0.0f);
  h.gui.DrawHorizontalLine(&white, &band, 7.0f);  // clamped to 1: the top
  EXPECT_EQ(h.At(3, 25), 0xFFFFFFFFu);
  EXPECT_EQ(h.At(3, 5), 0xFFFFFFFFu);
  h.gui.DrawVerticalLine(&white, &band, 0.5f);
  EXPECT_EQ(h.At(5, 15), 0xFFFFFFFFu);

  Canvas radial;
  // The line runs from radius 2 to radius 10 around 20,20, so it covers y = 18 up to y = 10.
  radial.gui.DrawRadialLine(&white, 20.0f, 20.0f, 0.0f, 2.0f, 10.0f);
  std::vector<std::string> up = radial.Find(0xFFFFFFFFu);
  EXPECT_EQ(up.front(), "20,10");
  EXPECT_EQ(up.back(), "20,18") << "angle 0 points straight up";
}

TEST(GuiDraw, PixelAccessOutsideTheBitmapDoesNothing) {
  Canvas c;
  IColor white = COLOR_WHITE;
  // The values stand just before the bitmap, just past its width and far beyond it; each is tried
  // as x and as y.
  for (int xy : {-1, 40, 1 << 20}) {
    c.gui.ForcePixel(&white, xy, 0);
    c.gui.ForcePixel(&white, 0, xy);
    EXPECT_EQ(c.gui.GetPoint(xy, 0), COLOR_TRANSPARENT);
  }
  c.gui.ForcePixel(&white, 39, 29);
  // The last valid pixel is the single white one, so none of the earlier writes ended up
  // elsewhere, such as x = 40 running on into the next row.
  EXPECT_EQ(c.Find(0xFFFFFFFFu), std::vector<std::string>{"39,29"});
  EXPECT_EQ(c.gui.GetPoint(39, 29), COLOR_WHITE);
}

TEST(GuiDraw, FilledRoundRectangleCoversItsBoxOnly) {
  Canvas c;
  IColor white = COLOR_WHITE;
  IRECT r(5, 5, 35, 25);
  c.gui.FillRoundRect(&white, &r, nullptr, 4, false);
  EXPECT_EQ(c.At(20, 15), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(5, 15), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(34, 15), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(5, 5), 0xFF000000u) << "corners are rounded";
  // Unlike the outline, a fill stops before the right and bottom edges: x = 34 is filled and x =
  // 35 is not.
  EXPECT_EQ(c.At(35, 15), 0xFF000000u);
  EXPECT_EQ(c.At(20, 25), 0xFF000000u);
}

TEST(GuiText, StylesThatDifferOnlyInColourShareOneFont) {
  IText black(12, &COLOR_BLACK, "Tahoma"), red(12, &COLOR_RED, "Tahoma", IText::kStyleNormal, IText::kAlignFar);
  IText bold(12, &COLOR_BLACK, "Tahoma", IText::kStyleBold);
  PIX_IFont* font = IGraphics::CacheFont(&black);
  ASSERT_NE(font, nullptr);
  // Red differs in alignment as well as colour. Neither belongs to the font, so both styles find
  // the same cached one, while the bold style needs its own.
  EXPECT_EQ(IGraphics::CacheFont(&red), font);
  // The style keeps the font it was given, and that pointer refers to the shared font, not to a
  // copy.
  EXPECT_EQ(red.mCached, font);
  EXPECT_NE(IGraphics::CacheFont(&bold), font);
  EXPECT_GT(font->GetLineHeight(), 0);
}

TEST(GuiText, MeasuringGivesTheTextBoxForEveryAlignment) {
  Canvas c;
  IText text(12, &COLOR_WHITE, "Tahoma", IText::kStyleNormal, IText::kAlignNear);
  IRECT left(100, 10, 300, 30);
  // Measuring replaces the rectangle with the box of the text, so each alignment below starts from
  // a fresh one. The rectangle may lie outside the 40 x 30 canvas, since nothing is drawn.
  ASSERT_TRUE(c.gui.MeasureIText(&text, "Gain", &left));
  int w = left.R - left.L;
  // The limits are wide because the exact width depends on the font in use; the other alignments
  // are then compared with this measured w.
  EXPECT_GT(w, 5);
  EXPECT_LT(w, 100);
  EXPECT_EQ(left.L, 100) << "left alignment: L .. L + width";
  EXPECT_GT(left.B, left.T);
  text.mAlign = IText::kAlignFar;
  IRECT right(100, 10, 300, 30);
  c.gui.MeasureIText(&text, "Gain", &right);
  EXPECT_EQ(right.R, 300);
  EXPECT_EQ(right.L, 300 - w);
  text.mAlign = IText::kAlignCenter;
  IRECT centre(100, 10, 300, 30);
  c.gui.MeasureIText(&text, "Gain", &centre);
  // The middle of 100 to 300 is 200. w / 2 is a whole-number division, so the width is checked
  // separately to catch a pixel lost when w is odd.
  EXPECT_EQ(centre.L, 200 - w / 2);
  EXPECT_EQ(centre.W(), w);

  // Drawing puts ink inside the measured box.
  text.mAlign = IText::kAlignNear;
  IRECT box(2, 2, 38, 28);
  c.gui.DrawIText(&text, "Gain", &box);
  EXPECT_FALSE(c.Find(0xFF000000u).size() == 1200u) << "text was drawn";
}

// Which frame each character box got, as "x,y:frame".
class FrameRecorder {
 public:
  FrameRecorder() {
    strip_.reset(FrameStrip(1, 1, 100));
    // font_ points into strip_, so strip_ has to live as long as it does. One hundred frames of
    // one pixel turn each character into a single readable dot.
    font_ = IBitmap(strip_.get(), 1, 100, 100);
  }
  std::vector<std::string> Layout(IRECT r, IText::EAlign align, const char* str, bool multiline, int cw, int ch,
                                  int spacing) {
    Canvas c;
    *c.gui.GetDrawRECT() = IRECT(-1000, -1000, 1000, 1000);
    IText style(10, &COLOR_BLACK, "Tahoma", IText::kStyleNormal, align);
    DrawBitmapedText(&c.gui, &font_, &r, &style, nullptr, str, false, multiline, cw, ch, spacing);
    std::vector<std::string> boxes;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) {
        // The strip is grey, so the red channel alone gives the frame number. Boxes are listed in
        // reading order, row by row.
        PIX_pixel p = c.At(x, y);
        if (p != 0xFF000000u)
          boxes.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + std::to_string(PIX_GETR(p)));
      }
    return boxes;
  }

 private:
  std::unique_ptr<PIX_MemBitmap> strip_;
  IBitmap font_;
};

TEST(BitmapText, CharactersAreFramesLaidOutWithoutLoss) {
  FrameRecorder rec;
  // 1-pixel boxes: each character shows its frame's grey level at its box.
  EXPECT_EQ(rec.Layout(IRECT(0, 0, 5, 1), IText::kAlignNear, " A", false, 1, 1, 0),
            (std::vector<std::string>{"0,0:1", "1,0:34"}))
      << "space is frame 1, A frame 34";
  EXPECT_EQ(rec.Layout(IRECT(0, 0, 3, 1), IText::kAlignNear, "ABCDE", false, 1, 1, 0).size(), 3u)
      << "one line: cut to what fits";
  // Multi-line: 7 characters, 3 per line: 3 lines, every character shown.
  std::vector<std::string> lines = rec.Layout(IRECT(0, 0, 3, 5), IText::kAlignNear, "ABCDEFG", true, 1, 1, 0);
  // A character's frame is its code minus 31, so A (65) is frame 34. The seventh character gets a
  // third line of its own.
  EXPECT_EQ(lines, (std::vector<std::string>{"0,0:34", "1,0:35", "2,0:36", "0,1:37", "1,1:38", "2,1:39", "0,2:40"}));
  // Spacing counts in the width: right alignment ends on the right edge.
  std::vector<std::string> right = rec.Layout(IRECT(10, 0, 20, 1), IText::kAlignFar, "ABC", false, 1, 1, 2);
  // Spacing stands between characters but not after the last: 3 * 1 + 2 * 2 = 7 pixels, so the
  // text starts at 20 - 7 = 13 and goes on in steps of 3.
  EXPECT_EQ(right, (std::vector<std::string>{"13,0:34", "16,0:35", "19,0:36"}));
  // ... and in what fits: 1-pixel characters with spacing 2 in 5 pixels: 2.
  EXPECT_EQ(rec.Layout(IRECT(0, 0, 5, 1), IText::kAlignNear, "ABCD", false, 1, 1, 2).size(), 2u);
}

TEST(BitmapText, DegenerateMetricsDrawNothing) {
  FrameRecorder rec;
  // Width 0 with spacing 0 gives a step of 0, by which the number of fitting characters cannot be
  // worked out.
  EXPECT_TRUE(rec.Layout(IRECT(0, 0, 10, 1), IText::kAlignNear, "ABC", false, 0, 1, 0).empty()) << "width 0";
  // With no character fitting on a line, a multi-line layout would never use up the text, so it
  // has to stop before it starts.
  EXPECT_TRUE(rec.Layout(IRECT(5, 0, 5, 1), IText::kAlignNear, "ABC", true, 1, 1, 0).empty()) << "no room";
  EXPECT_TRUE(rec.Layout(IRECT(0, 0, 10, 1), IText::kAlignNear, "", true, 1, 1, 0).empty());
}

TEST(BitmapText, SettingTheSameTextMarksTheControlDirtyOnce) {
  GesturePlug plug;
  // The font needs no pixels, since the test looks at the dirty flag and never draws.
  IBitmap font(nullptr, 1, 100, 100);
  IBitmapTextControl text(&plug, IRECT(0, 0, 40, 10), &font, "a");
  // The flag is cleared before each call, so what is read afterwards comes from that call alone.
  text.SetClean();
  text.SetTextFromPlug("b");
  EXPECT_TRUE(text.IsDirty());
  text.SetClean();
  // The same text again must leave the control clean, otherwise it would be redrawn each time the
  // plug-in repeats its text.
  text.SetTextFromPlug("b");
  EXPECT_FALSE(text.IsDirty());
}

}  // namespace
