// The control family against the real GUI core on no platform: filmstrip
// frames, knob gestures, radio-group layouts and prompts, captions, rollover
// and window-size buttons, the animated logo and the help button.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fx/icontrols.h"
#include "fx/param.h"
#include "pix/bitmap.h"
#include "support_guicontrols.h"
#include "tempdir.h"

namespace {

using Controls = ControlsFixture;

// Strip numbers its frames from 1, and Shown reads back the frame number found at a pixel. A value
// picks frame 1 + value * 179, rounded: 0.5 gives 90.5, so frame 91.
TEST_F(Controls, KnobShowsTheFrameOfItsValueAndFollowsDragsAndTheWheel) {
  Strip strip(8, 56, 180);
  auto* knob = new IKnobMultiControl(&plug, 10, 20, 0, &strip.bitmap, kVertical, 4.0);
  graphics->AttachControl(knob);
  EXPECT_EQ(knob->GetRECT()->H(), 56);
  for (auto [value, frame] : {std::pair<double, PIX_pixel>{0.0, 1}, {0.5, 91}, {1.0, 180}}) {
    knob->SetValue(value);
    knob->SetDirty(false);
    EXPECT_EQ(Shown(12, 30), frame) << "value " << value;
  }

  struct Gesture {
    const char* what;
    IMouseMod mod;
    int dY;
    double wheel;
    double moved;
  };
  // A drag moves the value by pixels / (frame height * gearing): 56 / (56 * 4) = 0.25, with up
  // (negative dY) raising it. Shift or Control makes the move ten times finer. The wheel adds 0.01
  // a step and ignores the gearing.
  const Gesture gestures[] = {
      {"drag 56 pixels up", IMouseMod(true), -56, 0, 0.25},
      {"drag with Shift", IMouseMod(true, false, true), -56, 0, 0.025},
      {"drag with Control", IMouseMod(true, false, false, true), -56, 0, 0.025},
      {"drag 28 pixels down", IMouseMod(true), 28, 0, -0.125},
      {"wheel", IMouseMod(true), 0, 3, 0.03},
      {"wheel with Shift", IMouseMod(true, false, true), 0, 3, 0.003},
  };
  for (const Gesture& g : gestures) {
    // Each gesture starts again from 0.5, so its move is measured alone and neither end of the
    // range can cut it short.
    knob->SetValue(0.5);
    IMouseMod mod = g.mod;
    if (g.wheel != 0)
      knob->OnMouseWheel(0, 0, &mod, g.wheel);
    else
      knob->OnMouseDrag(0, 0, 0, g.dY, &mod);
    EXPECT_NEAR(knob->GetValue() - 0.5, g.moved, 1e-12) << g.what;
    // The gesture has to reach the plug-in's parameter as well as the knob's own value, or the
    // display and the sound would disagree.
    EXPECT_NEAR(plug.GetParam(0)->GetNormalized(), knob->GetValue(), 1e-9) << g.what << " reaches the parameter";
  }
  knob->SetValue(0.9);
  IMouseMod plain(true);
  knob->OnMouseDrag(0, 0, 0, -56, &plain);
  EXPECT_EQ(knob->GetValue(), 1.0) << "clamped";

  // One frame of 100 x 20 with gearing 1 makes the divisor the width: 25 / 100 = 0.25 to the
  // right. The second drag is mostly vertical, 40 down against 1 across, yet it is still divided
  // by the width: 0.75 - 40 / 100 = 0.35.
  Strip flat(100, 20, 1);
  IKnobMultiControl wide(&plug, 0, 0, 0, &flat.bitmap, kHorizontal, 1.0);
  wide.SetValue(0.5);
  wide.OnMouseDrag(0, 0, 25, 3, &plain);
  EXPECT_NEAR(wide.GetValue(), 0.75, 1e-12) << "a horizontal knob follows the axis that moved more";
  wide.OnMouseDrag(0, 0, 1, 40, &plain);
  EXPECT_NEAR(wide.GetValue(), 0.35, 1e-12);
}

TEST_F(Controls, RadioGroupLaysOutItsButtonsAndSelects) {
  Strip strip(10, 8, 2);
  struct Layout {
    EDirection dir;
    bool reverse;
    IRECT expected[3];
  };
  // The step between buttons is (area length - button length) / (count - 1): (30 - 8) / 2 = 11
  // vertically and (40 - 10) / 2 = 15 horizontally. A reversed group starts one step before the
  // far edge, 40 - 15 = 25, and steps back from there to 10 and -5.
  const Layout layouts[] = {
      {kVertical, false, {IRECT(0, 0, 10, 8), IRECT(0, 11, 10, 19), IRECT(0, 22, 10, 30)}},
      {kHorizontal, false, {IRECT(0, 0, 10, 8), IRECT(15, 0, 25, 8), IRECT(30, 0, 40, 8)}},
      {kHorizontal, true, {IRECT(25, 0, 35, 8), IRECT(10, 0, 20, 8), IRECT(-5, 0, 5, 8)}},
      {kVertical, true, {IRECT(0, 19, 10, 27), IRECT(0, 8, 10, 16), IRECT(0, -3, 10, 5)}},
  };
  for (const Layout& l : layouts) {
    IRECT area = l.dir == kVertical ? IRECT(0, 0, 10, 30) : IRECT(0, 0, 40, 8);
    IRadioButtonsControl radio(&plug, area, 1, 3, &strip.bitmap, l.dir, l.reverse);
    BASE_TypedBuf<IRECT> rects;
    radio.GetRects(&rects);
    ASSERT_EQ(rects.GetSize(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rects.Get()[i], l.expected[i]) << l.dir << l.reverse << " button " << i;
  }

  // Ten buttons of 10 pixels in 190 are (190 - 10) / 9 = 20 apart, which leaves gaps of 10 pixels
  // between them. Button i spans i * 20 to i * 20 + 10 and stands for the value i / 9.
  Strip ten(10, 10, 2);
  auto* radio = new IRadioButtonsControl(&plug, IRECT(0, 0, 10, 190), 1, 10, &ten.bitmap);
  graphics->AttachControl(radio);
  radio->SetValue(1.0 / 9.0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Shown(5, i * 20 + 5), i == 1 ? 2u : 1u) << "button " << i;
  IMouseMod click(true);
  radio->OnMouseDown(5, 15, &click);  // between buttons 0 and 1
  EXPECT_NEAR(radio->GetValue(), 1.0 / 9.0, 1e-12) << "a click between buttons keeps the value";
  // y = 185 falls on the last button, 180 to 190, whose value is 9 / 9, exactly 1.
  radio->OnMouseDown(5, 185, &click);
  EXPECT_EQ(radio->GetValue(), 1.0);
}

TEST_F(Controls, RightClickOrCtrlClickOnAGroupOrCaptionPromptsOnce) {
  Strip strip(10, 8, 2);
  IText style;
  auto* radio = new IRadioButtonsControl(&plug, IRECT(0, 0, 10, 30), 1, 3, &strip.bitmap);
  auto* caption = new ICaptionControl(&plug, IRECT(50, 0, 150, 20), 0, &style, true);
  graphics->AttachControl(radio);
  graphics->AttachControl(caption);
  // Prompts have to be switched on for both controls, otherwise the clicks below would open
  // neither a menu nor a text entry.
  radio->DisablePrompt(false);
  caption->DisablePrompt(false);
  // IMouseMod takes left, right, Shift, Control, Option and Cmd in that order. The second click
  // therefore carries left, right and Cmd together, and still may open just one prompt.
  const IMouseMod clicks[] = {IMouseMod(false, true), IMouseMod(true, true, false, false, false, true)};
  for (const IMouseMod& c : clicks) {
    IMouseMod mod = c;
    // The counts are taken anew for each click, so a click that prompts twice fails in its own
    // round.
    int menus = graphics->mMenus;
    radio->OnMouseDown(5, 5, &mod);
    EXPECT_EQ(graphics->mMenus, menus + 1) << "one popup of the enumerated values";
    size_t entries = graphics->mTextEntries.size();
    caption->OnMouseDown(60, 5, &mod);
    EXPECT_EQ(graphics->mTextEntries.size(), entries + 1) << "one text entry";
  }
  IMouseMod left(true);
  caption->OnMouseDown(60, 5, &left);
  // Two entries came from the loop, one for each modifier, and this click adds the third.
  EXPECT_EQ(graphics->mTextEntries.size(), 3u) << "a plain click on a caption prompts too";
  // The box is centred on the caption: the middle of 50 to 150 is 100, so 100 - 45 = 55 to 145,
  // and the middle of 0 to 20 is 10, so 2 to 18.
  EXPECT_EQ(graphics->mTextEntries.back().rect, IRECT(55, 2, 145, 18)) << "a 90 x 16 box on the caption";
}

TEST_F(Controls, CaptionShowsDisplayTextBlankAndLabel) {
  IText style;
  auto* caption = new ICaptionControl(&plug, IRECT(0, 0, 100, 20), 0, &style, true);
  graphics->AttachControl(caption);
  plug.GetParam(0)->Set(0.25);
  IRECT all(0, 0, 400, 300);
  graphics->Draw(&all);
  char display[MAX_PARAM_DISPLAY_LEN];
  plug.GetParam(0)->GetDisplayForHost(display);
  // The number is taken from the parameter's own display string, so the test fixes just the blank
  // and the label after it and not how 0.25 is formatted.
  EXPECT_EQ(std::string(caption->GetTextFromPlug()), std::string(display) + " dB");
}

TEST_F(Controls, DiffuseImagesFollowTheGroupWithoutSendingFromTheDrawingPass) {
  Strip strip(10, 8, 2), glow(10, 8, 2);
  // The black background gives pixels without an image a known colour, which Shown reports as
  // frame 0 in the last check.
  graphics->AttachPanelBackground(&COLOR_BLACK);
  auto* radio = new IRadioButtonsControlExt(&plug, IRECT(0, 0, 10, 30), 1, 3, &strip.bitmap);
  std::vector<IBitmapControlExt*> diffuse;
  for (int i = 0; i < 3; ++i) diffuse.push_back(new IBitmapControlExt(&plug, 100, 10 * i, &glow.bitmap));
  radio->SetDiffuseBitmapList(diffuse);
  graphics->AttachControl(radio);
  for (auto* d : diffuse) graphics->AttachControl(d);
  radio->SetValue(1.0);
  // The count is taken after SetValue, so a change sent by that call is not blamed on the drawing
  // pass.
  size_t changes = plug.mParamChanges.size();
  Shown(0, 0);
  EXPECT_EQ(plug.mParamChanges.size(), changes) << "drawing sends nothing to the plug-in";
  // The value 1.0 selects the last of three buttons, index 2. States are frame numbers: 2 for the
  // selected image and 1 for the others, and they are set once the view has been drawn.
  EXPECT_EQ(diffuse[2]->GetState(), 2);
  EXPECT_EQ(diffuse[0]->GetState(), 1);
  EXPECT_EQ(Shown(105, 25), 2u) << "the selected image shows its second frame";
  EXPECT_EQ(Shown(105, 5), 1u);
  auto* beyond = new IBitmapControlExt(&plug, 200, 0, &glow.bitmap);
  graphics->AttachControl(beyond);
  beyond->SetState(3);
  EXPECT_EQ(Shown(205, 5), 0u) << "a state beyond the strip draws nothing";
}

TEST_F(Controls, RolloverButtonLightsOnHoverGoesDarkOnLeaveAndToggles) {
  Strip strip(20, 10, 3);
  IText style;
  auto* text = new ITextControl(&plug, IRECT(0, 50, 50, 60), &style, "Play");
  auto* button = new IRolloverButtonControl(&plug, 0, 0, 2, &strip.bitmap, true);
  // The linked text takes the first colour while the button is off and the second while it is on,
  // as the two clicks below check.
  button->LinkText(text, COLOR_GRAY, COLOR_WHITE);
  graphics->AttachControl(text);
  graphics->AttachControl(button);
  // The core passes pointer moves on to its controls once this is switched on; the hover checks
  // depend on it.
  graphics->HandleMouseOver(true);
  IMouseMod none;
  graphics->OnMouseOver(5, 5, &none);
  // Hovering is kept in the control's value: 0.5 picks the middle of the three frames, 1 + 0.5 * 2
  // = 2.
  EXPECT_EQ(button->GetValue(), 0.5);
  EXPECT_EQ(Shown(5, 5), 2u) << "the highlight frame";
  graphics->OnMouseOut();
  EXPECT_EQ(button->GetValue(), 0.0) << "leaving the view turns it dark";
  EXPECT_EQ(Shown(5, 5), 1u);

  IMouseMod click(true);
  graphics->OnMouseDown(5, 5, &click);
  EXPECT_EQ(plug.GetParam(2)->Value(), 1.0);
  EXPECT_EQ(text->GetTextColor(), COLOR_WHITE);
  // Hover and leave would overwrite the value with 0.5 and then 0 if the button did not check
  // first that it is on.
  graphics->OnMouseOver(5, 5, &none);
  graphics->OnMouseOut();
  EXPECT_EQ(button->GetValue(), 1.0) << "while on, the pointer changes nothing";
  graphics->OnMouseDown(5, 5, &click);
  EXPECT_EQ(plug.GetParam(2)->Value(), 0.0) << "a toggling button that shows on sends 0";
  EXPECT_EQ(text->GetTextColor(), COLOR_GRAY);

  // This button is never attached, so it is called directly and not through the core, where the
  // first button lies at the same place.
  IRolloverButtonControl once(&plug, 0, 0, 2, &strip.bitmap, false);
  once.SetValue(1.0);
  once.OnMouseDown(5, 5, &click);
  EXPECT_EQ(once.GetValue(), 1.0) << "a plain button sends 1 again";
}

TEST_F(Controls, SizeButtonResizesTheRealCoreThroughTheDetachProtocol) {
  Strip strip(20, 10, 3);
  // These are plain pointers to controls the core may delete. They are valid until the next
  // resize, when build clears the list and fills it with new buttons.
  std::vector<IGUIResizeButtonControl2*> buttons;
  auto build = [&] {
    buttons.clear();
    buttons.push_back(new IGUIResizeButtonControl2(&plug, 0, 0, 2, &strip.bitmap, 500, 400));
    // Parameter index -1 ties this button to no parameter.
    buttons.push_back(new IGUIResizeButtonControl2(&plug, 30, 0, -1, &strip.bitmap, 400, 300));
    for (auto* b : buttons) graphics->AttachControl(b);
  };
  build();
  int deletedProbes = 0;
  // The probe counts its own deletion. It stands for an ordinary control that is not detached, so
  // the core has to delete it during the resize.
  auto* probe = new ProbeControl(&plug, IRECT(100, 100, 110, 110));
  probe->mDeleted = &deletedProbes;
  graphics->AttachControl(probe);
  // The editor's protocol: detach the size buttons before the core drops its
  // controls, rebuild the layout afterwards.
  plug.mOnPreResize = [&] {
    // The clicked button is still inside its own OnMouseDown here. Detaching takes it out of the
    // core's list, so that the core does not delete it while its code is running.
    for (auto* b : buttons) graphics->DetachControl(b);
  };
  plug.mOnWindowResize = build;
  IMouseMod click(true);
  graphics->OnMouseDown(5, 5, &click);  // the button deletes itself through the resize
  // The release comes after the pressed button has gone, so the core must not pass it to the old
  // control.
  graphics->OnMouseUp(5, 5, &click);
  EXPECT_EQ(graphics->Width(), 500);
  EXPECT_EQ(plug.mPreResizes, 1);
  EXPECT_EQ(deletedProbes, 1) << "the old layout is gone";
  ASSERT_EQ(graphics->NControls(), 2) << "the rebuilt size buttons";

  // After the rebuild this is a new button at the same place, no longer the one clicked above.
  buttons[0]->SetValue(1.0);
  graphics->OnMouseDown(5, 5, &click);
  EXPECT_EQ(plug.mPreResizes, 1) << "a button already at 1 does not resize again";
  IMouseMod option(true, false, false, false, true);
  // With a default of 0, a reset by the Option click would show as a value of 0 instead of 1.
  buttons[0]->SetDefaultValue(0.0);
  buttons[0]->OnMouseDown(5, 5, &option);
  EXPECT_EQ(buttons[0]->GetValue(), 1.0) << "Option does not reset it";
  EXPECT_FALSE(buttons[0]->OnMouseDblClick(5, 5, &click));
}

TEST(ControlsLogo, EveryFrameShowsOnceACycleTheLastIncluded) {
  struct Case {
    int n;
    double freq;
    bool backAndForth, ease;
  };
  for (const Case& c : {Case{31, 0.5, true, true}, Case{31, 0.5, false, false}, Case{4, 2.0, true, false}}) {
    // A pass takes 1000 / freq milliseconds, and going back and forth doubles it: 31 frames at 0.5
    // take 4000 ms there and back.
    double cycle = 1000.0 / c.freq * (c.backAndForth ? 2 : 1);
    std::set<int> seen;
    int last = IBitmapControlAnim2::FrameAt(0, c.freq, c.n, c.backAndForth, c.ease), steps = 0;
    // Steps of 0.25 ms are fine enough to meet each frame at least once, also where easing makes
    // the frames pass fastest. The loop stops before the cycle ends, so the jump from the last
    // frame back to the first is not sampled.
    for (double t = 0; t < cycle; t += 0.25) {
      int f = IBitmapControlAnim2::FrameAt(t, c.freq, c.n, c.backAndForth, c.ease);
      ASSERT_GE(f, 0);
      ASSERT_LT(f, c.n);
      EXPECT_LE(std::abs(f - last), 1) << "frames follow each other at t = " << t;
      steps += f != last;
      last = f;
      seen.insert(f);
    }
    EXPECT_EQ((int)seen.size(), c.n) << c.n << " frames, every one shown";
    // Back and forth over 4 frames runs 0 1 2 3 2 1 0, which is 6 changes or 2 * (4 - 1). One way
    // stops at the last frame after n - 1 changes.
    EXPECT_EQ(steps, c.backAndForth ? 2 * (c.n - 1) : c.n - 1);
  }
  // Both cases would otherwise lead to a division by zero or to a range without steps.
  EXPECT_EQ(IBitmapControlAnim2::FrameAt(1234, 0.0, 31, true, true), 0) << "frequency 0 shows the first frame";
  EXPECT_EQ(IBitmapControlAnim2::FrameAt(1234, 0.5, 1, true, true), 0) << "one frame";
}

class HelpButton : public Controls {
 protected:
  void SetUp() override {
    Controls::SetUp();
    ASSERT_NE(dir, "");
    // PATH belongs to the whole process, so it is saved here and put back in TearDown; a later
    // test would otherwise still find the fake opener.
    const char* path = getenv("PATH");
    oldPath = path ? path : "";
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
  // An opener on the PATH that writes its arguments, one a line, and exits with status.
  void FakeOpener(int status) {
    std::ofstream s(dir + "/xdg-open");
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir << "/args'\nexit " << status << "\n";
    // The script has to be written out and closed before it is run: an unflushed file would be
    // incomplete, and Linux refuses to execute a file that is still open for writing.
    s.close();
    chmod((dir + "/xdg-open").c_str(), 0755);
    // The fixture's directory comes first, so the fake is found before an installed xdg-open.
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
  }
  // temp has to stay above dir, because members are initialised in the order of their declaration
  // and dir reads temp's path.
  zqtest::TempDir temp{"zq-help-"};
  std::string dir = temp.Path(), oldPath;
};

TEST_F(HelpButton, OpensTheManualWithoutAShellAndReportsFailures) {
  Strip strip(20, 10, 1);
  // A shell would split this path at the blanks, end the command at the semicolon and run the text
  // in $( ). Passed directly, it arrives as one unchanged argument.
  const std::string folder = dir + "/zq vexel/\"man\"; $(touch x)", manual = folder + "/Zq-Vexel_manual-EN.pdf";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  std::ofstream(manual) << "%PDF-1.4\n";
  IHelpButtonControl button(&plug, 0, 0, &strip.bitmap, manual.c_str());
  FakeOpener(0);
  IMouseMod click(true);
  button.OnMouseDown(5, 5, &click);
  std::string args;
  // The limits (a minute) only bound a hang: the opener is a new process,
  // slow to start and to end on a loaded machine.
  for (int i = 0; i < 6000 && args.empty(); ++i) {
    usleep(10000);
    button.OnGUIIdle();
    std::ifstream in(dir + "/args");
    std::getline(in, args, '\0');
  }
  EXPECT_EQ(args, manual + "\n") << "one argument, exactly the path";
  // Once the button has collected the opener's end (the test has no child
  // left), a success was not reported.
  auto collected = [] {
    siginfo_t info = {};
    // WNOWAIT leaves an ended child in place, so this check cannot take the exit status away from
    // the button. While a child runs or waits to be collected the call returns 0; ECHILD means
    // none is left.
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
  };
  for (int i = 0; i < 6000 && !collected(); ++i, usleep(10000)) button.OnGUIIdle();
  EXPECT_TRUE(collected()) << "the opener's end was not collected";
  EXPECT_TRUE(graphics->mMessages.empty());

  FakeOpener(3);
  // OpenHelp returns true because the opener did start. Its exit status 3 is known later, so the
  // message comes from OnGUIIdle.
  EXPECT_TRUE(button.OpenHelp());
  for (int i = 0; i < 6000 && graphics->mMessages.empty(); ++i, usleep(10000)) button.OnGUIIdle();
  ASSERT_EQ(graphics->mMessages.size(), 1u) << "an opener that fails is reported";

  // PATH now holds just the test directory, so an installed xdg-open cannot step in for the
  // deleted script.
  setenv("PATH", dir.c_str(), 1);
  unlink((dir + "/xdg-open").c_str());
  // A failure to start is known at once: OpenHelp returns false and the message is there without
  // an idle call.
  EXPECT_FALSE(button.OpenHelp());
  ASSERT_EQ(graphics->mMessages.size(), 2u) << "an opener that cannot start is reported";
  EXPECT_NE(graphics->mMessages[1].find("Zq-Vexel_manual-EN.pdf"), std::string::npos);
  // It names what is missing: the opener, not the manual.
  EXPECT_NE(graphics->mMessages[1].find("xdg-open was not found"), std::string::npos) << graphics->mMessages[1];

  // A missing manual is reported as such, before any opener is asked.
  FakeOpener(0);
  std::remove(manual.c_str());
  EXPECT_FALSE(button.OpenHelp());
  ASSERT_EQ(graphics->mMessages.size(), 3u);
  EXPECT_NE(graphics->mMessages[2].find("missing"), std::string::npos) << graphics->mMessages[2];
}

struct RecordingKeys : KeyCustomControl {
  bool OnKeyDown(int, int, int key, IMouseMod* mod) override {
    keys.push_back(key);
    cmd = mod && mod->Cmd;
    // Key 38 is the one reported as handled, so the test can tell whether the answer travels back
    // through the panel and the core.
    return key == 38;
  }
  std::vector<int> keys;
  bool cmd = false;
};

TEST_F(Controls, KeyPanelHandsKeysToItsHandler) {
  RecordingKeys handler;
  auto* panel = new IPanelKeyControl(&plug, IRECT(0, 0, 400, 300), &COLOR_BLACK, &handler);
  // One panel serves as background and as key catcher; the second role brings it the keys.
  graphics->AttachPanelBackground(panel);
  graphics->AttachKeyCatcher(panel);
  IMouseMod cmd(true, true, false, false, false, true);
  EXPECT_TRUE(graphics->OnKeyDown(10, 10, 38, &cmd));
  EXPECT_FALSE(graphics->OnKeyDown(10, 10, 15, &cmd));
  // Key 15 is recorded too: a key the handler declines has still been offered to it.
  EXPECT_EQ(handler.keys, (std::vector<int>{38, 15}));
  EXPECT_TRUE(handler.cmd);
  // The handler is a local and ends before the fixture's core does, so the panel is taken off the
  // keys while the handler still exists.
  graphics->AttachKeyCatcher(nullptr);
}

}  // namespace
