// The GUI core without a display: dirty regions, strict drawing, resizing,
// event dispatch, catchers, parameter sync and value prompts, through the
// real core on a platform that records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "fx/igraphics.h"
#include "fx/param.h"
#include "needs.h"
#include "support_guicontrols.h"

namespace {

struct Core {
  GesturePlug plug;
  RecordingGraphics* gui;  // owned by the plug-in
  std::vector<std::string> log;

  Core(int w = 200, int h = 100) {
    gui = new RecordingGraphics(&plug, w, h);
    plug.AttachGraphics(gui);
  }
  ProbeControl* Add(IRECT r, const char* name = "", int paramIdx = -1) {
    ProbeControl* c = new ProbeControl(&plug, r, paramIdx, &log, name);
    gui->AttachControl(c);
    return c;
  }
  void CleanAll() {
    for (int i = 0; i < gui->NControls(); i++) gui->GetControl(i)->SetClean();
  }
};

TEST(GuiCore, IsDirtyUnitesTheDirtyRectanglesAndIsAlwaysTrue) {
  Core core;
  ProbeControl* a = core.Add(IRECT(0, 0, 10, 10));
  ProbeControl* b = core.Add(IRECT(20, 20, 30, 30));
  ProbeControl* none = core.Add(IRECT());
  ProbeControl* clean = core.Add(IRECT(50, 50, 90, 90));
  clean->SetClean();
  IRECT r;
  EXPECT_TRUE(core.gui->IsDirty(&r));
  EXPECT_EQ(r, IRECT(0, 0, 30, 30)) << "an empty dirty rectangle changes nothing";

  a->SetClean();
  b->SetClean();
  none->SetClean();
  r.Clear();
  EXPECT_TRUE(core.gui->IsDirty(&r)) << "true with no dirty control";
  EXPECT_TRUE(r.Empty());
}

TEST(GuiCore, IdleRunsOnEverySecondTick) {
  Core core;
  ProbeControl* a = core.Add(IRECT(0, 0, 10, 10));
  std::vector<int> idlesAfter;
  for (int call = 1; call <= 6; call++) {
    IRECT r;
    core.gui->IsDirty(&r);
    idlesAfter.push_back(a->mIdles);
  }
  EXPECT_EQ(idlesAfter, (std::vector<int>{0, 1, 1, 2, 2, 3}));
}

// An idle hook (a timer's work) may resize the GUI, which drops every
// control, its own included: it is deleted only once the idle pass is over.
TEST(GuiCore, IdleHookThatResizesTheGuiOutlivesItsOwnCall) {
  Core core(200, 100);
  int deleted = 0;
  ProbeControl* a = core.Add(IRECT(0, 0, 10, 10));
  a->mDeleted = &deleted;
  int deletedDuringHook = -1;
  a->mOnIdle = [&] {
    core.plug.ResizeGUI(300, 150);
    deletedDuringHook = deleted;
  };
  IRECT r;
  core.gui->IsDirty(&r);
  core.gui->IsDirty(&r);  // the idle tick
  EXPECT_EQ(deletedDuringHook, 0) << "alive while its hook runs";
  EXPECT_EQ(deleted, 1) << "gone once the pass is over";
  EXPECT_EQ(core.gui->Width(), 300);
}

// A value handed to a control as the user's may resize the GUI through the
// plug-in (a size parameter): the control that passed it on outlives the call.
TEST(GuiCore, UserValueThatResizesTheGuiLeavesTheControlAlive) {
  const std::vector<std::pair<const char*, std::function<void(IGraphics*, IControl*)>>> routes = {
      {"a value set as the user's", [](IGraphics* g, IControl*) { g->SetParameterFromGUI(2, 1.0); }},
      {"a typed value", [](IGraphics* g, IControl* c) { g->SetFromStringAfterPrompt(c, c->GetParam(), "1"); }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.first);
    Core core(200, 100);
    core.plug.GetParam(2)->InitInt("size", 0, 0, 1);
    int deleted = 0;
    ProbeControl* size = core.Add(IRECT(0, 0, 10, 10), "size", 2);
    size->mDeleted = &deleted;
    int deletedInCall = -1;
    core.plug.mOnParamChange = [&](int idx) {
      if (idx != 2 || deletedInCall >= 0) return;
      core.plug.ResizeGUI(300, 150);
      deletedInCall = deleted;
    };
    route.second(core.gui, size);
    EXPECT_EQ(deletedInCall, 0) << "alive while its value goes out";
    EXPECT_EQ(deleted, 1) << "gone once the call is over";
    EXPECT_EQ(core.gui->Width(), 300);
  }
}

TEST(GuiCore, StrictDrawPaintsAndCleansOnlyVisibleControlsInsideTheRectangle) {
  Core core;
  ProbeControl* inside = core.Add(IRECT(0, 0, 10, 10), "in");
  ProbeControl* outside = core.Add(IRECT(50, 50, 60, 60), "out");
  ProbeControl* hidden = core.Add(IRECT(0, 0, 10, 10), "hidden");
  hidden->Hide(true);
  IRECT r(0, 0, 20, 20);
  EXPECT_TRUE(core.gui->Draw(&r));
  EXPECT_EQ(inside->mDraws, 1);
  EXPECT_FALSE(inside->IsDirty());
  EXPECT_EQ(outside->mDraws, 0);
  EXPECT_TRUE(outside->IsDirty()) << "outside the rectangle: still dirty";
  EXPECT_EQ(hidden->mDraws, 0);
  EXPECT_TRUE(hidden->IsDirty()) << "hidden: still dirty, so it joins every later frame";
  EXPECT_EQ(core.gui->GetPoint(5, 5), COLOR_RED);
  EXPECT_EQ(core.gui->GetPoint(55, 55), COLOR_TRANSPARENT);
  ASSERT_EQ(core.gui->mUpdates.size(), 1u);
  EXPECT_EQ(core.gui->mUpdates[0], r);

  // A value change is drawn in two successive frames.
  inside->SetValueFromPlug(0.3);  // first value: the default, no redraw
  EXPECT_FALSE(inside->IsDirty());
  inside->SetValueFromPlug(0.6);
  core.gui->Draw(&r);
  EXPECT_TRUE(inside->IsDirty());
  core.gui->Draw(&r);
  EXPECT_FALSE(inside->IsDirty());
}

// A quiet GUI asks for no frame; each change asks for one covering what it
// touched (the old place of a control that left or moved included), and the
// frame drawn over that leaves nothing pending, in both drawing modes.
TEST(GuiCore, EveryChangeAsksForAFrameOverWhatItTouched) {
  struct Row {
    const char* name;
    std::function<void(Core&, ITextControl*, ProbeControl*)> change;
    IRECT needs;
  };
  const Row rows[] = {
      {"a text changed", [](Core&, ITextControl* t, ProbeControl*) { t->SetTextFromPlug("b"); }, IRECT(0, 0, 40, 10)},
      {"a control detached", [](Core& c, ITextControl*, ProbeControl* p) { c.gui->DetachControl(p); },
       IRECT(50, 50, 60, 60)},
      {"a control moved", [](Core&, ITextControl*, ProbeControl* p) { p->SetRECT(IRECT(70, 50, 80, 60)); },
       IRECT(50, 50, 80, 60)},
  };
  for (bool strict : {true, false})
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (strict ? ", strict" : ", non-strict"));
      Core core;
      IText style;
      style.mColor = COLOR_BLUE;
      ITextControl* text = new ITextControl(&core.plug, IRECT(0, 0, 40, 10), &style, "a");
      core.gui->AttachControl(text);
      ProbeControl* probe = core.Add(IRECT(50, 50, 60, 60));
      core.gui->SetStrictDrawing(strict);
      IRECT all(0, 0, 200, 100);
      core.gui->Draw(&all);
      core.CleanAll();
      ASSERT_FALSE(core.gui->FrameNeeded());
      row.change(core, text, probe);
      EXPECT_TRUE(core.gui->FrameNeeded());
      IRECT r;
      core.gui->IsDirty(&r);
      EXPECT_EQ(r, row.needs);
      core.gui->Draw(&r);
      EXPECT_FALSE(core.gui->FrameNeeded()) << "the frame left something pending";
    }
}

// The idle hook is where a control is moved, detached or hidden. Done in a
// tick where another control is redrawn, the change reaches the screen with
// that frame or the next, in both drawing modes. The screen is what the
// frames handed on (the rectangles given to UpdateScreen, taken from the draw
// bitmap); as the view does, a tick draws only when it needs a frame.
TEST(GuiCore, WhatAnIdleHookChangesReachesTheScreen) {
  struct Row {
    const char* name;
    std::function<void(Core&, ProbeControl*)> change;
    bool shownAfter;  // the control shows at (70, 50, 80, 60) afterwards
  };
  const Row rows[] = {
      {"moved", [](Core&, ProbeControl* p) { p->SetRECT(IRECT(70, 50, 80, 60)); }, true},
      {"detached", [](Core& c, ProbeControl* p) { c.gui->DetachControl(p); }, false},
      {"hidden", [](Core&, ProbeControl* p) { p->Hide(true); }, false},
  };
  for (bool strict : {true, false})
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (strict ? ", strict" : ", non-strict"));
      Core core;
      core.gui->AttachPanelBackground(&COLOR_BLUE);
      ProbeControl* other = core.Add(IRECT(0, 0, 20, 20));
      ProbeControl* probe = core.Add(IRECT(50, 50, 60, 60));
      core.gui->SetStrictDrawing(strict);
      std::vector<IColor> screen(200 * 100);
      auto tick = [&] {
        IRECT r;
        core.gui->IsDirty(&r);
        if (!core.gui->TickNeedsFrame()) return;
        core.gui->mUpdates.clear();
        core.gui->Draw(&r);
        for (const IRECT& u : core.gui->mUpdates)
          for (int y = std::max(u.T, 0); y < std::min(u.B, 100); y++)
            for (int x = std::max(u.L, 0); x < std::min(u.R, 200); x++) screen[y * 200 + x] = core.gui->GetPoint(x, y);
      };
      tick();  // the first picture; the next tick runs the idle pass
      ASSERT_EQ(screen[55 * 200 + 55], COLOR_RED);
      bool changed = false;
      probe->mOnIdle = [&] {
        if (!changed) row.change(core, probe);
        changed = true;
      };
      other->SetDirty(false);
      tick();
      ASSERT_TRUE(changed);
      tick();
      EXPECT_EQ(screen[55 * 200 + 55], COLOR_BLUE) << "the old place still shows the control";
      EXPECT_EQ(screen[55 * 200 + 75], row.shownAfter ? COLOR_RED : COLOR_BLUE) << "the new place";
      EXPECT_FALSE(core.gui->FrameNeeded()) << "still pending";
    }
}

// Paints red for a value above one half, else blue; hooks run once stand for
// the audio thread acting while the frame draws: mHook after painting,
// mLookHook at the first look at the control (just after its mark is read, or
// as its painting begins).
class ShadeControl : public IControl {
 public:
  ShadeControl(IFxBase* plug, IRECT r) : IControl(plug, r) {}
  bool Draw(IGraphics* g) override {
    RunOnce(&mLookHook);
    IColor colour = GetValue() > 0.5 ? COLOR_RED : COLOR_BLUE;
    g->FillIRect(&colour, &mRECT);
    RunOnce(&mHook);
    return true;
  }
  bool IsDirty() override {
    bool dirty = IControl::IsDirty();
    RunOnce(&mLookHook);
    return dirty;
  }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  std::function<void()> mHook, mLookHook;

 private:
  static void RunOnce(std::function<void()>* hook) {
    std::function<void()> run;
    run.swap(*hook);
    if (run) run();
  }
};

// A text colour set by the plug-in is only stored: the control stays clean
// and no frame is asked for until its owner marks it.
TEST(GuiCore, ATextColourFromThePlugInAsksForNoFrame) {
  Core core;
  IText style;
  style.mColor = COLOR_BLUE;
  ITextControl* text = new ITextControl(&core.plug, IRECT(0, 0, 40, 10), &style, "a");
  core.gui->AttachControl(text);
  IRECT all(0, 0, 200, 100);
  core.gui->Draw(&all);
  core.CleanAll();
  ASSERT_FALSE(core.gui->FrameNeeded());
  text->SetTextColorFromPlug(COLOR_RED);
  EXPECT_EQ(text->GetTextColor(), COLOR_RED);
  EXPECT_FALSE(text->IsDirty());
  EXPECT_FALSE(core.gui->FrameNeeded());
  text->SetDirty(false);
  EXPECT_TRUE(core.gui->FrameNeeded()) << "the owner's mark shows it";
}

// A value set with its mark while a frame draws (from the audio thread, which
// holds only the plug-in's lock) is drawn by the next frame, in both drawing
// modes: the frame that drew the old value cannot clear the new mark.
TEST(GuiCore, AValueMarkedWhileAFrameDrawsReachesTheNextFrame) {
  struct Row {
    const char* name;
    bool strict;
    bool hookOnFirst;  // else on the target itself
    std::function<void(ShadeControl*)> set;
    IRECT target;
  };
  auto markOnly = [](ShadeControl* c) {
    c->SetValue(1.0);
    c->SetDirty(false);
  };
  auto fromPlug = [](ShadeControl* c) { c->SetValueFromPlug(1.0); };
  // The plug-in's set split where the frame looks at the control between its
  // two marks: the value and dirty mark land just after the look, the redraw
  // mark once the frame has taken the marks and painted.
  auto fromPlugAroundTheLook = [](ShadeControl* c) {
    c->mLookHook = [c] {
      c->SetValue(1.0);
      c->SetDirty(false);
      c->mHook = [c] { c->Redraw(); };
    };
  };
  const IRECT alone(100, 50, 150, 90), straddling(10, 10, 60, 40);
  const Row rows[] = {
      {"marked while drawn, strict", true, false, markOnly, alone},
      {"marked while drawn, non-strict", false, false, markOnly, alone},
      {"set by the plug-in while drawn, strict", true, false, fromPlug, alone},
      {"set by the plug-in while drawn, non-strict", false, false, fromPlug, alone},
      {"marked after the frame chose its rectangle, reaching outside it", true, true, markOnly, straddling},
      {"set by the plug-in as the frame looks at it, reaching outside the rectangle", true, true, fromPlugAroundTheLook,
       straddling},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Core core;
    core.gui->AttachPanelBackground(&COLOR_BLACK);
    auto* first = new ShadeControl(&core.plug, IRECT(0, 0, 20, 20));
    auto* target = new ShadeControl(&core.plug, row.target);
    core.gui->AttachControl(first);
    core.gui->AttachControl(target);
    target->SetValueFromPlug(0.0);  // the first value: the default
    core.gui->SetStrictDrawing(row.strict);
    IRECT all(0, 0, 200, 100);
    core.gui->Draw(&all);
    core.CleanAll();
    ShadeControl* hooked = row.hookOnFirst ? first : target;
    hooked->mHook = [&] { row.set(target); };
    hooked->SetDirty(false);
    auto tick = [&] {
      IRECT r;
      core.gui->IsDirty(&r);
      core.gui->Draw(&r);
    };
    tick();
    core.gui->mUpdates.clear();
    tick();
    EXPECT_EQ(core.gui->GetPoint(row.target.R - 1, row.target.B - 1), COLOR_RED) << "the new value never drawn";
    bool shown = false;
    for (const IRECT& r : core.gui->mUpdates)
      shown = shown || (r.L <= row.target.L && r.T <= row.target.T && r.R >= row.target.R && r.B >= row.target.B);
    EXPECT_TRUE(shown) << "the next frame did not bring the whole control to the screen";
    tick();  // a value from the plug-in is drawn in two frames
    EXPECT_FALSE(core.gui->FrameNeeded()) << "still pending";
  }
}

TEST(GuiCore, NonStrictDrawWithADirtyBackgroundRedrawsEveryVisibleControlOnce) {
  Core core;
  ProbeControl* bg = core.Add(IRECT(0, 0, 200, 100));
  ProbeControl* a = core.Add(IRECT(10, 10, 20, 20));
  ProbeControl* hidden = core.Add(IRECT(30, 30, 40, 40));
  hidden->Hide(true);
  core.gui->SetStrictDrawing(false);
  IRECT r(0, 0, 1, 1);
  core.gui->Draw(&r);
  EXPECT_EQ(bg->mDraws, 1);
  EXPECT_EQ(a->mDraws, 1);
  EXPECT_FALSE(a->IsDirty());
  EXPECT_EQ(hidden->mDraws, 0);
  EXPECT_TRUE(hidden->IsDirty());
}

TEST(GuiCore, DrawWithoutControlsLeavesTheGuiMutexFree) {
  Core core;
  IRECT r(0, 0, 10, 10);
  EXPECT_TRUE(core.gui->Draw(&r));
  EXPECT_TRUE(core.gui->mUpdates.empty()) << "nothing to compose";
  bool free = false;
  std::thread other([&] {
    free = core.gui->GetMutex()->TryEnter();
    if (free) core.gui->GetMutex()->Leave();
  });
  other.join();
  EXPECT_TRUE(free);
}

TEST(GuiCore, ResizeDeletesEveryControlAndResizesTheWindowOnce) {
  Core core(200, 100);
  int deleted = 0;
  for (int i = 0; i < 3; i++) core.Add(IRECT(0, 0, 10, 10))->mDeleted = &deleted;
  core.plug.ResizeGUI(300, 150);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(core.gui->NControls(), 0);
  EXPECT_EQ(core.plug.mPreResizes, 1);
  EXPECT_EQ(core.plug.mWindowResizes, 1) << "ResizeGraphics runs once";
  EXPECT_EQ(core.gui->Width(), 300);
  EXPECT_EQ(core.gui->GetDrawBitmap()->getWidth(), 300);
  EXPECT_EQ(core.gui->GetDrawBitmap()->getHeight(), 150);
  EXPECT_EQ(core.gui->GetMouseCapture(), -1);
}

// A window-size button: its press detaches nothing itself, asks the plug-in to
// resize the GUI (which rebuilds the control list) and then writes into
// itself, as the real one does.
class SizeButton : public ProbeControl {
 public:
  SizeButton(IFxBase* plug, IRECT r, int w, int h) : ProbeControl(plug, r), mW(w), mH(h) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override {
    mIsClicking = true;
    IControl::OnMouseDown(x, y, mod);
    mPlug->ResizeGUI(mW, mH);
    mIsClicking = false;  // after the resize: the object must still be alive
    mValue = 1.0;
  }
  int mW, mH;
  bool mIsClicking = false;
};

TEST(GuiCore, SizeButtonResizesTheRealCoreWithoutUseAfterFree) {
  for (bool detachFirst : {true, false}) {
    SCOPED_TRACE(detachFirst ? "detached in PreResizeGUI" : "left in the list");
    Core core(200, 100);
    int deleted = 0;
    SizeButton* button = new SizeButton(&core.plug, IRECT(10, 10, 30, 30), 300, 150);
    button->mDeleted = &deleted;
    core.gui->AttachControl(button);
    if (detachFirst) core.plug.mOnPreResize = [&] { core.gui->DetachControl(button); };
    IMouseMod left(true);
    core.gui->OnMouseDown(20, 20, &left);
    EXPECT_EQ(core.gui->Width(), 300);
    EXPECT_EQ(deleted, 1) << "deleted once the event is over, not leaked";
    core.gui->OnMouseUp(20, 20, &left);  // nothing captured, nothing hit
    EXPECT_EQ(core.gui->GetMouseCapture(), -1);
  }
}

TEST(GuiCore, DetachedControlAttachedAgainInTheSameEventSurvives) {
  Core core(200, 100);
  int deleted = 0;
  ProbeControl* graph = core.Add(IRECT(0, 0, 50, 50));
  graph->mDeleted = &deleted;
  SizeButton* button = new SizeButton(&core.plug, IRECT(60, 10, 80, 30), 300, 150);
  button->mDeleted = &deleted;
  core.gui->AttachControl(button);
  // As the editor does: the graph and the size button leave the list before
  // the resize, and the rebuilt layout takes the graph back.
  core.plug.mOnPreResize = [&] {
    core.gui->DetachControl(graph);
    core.gui->DetachControl(button);
  };
  core.plug.mOnWindowResize = [&] { core.gui->AttachControl(graph); };
  IMouseMod left(true);
  core.gui->OnMouseDown(70, 20, &left);
  EXPECT_EQ(deleted, 1) << "the old button is gone once the press is over";
  IRECT r;
  core.gui->IsDirty(&r);  // a frame tick
  EXPECT_EQ(deleted, 1) << "the graph stays";
  EXPECT_EQ(core.gui->GetControlIdx(graph), 0);
}

TEST(GuiCore, DetachedControlSurvivesAResizeThatNoEventStarted) {
  Core core(200, 100);
  int deleted = 0;
  ProbeControl* graph = core.Add(IRECT(0, 0, 50, 50));
  graph->mDeleted = &deleted;
  core.Add(IRECT(60, 0, 70, 10))->mDeleted = &deleted;
  core.plug.mOnPreResize = [&] { core.gui->DetachControl(graph); };
  core.plug.mOnWindowResize = [&] { core.gui->AttachControl(graph); };
  core.plug.ResizeGUI(300, 150);
  EXPECT_EQ(deleted, 1) << "the other control is gone at once, the graph is back";
  EXPECT_EQ(core.gui->GetControlIdx(graph), 0);
}

// A detached control is deleted at the next tick, perhaps with another
// OpenGL context current: a reset of the view's context reaches it first.
TEST(GuiCore, ResetGLReachesAControlDetachedAndNotYetDeleted) {
  Core core;
  ProbeControl* kept = core.Add(IRECT(0, 0, 10, 10));
  ProbeControl* detached = core.Add(IRECT(20, 0, 30, 10));
  core.gui->DetachControl(detached);
  core.gui->ResetGL();
  EXPECT_EQ(kept->mResetGLs, 1);
  EXPECT_EQ(detached->mResetGLs, 1);
}

TEST(GuiCore, CatchersAreOwnedExactlyOnce) {
  int deleted = 0;
  {
    Core core;
    // A key catcher that is also in the list dies with the list and is forgotten.
    ProbeControl* panel = core.Add(IRECT(0, 0, 200, 100));
    panel->mDeleted = &deleted;
    core.gui->AttachKeyCatcher(panel);
    core.gui->AttachFileDropCatcher(panel);
    core.plug.ResizeGUI(300, 150);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(core.gui->GetKeyCatcher(), nullptr);
    EXPECT_EQ(core.gui->GetFileDropCatcher(), nullptr);

    // A replaced catcher outside the list is deleted; the new one by the core.
    ProbeControl* first = new ProbeControl(&core.plug, IRECT());
    ProbeControl* second = new ProbeControl(&core.plug, IRECT());
    first->mDeleted = second->mDeleted = &deleted;
    core.gui->AttachKeyCatcher(first);
    core.gui->AttachKeyCatcher(second);
    EXPECT_EQ(deleted, 2);
    ProbeControl* drop = new ProbeControl(&core.plug, IRECT());
    drop->mDeleted = &deleted;
    core.gui->AttachFileDropCatcher(drop);
    // A catcher in the list, detached as catcher before the core goes.
    ProbeControl* listed = core.Add(IRECT(0, 0, 5, 5));
    listed->mDeleted = &deleted;
    core.gui->AttachKeyCatcher(listed);
    EXPECT_EQ(deleted, 3) << "the replaced catcher outside the list";
  }
  EXPECT_EQ(deleted, 5) << "the drop catcher and the listed control, once each";
}

TEST(GuiCore, HitTestFindsTheLastVisibleEnabledControl) {
  Core core;
  ProbeControl* bottom = core.Add(IRECT(0, 0, 100, 100));
  ProbeControl* middle = core.Add(IRECT(0, 0, 50, 50));
  ProbeControl* top = core.Add(IRECT(0, 0, 20, 20));
  EXPECT_EQ(core.gui->GetMouseControlIdx(10, 10), 2) << "later wins";
  top->Hide(true);
  EXPECT_EQ(core.gui->GetMouseControlIdx(10, 10), 1);
  middle->SetInteractionDisabled(true);
  EXPECT_EQ(core.gui->GetMouseControlIdx(10, 10), 0);
  bottom->GrayOut(true);
  EXPECT_EQ(core.gui->GetMouseControlIdx(10, 10), -1);
  bottom->SetMOWhenGrayed(true);
  EXPECT_EQ(core.gui->GetMouseControlIdx(10, 10, false), -1) << "grayed: no clicks";
  EXPECT_EQ(core.gui->GetMouseControlIdx(10, 10, true), 0) << "but mouse-over when it asks for it";
  EXPECT_EQ(core.gui->GetMouseControlIdx(100, 10), -1) << "right edge is outside";
  ProbeControl* empty = core.Add(IRECT());
  (void)empty;
  EXPECT_EQ(core.gui->GetMouseControlIdx(0, 0, true), 0) << "an empty rectangle is never hit";
}

TEST(GuiCore, CapturedControlGetsTheDragDeltasAndTheReleaseAnywhere) {
  Core core;
  core.plug.GetParam(1)->InitDouble("gain", 0.0, 0.0, 1.0, 0.01);
  core.Add(IRECT(0, 0, 200, 100), "bg");
  ProbeControl* knob = core.Add(IRECT(10, 10, 30, 30), "knob", 1);
  IMouseMod left(true);
  core.gui->OnMouseDown(15, 15, &left);
  EXPECT_EQ(core.gui->GetMouseCapture(), 1);
  EXPECT_EQ(core.plug.mBegins, std::vector<int>{1});
  core.gui->OnMouseDrag(15, 15, &left);  // the same point: no drag
  core.gui->OnMouseDrag(18, 5, &left);
  core.gui->OnMouseDrag(150, 90, &left);  // far outside the knob: still the knob
  ASSERT_EQ(knob->mDrags.size(), 2u);
  EXPECT_EQ(knob->mDrags[0].dX, 3);
  EXPECT_EQ(knob->mDrags[0].dY, -10);
  EXPECT_EQ(knob->mDrags[1].dX, 132);
  EXPECT_EQ(knob->mDrags[1].dY, 85);
  core.gui->OnMouseUp(190, 95, &left);
  EXPECT_EQ(core.log.back(), "knob:up");
  EXPECT_EQ(core.plug.mEnds, std::vector<int>{1});
  EXPECT_EQ(core.gui->GetMouseCapture(), -1);
  core.gui->OnMouseDrag(20, 20, &left);
  EXPECT_EQ(knob->mDrags.size(), 2u) << "nothing captured: no drag";

  core.gui->OnMouseWheel(20, 20, &left, 1.5);
  EXPECT_DOUBLE_EQ(knob->mWheel, 1.5);
}

TEST(GuiCore, KeysGoToTheControlUnderTheMouseElseTheKeyCatcher) {
  Core core;
  ProbeControl* bg = core.Add(IRECT(0, 0, 200, 100), "bg");
  bg->mTakesKeys = true;
  ProbeControl* taker = core.Add(IRECT(10, 10, 30, 30), "taker");
  taker->mTakesKeys = true;
  ProbeControl* refuser = core.Add(IRECT(50, 10, 70, 30), "refuser");
  ProbeControl* catcher = new ProbeControl(&core.plug, IRECT(), -1, &core.log, "catcher");
  catcher->mTakesKeys = true;
  core.gui->AttachKeyCatcher(catcher);
  IMouseMod mod(true);
  EXPECT_TRUE(core.gui->OnKeyDown(20, 20, 38, &mod));
  EXPECT_EQ(taker->mKeys, std::vector<int>{38});
  EXPECT_TRUE(core.gui->OnKeyDown(60, 20, 39, &mod));
  EXPECT_EQ(refuser->mKeys, std::vector<int>{39});
  EXPECT_EQ(catcher->mKeys, std::vector<int>{39}) << "refused keys reach the catcher";
  EXPECT_TRUE(core.gui->OnKeyDown(150, 80, -1, &mod));
  EXPECT_TRUE(bg->mKeys.empty()) << "the background never takes keys this way";
  EXPECT_EQ(catcher->mKeys, (std::vector<int>{39, -1}));
  core.gui->AttachKeyCatcher(nullptr);
  EXPECT_FALSE(core.gui->OnKeyDown(150, 80, 5, &mod));
}

TEST(GuiCore, DroppedFilesReachTheDropCatcher) {
  Core core;
  core.gui->OnFilesDropped("/tmp/a.wav");  // no catcher: nothing
  ProbeControl* catcher = new ProbeControl(&core.plug, IRECT());
  core.gui->AttachFileDropCatcher(catcher);
  core.gui->OnFilesDropped("/tmp/b c.wav");
  EXPECT_EQ(catcher->mDropped, "/tmp/b c.wav");
}

TEST(GuiCore, PointerLeavingAControlTurnsItOff) {
  Core core;
  core.Add(IRECT(10, 10, 30, 30), "a");
  core.Add(IRECT(50, 10, 70, 30), "b");
  IMouseMod mod(true);
  EXPECT_FALSE(core.gui->OnMouseOver(20, 20, &mod)) << "mouse-over handling is off by default";
  EXPECT_TRUE(core.log.empty());
  core.gui->HandleMouseOver(true);
  core.gui->OnMouseOver(20, 20, &mod);
  core.gui->OnMouseOver(60, 20, &mod);
  core.gui->OnMouseOver(100, 80, &mod);  // onto no control
  core.gui->OnMouseOver(20, 20, &mod);
  core.gui->OnMouseOut();  // the pointer left the view
  EXPECT_EQ(core.log, (std::vector<std::string>{"a:over", "b:over", "a:out", "b:out", "a:over", "a:out", "b:out"}));
  EXPECT_EQ(core.gui->GetMouseOver(), -1);
}

TEST(GuiCore, DoubleClicksGoToTheControlUnlessItTakesThemAsPresses) {
  Core core;
  ProbeControl* c = core.Add(IRECT(0, 0, 50, 50), "c");
  IMouseMod left(true);
  EXPECT_FALSE(core.gui->OnMouseDblClick(10, 10, &left));
  EXPECT_EQ(core.log.back(), "c:dbl");
  EXPECT_EQ(core.gui->GetMouseCapture(), -1);
  c->SetDblAsSingleClick(true);
  EXPECT_TRUE(core.gui->OnMouseDblClick(10, 10, &left));
  EXPECT_EQ(core.log.back(), "c:down");
  EXPECT_EQ(core.gui->GetMouseCapture(), 0);
  EXPECT_TRUE(core.plug.mBegins.empty()) << "no gesture is reported for a double click";
}

TEST(GuiCore, SetParameterFromPlugReachesEveryBoundControl) {
  Core core;
  core.plug.GetParam(2)->InitDouble("freq", 0.0, 0.0, 10.0, 0.1);
  ProbeControl* a = core.Add(IRECT(0, 0, 5, 5), "a", 2);
  ProbeControl* other = core.Add(IRECT(0, 0, 5, 5), "o", 1);
  ProbeControl* b = core.Add(IRECT(0, 0, 5, 5), "b", 2);
  ProbeControl* aux = core.Add(IRECT(0, 0, 5, 5), "x", -1);
  aux->AddAuxParam(0);
  aux->AddAuxParam(2);
  a->mFromPlug.clear();
  b->mFromPlug.clear();
  core.gui->SetParameterFromPlug(2, 0.5, true);
  EXPECT_EQ(a->mFromPlug, std::vector<double>{0.5});
  EXPECT_EQ(b->mFromPlug, std::vector<double>{0.5});
  EXPECT_TRUE(other->mFromPlug.empty());
  EXPECT_EQ(aux->mAuxFromPlug, std::vector<double>{0.5});
  EXPECT_DOUBLE_EQ(aux->GetAuxParam(1)->mValue, 0.5);
  core.gui->SetParameterFromPlug(2, 2.5, false);  // plain: normalised through the parameter
  EXPECT_DOUBLE_EQ(a->mFromPlug.back(), 0.25);
}

TEST(GuiCore, RefreshTakesValuesAndNormalisedDefaults) {
  Core core;
  core.plug.GetParam(0)->InitDouble("gain", 5.0, 0.0, 10.0, 0.1, "", "", 2.0);
  core.plug.GetParam(1)->InitDouble("fixed", 1.0, 1.0, 1.0, 0.0);  // max = min
  ProbeControl* a = core.Add(IRECT(0, 0, 5, 5), "a", 0);
  ProbeControl* flat = core.Add(IRECT(0, 0, 5, 5), "f", 1);
  core.gui->RefreshAllControlsValues();
  EXPECT_NEAR(a->GetDefaultValue(), sqrt(0.5), 1e-12);
  EXPECT_EQ(flat->GetDefaultValue(), 0.0) << "no range: 0, not a division by zero";
}

TEST(GuiCore, ValueDisplayTextIsTheDisplayAndTheLabel) {
  Core core;
  core.plug.GetParam(0)->InitDouble("gain", 0.0, -60.0, 12.0, 0.5, "dB");
  IText style;
  ITextControl* display = new ITextControl(&core.plug, IRECT(0, 0, 50, 10), &style);
  core.gui->AttachControl(display);
  ProbeControl* knob = core.Add(IRECT(0, 20, 20, 40), "k", 0);
  knob->SetValDisplayControl(display);
  knob->SetValue(1.0);
  knob->SetDirty(true);
  EXPECT_STREQ(display->GetTextFromPlug(), "12.0 dB");
  EXPECT_DOUBLE_EQ(core.plug.GetParam(0)->Value(), 12.0);
}

TEST(GuiCore, PromptsOfferAMenuForNamedValuesAndATextEntryOtherwise) {
  Core core;
  IParam* mode = core.plug.GetParam(0);
  mode->InitEnum("mode", 1, 3);
  mode->SetDisplayText(0, "lin");
  mode->SetDisplayText(1, "log");
  mode->SetDisplayText(2, "mel");
  core.plug.GetParam(1)->InitDouble("gain", 0.0, -10.0, 10.0, 0.1, "dB");
  ProbeControl* modeCtl = core.Add(IRECT(0, 0, 40, 20), "m", 0);
  ProbeControl* gainCtl = core.Add(IRECT(100, 50, 140, 70), "g", 1);
  modeCtl->DisablePrompt(false);
  gainCtl->DisablePrompt(false);

  core.gui->mMenuChoice = 2;
  modeCtl->PromptUserInput();
  EXPECT_EQ(core.gui->mMenuItems, (std::vector<std::string>{"lin", "log*", "mel"}));
  EXPECT_EQ(core.gui->mMenuRect, IRECT(0, 0, 40, 20)) << "named values: the control's rectangle";
  EXPECT_DOUBLE_EQ(mode->Value(), 2.0);
  core.gui->mMenuChoice = -1;
  modeCtl->PromptUserInput();  // closed without a choice
  EXPECT_DOUBLE_EQ(mode->Value(), 2.0);

  gainCtl->PromptUserInput();
  ASSERT_EQ(core.gui->mTextEntries.size(), 1u);
  EXPECT_EQ(core.gui->mTextEntries[0].rect, IRECT(75, 52, 165, 68)) << "90 x 16 centred on the control";
  EXPECT_EQ(core.gui->mTextEntries[0].text, "0.0");

  // Numbers are read in the C locale, whatever the user's locale.
  const char* comma = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  core.gui->SetFromStringAfterPrompt(gainCtl, core.plug.GetParam(1), "-2.5");
  if (comma) setlocale(LC_NUMERIC, "C");
  EXPECT_DOUBLE_EQ(core.plug.GetParam(1)->Value(), -2.5);
  core.gui->SetFromStringAfterPrompt(modeCtl, mode, "nonsense");
  EXPECT_DOUBLE_EQ(mode->Value(), 0.0) << "no matching name: the first value";

  modeCtl->DisablePrompt(true);
  int menus = core.gui->mMenus;
  modeCtl->PromptUserInput();
  EXPECT_EQ(core.gui->mMenus, menus);
}

TEST(GuiCore, OptionClickRestoresTheDefaultAndRightClickPrompts) {
  Core core;
  core.plug.GetParam(0)->InitDouble("gain", 0.0, 0.0, 1.0, 0.01);
  ProbeControl* c = core.Add(IRECT(0, 0, 40, 20), "c", 0);
  c->DisablePrompt(false);
  IMouseMod option(true, false, false, false, true);
  c->SetValue(0.7);
  core.gui->OnMouseDown(5, 5, &option);  // no default yet: unchanged
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.7);
  c->SetDefaultValue(0.25);
  core.gui->OnMouseDown(5, 5, &option);
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.25);
  EXPECT_DOUBLE_EQ(core.plug.GetParam(0)->Value(), 0.25);
  IMouseMod right(false, true);
  core.gui->OnMouseDown(5, 5, &right);
  EXPECT_EQ(core.gui->mTextEntries.size(), 1u);
}

TEST(GuiCore, HostAutomationQueriesSkipTheBackground) {
  Core core;
  core.Add(IRECT(0, 0, 200, 100), "bg", 0);
  core.Add(IRECT(10, 10, 30, 30), "k", 2);
  EXPECT_EQ(core.gui->GetParamIdxForHostAutomation(20, 20), 2);
  EXPECT_EQ(core.gui->GetLastClickedParamForHostAutomation(), 2);
  EXPECT_EQ(core.gui->GetLastClickedParamForHostAutomation(), -1);
  EXPECT_EQ(core.gui->GetParamIdxForHostAutomation(150, 80), -1);
}

TEST(GuiCore, BackgroundsGoToIndexZero) {
  Core core;
  ProbeControl* a = core.Add(IRECT(10, 10, 30, 30));
  core.gui->AttachPanelBackground(&COLOR_BLUE);
  EXPECT_EQ(core.gui->GetControlIdx(a), 1);
  IRECT all(0, 0, 200, 100);
  core.gui->Draw(&all);
  EXPECT_EQ(core.gui->GetPoint(100, 50), COLOR_BLUE);
  EXPECT_EQ(core.gui->GetPoint(20, 20), COLOR_RED);
}

// Without memory for the control list nothing changes: the mouse stays with
// the control that has it, an index answered is the control's own, and a
// control the core could not take stays the caller's.
TEST(GuiCore, AnAttachWithoutMemoryChangesNoIndex) {
  Core core;
  ProbeControl* knob = core.Add(IRECT(10, 10, 30, 30), "knob");
  IMouseMod left(true);
  // Backgrounds go in until the list would have to grow.
  bool refused = false;
  for (int i = 0; i < 4096 && !refused; i++) {
    core.gui->OnMouseDown(15, 15, &left);
    auto* panel = new ProbeControl(&core.plug, IRECT(0, 0, 200, 100));
    BASE_FailHeapAllocationsAfter(0);
    core.gui->AttachPanelBackground(panel);
    BASE_FailHeapAllocationsAfter(-1);
    refused = core.gui->GetControlIdx(panel) < 0;
    if (refused) delete panel;
  }
  ASSERT_TRUE(refused) << "the list never ran out of memory";
  core.gui->OnMouseDrag(20, 20, &left);
  EXPECT_EQ(knob->mDrags.size(), 1u) << "the pressed control keeps the mouse";

  int n = core.gui->NControls();
  auto* extra = new ProbeControl(&core.plug, IRECT(150, 0, 160, 10));
  BASE_FailHeapAllocationsAfter(0);
  int idx = core.gui->AttachControl(extra);
  core.gui->AttachPanelBackground(&COLOR_BLUE);
  BASE_FailHeapAllocationsAfter(-1);
  EXPECT_EQ(idx, -1) << "not the index of another control";
  EXPECT_EQ(core.gui->NControls(), n);
  delete extra;
}

// A control leaving the list is held until it can be deleted: without the
// memory to hold it, it stays attached (and owned), never leaked.
TEST(GuiCore, ADetachOrResizeWithoutMemoryKeepsTheControlsAttached) {
  const std::vector<std::pair<const char*, std::function<bool(Core&, IControl*)>>> rows = {
      {"detached", [](Core& c, IControl* p) { return c.gui->DetachControl(p); }},
      {"resized", [](Core& c, IControl*) { return c.gui->Resize(300, 150); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    int deleted = 0;
    {
      Core core(200, 100);
      ProbeControl* probes[3];
      for (int i = 0; i < 3; i++) {
        probes[i] = core.Add(IRECT(10 * i, 0, 10 * i + 10, 10));
        probes[i]->mDeleted = &deleted;
      }
      BASE_FailHeapAllocationsAfter(0);
      bool done = row.second(core, probes[1]);
      BASE_FailHeapAllocationsAfter(-1);
      EXPECT_FALSE(done);
      EXPECT_EQ(core.gui->NControls(), 3);
      EXPECT_EQ(core.gui->GetControlIdx(probes[1]), 1);
      EXPECT_EQ(core.gui->Width(), 200);
      EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 3) << "a control was leaked";
  }
}

// A value menu that cannot hold every value is not shown: its positions would
// no longer be the values' (a choice would set another value) or an item
// would show no text.
TEST(GuiCore, AValueMenuWithoutMemoryIsNotShown) {
  int refused = 0;
  for (int count = 0; count < 16; count++) {
    SCOPED_TRACE(count);
    Core core;
    IParam* mode = core.plug.GetParam(0);
    mode->InitEnum("mode", 0, 3);
    mode->SetDisplayText(0, "lin");
    mode->SetDisplayText(1, "log");
    mode->SetDisplayText(2, "mel");
    ProbeControl* c = core.Add(IRECT(0, 0, 40, 20), "m", 0);
    c->DisablePrompt(false);
    core.gui->mMenuChoice = 1;
    BASE_FailHeapAllocationsAfter(count);
    c->PromptUserInput();
    BASE_FailHeapAllocationsAfter(-1);
    if (core.gui->mMenus == 0) {
      refused++;
      EXPECT_DOUBLE_EQ(mode->Value(), 0.0);
      continue;
    }
    ASSERT_EQ(core.gui->mMenuItems.size(), 3u);
    char shown[MAX_PARAM_DISPLAY_LEN];
    mode->GetDisplayForHost(shown);
    EXPECT_EQ(std::string(shown), "log") << "the item chosen is the value set";
  }
  EXPECT_GT(refused, 0) << "no menu ever ran out of memory";
}

TEST(GuiCore, BitmapCacheLoadsEachIdOnce) {
  Core core;
  core.gui->mLoadBitmap = [](int, const char*) { return new PIX_MemBitmap(30, 90, 4); };
  IBitmap a = core.gui->LoadIBitmap(9001, "img/knob.png", 3);
  IBitmap b = core.gui->LoadIBitmap(9001, "img/knob.png", 3);
  EXPECT_EQ(core.gui->mBitmapLoads.size(), 1u);
  EXPECT_EQ(a.mRaster, b.mRaster);
  EXPECT_EQ(a.mWidth, 30);
  EXPECT_EQ(a.mHeight, 90);
  EXPECT_EQ(a.mFrameCount, 3);
  core.gui->mLoadBitmap = nullptr;
  IBitmap missing = core.gui->LoadIBitmap(9002, "img/none.png");
  EXPECT_EQ(missing.mRaster, nullptr);
  IRECT r(0, 0, 10, 10);
  core.gui->DrawBitmap(&missing, &r, 1);  // draws nothing, safely
}

TEST(GuiCore, ResourceDirEndsWithASlash) {
  Core core;
  BASE_String dir;
  core.gui->GetResourceDir(&dir);
  ZQ_SKIP_UNLESS(dir.GetLength() > 0, "no resource folder");
  EXPECT_EQ(dir.Get()[dir.GetLength() - 1], '/');
}

}  // namespace

namespace {

TEST(ControlBase, SetDirtyClampsAndSendsOnlyWhenBound) {
  Core core;
  core.plug.GetParam(0)->InitDouble("gain", 0.0, 0.0, 1.0, 0.01);
  ProbeControl* unbound = core.Add(IRECT(0, 0, 5, 5));
  ProbeControl* bound = core.Add(IRECT(0, 0, 5, 5), "b", 0);
  struct Case {
    double set, stored;
  } cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.4, 0.4}};
  for (const Case& c : cases) {
    unbound->SetValue(c.set);
    unbound->SetClean();
    unbound->SetDirty(true);
    EXPECT_DOUBLE_EQ(unbound->GetValue(), c.stored);
    EXPECT_TRUE(unbound->IsDirty());
  }
  EXPECT_TRUE(core.plug.mParamChanges.empty()) << "no parameter: nothing sent";
  bound->SetValue(0.3);
  bound->Clamp(0.5, 0.8);
  bound->SetDirty(true);
  EXPECT_DOUBLE_EQ(core.plug.GetParam(0)->Value(), 0.5);
  EXPECT_EQ(core.plug.mParamChanges, std::vector<int>{0});
}

TEST(ControlBase, DoubleClickWithinAQuarterSecondRestoresTheDefault) {
  Core core;
  core.plug.GetParam(0)->InitDouble("gain", 0.0, 0.0, 1.0, 0.01);
  ProbeControl* c = new ProbeControl(&core.plug, IRECT(0, 0, 5, 5), 0);
  core.gui->AttachControl(c);
  c->SetDefaultValue(0.25);
  IMouseMod left(true);
  c->SetValue(0.9);
  c->IControl::OnMouseDown(1, 1, &left);
  EXPECT_TRUE(c->IControl::OnMouseDblClick(1, 1, &left));
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.25);
  c->SetValue(0.9);
  std::this_thread::sleep_for(std::chrono::milliseconds(260));
  EXPECT_FALSE(c->IControl::OnMouseDblClick(1, 1, &left)) << "late: a plain press";
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.9);
}

}  // namespace
