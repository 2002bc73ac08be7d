// Fonts and text of the window layer: measured extents against inked pixels.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "needs.h"
#include "tempdir.h"

#include "shim/gdi.h"
#include "shim/text.h"

namespace {

// The box starts inside out, so the first differing pixel sets all four edges at once. A hit at
// column x puts right at x + 1, at least 1, so a right still at -1 means nothing was drawn.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // exclusive right and bottom
  bool any() const { return right >= 0; }
};

// The box of pixels that differ from the background colour.
Ink inkOf(HDC dc, int w, int h, std::uint32_t background = 0) {
  Ink ink;
  // Pixels are read as rows of w values with no padding between them, so w must be the full width
  // of the context, not just of the part of interest.
  auto* p = static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p[y * w + x] != background) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
      }
  return ink;
}

// Each test gets its own 200 by 60 context with a 20-high font selected and white text, so ink
// stands out against the zero pixels that clear() leaves.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = SHIM_CreateMemContext(nullptr, W, H);
    font = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    SetTextColor(dc, 0xFFFFFF);
  }
  void TearDown() override {
    // The context goes first, so the font is no longer selected anywhere when it is deleted.
    SHIM_DeleteGfxContext(dc);
    DeleteObject(font);
  }
  void clear() {
    auto* p = static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc));
    std::fill(p, p + W * H, 0u);
  }
  // Measures without drawing. The rectangle starts empty at the origin, so the right and bottom
  // that come back are the text's width and height.
  RECT measure(const char* text, int flags = 0) {
    RECT r{0, 0, 0, 0};
    SHIM_DrawText(dc, text, -1, &r, flags | SHIM_DT_CALCRECT);
    return r;
  }

  static const int W = 200, H = 60;
  HDC dc = nullptr;
  HGDIOBJ font = nullptr;
};

TEST_F(TextTest, MeasuredBoxHoldsTheInkForEveryAlignment) {
  RECT m = measure("Hello");
  int tw = m.right, th = m.bottom;
  TEXTMETRIC tm;
  ASSERT_EQ(GetTextMetrics(dc, &tm), 1);
  EXPECT_GE(th, 20);
  EXPECT_NEAR(tm.tmHeight, th, 2);
  // The rectangle is 180 wide and 50 high. For a text 44 wide, centring starts it at 10 + 90 - 22
  // = 78 and right alignment at 190 - 44 = 146.
  const struct {
    int flags;
    int left;  // expected text start in the rectangle (10, 5, 190, 55)
  } cases[] = {{0, 10},
               {SHIM_DT_CENTER, 10 + 180 / 2 - tw / 2},
               {SHIM_DT_RIGHT, 190 - tw},
               {SHIM_DT_SINGLELINE | SHIM_DT_VCENTER, 10}};
  for (const auto& c : cases) {
    clear();
    RECT r{10, 5, 190, 55};
    EXPECT_EQ(SHIM_DrawText(dc, "Hello", -1, &r, c.flags), th);
    Ink ink = inkOf(dc, W, H);
    ASSERT_TRUE(ink.any()) << c.flags;
    // Only vertical centring moves the text down: with a height of 24 the top is 5 + 25 - 12 = 18.
    int top = c.flags & SHIM_DT_VCENTER ? 5 + 50 / 2 - th / 2 : 5;
    // Ink must stay inside the measured box yet come within 3 pixels of its left and right edges,
    // since glyphs carry a little blank space at their sides. A box measured too wide fails as
    // surely as one too narrow.
    EXPECT_GE(ink.left, c.left) << c.flags;
    EXPECT_LE(ink.right, c.left + tw) << c.flags;
    EXPECT_GE(ink.right, c.left + tw - 3) << c.flags;  // the last letter reaches the measured edge
    EXPECT_LE(ink.left, c.left + 3) << c.flags;
    EXPECT_GE(ink.top, top) << c.flags;
    EXPECT_LE(ink.bottom, top + th) << c.flags;
  }
  // Clipped to the rectangle unless told otherwise.
  clear();
  // Only 20 pixels wide, less than the text needs. The unclipped draw below has to pass x = 30,
  // which shows that it was the clipping that stopped the first one.
  RECT narrow{10, 5, 30, 55};
  SHIM_DrawText(dc, "Hello", -1, &narrow, 0);
  EXPECT_LE(inkOf(dc, W, H).right, 30);
  clear();
  SHIM_DrawText(dc, "Hello", -1, &narrow, SHIM_DT_NOCLIP);
  EXPECT_GT(inkOf(dc, W, H).right, 30);
}

TEST_F(TextTest, PrefixesLinesAndEmptyText) {
  // A single & is a prefix mark and takes no width, while && comes out as one literal &. With
  // SHIM_DT_NOPREFIX each & is plain text.
  EXPECT_EQ(measure("A&B").right, measure("AB").right);
  EXPECT_EQ(measure("A&&B").right, measure("A&B", SHIM_DT_NOPREFIX).right);
  EXPECT_GT(measure("A&B", SHIM_DT_NOPREFIX).right, measure("AB").right);
  int one = measure("two words").bottom;
  int two = measure("two\nwords").bottom;
  EXPECT_GE(two, 2 * one - 3);
  EXPECT_EQ(measure("two\nwords", SHIM_DT_SINGLELINE).bottom, one);
  // Starts with nonzero edges, so that a measurement of empty text that wrote to right would show.
  RECT r{3, 4, 5, 6};
  EXPECT_EQ(SHIM_DrawText(dc, "", -1, &r, SHIM_DT_CALCRECT), 0);
  EXPECT_EQ(r.right, 5);
  // An explicit length of 0 counts as empty text, whatever the pointer holds.
  EXPECT_EQ(SHIM_DrawText(dc, "abc", 0, &r, SHIM_DT_CALCRECT), 0);
  // Non-ASCII text and bytes that are not UTF-8 both measure.
  EXPECT_GT(measure("\xc3\xa9t\xc3\xa9").right, 0);
  // A lone E9 byte is not valid UTF-8. It must still add width, rather than be dropped or make the
  // whole text fail.
  EXPECT_GT(measure("caf\xe9").right, measure("caf").right);
  EXPECT_EQ(SHIM_DrawText(nullptr, "x", -1, &r, 0), 0);
}

TEST_F(TextTest, BackgroundBoxAndMonochromeQuality) {
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, 0x0000FF);
  RECT r{0, 0, W, H};
  int th = SHIM_DrawText(dc, "Hi", -1, &r, 0);
  RECT m = measure("Hi");
  auto* p = static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc));
  // The last row of the box is filled and the row below it is not. The colour was set without a
  // top byte but reads back with FF there.
  EXPECT_EQ(p[(th - 1) * W + 0], 0xFF0000FFu);  // the box is the measured size
  EXPECT_EQ(p[th * W + 0], 0u);
  EXPECT_EQ(p[0 * W + m.right], 0u);
  // A filled background would be counted as partial pixels in the scan below.
  SetBkMode(dc, TRANSPARENT);

  HGDIOBJ mono = CreateFont(20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, SHIM_QUALITY_NONANTIALIASED, 0, "Monaco");
  SelectObject(dc, mono);
  clear();
  SHIM_DrawText(dc, "Mono", -1, &r, 0);
  int partial = 0, full = 0;
  for (int i = 0; i < W * H; ++i) {
    if (p[i] == 0xFFFFFFFFu)
      ++full;
    else if (p[i] != 0)
      ++partial;
  }
  // Keeps the check for no partial pixels from passing on an empty picture.
  EXPECT_GT(full, 20);
  EXPECT_EQ(partial, 0);
  char face[64];
  EXPECT_GT(GetTextFace(dc, sizeof face, face), 0);
  EXPECT_NE(std::string(face).find("Mono"), std::string::npos) << face;
  // Puts the fixture's font back, which shows that the reported face follows the selection and
  // leaves mono unselected before its deletion.
  SelectObject(dc, font);
  GetTextFace(dc, sizeof face, face);
  EXPECT_EQ(std::string(face).find("Mono"), std::string::npos) << face;
  DeleteObject(mono);
}

TEST(TextFonts, SizesWeightsAndMetrics) {
  HDC dc = SHIM_CreateMemContext(nullptr, 4, 4);
  // Returns the font's height paired with the width of a fixed text, so comparing whole pairs
  // checks both at once.
  auto heightOf = [&](int h, int w, int weight) {
    HGDIOBJ f = CreateFont(h, w, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, "Helvetica");
    SelectObject(dc, f);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    RECT r{0, 0, 0, 0};
    SHIM_DrawText(dc, "Wide text", -1, &r, SHIM_DT_CALCRECT);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(3));
    DeleteObject(f);
    return std::make_pair(tm.tmHeight, r.right);
  };
  // With a height of 0 the width argument serves as the size.
  EXPECT_EQ(heightOf(0, 12, 400), heightOf(12, 0, 400));
  EXPECT_EQ(heightOf(-20, 0, 400), heightOf(20, 0, 400));
  // Heights of 1 and 9000 are both out of range and give the same font as 10.
  EXPECT_EQ(heightOf(1, 0, 400), heightOf(10, 0, 400));
  EXPECT_EQ(heightOf(9000, 0, 400), heightOf(10, 0, 400));
  EXPECT_GT(heightOf(40, 0, 400).first, heightOf(20, 0, 400).first);
  EXPECT_GT(heightOf(20, 0, 700).second, heightOf(20, 0, 400).second);  // bold is wider
  TEXTMETRIC tm;
  // Without a context the call reports failure but still fills in fallback metrics, here 16 and
  // 10.
  EXPECT_EQ(GetTextMetrics(nullptr, &tm), 0);
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAveCharWidth, 10);
  EXPECT_EQ(GetTextMetrics(dc, nullptr), 0);
  EXPECT_EQ(GetTextMetrics(dc, &tm), 1);  // the default font
  EXPECT_GT(tm.tmHeight, 8);
  HGDIOBJ unknown = CreateFont(12, 0, 0, 0, 400, 1, 0, 0, 0, 0, 0, 2, 0, "No Such Face At All");
  EXPECT_NE(unknown, nullptr);  // a font comes back for any face name
  DeleteObject(unknown);
  EXPECT_EQ(AddFontResourceEx("/no/such/font.ttf", 1, nullptr), 0);
  EXPECT_EQ(AddFontResourceEx("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1, nullptr), 1);
  SHIM_DeleteGfxContext(dc);
}

// Bytes of a file, empty when it cannot be read.
std::string file_bytes(const std::string& path) {
  // A stream that failed to open yields no characters, so an empty result also serves the tests
  // below as "no such file".
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the scope (unset when value is null) and puts the old value back.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    // Remembers whether the variable existed, because one set to an empty string must come back as
    // empty and not be unset.
    had_ = old != nullptr;
    // Copied, because the pointer from getenv may not survive the setenv below.
    if (old) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
  const char* name_;
  bool had_;
  std::string old_;
};

TEST(TextFonts, FontsForTheUserGoIntoTheUsersFontFolder) {
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string bytes = file_bytes(font);
  ZQ_SKIP_UNLESS(!bytes.empty(), "needs the DejaVu Sans font");
  zqtest::TempDir home("zq_fonthome_");
  // The space in the folder name checks that such paths work too.
  std::string data = home.Path() + "/data dir";
  ScopedEnv h("HOME", home.Path().c_str());
  {
    ScopedEnv x("XDG_DATA_HOME", data.c_str());
    EXPECT_EQ(AddFontResourceEx(font, 0, nullptr), 1);
    EXPECT_EQ(file_bytes(data + "/fonts/DejaVuSans.ttf"), bytes) << "copied into $XDG_DATA_HOME/fonts";
    EXPECT_EQ(AddFontResourceEx(font, 0, nullptr), 1) << "again: the copy is there already";
    EXPECT_TRUE(file_bytes(data + "/fonts/DejaVuSans-2.ttf").empty()) << "no second copy";
    // Another file of that name in the folder is the user's: it stays.
    std::ofstream(data + "/fonts/DejaVuSans.ttf", std::ios::trunc) << "the user's own file";
    EXPECT_EQ(AddFontResourceEx(font, 0, nullptr), 1);
    EXPECT_EQ(file_bytes(data + "/fonts/DejaVuSans.ttf"), "the user's own file");
    // The name was taken by different content, so the copy went to the next free name, with -2
    // before the extension.
    EXPECT_EQ(file_bytes(data + "/fonts/DejaVuSans-2.ttf"), bytes);
    // One that cannot be read (here a link leading nowhere) stays as well.
    std::remove((data + "/fonts/DejaVuSans.ttf").c_str());
    // Both names are cleared, so a -2 file found later can only come from the next call.
    std::remove((data + "/fonts/DejaVuSans-2.ttf").c_str());
    ASSERT_EQ(symlink("no such font.ttf", (data + "/fonts/DejaVuSans.ttf").c_str()), 0);
    EXPECT_EQ(AddFontResourceEx(font, 0, nullptr), 1);
    // readlink adds no terminator; the zeroed buffer and the size less one provide it.
    char link[64] = {};
    EXPECT_GT(readlink((data + "/fonts/DejaVuSans.ttf").c_str(), link, sizeof link - 1), 0) << "the link was replaced";
    EXPECT_STREQ(link, "no such font.ttf");
    EXPECT_TRUE(file_bytes(data + "/fonts/DejaVuSans-2.ttf") == bytes) << "the copy takes the next name";
    // Something that is not a font is refused and not copied.
    std::ofstream(home.Path() + "/notes.ttf") << "not a font";
    EXPECT_EQ(AddFontResourceEx((home.Path() + "/notes.ttf").c_str(), 0, nullptr), 0);
    EXPECT_TRUE(file_bytes(data + "/fonts/notes.ttf").empty());
    EXPECT_EQ(AddFontResourceEx(home.Path().c_str(), 0, nullptr), 0) << "a folder is no font file";
  }
  // Declared after the inner scope has restored the variable, so the folder now has to be derived
  // from HOME.
  ScopedEnv x("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(AddFontResourceEx(font, 0, nullptr), 1);
  EXPECT_EQ(file_bytes(home.Path() + "/.local/share/fonts/DejaVuSans.ttf"), bytes) << "without XDG_DATA_HOME";
  EXPECT_EQ(AddFontResourceEx(font, 1, nullptr), 1) << "for the process only";
}

TEST_F(TextTest, ALineFeedAtTheEndStartsNoLine) {
  // Heights as a laid-out paragraph has them: a line feed ends its line.
  struct Case {
    const char* text;
    const char* same_as;
  } cases[] = {{"Take\n", "Take"}, {"\n", "Take"}, {"Take\n\n", "Take\nTwo"}, {"Take\nTwo\n", "Take\nTwo"}};
  for (const Case& c : cases) {
    RECT r = measure(c.text), want = measure(c.same_as);
    EXPECT_EQ(r.bottom, want.bottom) << c.text;
  }
  // Guards the comparisons above, which would prove nothing if one and two lines measured the
  // same.
  EXPECT_GT(measure("Take\nTwo").bottom, measure("Take").bottom);
}

}  // namespace
