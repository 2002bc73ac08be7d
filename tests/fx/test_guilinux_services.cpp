// The Linux GUI view's platform services on the window layer's headless
// desktop: message-box answers, resources by file name, the desktop and
// configuration and music folders, addresses handed to the desktop, key
// codes, the system's version, the text entry's formatter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fx/igraphicslinux.h"
#include "needs.h"
#include "shim/keys.h"
#include "shim/messages.h"
#include "shim/msgbox.h"
#include "shim/uiplatform.h"
#include "support_plug.h"
#include "tempdir.h"

namespace {

// Gives each test a plug-in with a Linux view attached and a temporary folder of its own. Tests
// that ask for user folders must call UsePrivateHome first, or the answers would come from the
// real home.
class GuiServices : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics = new IGraphicsLinux(&plug, 200, 100, 25);
    plug.AttachGraphics(graphics);
    // An empty path would turn home into "/home" and config into "/config", so the test stops here
    // before anything is created there.
    ASSERT_NE(dir, "");
  }
  void TearDown() override {
    if (!privateHome) return;
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }

  // Makes dir/home and dir/config the HOME and XDG_CONFIG_HOME of the test
  // (put back by TearDown), with no XDG folder list yet.
  void UsePrivateHome() {
    mkdir(home.c_str(), 0700);
    mkdir(config.c_str(), 0700);
    // Copied into a string before setenv runs, because setenv may invalidate the pointer getenv
    // returned. A missing HOME becomes "", since a string cannot be built from null.
    oldHome = getenv("HOME") ? getenv("HOME") : "";
    privateHome = true;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }

  TestPlug plug;
  IGraphicsLinux* graphics = nullptr;  // owned by the plug-in
  zqtest::TempDir temp{"zq-gui-"};
  // Members are initialised in the order declared, so temp must stay above dir, and dir above home
  // and config.
  std::string dir = temp.Path();
  std::string home = dir + "/home", config = dir + "/config";
  std::string oldHome;
  bool privateHome = false;
};

TEST_F(GuiServices, MessageBoxAnswersTheWindowLayersCodes) {
  ShimUiPlatform* ui = ShimUiPlatform_Get();
  struct Case {
    int type, pressed, answer;
  };
  // The pressed value is a button's position, not its code. For MB_YESNOCANCEL, position 1 answers
  // IDCANCEL and 2 answers IDNO, so the buttons stand as Yes, Cancel, No.
  const Case cases[] = {{MB_OK, 0, IDOK},          {MB_OKCANCEL, 1, IDCANCEL},
                        {MB_YESNO, 1, IDNO},       {MB_YESNOCANCEL, 1, IDCANCEL},
                        {MB_YESNOCANCEL, 2, IDNO}, {MB_YESNOCANCEL, 0, IDYES}};
  for (const Case& c : cases) {
    ui->script_buttons = {c.pressed};
    EXPECT_EQ(graphics->ShowMessageBox("Save changes?", "Zq-Vexel", c.type), c.answer) << c.type << "/" << c.pressed;
  }
  EXPECT_EQ(ui->last_alert.text, "Save changes?");
}

TEST_F(GuiServices, ResourcesAreFoundByTheLastPartOfTheirName) {
  // The starting text is a marker: a lookup that finds nothing must leave the caller's string as
  // it was.
  BASE_String path("unchanged"), folder;
  graphics->ResourcePath(&path, "img/no-such-file.png");
  EXPECT_STREQ(path.Get(), "unchanged");
  graphics->GetResourceDir(&folder);
  std::string root = folder.Get();
  ZQ_SKIP_UNLESS(!root.empty(), "no resource folder (ZQ_VEXEL_RESOURCES)");
  EXPECT_EQ(root.back(), '/');
  EXPECT_EQ(root, std::string(SHIM_ResourceFolder()) + "/");
  std::ifstream any(root + "font.ttf");
  ZQ_SKIP_UNLESS(any, "the resource folder has no font.ttf");
  graphics->ResourcePath(&path, "some/where/font.ttf");
  EXPECT_EQ(std::string(path.Get()), root + "font.ttf");
  // The file is known to exist by now, so null here comes from its type and not from a failed
  // lookup.
  EXPECT_EQ(graphics->OSLoadBitmap(1, "font.ttf"), nullptr) << "PNG files only";
}

TEST_F(GuiServices, PanelsStartOnTheDesktopFolderElseHome) {
  UsePrivateHome();
  BASE_String desktop;
  graphics->DesktopPath(&desktop);
  EXPECT_EQ(std::string(desktop.Get()), home) << "no desktop folder: the home folder";
  mkdir((home + "/Schreibtisch").c_str(), 0700);
  // The unnamed stream closes at the end of this statement, so the list is complete on disk before
  // DesktopPath reads it.
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  graphics->DesktopPath(&desktop);
  EXPECT_EQ(std::string(desktop.Get()), home + "/Schreibtisch");
  BASE_String support;
  graphics->AppSupportPath(&support);
  EXPECT_EQ(std::string(support.Get()), config);

  BASE_String file("take.wav"), folder;
  graphics->PromptForFile(&file, kFileSave, &folder, "wav aif");
  EXPECT_STREQ(file.Get(), "") << "no view, no panel";
}

TEST_F(GuiServices, MusicFolderIsTheXdgOneElseHomeMusic) {
  UsePrivateHome();
  BASE_String music;
  graphics->SandboxSafeAppSupportPath(&music);
  EXPECT_EQ(std::string(music.Get()), home + "/Music");
  // The desktop entry comes first so that a reader taking the first line would fail. Neither music
  // folder is ever created: the path is answered without the folder having to exist.
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  graphics->SandboxSafeAppSupportPath(&music);
  EXPECT_EQ(std::string(music.Get()), home + "/Musik");
}

TEST(GuiOSVersion, KernelReleaseInBinaryCodedDecimal) {
  // The release as the kernel itself tells it, read through /proc.
  std::ifstream proc("/proc/sys/kernel/osrelease");
  int major = 0, minor = 0, patch = 0;
  char dot;
  ASSERT_TRUE(proc >> major >> dot >> minor);
  // A release such as "6.8-rc1" has no third number; patch then stays 0.
  if (proc.peek() == '.') proc >> dot >> patch;
  major %= 100;
  // Each digit takes four bits, and minor and patch stop at 9 to fit theirs. Release 6.8.12 gives
  // 0x600 + 0x80 + 9 = 0x689.
  int want = (major / 10) * 0x1000 + (major % 10) * 0x100 + std::min(minor, 9) * 0x10 + std::min(patch, 9);
  EXPECT_EQ(IGraphicsLinux::GetUserOSVersion(), want) << std::hex << want;
}

TEST(GuiTextEntry, FormatterRefusesOtherCharactersLongerTextsAndLargerValues) {
  struct Case {
    const char* chars;
    int maxLength, maxValue;
    const char* text;
    bool valid;
  };
  // An empty character set, a length of 0 or a value of 0 switches that check off. The value is an
  // upper limit only, so -5000 passes under 100, and a number too large for an int must be
  // refused, not wrapped into range.
  const Case cases[] = {
      {"0123456789.-+", 8, 0, "-2.5", true},
      {"0123456789.-+", 8, 0, "1.5e", false},
      {"0123456789-+", 8, 0, "1.", false},
      {"0123456789-+", 8, 0, "12345678", true},
      {"0123456789-+", 8, 0, "123456789", false},
      {"", 0, 0, "any text at all", true},
      {"", 3, 0, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", true},  // three characters of three bytes
      {"0123456789-+", 0, 100, "100", true},
      {"0123456789-+", 0, 100, "101", false},
      {"0123456789.-+", 0, 100, "100.9", true},  // the whole-number part counts
      {"0123456789-+", 0, 100, "-5000", true},
      {"0123456789-+", 0, 100, "99999999999999", false},
  };
  for (const Case& c : cases) {
    TextEntryFormatter f;
    f.SetAcceptableCharacterSet(c.chars);
    f.SetMaximumLength(c.maxLength);
    f.SetMaximumValue(c.maxValue);
    EXPECT_EQ(f.IsPartialStringValid(c.text), c.valid) << c.text;
  }
}

TEST_F(GuiServices, AddressesGoToTheDesktop) {
  ShimUiPlatform* ui = ShimUiPlatform_Get();
  // Clears addresses recorded earlier, so the count below covers this test's two calls alone; the
  // empty one must leave no entry.
  ui->opened.clear();
  EXPECT_TRUE(graphics->OpenURL("https://example.org/a b"));
  EXPECT_FALSE(graphics->OpenURL(""));
  ASSERT_EQ(ui->opened.size(), 1u);
  EXPECT_EQ(ui->opened[0], "https://example.org/a b");
}

TEST(GuiKeys, LevelZeroKeysBecomeTheCoresCodes) {
  struct Case {
    int vk, flags, code;
  };
  // The rows fit digits counted from 5 ('7' is 5 + 7 = 12) and letters from 15 ('Q' is 15 + 16 =
  // 31), with Shift and Control making no difference. Without FVIRTKEY the value is a character:
  // '&' has the same number as VK_UP in the Windows key codes, yet must give 41 and not 1.
  const Case cases[] = {
      {VK_UP, FVIRTKEY, 1},
      {VK_DOWN, FVIRTKEY, 2},
      {VK_LEFT, FVIRTKEY, 3},
      {VK_RIGHT, FVIRTKEY, 4},
      {VK_SPACE, FVIRTKEY, 0},
      {'7', FVIRTKEY, 12},
      {'7', FVIRTKEY | FSHIFT, 12},
      {'Q', FVIRTKEY, 31},
      {'X', FVIRTKEY | FCONTROL, 38},
      {VK_RETURN, FVIRTKEY, 41},
      {VK_ESCAPE, FVIRTKEY, 41},
      {VK_DELETE, FVIRTKEY, 41},
      {'/', 0, 41},
      {VK_TAB, FVIRTKEY, -2},
      {VK_BACK, FVIRTKEY, 41},  // types a character: the editor's view rewind
      {'&', 0, 41},
  };
  for (const Case& c : cases) EXPECT_EQ(IGraphicsLinux::KeyCode(c.vk, c.flags), c.code) << c.vk << " flags " << c.flags;
}

TEST_F(GuiServices, MessageBoxOfAnyOtherTypeShowsTheDefaultButtonAlone) {
  ShimUiPlatform* ui = ShimUiPlatform_Get();
  // Leaves out the plain types that have buttons of their own. The last entry shows that the type
  // is compared whole: an icon flag added to MB_YESNO loses the Yes and No buttons.
  const int types[] = {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, MB_YESNO | MB_ICONQUESTION};
  for (int type : types) {
    // Emptied on each pass, so the checks cannot succeed on the alert left by the previous type.
    ui->last_alert = ShimAlert();
    ui->script_buttons = {0};
    EXPECT_EQ(graphics->ShowMessageBox("Done.", "Zq-Vexel", type), IDOK) << type;
    EXPECT_EQ(ui->last_alert.buttons, std::vector<std::string>{"OK"}) << type;
    EXPECT_EQ(ui->last_alert.text, "Done.") << type;
  }
  ui->script_buttons.clear();
}

}  // namespace
