// The buttons, switches, toggles, fader, drawn knobs, address and file
// controls against the real GUI core on no platform: the values presses send
// to the plug-in, what each draws (pixels of the core's draw bitmap), where
// each is hit, and the panels and addresses they ask the platform for.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx/ibuttoncontrols.h"
#include "fx/iknobcontrols.h"
#include "support_guicontrols.h"

namespace {

using ControlFamily = ControlsFixture;

// Handlers take a pointer to a modifier that is not const, so the tests pass a local copy of these
// and the constants stay unchanged from one test to the next.
const IMouseMod kLeft(true);
const IMouseMod kRight(false, true);
const IMouseMod kOption(true, false, false, false, true);

// The controls are called directly and never attached to the core, so this covers their own press
// handling without the core's hit testing. Each case presses repeatedly, comparing control and
// parameter, and then tries an Option press.
TEST_F(ControlFamily, PressesSwitchStepAndToggleTheValueTheyReport) {
  Strip two(10, 10, 2), three(10, 10, 3), one(10, 10, 1);
  struct Case {
    const char* what;
    std::function<IControl*()> make;
    std::vector<double> afterPresses;
    double afterOption;  // value 1, default 0.25, then an Option press
  };
  // The lists count from 0, where a new control starts whatever the case before left in parameter
  // 0. A switch of three frames steps by 0.5 and wraps: 0.5, 1, 0, 0.5. A switch of one frame has
  // no steps and toggles instead.
  const Case cases[] = {
      {"button", [&] { return new IButtonControl(&plug, 0, 0, 0, &two.bitmap); }, {1, 0, 1}, 0.25},
      {"switch of three", [&] { return new ISwitchControl(&plug, 0, 0, 0, &three.bitmap); }, {0.5, 1, 0, 0.5}, 0.25},
      {"switch of one", [&] { return new ISwitchControl(&plug, 0, 0, 0, &one.bitmap); }, {1, 0, 1}, 0.25},
      {"contact", [&] { return new IContactControl(&plug, 0, 0, 0, &two.bitmap); }, {0, 0}, 0.25},
      {"invisible switch", [&] { return new IInvisibleSwitchControl(&plug, IRECT(0, 0, 10, 10), 0); }, {1, 0, 1}, 0.25},
      {"toggle", [&] { return new IToggleButtonControl(&plug, 0, 0, 0, &two.bitmap); }, {1, 0, 1}, 0.25},
      {"one-way toggle", [&] { return new IOneWayToggleButtonControl(&plug, 0, 0, 0, &two.bitmap); }, {1, 1}, 1.0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<IControl> control(c.make());
    // A contact is on only while held: its value is 1 after the press, and the expected 0 is what
    // the parameter shows after the release.
    bool contact = std::string(c.what) == "contact";
    for (double expected : c.afterPresses) {
      IMouseMod mod = kLeft;
      control->OnMouseDown(5, 5, &mod);
      EXPECT_EQ(control->GetValue(), contact ? 1.0 : expected) << c.what;
      if (contact) {
        EXPECT_EQ(plug.GetParam(0)->GetNormalized(), 1.0) << c.what << ": held down";
        control->OnMouseUp(5, 5, &mod);
      }
      EXPECT_EQ(plug.GetParam(0)->GetNormalized(), expected) << c.what << " reaches the parameter";
    }
    // Starting from 1 with a default of 0.25 tells the outcomes apart: a toggle pressed normally
    // would go to 0, while a reset gives 0.25. The one-way toggle is expected to stay at 1, so
    // Option does not reset it.
    control->SetValue(1.0);
    control->SetDefaultValue(0.25);
    IMouseMod option = kOption;
    control->OnMouseDown(5, 5, &option);
    EXPECT_EQ(control->GetValue(), c.afterOption) << c.what << ": Option";
  }

  ISwitchControl sw(&plug, 0, 0, 0, &three.bitmap);
  IMouseMod mod = kLeft;
  EXPECT_TRUE(sw.OnMouseDblClick(5, 5, &mod));
  EXPECT_EQ(sw.GetValue(), 0.5) << "a double click on a switch steps it";
}

// Frames divide the bitmap into equal zones, and zone k of n stands for k / (n - 1). With four
// zones of 10 pixels, y = 25 lies in zone 2 and gives 2/3; side by side, x = 12 lies in zone 1 and
// gives 1/3. With a single zone n - 1 is 0, and the expected value is 0.
TEST_F(ControlFamily, FramesSwitchSelectsTheZoneUnderThePointer) {
  Strip tall(10, 40, 4), wide(40, 10, 4), single(10, 40, 1);
  struct Case {
    const Strip& strip;
    bool sideBySide;
    int x, y;
    double expected;
  };
  const Case cases[] = {
      {tall, false, 5, 25, 2.0 / 3.0}, {tall, false, 5, 0, 0.0},   {tall, false, 5, 39, 1.0}, {wide, true, 35, 5, 1.0},
      {wide, true, 12, 5, 1.0 / 3.0},  {tall, false, 50, 50, 0.5},  // outside every zone: unchanged
      {single, false, 5, 5, 0.0},                                   // one zone, nothing to divide
  };
  for (const Case& c : cases) {
    ISwitchFramesControl sw(&plug, 0, 0, 0, &c.strip.bitmap, c.sideBySide);
    // 0.5 is none of the values four zones can give (0, 1/3, 2/3, 1), so it survives only if the
    // press selected no zone.
    sw.SetValue(0.5);
    IMouseMod mod = kLeft;
    sw.OnMouseDown(c.x, c.y, &mod);
    EXPECT_NEAR(sw.GetValue(), c.expected, 1e-12) << c.x << "," << c.y;
    // Holds for the press outside too: the parameter was at 1/3 from the case before and has to
    // arrive at 0.5, the control's unchanged value.
    EXPECT_NEAR(plug.GetParam(0)->GetNormalized(), c.expected, 1e-12);
  }
}

TEST_F(ControlFamily, PromptsComeOnceAndOnlyWhereAsked) {
  Strip three(10, 10, 3), two(10, 10, 2);
  // Parameter 1 has three named values, matching the three frames, so one step goes from 0 to 0.5.
  // The recording core answers its menus with null unless a choice is scripted, so the popup
  // leaves that step in place.
  auto* popup = new ISwitchPopUpControl(&plug, 0, 0, 1, &three.bitmap);
  graphics->AttachControl(popup);
  IMouseMod left = kLeft, right = kRight;
  popup->OnMouseDown(5, 5, &left);
  EXPECT_EQ(popup->GetValue(), 0.5) << "the step";
  EXPECT_EQ(graphics->mMenus, 1) << "then one popup of the values";
  popup->OnMouseDown(5, 5, &right);
  EXPECT_EQ(graphics->mMenus, 2) << "a right click prompts once";
  EXPECT_EQ(popup->GetValue(), 0.5) << "and does not step";

  auto* toggle = new IToggleButtonControl(&plug, 50, 0, 0, &two.bitmap);
  graphics->AttachControl(toggle);
  toggle->OnMouseDown(55, 5, &right);
  EXPECT_TRUE(graphics->mTextEntries.empty()) << "prompting is off by default";
  toggle->DisablePrompt(false);
  toggle->OnMouseDown(55, 5, &right);
  // Parameter 0 has no display texts, so its prompt is a text entry, where the enumerated
  // parameter above got a menu.
  ASSERT_EQ(graphics->mTextEntries.size(), 1u);
  EXPECT_EQ(toggle->GetValue(), 0.0) << "a prompt changes nothing by itself";

  auto* invisible = new IInvisibleSwitchControl(&plug, IRECT(0, 50, 10, 60), 0);
  graphics->AttachControl(invisible);
  invisible->OnMouseDown(5, 55, &right);
  // Still the one entry made by the toggle above.
  EXPECT_EQ(graphics->mTextEntries.size(), 1u) << "the invisible switch never prompts";
}

TEST_F(ControlFamily, ToggleSwitchesBetweenItsClampRangeWhileEnabled) {
  Strip two(10, 10, 2);
  auto* toggle = new IToggleButtonControl(&plug, 20, 20, 0, &two.bitmap);
  graphics->AttachControl(toggle);
  toggle->Clamp(0.2, 0.8);
  // Starts at the low end of the clamp range, so the presses go to 0.8 and back to 0.2, never to 0
  // or 1.
  toggle->SetValue(0.2);
  IMouseMod left = kLeft;
  const double expected[] = {0.8, 0.2};
  for (double v : expected) {
    toggle->OnMouseDown(25, 25, &left);
    EXPECT_EQ(toggle->GetValue(), v);
    EXPECT_EQ(Shown(25, 25), v > 0.5 ? 2u : 1u) << "frame 2 at the high value";
  }
  // Calling the control directly skips the core's hit testing, so this checks the toggle's own
  // test against its rectangle, which runs from 20 to 30 both ways.
  toggle->OnMouseDown(5, 5, &left);
  EXPECT_EQ(toggle->GetValue(), 0.2) << "a press outside the rectangle";
  toggle->SetEnabled(false);
  toggle->OnMouseDown(25, 25, &left);
  EXPECT_EQ(toggle->GetValue(), 0.2) << "disabled";
}

// The overlay's hit area moves with its value: below 0.5 it is the separate target rectangle,
// above it the place where the bitmap is drawn. The black background makes undrawn places read as
// 0.
TEST_F(ControlFamily, OverlayButtonAndInvisibleSwitchDrawAndAreHitAsTheirValueSays) {
  Strip one(10, 10, 1), two(10, 10, 2), anim(10, 10, 4);
  graphics->AttachPanelBackground(&COLOR_BLACK);
  int overlay =
      graphics->AttachControl(new IBitmapOverlayControl(&plug, 100, 100, 0, &one.bitmap, IRECT(0, 200, 50, 250)));
  EXPECT_EQ(Shown(105, 105), 0u) << "below 0.5 nothing is drawn";
  EXPECT_EQ(graphics->GetMouseControlIdx(10, 210), overlay) << "hit in its target area";
  EXPECT_NE(graphics->GetMouseControlIdx(105, 105), overlay);
  IMouseMod left = kLeft;
  // Sent through the core, so the press arrives only if the target area is found by hit testing.
  // It switches parameter 0 on.
  graphics->OnMouseDown(10, 210, &left);
  graphics->OnMouseUp(10, 210, &left);
  EXPECT_EQ(Shown(105, 105), 1u) << "above 0.5 the bitmap shows";
  EXPECT_EQ(graphics->GetMouseControlIdx(105, 105), overlay) << "and is hit on it";
  EXPECT_NE(graphics->GetMouseControlIdx(10, 210), overlay);

  // Index -1 ties the button to no parameter, so pressing it leaves the overlay on parameter 0
  // alone.
  auto* button = new IButtonControl(&plug, 200, 0, -1, &two.bitmap);
  graphics->AttachControl(button);
  graphics->AttachControl(new IInvisibleSwitchControl(&plug, IRECT(300, 0, 310, 10), 0));
  EXPECT_EQ(Shown(205, 5), 1u);
  button->OnMouseDown(205, 5, &left);
  EXPECT_EQ(Shown(205, 5), 2u) << "a pressed button shows its second frame";
  EXPECT_EQ(Shown(305, 5), 0u) << "the invisible switch draws nothing";

  auto* loop = new IBitmapControlAnim(&plug, 0, 0, &anim.bitmap, 1.0, false, false);
  graphics->AttachControl(loop);
  // Called for the drawing, not the pixel. A control that did not mark itself dirty again while
  // being drawn would be clean after this.
  Shown(0, 0);
  IRECT dirty;
  EXPECT_TRUE(graphics->IsDirty(&dirty));
  EXPECT_TRUE(loop->IsDirty()) << "the animation stays dirty after drawing";
}

// Hiding a logo repaints what lies under it at the next tick, also when the
// clock leaves its frame as it was (one frame, no frequency) or it is paused.
TEST_F(ControlFamily, HidingALogoRepaintsWhatLiesUnderIt) {
  Strip one(10, 10, 1), three(10, 10, 3);
  struct Case {
    const char* what;
    const IBitmap* bitmap;
    double frequency;
    bool paused;
  };
  const Case cases[] = {
      {"one frame, running", &one.bitmap, 1.0, false},
      {"no frequency", &three.bitmap, 0.0, false},
      {"paused", &three.bitmap, 1.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Attached before the logo, so it is drawn beneath it. It covers the whole surface in blue,
    // which cannot be mistaken for the logo's pixel value 1.
    auto* panel = new IPanelControl(&plug, IRECT(0, 0, 400, 300), &COLOR_BLUE);
    auto* logo = new IBitmapControlAnim2(&plug, 20, 20, c.bitmap, c.frequency, false, false);
    logo->SetPaused(c.paused);
    graphics->AttachControl(panel);
    graphics->AttachControl(logo);
    ASSERT_EQ(Shown(25, 25), 1u) << "the logo's first frame";
    logo->Hide(true);
    IRECT r;
    // Collects the dirty area in r for the partial draw below. Shown would not do here: it redraws
    // the full surface and would cover up a missing repaint.
    graphics->IsDirty(&r);
    EXPECT_TRUE(graphics->TickNeedsFrame()) << "hiding it asked for no frame";
    graphics->Draw(&r);
    IColor under = graphics->GetPoint(25, 25);
    EXPECT_EQ(PackColor(&under) & 0xFFFFFF, 0x0000FFu) << "the panel under it was not painted";
    // Both controls leave the core again, so the next case does not draw on top of this one.
    graphics->DetachControl(logo);
    graphics->DetachControl(panel);
  }
}

// The handle centres on the pointer and stops at the ends of the track. Vertically, y = 100 puts
// its top at 90, 40 of 80 pixels down, which gives 0.5; the top end is 1. Horizontally, x = 90
// puts its left edge at 80, 60 of 80 pixels along, which gives 0.75; the left end is 0.
TEST_F(ControlFamily, FaderHandleFollowsThePointerAndTheWheel) {
  Strip tallHandle(10, 20, 1), wideHandle(20, 10, 1);
  struct Case {
    EDirection dir;
    int x, y;
    double expected;
  };
  // Track of 100 pixels from (20, 50); a 20-pixel handle travels 80.
  const Case cases[] = {
      {kVertical, 25, 60, 1.0},   {kVertical, 25, 100, 0.5},  {kVertical, 25, 140, 0.0},   {kVertical, 25, 0, 1.0},
      {kHorizontal, 30, 55, 0.0}, {kHorizontal, 70, 55, 0.5}, {kHorizontal, 90, 55, 0.75}, {kHorizontal, 300, 55, 1.0},
  };
  for (const Case& c : cases) {
    IFaderControl fader(&plug, 20, 50, 100, 0, c.dir == kVertical ? &tallHandle.bitmap : &wideHandle.bitmap, c.dir);
    IMouseMod left = kLeft;
    fader.OnMouseDown(c.x, c.y, &left);
    EXPECT_NEAR(fader.GetValue(), c.expected, 1e-12) << c.dir << " press at " << c.x << "," << c.y;
    // 0.3 is expected in none of the cases, so the drag has to set the value itself. The deltas
    // passed are 0, so only the pointer's position can do it.
    fader.SetValue(0.3);
    fader.OnMouseDrag(c.x, c.y, 0, 0, &left);
    EXPECT_NEAR(fader.GetValue(), c.expected, 1e-12) << "drag";
    EXPECT_NEAR(plug.GetParam(0)->GetNormalized(), c.expected, 1e-12);
  }

  graphics->AttachPanelBackground(&COLOR_BLACK);
  auto* fader = new IFaderControl(&plug, 20, 50, 100, 0, &tallHandle.bitmap, kVertical, true);
  graphics->AttachControl(fader);
  fader->SetValue(0.5);
  // Halfway along the travel of 80 the handle's top is at 50 + 40 = 90, and its length of 20
  // brings the bottom to 110.
  EXPECT_EQ(fader->GetHandleRECT(), IRECT(20, 90, 30, 110));
  EXPECT_EQ(Shown(25, 100), 1u) << "the handle";
  EXPECT_EQ(Shown(25, 60), 0u) << "the empty track";
  EXPECT_TRUE(fader->IsHit(25, 100));
  EXPECT_FALSE(fader->IsHit(25, 60)) << "hit on the handle only";

  IMouseMod plain = kLeft, shift(true, false, true);
  // A wheel step is worth 0.01, so 3 steps add 0.03. With Shift it is worth 0.001, and 3 steps
  // back take 0.003 off.
  fader->OnMouseWheel(0, 0, &plain, 3);
  EXPECT_NEAR(fader->GetValue(), 0.53, 1e-12);
  fader->OnMouseWheel(0, 0, &shift, -3);
  EXPECT_NEAR(fader->GetValue(), 0.527, 1e-12);

  // A 20-pixel handle on a 20-pixel track has a travel of 0, so there is no distance to turn into
  // a value.
  IFaderControl stuck(&plug, 0, 0, 20, 0, &tallHandle.bitmap);
  stuck.SetValue(0.4);
  stuck.OnMouseDown(5, 3, &plain);
  EXPECT_EQ(stuck.GetValue(), 0.4) << "a handle as long as its track leaves the value";
}

// The draw bitmap's red channel at (x, y).
int Red(IGraphics* g, int x, int y) { return g->GetPoint(x, y).R; }

TEST_F(ControlFamily, DrawnKnobsPointWhereTheirValueSays) {
  graphics->AttachPanelBackground(&COLOR_BLACK);
  // 41 pixels from 100 put the middle pixel at 120, 120. The 21-pixel dial at 200, 100 has its
  // middle at 210, 110. The probe points below count from these.
  auto* line = new IKnobLineControl(&plug, IRECT(100, 100, 141, 141), 0, &COLOR_WHITE);
  graphics->AttachControl(line);
  // A 21 x 21 dial, transparent, with a white mark at the top.
  PIX_MemBitmap dial(21, 21, 4);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x)
      dial.getBits()[(size_t)y * dial.getRowSpan() + x] = (y < 4 && x >= 9 && x <= 11) ? 0xFFFFFFFFu : 0u;
  IBitmap dialBitmap(&dial, 21, 21);
  // This control takes its angles in radians; the rotating mask knob in the next test takes
  // degrees.
  auto* rotater = new IKnobRotaterControl(&plug, 200, 100, 0, &dialBitmap, -0.5 * M_PI, 0.5 * M_PI);
  graphics->AttachControl(rotater);

  struct Case {
    double value;
    int litX, litY, darkX, darkY;  // relative to the control's centre
  };
  // Line: -135 degrees at 0, up at 0.5, +135 (lower right) at 1. Dial:
  // -90 degrees (mark on the left) at 0, up at 0.5, right at 1.
  const Case lineCases[] = {{0.5, 0, -15, 0, 15}, {1.0, 10, 10, 0, -15}, {0.0, -10, 10, 10, 10}};
  // Matches lineCases value for value, as the loop sets both knobs by the same index. In both
  // tables the dark point of the second and third case is the lit point of the case before, so a
  // mark left over from the last drawing is caught. The dial is probed 8 pixels out, inside a mark
  // that spans 7 to 10 pixels from the centre.
  const Case dialCases[] = {{0.5, 0, -8, 8, 0}, {1.0, 8, 0, 0, -8}, {0.0, -8, 0, 8, 0}};
  for (int i = 0; i < 3; ++i) {
    line->SetValue(lineCases[i].value);
    rotater->SetValue(dialCases[i].value);
    line->SetDirty(false);
    rotater->SetDirty(false);
    Shown(0, 0);
    const Case& l = lineCases[i];
    // A threshold and not full white, because a slanted line or turned bitmap may cover a pixel
    // only in part.
    EXPECT_GT(Red(graphics, 120 + l.litX, 120 + l.litY), 100) << "line at " << l.value;
    EXPECT_EQ(Red(graphics, 120 + l.darkX, 120 + l.darkY), 0) << "line at " << l.value;
    const Case& d = dialCases[i];
    EXPECT_GT(Red(graphics, 210 + d.litX, 110 + d.litY), 100) << "dial at " << d.value;
    EXPECT_EQ(Red(graphics, 210 + d.darkX, 110 + d.darkY), 0) << "dial at " << d.value;
  }
}

TEST_F(ControlFamily, RotatingMaskTurnsOverTheBase) {
  graphics->AttachPanelBackground(&COLOR_BLACK);
  // A dark grey base, a mask that is transparent but for a white mark at its top, and a fully
  // transparent top layer. The turning mark is thus the only bright part.
  PIX_MemBitmap base(21, 21, 4), mask(21, 21, 4), top(21, 21, 4);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      // Each raster is indexed with its own row span, which need not equal the width of 21.
      size_t at = (size_t)y * base.getRowSpan() + x;
      base.getBits()[at] = 0xFF202020u;
      mask.getBits()[(size_t)y * mask.getRowSpan() + x] = (y < 4 && x >= 9 && x <= 11) ? 0xFFFFFFFFu : 0u;
      top.getBits()[(size_t)y * top.getRowSpan() + x] = 0u;
    }
  IBitmap b(&base, 21, 21), m(&mask, 21, 21), t(&top, 21, 21);
  auto* knob = new IKnobRotatingMaskControl(&plug, 100, 100, 0, &b, &m, &t, -90.0, 90.0);
  graphics->AttachControl(knob);
  knob->SetValue(0.5);
  Shown(0, 0);
  // Two points 8 pixels from the centre at 110, 110: one where the mark sits upright, one where a
  // quarter turn clockwise brings it. Comparing them with each other needs no exact blended
  // colour.
  int upAtHalf = Red(graphics, 110, 102), rightAtHalf = Red(graphics, 118, 110);
  knob->SetValue(1.0);
  knob->SetDirty(false);
  Shown(0, 0);
  EXPECT_GT(upAtHalf, rightAtHalf) << "the mark is up at the middle value";
  EXPECT_GT(Red(graphics, 118, 110), Red(graphics, 110, 102)) << "and on the right at the top value";
}

// The core is scripted with the addresses it can open. The second address is tried only after the
// first has failed, and a message appears only when nothing opened, which includes a failed first
// address with no second one.
TEST_F(ControlFamily, AddressControlFallsBackToItsSecondAddressAndReportsFailure) {
  struct Case {
    const char* backup;
    std::vector<std::string> openable, opened;
    bool reported;
  };
  const Case cases[] = {
      {nullptr, {"https://a.example"}, {"https://a.example"}, false},
      {"/doc/b.pdf", {"/doc/b.pdf"}, {"https://a.example", "/doc/b.pdf"}, false},
      {"/doc/b.pdf", {}, {"https://a.example", "/doc/b.pdf"}, true},
      {nullptr, {}, {"https://a.example"}, true},
  };
  for (const Case& c : cases) {
    // The cases share one core, so its records are emptied before each press.
    graphics->mOpenedURLs.clear();
    graphics->mMessages.clear();
    graphics->mOpenableURLs = c.openable;
    IURLControl url(&plug, IRECT(0, 0, 10, 10), "https://a.example", c.backup);
    IMouseMod left = kLeft;
    url.OnMouseDown(5, 5, &left);
    EXPECT_EQ(graphics->mOpenedURLs, c.opened);
    // Stops the test on a wrong count, since the first message is read just below.
    ASSERT_EQ(graphics->mMessages.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      // The message has to name the first address, even if the second was the last one tried.
      EXPECT_NE(graphics->mMessages[0].find("https://a.example"), std::string::npos);
    }
  }
}

TEST_F(ControlFamily, FileSelectorShowsWhileThePanelIsOpenAndKeepsTheChoice) {
  Strip one(10, 10, 1);
  graphics->AttachPanelBackground(&COLOR_BLACK);
  auto* selector = new IFileSelectorControl(&plug, 20, 20, 0, &one.bitmap, kFileOpen, "/music/", "wav aif");
  graphics->AttachControl(selector);
  EXPECT_EQ(Shown(25, 25), 0u) << "hidden while no panel is open";
  // 99 is neither the hidden reading 0 nor the bitmap's 1, so a hook that never ran would show.
  PIX_pixel duringPanel = 99;
  // Called from PromptForFile, while the selector is still handling the press. It refers to a
  // local and runs again at the second press further down.
  graphics->mDuringPanel = [&] { duringPanel = Shown(25, 25); };
  graphics->mFileChoice = "/music/take 2.wav";
  size_t changes = plug.mParamChanges.size();
  IMouseMod left = kLeft;
  graphics->OnMouseDown(25, 25, &left);
  graphics->OnMouseUp(25, 25, &left);
  EXPECT_EQ(duringPanel, 1u) << "the bitmap shows while the panel is open";
  ASSERT_EQ(graphics->mPanels.size(), 1u);
  EXPECT_EQ(graphics->mPanels[0].action, kFileOpen);
  EXPECT_EQ(graphics->mPanels[0].dir, "/music/");
  EXPECT_EQ(graphics->mPanels[0].extensions, "wav aif");
  BASE_String path;
  selector->GetLastSelectedFileForPlug(&path);
  EXPECT_STREQ(path.Get(), "/music/take 2.wav");
  EXPECT_EQ(selector->GetState(), IFileSelectorControl::kFSDone);
  EXPECT_GT(plug.mParamChanges.size(), changes) << "the plug-in hears of the choice";
  EXPECT_EQ(Shown(25, 25), 0u);

  // An empty choice is how the recording core plays a cancelled panel.
  graphics->mFileChoice = "";
  changes = plug.mParamChanges.size();
  selector->OnMouseDown(25, 25, &left);
  selector->GetLastSelectedFileForPlug(&path);
  EXPECT_STREQ(path.Get(), "/music/take 2.wav") << "a cancelled panel keeps the last file";
  // Cancelling must not tell the plug-in of a change either.
  EXPECT_EQ(plug.mParamChanges.size(), changes);
  selector->SetLastSelectedFileFromPlug("/other.wav");
  selector->GetLastSelectedFileForPlug(&path);
  EXPECT_STREQ(path.Get(), "/other.wav");
}

struct RecordingMouseUps : MouseUpCustomControl {
  // Packs both coordinates into one number, so 7, 9 becomes 7009. This is unambiguous while y
  // stays between 0 and 999.
  void OnMouseUp(int x, int y, IMouseMod*) override { ups.push_back(x * 1000 + y); }
  std::vector<int> ups;
};

TEST_F(ControlFamily, ContainersAndPanelsHandOnAndThePlainSizeButtonResizes) {
  Strip three(20, 10, 3);
  std::vector<std::string> log;
  auto* inner = new ProbeControl(&plug, IRECT(0, 0, 20, 10), -1, &log, "inner");
  // Covers the same 20 x 10 pixels as the inner control and is attached after it, so it lies on
  // top, takes the press and passes it on.
  auto* container = new IRolloverContainerControl(&plug, 0, 0, 2, &three.bitmap, true, inner);
  graphics->AttachControl(inner);
  graphics->AttachControl(container);
  IMouseMod left = kLeft;
  graphics->OnMouseDown(5, 5, &left);
  graphics->OnMouseUp(5, 5, &left);
  EXPECT_EQ(container->GetValue(), 1.0);
  // The whole log is compared, so a second press from the core, or a release passed on to the
  // inner control, would fail here as well.
  EXPECT_EQ(log, (std::vector<std::string>{"inner:down"})) << "the press is handed on once";

  RecordingMouseUps handler;
  IPanelMouseControl panel(&plug, IRECT(0, 0, 50, 50), &COLOR_BLACK, &handler);
  panel.OnMouseUp(7, 9, &left);
  EXPECT_EQ(handler.ups, (std::vector<int>{7009}));

  int deleted = 0;
  auto* probe = new ProbeControl(&plug, IRECT(100, 100, 110, 110));
  probe->mDeleted = &deleted;
  graphics->AttachControl(probe);
  graphics->AttachControl(new IGUIResizeButtonControl(&plug, 50, 50, &three.bitmap, 500, 400));
  // The container, the inner control and the probe go as well, so their pointers must not be used
  // after this. The test reads the outside counter instead.
  graphics->OnMouseDown(55, 55, &left);  // deletes the button with every control
  // The release comes after the pressed control has been deleted, so the core must not still hold
  // on to it.
  graphics->OnMouseUp(55, 55, &left);
  EXPECT_EQ(graphics->Width(), 500);
  EXPECT_EQ(graphics->Height(), 400);
  EXPECT_EQ(plug.mPreResizes, 1);
  EXPECT_EQ(deleted, 1);
  // A new button is needed, as the first one went with the resize. The core now measures 500 x
  // 400, the size this one asks for, so pressing it must not start another resize.
  auto* again = new IGUIResizeButtonControl(&plug, 50, 50, &three.bitmap, 500, 400);
  graphics->AttachControl(again);
  graphics->OnMouseDown(55, 55, &left);
  EXPECT_EQ(plug.mPreResizes, 1) << "nothing to do at the current size";
}

}  // namespace
