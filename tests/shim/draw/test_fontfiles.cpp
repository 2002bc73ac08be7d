// Fonts of the window layer against a private font configuration whose font
// files the tests control: a file that goes away while the program runs, a
// font registered after its name was first asked for, and the face names.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "needs.h"
#include "tempdir.h"
#include "textio.h"

#include "shim/gdi.h"
#include "shim/text.h"

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Reports failure for an empty source too, and flushes before answering so that a write error is
// not missed.
bool copy_file(const std::string& from, const std::string& to) {
  std::string bytes = zqtest::ReadFile(from);
  std::ofstream out(to, std::ios::binary);
  out << bytes;
  return !bytes.empty() && out.flush();
}

// The process's fonts: a folder of its own with DejaVu Sans (regular and
// bold, the stand-ins of the sans faces) and DejaVu Sans Mono (the
// monospaced faces'), and nothing else.
class FontFiles : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Each failure returns with mono_ still empty,
  // and SetUp reads that as the sign to skip; mono_ is therefore set only after the configuration
  // has become the current one. From then on the configuration stays in use, so only the failure
  // path destroys it.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<zqtest::TempDir>("zq font files ");
    std::string fonts = dir_->Path() + "/fonts", conf = dir_->Path() + "/fonts.conf";
    if (mkdir(fonts.c_str(), 0700) != 0 || !copy_file(kDejaVu + "DejaVuSans.ttf", fonts + "/sans.ttf") ||
        !copy_file(kDejaVu + "DejaVuSans-Bold.ttf", fonts + "/sans-bold.ttf") ||
        !copy_file(kDejaVu + "DejaVuSansMono.ttf", fonts + "/mono.ttf"))
      return;
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before fontconfig parses it below.
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fonts << "</dir>\n  <cachedir>"
                        << dir_->Path() << "/cache</cachedir>\n"
                        << "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                        << "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer>"
                        << "</alias>\n</fontconfig>\n";
    FcConfig* config = FcConfigCreate();
    if (FcConfigParseAndLoad(config, (const FcChar8*)conf.c_str(), FcTrue) && FcConfigBuildFonts(config) &&
        FcConfigSetCurrent(config)) {
      mono_ = fonts + "/mono.ttf";
      return;
    }
    FcConfigDestroy(config);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    ZQ_SKIP_UNLESS(!mono_.empty(), "needs the DejaVu fonts for a font configuration of its own");
    dc = SHIM_CreateMemContext(nullptr, W, H);
    SetTextColor(dc, 0xFFFFFF);
  }
  void TearDown() override {
    // dc is still null when SetUp skipped the test, and TearDown runs even then.
    if (dc) SHIM_DeleteGfxContext(dc);
  }

  std::string face() {
    char name[128] = "";
    GetTextFace(dc, sizeof name, name);
    return name;
  }
  // Measures without drawing: the rectangle starts at 0, so its right side comes back as the text
  // width. The font stays selected in dc afterwards, and a later face() names that one.
  int width(HGDIOBJ font, const char* text) {
    SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    SHIM_DrawText(dc, text, -1, &r, SHIM_DT_CALCRECT);
    return r.right;
  }
  // Counts pixels with any colour, leaving alpha out. The text colour is white and the context
  // starts at 0, so the count shows whether glyphs were drawn.
  int lit() {
    auto* p = static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc));
    int n = 0;
    for (int i = 0; i < W * H; ++i) n += (p[i] & 0xFFFFFF) != 0;
    return n;
  }

  static std::unique_ptr<zqtest::TempDir> dir_;
  static std::string mono_;
  static const int W = 200, H = 40;
  HDC dc = nullptr;
};
std::unique_ptr<zqtest::TempDir> FontFiles::dir_;
std::string FontFiles::mono_;

TEST_F(FontFiles, AFontFileThatGoesAwayGivesWayToTheLabelFont) {
  HGDIOBJ mono = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Monaco");  // matched to mono.ttf
  // The file goes after CreateFont has matched the name and before the font is first selected,
  // which is the case under test. It stays gone for the rest of the suite while mono_ keeps its
  // path, so a later test that needs the monospaced face would not be skipped and would not find
  // it.
  ASSERT_EQ(unlink(mono_.c_str()), 0);
  SelectObject(dc, mono);
  RECT r{0, 0, W, H};
  EXPECT_GT(SHIM_DrawText(dc, "Still here", -1, &r, 0), 0);
  EXPECT_GT(lit(), 20) << "the text shows, in the label font";
  EXPECT_EQ(face(), "DejaVu Sans");
  HGDIOBJ label = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Lucida Grande");
  EXPECT_EQ(width(mono, "Still here"), width(label, "Still here")) << "measured as the label font of that size";
  // The context keeps drawing.
  HGDIOBJ red = CreateSolidBrush(0xFF0000);
  RECT corner{W - 4, H - 4, W, H};
  SHIM_FillRect(dc, &corner, red);
  // The last word of the buffer is the bottom right pixel, inside the 4 x 4 corner just filled;
  // the brush's 0xFF0000 arrives with full alpha.
  EXPECT_EQ(static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc))[W * H - 1], 0xFFFF0000u);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(3));
  DeleteObject(red);
  DeleteObject(label);
  DeleteObject(mono);
}

TEST_F(FontFiles, AFontRegisteredAfterItsNameWasAskedForIsFoundByThatName) {
  HGDIOBJ before = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Serif");
  SelectObject(dc, before);
  // The private configuration holds only Sans and Sans Mono, so the serif name cannot match yet.
  // Asking now matters: an answer remembered from this lookup must not hide the font registered
  // next.
  EXPECT_NE(face(), "DejaVu Serif") << "not installed yet: a stand-in";
  ASSERT_EQ(AddFontResourceEx((kDejaVu + "DejaVuSerif.ttf").c_str(), 1, nullptr), 1);
  // A new object with the same name and size has to be resolved afresh after the registration.
  HGDIOBJ after = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Serif");
  SelectObject(dc, after);
  EXPECT_EQ(face(), "DejaVu Serif");
  EXPECT_NE(width(after, "Serif Text"), width(before, "Serif Text")) << "drawn with the font found";
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(3));
  DeleteObject(before);
  DeleteObject(after);
}

TEST_F(FontFiles, TheFaceNameCarriesItsStyle) {
  EXPECT_EQ(face(), "DejaVu Sans") << "the label font, none selected";
  struct Case {
    int weight;
    // The regular weight adds no style to the name, while 700 adds Bold.
    const char* face;
  } cases[] = {{400, "DejaVu Sans"}, {700, "DejaVu Sans Bold"}};
  for (const Case& c : cases) {
    HGDIOBJ f = CreateFont(14, 0, 0, 0, c.weight, 0, 0, 0, 0, 0, 0, 0, 0, "Helvetica");
    SelectObject(dc, f);
    EXPECT_EQ(face(), c.face);
    char cut[6];
    // Six bytes hold five characters and the closing zero; the result counts the characters
    // without the zero.
    EXPECT_EQ(GetTextFace(dc, sizeof cut, cut), 5);
    EXPECT_STREQ(cut, "DejaV");
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(3));
    DeleteObject(f);
  }
}

}  // namespace
