// The Linux GUI view in a real window-layer window on a real X server: the
// frame timer, pixels on screen, real clicks, drags, keys and drops reaching
// controls, a popup menu, an in-place text entry in the control's style, and
// the view in a window of its own over another window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fx/ibuttoncontrols.h"
#include "fx/icontrols.h"
#include "fx/igraphicslinux.h"
#include "fx/iknobcontrols.h"
#include "fx/param.h"
#include "fx/probe_control.h"
#include "fx/support_guicontrols.h"
#include "guiwindow.h"
#include "needs.h"
#include "shim/gtk/display.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/timers.h"
#include "shim/winapi.h"
#include "shim/window.h"
#include "tempdir.h"
#include "testskin.h"

// Xlib's macros clash with the layer's names: its header comes last.
#include <gdk/gdkx.h>

namespace {

// Counts the frames: the core asks every control IsDirty once a frame. Keeps
// for each the event loop's source that ran it (the frame timer's, or the
// toolkit's when an exposure ran it) and the monotonic time (us) at which the
// loop took that source up, which a loaded machine cannot shorten between two
// runs of a timer as it can the time until the frame itself starts.
class FrameCounter : public IControl {
 public:
  explicit FrameCounter(IFxBase* plug) : IControl(plug, IRECT()) {}
  bool IsDirty() override {
    mFrames.push_back({g_main_current_source(), current_tick()});
    return false;
  }
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  size_t Frames() const { return mFrames.size(); }
  // The runs of the source which ran most of the frames from frame `from`
  // on: the frame timer's ticks.
  std::vector<TimerTick> Ticks(size_t from) const {
    GSource* timer = Timer(from);
    std::vector<TimerTick> ticks;
    for (size_t i = from; i < mFrames.size(); i++)
      if (mFrames[i].first == timer) ticks.push_back(mFrames[i].second);
    return ticks;
  }
  // How many of the frames from frame `from` on some other source ran (an
  // exposure, or a second timer that would make frames come faster).
  size_t OtherFrames(size_t from) const { return mFrames.size() - from - Ticks(from).size(); }

 private:
  // The source which ran most of the frames from frame `from` on.
  GSource* Timer(size_t from) const {
    std::map<GSource*, size_t> runs;
    for (size_t i = from; i < mFrames.size(); i++) runs[mFrames[i].first]++;
    auto most = std::max_element(runs.begin(), runs.end(), [](auto& x, auto& y) { return x.second < y.second; });
    return most == runs.end() ? nullptr : most->first;
  }
  std::vector<std::pair<GSource*, TimerTick>> mFrames;
};

class DropCatcher : public IControl {
 public:
  explicit DropCatcher(IFxBase* plug) : IControl(plug, IRECT()) {}
  void OnFilesDropped(const char* path) override { mPaths.push_back(path); }
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  std::vector<std::string> mPaths;
};

struct Keys : KeyCustomControl {
  bool OnKeyDown(int, int, int key, IMouseMod* mod) override {
    keys.push_back(key);
    cmds.push_back(mod && mod->Cmd && mod->R);
    return true;
  }
  std::vector<int> keys;
  std::vector<bool> cmds;
};

class GuiLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_SKIP_UNLESS(display_start(), "no X display, or GTK cannot open it");
    static bool desktop = (ShimGtkUi_Install(), true);  // menus, alerts and panels on the desktop
    (void)desktop;
    plug.GetParam(0)->InitDouble("Gain", 0.0, -10.0, 10.0, 0.01, "dB");
    plug.GetParam(1)->InitEnum("Mode", 0, 3);
    plug.GetParam(1)->SetDisplayText(0, "Cut");
    plug.GetParam(1)->SetDisplayText(1, "Gain");
    plug.GetParam(1)->SetDisplayText(2, "Replace");
    plug.GetParam(2)->InitDouble("Amount", 0.0, 0.0, 1.0, 0.001);
    graphics = new IGraphicsLinux(&plug, 400, 300, 25);
    plug.AttachGraphics(graphics);
    graphics->HandleMouseOver(true);
  }
  void TearDown() override { win.Close(); }

  // Opens the view in a new shown window titled title.
  void Open(const std::string& title) {
    graphics->RefreshAllControlsValues();
    win.Open(graphics, title, 100, 200, 150);
    view = win.view;
  }

  // A GUI point on the root window.
  std::string At(int x, int y) { return win.At(x, y); }

  unsigned ScreenPixel(int x, int y) { return screen_pixel(view, x, y); }

  void Focus() { win.Focus(); }

  // The GTK entry that has the keyboard in the view's window, waited for; null
  // when none comes.
  GtkWidget* FocusedEntry() {
    GtkWidget* entry = nullptr;
    pump_until([&] {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel((GtkWidget*)ShimGtk_Widget(view))));
      return (entry = focus && GTK_IS_ENTRY(focus) ? focus : nullptr) != nullptr;
    });
    return entry;
  }

  // Opens the view titled title with one caption of "Gain" at r (by default
  // (50, 40)-(150, 60)) in style whose right click opens the in-place entry,
  // and gives it the keys.
  void OpenWithGainCaption(const std::string& title, const IRECT& r = IRECT(50, 40, 150, 60),
                           const IText& style = IText()) {
    auto* caption = new ICaptionControl(&plug, r, 0, &style, true);
    caption->DisablePrompt(false);
    graphics->AttachControl(caption);
    Open(title);
    Focus();
  }

  GesturePlug plug{[] {
    TestPlugConfig c;
    c.nParams = 3;
    return c;
  }()};
  IGraphicsLinux* graphics = nullptr;  // owned by the plug-in
  GuiWindow win;
  HWND view = nullptr;  // win's view, once open
};

// 25 frames a second: the frame timer is set to that period, never two of its
// ticks are closer than the period (less a millisecond of slack), and they
// keep coming, in the view's own loop and inside a modal dialog's. (A loaded
// machine makes ticks late, never early; the limits only bound a hang.)
const double kFramePeriodMs = 1000.0 / 25;
const size_t kTicksCounted = 50;
// Frames that the view's exposures ran meanwhile: a few at most, however long
// the ticks take (a second timer running frames would add as many as its own).
const size_t kOtherFrames = 5;

HWND g_modal = nullptr;
const FrameCounter* g_counter = nullptr;
size_t g_from = 0;
std::chrono::steady_clock::time_point g_giveUp;
// Ends the modal loop once the counter has kTicksCounted ticks from frame
// g_from on (or at g_giveUp).
void EndModalAfterTheTicks(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_counter->Ticks(g_from).size() < kTicksCounted && std::chrono::steady_clock::now() < g_giveUp) return;
  KillTimer(nullptr, id);
  SHIM_ModalWindowStop(g_modal, 1);
}

TEST_F(GuiLinux, FrameTimerRunsTwentyFiveFramesASecondAlsoInAModalDialog) {
  auto* counter = new FrameCounter(&plug);
  graphics->AttachControl(counter);
  Open("zq gui timer");
  size_t from = counter->Frames();
  EXPECT_TRUE(pump_until([&] { return counter->Ticks(from).size() >= kTicksCounted; }, 120000)) << "the ticks stopped";
  EXPECT_GE(shortest_gap_ms(counter->Ticks(from)), kFramePeriodMs - 1) << "faster than 25 frames a second";
  EXPECT_LE(counter->OtherFrames(from), kOtherFrames) << "frames beside the timer's";
  EXPECT_NEAR(farthest_period_ms(counter->Ticks(from), kFramePeriodMs), kFramePeriodMs, 1) << "the timer's period";

  HWND dialog = ShimFrame_Create(150, 150, 200, 100, SHIM_FRAME_TITLED, nullptr);
  ShowWindow(ShimFrame_Content(dialog), SW_SHOW);
  g_modal = SHIM_ModalWindowStart(dialog);
  g_counter = counter;
  g_from = from = counter->Frames();
  g_giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  ASSERT_NE(SetTimer(nullptr, 0, 50, EndModalAfterTheTicks), 0u);
  SHIM_ModalWindowRunToEnd(g_modal);
  std::vector<TimerTick> ticks = counter->Ticks(from);
  EXPECT_GE(ticks.size(), kTicksCounted) << "the ticks stopped inside the modal loop";
  EXPECT_GE(shortest_gap_ms(ticks), kFramePeriodMs - 1) << "faster than 25 frames a second inside the modal loop";
  EXPECT_LE(counter->OtherFrames(from), kOtherFrames) << "frames beside the timer's inside the modal loop";
  EXPECT_NEAR(farthest_period_ms(counter->Ticks(from), kFramePeriodMs), kFramePeriodMs, 1)
      << "the timer's period inside the modal loop";
  DestroyWindow(dialog);
}

// Also where its idle hook moved it, in a tick where another control was
// being redrawn: the old place shows what lies under it again.
TEST_F(GuiLinux, ControlPixelsShowWhereTheControlIs) {
  graphics->AttachPanelBackground(&COLOR_BLUE);
  TestStrip red = MakeSolid(60, 40, 0xFFFF0000);
  graphics->AttachControl(new IBitmapControl(&plug, 100, 50, -1, &red.bitmap));
  auto* mover = new ProbeControl(&plug, IRECT(200, 150, 220, 170));  // red
  auto* other = new ProbeControl(&plug, IRECT(300, 150, 320, 170));
  graphics->AttachControl(mover);
  graphics->AttachControl(other);
  Open("zq gui pixels");
  pump_until([&] { return ScreenPixel(100, 50) == 0xFF0000u; });  // once the desktop shows the window
  EXPECT_EQ(ScreenPixel(100, 50), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(159, 89), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(99, 70), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(130, 90), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(5, 295), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(210, 160), 0xFF0000u);

  // The other control is redrawn in the next two frames, so in the tick that
  // runs the idle pass too.
  bool moved = false;
  mover->mOnIdle = [&] {
    if (!moved) mover->SetRECT(IRECT(250, 150, 270, 170));
    moved = true;
  };
  other->SetDirty(false);
  other->Redraw();
  ASSERT_TRUE(pump_until([&] { return moved; }));
  ASSERT_TRUE(GuiWindow::WaitForPicture(graphics));
  pump_until([&] { return ScreenPixel(210, 160) == 0x0000FFu && ScreenPixel(260, 160) == 0xFF0000u; });
  EXPECT_EQ(ScreenPixel(210, 160), 0x0000FFu) << "the old place";
  EXPECT_EQ(ScreenPixel(260, 160), 0xFF0000u) << "the new place";
}

TEST_F(GuiLinux, RealDragAndDoubleClickMoveAKnobsParameter) {
  TestStrip strip = MakeKnobStrip(56, 180);
  graphics->AttachControl(new IKnobMultiControl(&plug, 100, 100, 2, &strip.bitmap, kVertical, 4.0));
  Open("zq gui knob");
  run_pumping("xdotool mousemove --sync " + At(128, 128) + " mousedown 1 sleep 0.05 mousemove --sync " + At(128, 120) +
              " sleep 0.05 mousemove --sync " + At(128, 100) + " sleep 0.05 mouseup 1");
  pump_until([&] { return plug.GetParam(2)->Value() > 0.12; });
  EXPECT_NEAR(plug.GetParam(2)->Value(), 28.0 / 56.0 / 4.0, 1e-9) << "28 pixels up a 56-pixel knob, gearing 4";

  SHIM_RunRunLoop(600);
  run_pumping("xdotool click --repeat 2 --delay 60 1");
  pump_until([&] { return plug.GetParam(2)->Value() == 0.0; });
  EXPECT_EQ(plug.GetParam(2)->Value(), 0.0) << "a double click restores the default";
}

// A press whose handler runs a modal loop (an alert here, a file panel from
// an "Open..." button) loses its release to that loop. The gesture ends with
// the loop: the wheel and the moves that follow reach the control under the
// pointer, not the one pressed long before.
TEST_F(GuiLinux, APressThatRanAnAlertEndsItsGesture) {
  auto* pressed = new ProbeControl(&plug, IRECT(20, 20, 120, 60));
  auto* under = new ProbeControl(&plug, IRECT(200, 100, 300, 200));
  bool closed = false;
  pressed->mOnDown = [&] {
    // xdotool's search gives up when another test's window vanishes while it looks: ask again.
    std::system(
        "timeout 120 sh -c \"until xdotool search --sync --onlyvisible --name '^zq press alert$' windowfocus --sync "
        "key Return 2>/dev/null; do sleep 0.2; done\" &");
    graphics->ShowMessageBox("closed by a real Return", "zq press alert", 0);
    closed = true;
  };
  graphics->AttachControl(pressed);
  graphics->AttachControl(under);
  Open("zq gui modal press");
  run_pumping("xdotool mousemove " + At(70, 40) + " sleep 0.2 click 1");
  ASSERT_TRUE(pump_until([&] { return closed; }, 120000)) << "the alert stays";
  // Its window gone from the screen, the pointer's moves reach the view.
  ASSERT_TRUE(pump_until([] { return run("xdotool search --onlyvisible --name '^zq press alert$' 2>&1").empty(); }));
  run_pumping("xdotool mousemove " + At(250, 150) + " sleep 0.1 mousemove " + At(260, 160) + " sleep 0.1 click 4");
  pump_until([&] { return under->mWheel != 0.0 || pressed->mWheel != 0.0; });
  EXPECT_EQ(under->mWheel, 1.0) << "the wheel over the other control";
  EXPECT_EQ(pressed->mWheel, 0.0);
  EXPECT_TRUE(pressed->mDrags.empty()) << "moves after the alert dragged the pressed control";
}

TEST_F(GuiLinux, RealClicksSwitchAToggleStepASwitchAndMoveAFader) {
  TestStrip two = MakeButtonStrip(40, 20, 2), three = MakeButtonStrip(40, 20, 3),
            handle = MakeSolid(20, 20, 0xFFE0E0E0);
  graphics->AttachPanelBackground(&COLOR_BLACK);
  graphics->AttachControl(new IToggleButtonControl(&plug, 20, 20, 2, &two.bitmap));
  graphics->AttachControl(new ISwitchControl(&plug, 100, 20, 1, &three.bitmap));
  graphics->AttachControl(new IFaderControl(&plug, 200, 50, 200, 0, &handle.bitmap));
  Open("zq gui switches");
  run_pumping("xdotool mousemove --sync " + At(40, 30) + " click 1");
  pump_until([&] { return plug.GetParam(2)->Value() == 1.0; });
  EXPECT_EQ(plug.GetParam(2)->Value(), 1.0) << "the toggle switched on";
  SHIM_RunRunLoop(600);
  run_pumping("xdotool mousemove --sync " + At(120, 30) + " click 1");
  pump_until([&] { return plug.GetParam(1)->Value() == 1.0; });
  EXPECT_EQ(plug.GetParam(1)->Value(), 1.0) << "the switch stepped to its second state";
  SHIM_RunRunLoop(600);
  // A 20-pixel handle travels 180 pixels: 45 below the top position is 0.75.
  run_pumping("xdotool mousemove --sync " + At(210, 105) + " mousedown 1 sleep 0.05 mousemove --sync " + At(210, 80) +
              " sleep 0.05 mousemove --sync " + At(210, 105) + " sleep 0.05 mouseup 1");
  pump_until([&] { return plug.GetParam(0)->Value() == 5.0; });
  EXPECT_NEAR(plug.GetParam(0)->Value(), 5.0, 1e-9) << "the handle's centre under the pointer";
}

TEST_F(GuiLinux, CtrlXReachesTheKeyCatcherAsLetterXWithCommand) {
  Keys keys;
  auto* panel = new IPanelKeyControl(&plug, IRECT(0, 0, 400, 300), &COLOR_BLACK, &keys);
  graphics->AttachPanelBackground(panel);
  graphics->AttachKeyCatcher(panel);
  Open("zq gui keys");
  Focus();
  run_pumping("xdotool mousemove --sync " + At(50, 50) + " key ctrl+x shift+7");
  pump_until([&] { return keys.keys.size() >= 6; });
  ASSERT_GE(keys.keys.size(), 3u);
  EXPECT_EQ(keys.keys[0], -1) << "Ctrl pressed";
  EXPECT_EQ(keys.keys[1], 38) << "X";
  EXPECT_TRUE(keys.cmds[1]);
  std::vector<int> want{-1, 38, -1, -1, 12, -1};
  EXPECT_EQ(keys.keys, want) << "Ctrl down, X, Ctrl up, Shift down, 7, Shift up";
  graphics->AttachKeyCatcher(nullptr);
}

TEST_F(GuiLinux, DroppedFileReachesTheDropCatcher) {
  auto* catcher = new DropCatcher(&plug);
  graphics->AttachFileDropCatcher(catcher);
  Open("zq gui drop");
  int ox, oy;
  screen_origin(view, &ox, &oy);
  drag_uri_onto("file:///tmp/zq%20sounds/take%201.wav\r\n", ox + 200, oy + 150);
  pump_until([&] { return !catcher->mPaths.empty(); });
  ASSERT_EQ(catcher->mPaths.size(), 1u);
  EXPECT_EQ(catcher->mPaths[0], "/tmp/zq sounds/take 1.wav");
}

// Clicks the second item of the menu that shows for s_menuView (runs inside the menu's loop).
HWND s_menuView = nullptr;
void ClickSecondMenuItem(HWND, UINT, UINT_PTR id, DWORD) {
  GList* menus = gtk_menu_get_for_attach_widget((GtkWidget*)ShimGtk_Widget(s_menuView));
  if (!menus) return;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menus->data));
  GtkWidget* item = (GtkWidget*)g_list_nth_data(items, 1);
  g_list_free(items);
  if (!item || !gtk_widget_get_mapped(item)) return;
  KillTimer(nullptr, id);
  int ox, oy;
  GtkAllocation a;
  gdk_window_get_origin(gtk_widget_get_window(item), &ox, &oy);
  gtk_widget_get_allocation(item, &a);
  std::string cmd = "xdotool mousemove --sync " + std::to_string(ox + a.x + a.width / 2) + " " +
                    std::to_string(oy + a.y + a.height / 2) + " click 1 &";
  std::system(cmd.c_str());
}

TEST_F(GuiLinux, PopupMenuOnAnEnumeratedParameterReturnsTheChosenItem) {
  IText style;
  auto* caption = new ICaptionControl(&plug, IRECT(50, 40, 150, 60), 1, &style, false);
  caption->DisablePrompt(false);
  graphics->AttachControl(caption);
  Open("zq gui menu");
  Focus();
  // A real right click opens the menu under the caption; once it shows, a
  // real click picks its second item.
  s_menuView = view;
  ASSERT_NE(SetTimer(nullptr, 0, 200, ClickSecondMenuItem), 0u);
  run_pumping("xdotool mousemove --sync " + At(100, 50) + " click 3");
  pump_until([&] { return plug.GetParam(1)->Value() == 1.0; });
  EXPECT_EQ(plug.GetParam(1)->Value(), 1.0) << "\"Gain\"";
}

// Makes a comma-decimal locale current (built into a scratch folder); false
// when the system cannot build one.
bool UseCommaLocale(const std::string& dir) {
  std::string cmd = "localedef -i de_DE -f ISO-8859-1 '" + dir + "/de_DE' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && access((dir + "/de_DE").c_str(), F_OK) != 0) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  return setlocale(LC_ALL, "de_DE") && localeconv()->decimal_point[0] == ',';
}

TEST_F(GuiLinux, TextEntryTakesMinusTwoPointFiveInACommaDecimalLocale) {
  zqtest::TempDir dir("zq-locale-");
  ASSERT_NE(dir.Path(), "");
  // The locale before back, before the folder goes, however the test ends.
  struct LocaleBack {
    std::string before = setlocale(LC_ALL, nullptr);
    ~LocaleBack() {
      setlocale(LC_ALL, before.c_str());
      unsetenv("LOCPATH");
    }
  } restore;
  if (!UseCommaLocale(dir.Path()))
    GTEST_SKIP() << "no comma-decimal locale could be built (localedef and the de_DE source are needed)";
  OpenWithGainCaption("zq gui entry");
  run_pumping("xdotool mousemove --sync " + At(100, 50) + " click 3");
  pump_until([&] { return graphics->IsTextEntryOpen(); });
  ASSERT_TRUE(graphics->IsTextEntryOpen());
  ASSERT_NE(FocusedEntry(), nullptr) << "the entry never took the keys";
  run_pumping("xdotool key ctrl+a; xdotool type -- '-2.5e'; xdotool key Return");
  pump_until([&] { return !graphics->IsTextEntryOpen(); });
  EXPECT_FALSE(graphics->IsTextEntryOpen());
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), -2.5) << "the letter was refused, the number committed";
}

}  // namespace

TEST_F(GuiLinux, WheelOrForcedEndOfTextEntryCommitsTheTypedValue) {
  OpenWithGainCaption("zq gui entry end");
  struct End {
    const char* typed;
    bool wheel;
    double value;
  };
  int y = 44;  // a new point each time: a move to where the pointer is never arrives
  for (const End& e : {End{"4", false, 4.0}, End{"-1.5", true, -1.5}}) {
    run_pumping("xdotool mousemove --sync " + At(100, y += 4) + " click 3");
    pump_until([&] { return graphics->IsTextEntryOpen(); });
    ASSERT_TRUE(graphics->IsTextEntryOpen());
    GtkWidget* entry = FocusedEntry();
    ASSERT_NE(entry, nullptr) << "the entry never took the keys";
    run_pumping(std::string("xdotool key ctrl+a; xdotool type -- '") + e.typed + "'");
    ASSERT_TRUE(pump_until([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == e.typed; }))
        << "the typed text never reached the entry";
    if (e.wheel)
      run_pumping("xdotool mousemove --sync " + At(300, 200) + " click 4");
    else
      graphics->ForceEndUserEdit();
    pump_until([&] { return !graphics->IsTextEntryOpen(); });
    EXPECT_FALSE(graphics->IsTextEntryOpen());
    EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), e.value) << (e.wheel ? "the wheel" : "a forced end");
  }
}

TEST_F(GuiLinux, EscapeClosesTheTextEntryAndKeepsTheValue) {
  OpenWithGainCaption("zq gui entry escape");
  run_pumping("xdotool mousemove " + At(100, 47) + " sleep 0.2 click 3");
  ASSERT_TRUE(pump_until([&] { return graphics->IsTextEntryOpen(); }));
  ASSERT_NE(FocusedEntry(), nullptr) << "the entry never took the keys";
  run_pumping("xdotool key ctrl+a; xdotool type -- '7'; xdotool key Escape");
  EXPECT_TRUE(pump_until([&] { return !graphics->IsTextEntryOpen(); })) << "Escape left the entry open";
  EXPECT_EQ(plug.GetParam(0)->Value(), 0.0) << "the typed value was taken";
}

// The skin's bitmap of that name (frames stacked), or the test's own
// stand-in when the skin is not in the resource folder.
IBitmap SkinOr(IGraphics* g, int id, const char* name, int frames, const TestStrip& standIn) {
  IBitmap b = g->LoadIBitmap(id, name, frames);
  return b.mRaster ? b : standIn.bitmap;
}

// One control of each kind, saved as "gui_controls.png" in the working folder
// for a person to look at; drawn from the skin when the resource folder has
// it. The test checks only that the picture is made.
TEST_F(GuiLinux, ScreenshotOfOneControlOfEachKind) {
  Keys keys;
  IColor dark(255, 27, 30, 36), light(255, 220, 224, 230), accent(255, 79, 195, 247);
  IText label(12, &light, "DejaVu Sans", IText::kStyleNormal, IText::kAlignCenter);
  auto* panel = new IPanelKeyControl(&plug, IRECT(0, 0, 400, 300), &dark, &keys);
  graphics->AttachPanelBackground(panel);
  graphics->AttachKeyCatcher(panel);

  TestStrip knobT = MakeKnobStrip(40, 180), buttonT = MakeButtonStrip(100, 20, 3), radioT = MakeButtonStrip(16, 16, 2),
            glowT = MakeButtonStrip(28, 28, 2), logoT = MakeLogoStrip(40, 40, 31),
            helpT = MakeSolid(22, 22, 0xFF4FC3F7), sizeT = MakeButtonStrip(24, 20, 3),
            fieldT = MakeSolid(72, 16, 0xFF101216);
  IBitmap knob = SkinOr(graphics, 101, "img/blue-knob-small.png", 180, knobT);
  IBitmap button = SkinOr(graphics, 102, "img/rollover-button.png", 3, buttonT);
  IBitmap play = SkinOr(graphics, 103, "img/play-button.png", 3, buttonT);
  IBitmap radio = SkinOr(graphics, 104, "img/radiobutton.png", 2, radioT);
  IBitmap glow = SkinOr(graphics, 105, "img/radiobutton-diffuse.png", 2, glowT);
  IBitmap logo = SkinOr(graphics, 106, "img/logo-anim.png", 31, logoT);
  IBitmap help = SkinOr(graphics, 107, "img/help-button.png", 1, helpT);
  IBitmap size = SkinOr(graphics, 108, "img/med-gui-button.png", 3, sizeT);
  IBitmap field = SkinOr(graphics, 109, "img/textfield.png", 1, fieldT);

  graphics->AttachControl(new IBitmapControl(&plug, 24, 86, -1, &field));
  graphics->AttachControl(new IKnobMultiControl(&plug, 40, 30, 2, &knob));
  graphics->AttachControl(new ITextControl(&plug, IRECT(10, 10, 110, 26), &label, "Knob"));
  graphics->AttachControl(new ICaptionControl(&plug, IRECT(24, 86, 96, 102), 0, &label, true));
  auto* commandText = new ITextControl(&plug, IRECT(140, 33, 240, 49), &label, "Command");
  auto* command = new IRolloverButtonControl(&plug, 140, 30, -1, &button, true);
  command->LinkText(commandText, light, accent);
  graphics->AttachControl(command);
  graphics->AttachControl(commandText);
  auto* playButton = new IRolloverButtonControl(&plug, 140, 70, -1, &play, true);
  playButton->SetValue(1.0);
  graphics->AttachControl(playButton);
  auto* sizeButton = new IGUIResizeButtonControl2(&plug, 260, 30, -1, &size, 400, 300);
  sizeButton->SetValue(1.0);
  graphics->AttachControl(sizeButton);
  graphics->AttachControl(new ITextControl(&plug, IRECT(240, 54, 300, 70), &label, "Size"));
  int rh = radio.FrameHeight();
  auto* group = new IRadioButtonsControlExt(&plug, IRECT(30, 150, 30 + rh, 150 + 3 * rh + 2 * 14), 1, 3, &radio);
  std::vector<IBitmapControlExt*> diffuse;
  for (int i = 0; i < 3; ++i) {
    int dh = glow.FrameHeight();
    diffuse.push_back(new IBitmapControlExt(&plug, 30 + rh / 2 - glow.mWidth / 2, 150 + i * (rh + 14) + rh / 2 - dh / 2,
                                            &glow, IChannelBlend::kBlendMultiply));
    graphics->AttachControl(diffuse.back());
  }
  group->SetDiffuseBitmapList(diffuse);
  graphics->AttachControl(group);
  const char* modes[] = {"Cut", "Gain", "Replace"};
  for (int i = 0; i < 3; ++i) {
    IText left = label;
    left.mAlign = IText::kAlignNear;
    graphics->AttachControl(
        new ITextControl(&plug, IRECT(56, 150 + i * (rh + 14), 140, 166 + i * (rh + 14)), &left, modes[i]));
  }
  graphics->AttachControl(new IBitmapControlAnim2(&plug, 180, 150, &logo, 0.5, true, true));
  graphics->AttachControl(new IHelpButtonControl(&plug, 300, 150, &help, "/nonexistent/manual.pdf"));
  // The controls the editor's window does not use: a toggle (on), a line
  // knob, a fader and a three-state switch.
  auto* toggle = new IToggleButtonControl(&plug, 160, 240, -1, &radio);
  toggle->SetValue(1.0);
  graphics->AttachControl(toggle);
  graphics->AttachControl(new ITextControl(&plug, IRECT(180, 240, 240, 256), &label, "Toggle"));
  graphics->AttachControl(new IKnobLineControl(&plug, IRECT(250, 230, 282, 262), 2, &accent, 4.0));
  TestStrip handleT = MakeSolid(10, 18, 0xFFDCE0E6);
  graphics->AttachControl(new IFaderControl(&plug, 300, 240, 80, 2, &handleT.bitmap, kHorizontal));
  auto* sw = new ISwitchControl(&plug, 20, 260, -1, &button);
  sw->SetValue(0.5);
  graphics->AttachControl(sw);
  plug.GetParam(2)->Set(0.7);
  plug.GetParam(1)->Set(1);
  plug.GetParam(0)->Set(-2.5);
  Open("zq gui screenshot");
  for (int i = 0; i < 3; ++i) graphics->SetParameterFromPlug(i, plug.GetParam(i)->Value(), false);
  run_pumping("xdotool mousemove --sync " + At(190, 40));  // the command button lights
  EXPECT_TRUE(GuiWindow::WaitForPicture(graphics));
  pump_until([&] { return ScreenPixel(5, 295) == 0x1B1E24u; });
  int ox, oy;
  screen_origin(view, &ox, &oy);
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), ox, oy, 400, 300);
  ASSERT_NE(pb, nullptr);
  EXPECT_TRUE(gdk_pixbuf_save(pb, "gui_controls.png", "png", nullptr, nullptr));
  g_object_unref(pb);
  EXPECT_EQ(ScreenPixel(5, 295), 0x1B1E24u) << "the panel";
  graphics->AttachKeyCatcher(nullptr);
}

// Runs first in its own process (ctest runs each case alone): the driver is
// told to offer only OpenGL 1.4, so the view must be refused.
TEST(GuiLinuxOld, ViewIsRefusedWithoutOpenGL2) {
  setenv("MESA_GL_VERSION_OVERRIDE", "1.4", 1);
  ZQ_SKIP_UNLESS(display_start(), "no X display, or GTK cannot open it");
  GesturePlug plug;
  auto* graphics = new IGraphicsLinux(&plug, 200, 100, 25);
  plug.AttachGraphics(graphics);
  HWND frame = ShimFrame_Create(100, 200, 200, 100, SHIM_FRAME_TITLED, nullptr);
  testing::internal::CaptureStderr();
  void* view = graphics->OpenWindow(ShimFrame_Content(frame));
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("MESA_GL_VERSION_OVERRIDE");
  if (view) {
    DestroyWindow(frame);
    GTEST_SKIP() << "the driver offered OpenGL 2 anyway (another context came first in this process)";
  }
  EXPECT_FALSE(graphics->WindowIsOpen());
  EXPECT_NE(err.find("couldn't attach gui"), std::string::npos) << err;
  DestroyWindow(frame);
}

namespace {

// The X window of a window-layer frame.
unsigned long FrameXid(HWND frame) {
  GtkWidget* wd = static_cast<GtkWidget*>(ShimGtk_Widget(frame));
  GdkWindow* w = wd ? gtk_widget_get_window(wd) : nullptr;
  return w ? gdk_x11_window_get_xid(w) : 0;
}

// {x, y, width, height} of an X window on the root window; 0s when it is not viewable.
std::vector<int> XGeometry(unsigned long xid) {
  std::vector<int> r(4, 0);
  std::string info = run("xwininfo -id " + std::to_string(xid) + " 2>/dev/null");
  if (info.find("Map State: IsViewable") == std::string::npos) return r;
  const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
  for (int i = 0; i < 4; i++) {
    size_t at = info.find(keys[i]);
    if (at != std::string::npos) r[i] = std::atoi(info.c_str() + at + std::strlen(keys[i]));
  }
  return r;
}

}  // namespace

TEST_F(GuiLinux, SubWindowOpensCentredOverAnotherWindowTransientForItAndGoes) {
  // The other program's window: a plain X top-level window of the test.
  GtkWidget* host = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(host), 800, 600);
  gtk_window_move(GTK_WINDOW(host), 40, 50);
  gtk_widget_show(host);
  unsigned long hostXid = 0;
  ASSERT_TRUE(pump_until([&] {
    GdkWindow* w = gtk_widget_get_window(host);
    return w && (hostXid = gdk_x11_window_get_xid(w)) && XGeometry(hostXid)[2] == 800;
  }));
  std::vector<int> hostGeometry = XGeometry(hostXid);
  IColor teal(255, 0, 128, 128);
  graphics->AttachPanelBackground(new IPanelControl(&plug, IRECT(0, 0, 400, 300), &teal));
  graphics->AttachSubWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(hostXid)));
  view = static_cast<HWND>(graphics->GetWindow());
  ASSERT_NE(view, nullptr);
  unsigned long subXid = FrameXid(ShimWindow_Frame(view));
  ASSERT_NE(subXid, 0u);
  std::vector<int> want = {hostGeometry[0] + 200, hostGeometry[1] + 150, 400, 300};
  EXPECT_TRUE(pump_until([&] { return XGeometry(subXid) == want; }))
      << XGeometry(subXid)[0] << "," << XGeometry(subXid)[1];
  // Transient for the host, without a frame of the desktop's, showing the GUI.
  std::string transient = run("xprop -id " + std::to_string(subXid) + " WM_TRANSIENT_FOR");
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", hostXid);
  EXPECT_NE(transient.find(hex), std::string::npos) << transient;
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(ShimGtk_Widget(ShimWindow_Frame(view)))));
  EXPECT_TRUE(pump_until([&] { return ScreenPixel(200, 150) == 0x008080; }));
  // A second attach while open changes nothing; removing takes it down.
  graphics->AttachSubWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(hostXid)));
  EXPECT_EQ(graphics->GetWindow(), view);
  graphics->RemoveSubWindow();
  view = nullptr;
  EXPECT_EQ(graphics->GetWindow(), nullptr);
  EXPECT_TRUE(pump_until([&] { return XGeometry(subXid)[2] == 0; }));
  EXPECT_EQ(XGeometry(hostXid)[2], 800) << "the host stays";
  // No window of that id: nothing opens.
  gtk_widget_destroy(host);
  gdk_display_sync(gdk_display_get_default());  // the server has taken the window down
  graphics->AttachSubWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(hostXid)));
  EXPECT_EQ(graphics->GetWindow(), nullptr);
}

TEST_F(GuiLinux, TextEntryTakesTheControlsTextStyleAndItsValueLimit) {
  IColor ink(255, 200, 30, 40), paper(255, 250, 240, 200);
  IText style(20, &COLOR_WHITE, "Arial", IText::kStyleNormal, IText::kAlignNear, 0, IText::kQualityDefault, &paper,
              &ink);
  OpenWithGainCaption("zq gui entry style", IRECT(50, 40, 250, 80), style);
  run_pumping("xdotool mousemove --sync " + At(150, 60) + " click 3");
  pump_until([&] { return graphics->IsTextEntryOpen(); });
  ASSERT_TRUE(graphics->IsTextEntryOpen());
  // The field's style as GTK resolves it.
  GtkWidget* entry = FocusedEntry();
  ASSERT_NE(entry, nullptr);
  GtkStyleContext* sc = gtk_widget_get_style_context(entry);
  GdkRGBA text, caret;
  gtk_style_context_get_color(sc, gtk_style_context_get_state(sc), &text);
  EXPECT_NEAR(text.red * 255, 200, 1);
  EXPECT_NEAR(text.green * 255, 30, 1);
  EXPECT_NEAR(text.blue * 255, 40, 1);
  GdkRGBA* caretColour = nullptr;
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(sc, gtk_style_context_get_state(sc), "caret-color", &caretColour, "font", &font, nullptr);
  ASSERT_NE(caretColour, nullptr);
  caret = *caretColour;
  gdk_rgba_free(caretColour);
  EXPECT_NEAR(caret.red * 255, 200, 1);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
  EXPECT_NEAR(pango_font_description_get_size(font) / (double)PANGO_SCALE, 18 * 0.75, 0.5) << "18 px in points";
  EXPECT_NE(std::string(pango_font_description_get_family(font)).find("Arial"), std::string::npos);
  pango_font_description_free(font);
  // The entry's background on screen, near its right end (away from the text).
  auto rightEnd = [&] {
    int x = 0, y = 0;
    if (!widget_origin(entry, &x, &y)) return 0u;
    GdkPixbuf* pb =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + gtk_widget_get_allocated_width(entry) - 5,
                                   y + gtk_widget_get_allocated_height(entry) / 2, 1, 1);
    if (!pb) return 0u;
    const guchar* p = gdk_pixbuf_read_pixels(pb);
    unsigned c = (p[0] << 16) | (p[1] << 8) | p[2];
    g_object_unref(pb);
    return c;
  };
  EXPECT_TRUE(pump_until([&] { return rightEnd() == 0xFAF0C8; })) << std::hex << rightEnd();
  // A value limit of 5 set on the open field: "45" is refused at its last digit.
  graphics->GetTextEntryFormatter()->SetMaximumValue(5);
  run_pumping("xdotool key ctrl+a; xdotool type -- '45'; xdotool key Return");
  pump_until([&] { return !graphics->IsTextEntryOpen(); });
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 4.0) << "the 5 was refused";
}

namespace {

// The labels of the popup menu shown for s_menuView, read once it is mapped;
// the menu is then closed without a choice (runs inside the menu's loop).
std::vector<std::string> s_menuLabels;
void ReadAndCloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
  for (GList* m = gtk_menu_get_for_attach_widget((GtkWidget*)ShimGtk_Widget(s_menuView)); m; m = m->next) {
    GtkWidget* menu = (GtkWidget*)m->data;
    if (!gtk_widget_get_mapped(menu)) continue;
    KillTimer(nullptr, id);
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
      s_menuLabels.push_back(label ? label : "");
    }
    g_list_free(items);
    gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    return;
  }
}

// Keeps the text an in-place entry without a parameter hands back (and, given
// a log, notes it there too).
class TextTaker : public IControl {
 public:
  explicit TextTaker(IFxBase* plug, std::vector<std::string>* log = nullptr)
      : IControl(plug, IRECT(20, 20, 380, 60)), mLog(log) {}
  void TextFromTextEntry(const char* text) override {
    mTexts.push_back(text ? text : "(null)");
    if (mLog) mLog->push_back(mTexts.back());
  }
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  std::vector<std::string> mTexts;
  std::vector<std::string>* mLog;
};

}  // namespace

// An entry open on a control that leaves the GUI goes with it: ending it
// afterwards (forced, or by the wheel) reaches no control that is gone.
TEST_F(GuiLinux, AControlThatGoesTakesItsOpenTextEntryWithIt) {
  struct Way {
    const char* name;
    std::function<void(IGraphicsLinux*, IControl*)> remove;
  };
  const Way ways[] = {
      {"the GUI resized", [](IGraphicsLinux* g, IControl*) { g->Resize(g->Width() + 40, g->Height()); }},
      {"the control detached", [](IGraphicsLinux* g, IControl* c) { g->DetachControl(c); }},
  };
  int y = 140;  // a new point each time: a move to where the pointer is never arrives
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::vector<std::string> taken;
    auto* taker = new TextTaker(&plug, &taken);
    graphics->AttachControl(taker);
    Open(std::string("zq gui entry goes ") + (&way == ways ? "1" : "2"));
    Focus();
    IText style;
    IRECT r(20, 20, 380, 60);
    graphics->CreateTextEntry(taker, &style, &r, "typed", nullptr);
    ASSERT_TRUE(graphics->IsTextEntryOpen());
    way.remove(graphics, taker);
    ASSERT_FALSE(graphics->IsTextEntryOpen()) << "the entry outlived its control";
    SHIM_RunRunLoop(100);  // a detached control is deleted at the next tick
    graphics->ForceEndUserEdit();
    run_pumping("xdotool mousemove --sync " + At(200, y += 10) + " click 4");
    SHIM_RunRunLoop(50);
    EXPECT_TRUE(taken.empty()) << "the text went to a control that is gone";
    win.Close();
  }
}

namespace {

// The order in which a value from an entry is taken and its control deleted.
std::vector<std::string> g_order;

// Bound to parameter 0: notes each value it takes from an entry (after the
// plug-in heard of it) and its own deletion.
class ValueTaker : public IControl {
 public:
  explicit ValueTaker(IFxBase* plug) : IControl(plug, IRECT(20, 20, 380, 60), 0) {}
  ~ValueTaker() override { g_order.push_back("deleted"); }
  void SetValueFromUserInput(double value) override {
    IControl::SetValueFromUserInput(value);
    g_order.push_back("value taken");
  }
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
};

// Opens an entry on a control outside any input event: within one, on a
// control detached before; or on the key catcher, which is then replaced.
class EntryOpener : public IControl {
 public:
  explicit EntryOpener(IFxBase* plug) : IControl(plug, IRECT(20, 20, 380, 60)) {}
  void OnMouseDown(int, int, IMouseMod*) override {
    GetPlug()->GetGUI()->DetachControl(this);
    OpenEntry();
  }
  void OpenEntry() {
    auto* gui = static_cast<IGraphicsLinux*>(GetPlug()->GetGUI());
    IText style;
    gui->CreateTextEntry(this, &style, GetRECT(), "typed", nullptr);
    if (gui->IsTextEntryOpen()) g_order.push_back("opened");
  }
  void TextFromTextEntry(const char*) override { g_order.push_back("text taken"); }
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
};

}  // namespace

// A committed value that resizes the GUI drops the controls, the one the
// entry was open on too: it is deleted only after it has taken the value,
// however the entry ends.
TEST_F(GuiLinux, AValueFromAnEntryThatResizesTheGUIReachesItsControlFirst) {
  struct End {
    const char* name;
    std::function<void()> end;
  };
  const End ends[] = {
      {"forced", [this] { graphics->ForceEndUserEdit(); }},
      {"Return", [] { run_pumping("xdotool key Return"); }},
      {"wheel", [this] { run_pumping("xdotool mousemove " + At(200, 150) + " sleep 0.2 click 4"); }},
  };
  plug.mOnParamChange = [this](int) {
    if (graphics->Width() == 400) graphics->Resize(440, 300);
  };
  for (const End& e : ends) {
    SCOPED_TRACE(e.name);
    graphics->Resize(400, 300);
    plug.GetParam(0)->Set(0.0);
    graphics->AttachControl(new ValueTaker(&plug));
    Open(std::string("zq gui entry resizes ") + e.name);
    Focus();
    g_order.clear();
    IText style;
    IRECT r(20, 20, 380, 60);
    graphics->CreateTextEntry(graphics->GetControl(0), &style, &r, "4", plug.GetParam(0));
    ASSERT_NE(FocusedEntry(), nullptr);
    e.end();
    pump_until([&] { return !graphics->IsTextEntryOpen(); });
    EXPECT_EQ(g_order, (std::vector<std::string>{"value taken", "deleted"}));
    EXPECT_EQ(graphics->Width(), 440);
    win.Close();
  }
  plug.mOnParamChange = nullptr;
}

// An entry on a control that goes without leaving the list (a key catcher
// replaced, or one detached before the entry opened in the same event) is
// cancelled as it goes: nothing reaches it later.
TEST_F(GuiLinux, AnEntryGoesWithAControlDeletedOutsideTheList) {
  struct Way {
    const char* name;
    std::function<void()> openAndDelete;
  };
  const Way ways[] = {
      {"a replaced key catcher",
       [this] {
         auto* catcher = new EntryOpener(&plug);
         graphics->AttachKeyCatcher(catcher);
         catcher->OpenEntry();
         graphics->AttachKeyCatcher(nullptr);
       }},
      {"a control detached in the same event",
       [this] {
         graphics->AttachControl(new EntryOpener(&plug));
         IMouseMod mod;
         graphics->OnMouseDown(100, 40, &mod);  // detaches it, then opens the entry
       }},
  };
  Open("zq gui entry deleted");
  Focus();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    g_order.clear();
    way.openAndDelete();
    ASSERT_FALSE(graphics->IsTextEntryOpen()) << "the entry outlived its control";
    graphics->ForceEndUserEdit();
    EXPECT_EQ(g_order, std::vector<std::string>{"opened"})
        << "no entry opened, or its text went to a control that is gone";
  }
}

TEST_F(GuiLinux, PopupMenuShowsItemTextsAsGiven) {
  Open("zq gui menu texts");
  Focus();
  const std::vector<std::string> texts = {"R&B", "&&", "Left\tRight", "Plain", "&"};
  IPopupMenu menu;
  for (const std::string& t : texts) menu.AddItem(t.c_str(), -1, 0);
  s_menuView = view;
  s_menuLabels.clear();
  ASSERT_NE(SetTimer(nullptr, 0, 100, ReadAndCloseMenu), 0u);
  IRECT r(50, 40, 150, 60);
  EXPECT_EQ(graphics->CreateIPopupMenu(&menu, &r), nullptr) << "closed without a choice";
  // The layer's menus cannot show a tab: it stands as a space.
  EXPECT_EQ(s_menuLabels, (std::vector<std::string>{"R&B", "&&", "Left Right", "Plain", "&"}));
}

TEST_F(GuiLinux, LongInPlaceEntryTextReachesTheControlWhole) {
  auto* taker = new TextTaker(&plug);
  graphics->AttachControl(taker);
  Open("zq gui entry long");
  Focus();
  // 1400 bytes of two-byte characters: byte 1023 lies inside one.
  std::string text;
  for (int i = 0; i < 700; i++) text += "\xC3\xA9";
  text += "end";
  IText style;
  IRECT r(20, 20, 380, 60);
  graphics->CreateTextEntry(taker, &style, &r, "", nullptr);
  ASSERT_TRUE(graphics->IsTextEntryOpen());
  GtkWidget* entry = FocusedEntry();
  ASSERT_NE(entry, nullptr);
  // Pasted with real keys from the clipboard, then committed with Return.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
  SHIM_RunRunLoop(100);
  run_pumping("xdotool key ctrl+v");
  pump_until([&] { return text == gtk_entry_get_text(GTK_ENTRY(entry)); });
  ASSERT_EQ(text, gtk_entry_get_text(GTK_ENTRY(entry))) << "the paste did not arrive";
  run_pumping("xdotool key Return");
  pump_until([&] { return !graphics->IsTextEntryOpen(); });
  ASSERT_EQ(taker->mTexts.size(), 1u);
  EXPECT_EQ(taker->mTexts[0].size(), text.size());
  EXPECT_TRUE(taker->mTexts[0] == text) << "the text arrived changed";
}
