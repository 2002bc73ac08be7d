// The generated resource folder: every skin bitmap the editor window loads,
// with the frame count and size its layout needs at all four window sizes, the
// graph's font and the manual. Bitmaps are read back through the raster
// layer's PNG loader, by their last path component, as the GUI looks them up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pix/png.h"
#include "pix/sys/cachedfont.h"
#include "shim/gdi.h"
#include "shim/text.h"
#include "textio.h"

namespace {

std::string resourceDir() {
  const char* env = std::getenv("ZQ_VEXEL_RESOURCES");
  return env && *env ? env : ZQ_BUILD_RESOURCES;
}

using zqtest::ReadFile;

// The skin files and their frame counts, from the editor's layout.
const std::map<std::string, int> kFrames = {
    {"graph.png", 1},
    {"graph-shadows.png", 1},
    {"blue-knob-small.png", 180},
    {"knob-shadow-small.png", 1},
    {"blue-knob-diffuse-small.png", 1},
    {"textfield.png", 1},
    {"rollover-button.png", 3},
    {"play-button.png", 3},
    {"radiobutton.png", 2},
    {"radiobutton-diffuse.png", 2},
    {"small-gui-button.png", 3},
    {"med-gui-button.png", 3},
    {"big-gui-button.png", 3},
    {"huge-gui-button.png", 3},
    {"shadows.png", 1},
    {"logo-anim.png", 31},
    {"plugname.png", 1},
    {"help-button.png", 1},
};

struct Strip {
  std::unique_ptr<PIX_IBitmap> bmp;
  int frames = 1;
  int w() const { return bmp->getWidth(); }
  int fh() const { return bmp->getHeight() / frames; }
  // Frame k (from 0) equals frame j pixel for pixel.
  bool same(int k, int j) const {
    for (int y = 0; y < fh(); ++y)
      for (int x = 0; x < w(); ++x)
        if (at(x, k * fh() + y) != at(x, j * fh() + y)) return false;
    return true;
  }
  PIX_pixel at(int x, int y) const { return bmp->getBits()[y * bmp->getRowSpan() + x]; }
};

class Skin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZQ_VEXEL_RESOURCES", resourceDir().c_str(), 1);
    for (const auto& [name, frames] : kFrames) {
      Strip& s = strips()[name];
      s.bmp.reset(PIX_LoadPNGFromNamedResource(name.c_str(), nullptr));
      s.frames = frames;
    }
  }
  static std::map<std::string, Strip>& strips() {
    static std::map<std::string, Strip> s;
    return s;
  }
  static const Strip& get(const std::string& name) { return strips().at(name); }
};

TEST_F(Skin, EveryBitmapLoadsWithWholeFramesUnderBothNames) {
  for (const auto& [name, frames] : kFrames) {
    SCOPED_TRACE(name);
    const Strip& s = get(name);
    ASSERT_NE(s.bmp, nullptr) << "not found at the top of " << resourceDir();
    EXPECT_GT(s.w(), 0);
    EXPECT_GT(s.fh(), 0);
    EXPECT_EQ(s.bmp->getHeight() % frames, 0) << "frames of unequal height";
    std::unique_ptr<PIX_IBitmap> img(PIX_LoadPNG((resourceDir() + "/img/" + name).c_str(), nullptr));
    ASSERT_NE(img, nullptr) << "missing under img/";
    EXPECT_EQ(img->getWidth(), s.w());
    EXPECT_EQ(img->getHeight(), s.bmp->getHeight());
  }
}

// Each state a control can show is a picture of its own.
TEST_F(Skin, StatesDiffer) {
  const Strip& knob = get("blue-knob-small.png");
  for (int k = 1; k < knob.frames; ++k) EXPECT_FALSE(knob.same(k - 1, k)) << "knob frames " << k << " and " << k + 1;
  for (const char* name : {"rollover-button.png", "play-button.png", "small-gui-button.png", "med-gui-button.png",
                           "big-gui-button.png", "huge-gui-button.png"}) {
    const Strip& s = get(name);
    EXPECT_FALSE(s.same(0, 1)) << name << ": off and hover";
    EXPECT_FALSE(s.same(1, 2)) << name << ": hover and on";
    EXPECT_FALSE(s.same(0, 2)) << name << ": off and on";
  }
  EXPECT_FALSE(get("radiobutton.png").same(0, 1));
  EXPECT_FALSE(get("radiobutton-diffuse.png").same(0, 1));
  const Strip& logo = get("logo-anim.png");
  for (int k = 1; k < logo.frames; ++k) EXPECT_FALSE(logo.same(k - 1, k)) << "logo frames " << k << " and " << k + 1;
  EXPECT_FALSE(logo.same(0, logo.frames - 1));
  // The four size buttons show four different sizes.
  const char* sizes[] = {"small-gui-button.png", "med-gui-button.png", "big-gui-button.png", "huge-gui-button.png"};
  for (int i = 1; i < 4; ++i) {
    const Strip &a = get(sizes[i - 1]), &b = get(sizes[i]);
    ASSERT_EQ(a.w(), b.w());
    ASSERT_EQ(a.fh(), b.fh());
    bool differ = false;
    for (int y = 0; y < a.fh() && !differ; ++y)
      for (int x = 0; x < a.w() && !differ; ++x) differ = a.at(x, y) != b.at(x, y);
    EXPECT_TRUE(differ) << sizes[i - 1] << " and " << sizes[i];
  }
}

// Frame k of the knob shows value k / 179: its pointer (the near-white ink
// on the cap) points from 7:30 (value 0) clockwise over 270 degrees to 4:30.
TEST_F(Skin, KnobPointerFollowsTheValue) {
  const Strip& knob = get("blue-knob-small.png");
  const double c = knob.w() / 2.0;
  for (int k = 0; k < knob.frames; k += 7) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < knob.fh(); ++y)
      for (int x = 0; x < knob.w(); ++x) {
        const PIX_pixel p = knob.at(x, k * knob.fh() + y);
        const double dx = x + 0.5 - c, dy = y + 0.5 - c, r = std::hypot(dx, dy);
        if (PIX_GETA(p) > 200 && std::min({PIX_GETR(p), PIX_GETG(p), PIX_GETB(p)}) > 180 && r < c * 0.6) {
          sx += dx;
          sy += dy;
          ++n;
        }
      }
    ASSERT_GT(n, 3) << "no pointer in frame " << k + 1;
    const double expected = 0.75 * M_PI + 1.5 * M_PI * k / (knob.frames - 1);
    const double off = std::remainder(std::atan2(sy, sx) - expected, 2 * M_PI);
    EXPECT_LT(std::fabs(off), 6 * M_PI / 180) << "frame " << k + 1;
  }
}

// ---- The window layout --------------------------------------------------------------

struct Rect {
  std::string what;
  int l, t, r, b;
  bool overlaps(const Rect& o) const { return l < o.r && o.l < r && t < o.b && o.t < b; }
};

// Every placed bitmap of the editor window at a window size, with the
// positions of the layout and the factory's placement rules.
std::vector<Rect> layout(int W, int H, int X, const std::map<std::string, const Strip*>& s) {
  std::vector<Rect> out;
  auto place = [&](const std::string& what, const std::string& file, int x, int y) {
    const Strip& b = *s.at(file);
    out.push_back({what, x, y, x + b.w(), y + b.fh()});
  };
  const Strip& graph = *s.at("graph.png");
  out.push_back({"graph", 0, 0, graph.w() + W - 820, graph.fh() + H - 570});
  const Strip& knob = *s.at("blue-knob-small.png");
  const Strip& field = *s.at("textfield.png");
  const struct {
    const char* title;
    int x, y;
  } knobs[] = {{"BRIGHTNESS", 668, 142}, {"CONTRAST", 748, 142},  {"OUT GAIN", 750, 452},
               {"SPEC/WAV", 668, 237},   {"WAV SCALE", 748, 237}, {"GAIN", 650, 350}};
  for (const auto& k : knobs) {
    place(std::string("knob ") + k.title, "blue-knob-small.png", X + k.x, k.y);
    place(std::string("field ") + k.title, "textfield.png", X + k.x + knob.w() / 2 - field.w() / 2,
          k.y + 2 * (knob.fh() / 2) + field.fh() - 1);
  }
  const struct {
    const char* caption;
    int x, y;
  } buttons[] = {{"Open...", 714, 8},   {"Save", 714, 34},   {"Save as...", 714, 60}, {"Save sel...", 714, 86},
                 {"Copy", 530, 328},    {"Paste", 530, 354}, {"Cut", 530, 380},       {"Gain", 530, 406},
                 {"Inpaint", 530, 432}, {"Undo", 530, 458}};
  for (const auto& b : buttons) place(std::string("button ") + b.caption, "rollover-button.png", X + b.x, b.y);
  place("play", "play-button.png", X + 530, 496);
  const Strip& radio = *s.at("radiobutton.png");
  const struct {
    const char* title;
    int x, y, length;
  } groups[] = {{"COLORMAP", 606, 140, 165}, {"SELECT", 740, 348, 58}, {"INPAINT", 650, 449, 58}};
  for (const auto& g : groups) out.push_back({g.title, X + g.x, g.y, X + g.x + radio.w(), g.y + g.length});
  const char* sizes[] = {"small-gui-button.png", "med-gui-button.png", "big-gui-button.png", "huge-gui-button.png"};
  for (int i = 0; i < 4; ++i) place(sizes[i], sizes[i], X + 543 + 28 * i, 8);
  const Strip& logo = *s.at("logo-anim.png");
  place("logo", "logo-anim.png", W - logo.w(), H - logo.fh() - 1);
  const Strip& name = *s.at("plugname.png");
  place("name", "plugname.png", 5, H - name.fh() - 13);
  const Strip& help = *s.at("help-button.png");
  place("help", "help-button.png", W - help.w() - 44, H - help.fh() - 4);
  return out;
}

TEST_F(Skin, LayoutFitsEveryWindowSizeWithoutOverlaps) {
  std::map<std::string, const Strip*> s;
  for (const auto& [name, frames] : kFrames) {
    ASSERT_NE(get(name).bmp, nullptr) << name;
    s[name] = &get(name);
  }
  const struct { int W, H, X; } sizes[] = {{820, 570, 0}, {1100, 650, 280}, {1400, 750, 580}, {2500, 1340, 1680}};
  for (const auto& z : sizes) {
    SCOPED_TRACE(std::to_string(z.W) + " x " + std::to_string(z.H));
    const std::vector<Rect> rects = layout(z.W, z.H, z.X, s);
    for (size_t i = 0; i < rects.size(); ++i) {
      const Rect& a = rects[i];
      EXPECT_TRUE(a.l >= 0 && a.t >= 0 && a.r <= z.W && a.b <= z.H) << a.what << " leaves the window";
      for (size_t j = i + 1; j < rects.size(); ++j)
        EXPECT_FALSE(a.overlaps(rects[j])) << a.what << " overlaps " << rects[j].what;
    }
  }
}

// The texts the control factory sets beside the bitmaps, measured in the skin's
// face ("Tahoma", bold) as the GUI measures them: titles and radio labels stay
// clear of each other, of the graph and of the window's edges.
int textWidth(const char* text, int size) {
  PIX_CachedFont font;
  font.SetFromHFont(CreateFont(size, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"), PIX_FONT_OWNSFONT);
  RECT r{0, 0, 0, 0};
  font.DrawText(nullptr, text, -1, &r, PIX_DT_CALCRECT);
  return r.right;
}

TEST_F(Skin, TitlesAndLabelsFitBesideTheControls) {
  const Strip &knob = get("blue-knob-small.png"), &radio = get("radiobutton.png");
  std::vector<Rect> texts;
  const struct {
    const char* title;
    int x, y;
  } knobs[] = {{"BRIGHTNESS", 668, 142}, {"CONTRAST", 748, 142},  {"OUT GAIN", 750, 452},
               {"SPEC/WAV", 668, 237},   {"WAV SCALE", 748, 237}, {"GAIN", 650, 350}};
  for (const auto& k : knobs) {  // size 13, centred over the knob, offset -15 * 0.65
    const int w = textWidth(k.title, 13), l = k.x + knob.w() / 2 - w / 2;
    texts.push_back({k.title, l, int(k.y - 9.75 - 13), l + w, int(k.y - 9.75)});
  }
  const struct {
    const char* title;
    int x, y, n, length;
    bool far;
    std::vector<const char*> labels;
  } groups[] = {{"COLORMAP",
                 606,
                 140,
                 10,
                 165,
                 true,
                 {"BLUE", "GREEN", "GRAY", "SWEET", "RD & GN", "RAINBOW", "SWEET2", "WASP", "SKY", "DAWN"}},
                {"SELECT", 740, 348, 3, 58, false, {"RECT.", "HORIZ.", "VERT."}},
                {"INPAINT", 650, 449, 3, 58, false, {"BOTH", "HORIZ.", "VERT."}}};
  for (const auto& g : groups) {  // title size 20, offset -5; labels size 15, 6 pixels off the buttons
    const int w = textWidth(g.title, 20), l = g.far ? g.x + radio.w() - w : g.x;
    texts.push_back({g.title, l, g.y - 25, l + w, g.y - 5});
    const int step = (g.length - g.n * radio.bmp->getHeight() / 2) / (g.n - 1) + radio.bmp->getHeight() / 2;
    for (int i = 0; i < g.n; ++i) {
      const int lw = textWidth(g.labels[i], 15), ll = g.far ? g.x - 6 - lw : g.x + radio.w() + 6;
      texts.push_back({std::string(g.title) + " " + g.labels[i], ll, g.y + i * step, ll + lw, g.y + i * step + 15});
    }
  }
  const int graphRight = get("graph.png").w();
  for (size_t i = 0; i < texts.size(); ++i) {
    const Rect& a = texts[i];
    EXPECT_GE(a.l, graphRight) << a.what << " reaches into the graph";
    EXPECT_LE(a.r, 820) << a.what << " leaves the window";
    for (size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_FALSE(a.overlaps(texts[j])) << a.what << " overlaps " << texts[j].what;
  }
}

TEST_F(Skin, GraphKeepsItsSizeThroughResizes) {
  // The graph is resized by the window's growth and rounded down to multiples
  // of 4: its size at 820 x 570 must already be one, or the small size would
  // not come back to the same graph.
  EXPECT_EQ(get("graph.png").w() % 4, 0);
  EXPECT_EQ(get("graph.png").fh() % 4, 0);
}

TEST_F(Skin, ControlsFitTheirCompanions) {
  const Strip &knob = get("blue-knob-small.png"), &field = get("textfield.png");
  // The value caption (knob bottom + 14 .. + 28) lies on its text field.
  const int fieldTop = 2 * (knob.fh() / 2) + field.fh() - 1;
  EXPECT_LE(fieldTop, knob.fh() + 14 + 1);
  EXPECT_GE(fieldTop + field.fh(), knob.fh() + 28);
  EXPECT_EQ(knob.w(), knob.fh()) << "knob frames are square";
  EXPECT_EQ(get("blue-knob-diffuse-small.png").w(), knob.w());
  EXPECT_EQ(get("blue-knob-diffuse-small.png").fh(), knob.fh());
  EXPECT_GE(get("knob-shadow-small.png").w(), knob.w());
  // A button's caption of 20 pixels stands on the button: its rectangle runs
  // from y + 1.5 h - 32 to y + 1.5 h - 12 for frames of height h.
  const Strip& button = get("rollover-button.png");
  const int top = int(button.fh() * 1.5 + 3) - 35, bottom = top + 20;
  EXPECT_GE(top, -3);
  EXPECT_LE(bottom, button.fh() + 3);
  // Ten radio buttons fit in the 165 pixels of the colour-map list.
  EXPECT_LE(10 * get("radiobutton.png").fh(), 165);
  EXPECT_GE(get("radiobutton-diffuse.png").w(), get("radiobutton.png").w());
  // The graph's shadow surrounds the graph.
  EXPECT_GT(get("graph-shadows.png").w(), get("graph.png").w());
  EXPECT_GT(get("graph-shadows.png").fh(), get("graph.png").fh());
  EXPECT_EQ(get("shadows.png").w(), 820);
  EXPECT_EQ(get("shadows.png").fh(), 570);
}

// A program the build makes finds the build's resource folder beside itself,
// as the application does without ZQ_VEXEL_RESOURCES.
TEST(Resources, FolderBesideTheProgram) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string beside(exe, (size_t)n);
  beside = beside.substr(0, beside.rfind('/')) + "/resources";
  char* a = realpath(beside.c_str(), nullptr);
  char* b = realpath(ZQ_BUILD_RESOURCES, nullptr);
  ASSERT_NE(a, nullptr) << beside;
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a, b);
  std::free(a);
  std::free(b);
}

TEST(Resources, FontAndManual) {
  const std::string dir = resourceDir();
  const std::string font = ReadFile(dir + "/font.ttf");
  ASSERT_GE(font.size(), 4u);
  EXPECT_EQ(font.substr(0, 4), std::string("\0\1\0\0", 4)) << "a TrueType font";
  for (const char* path : {"/manual/Zq-Vexel_manual-EN.pdf", "/Zq-Vexel_manual-EN.pdf"}) {
    SCOPED_TRACE(path);
    const std::string pdf = ReadFile(dir + path);
    ASSERT_GT(pdf.size(), 1000u);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos) << "a complete file";
  }
}

}  // namespace
