// Dialog resources, the control factory and modal dialogs, on the headless platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "prefs_dialog.h"
#include "recorder.h"
#include "shim/events.h"
#include "shim/platform.h"
#include "shim/timers.h"

namespace {

// Builds dialogs from resources and through the factory, then checks the controls' places, the
// messages the procedures got and the results of modal runs. Procedures such as this one and
// modal_proc write into the shared Recorder, which the tests read back by message number. Factory
// calls name no owner: SHIM_MakeSetCurParms must come first, as it sets the owner and the scale
// for the SHIM_Make calls after it. The modal tests steer modal_proc through globals that have to
// be set before SHIM_DialogBox, because that call returns only when the dialog has ended.
INT_PTR CALLBACK_log(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Recorder::get().log.push_back(Msg{h, m, wp, lp});
  return 0;
}

// The comparisons are strict, so controls that only share an edge do not overlap: x 0 with width
// 10 is clear of x 10. Both must have the same parent, since x and y are relative to it.
bool overlap(HWND a, HWND b) {
  return a->x < b->x + b->w && b->x < a->x + a->w && a->y < b->y + b->h && b->y < a->y + a->h;
}

class Dialogs : public ::testing::Test {
 protected:
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
  }
  Recorder& rec = Recorder::get();
};

// A dialog with a default button is closed; a new dialog whose frame and
// plain button take the freed addresses (not under the sanitizers, which keep
// freed memory aside) has no default button.
TEST_F(Dialogs, DefaultButtonGoesWithItsDialog) {
  HWND first = make_recorded_frame();
  SHIM_MakeSetCurParms(1, 1, 0, 0, first, false, false);
  HWND old_button = SHIM_MakeButton(1, "OK", 1, 10, 10, 50, 20, 0);
  // Kept for its address: after DestroyWindow below, old_frame and old_button are only compared,
  // not followed.
  HWND old_frame = ShimWindow_Frame(first);
  ASSERT_EQ(ShimDialog_DefaultButton(first), old_button);
  DestroyWindow(old_frame);
  HWND reused = nullptr;
  // Dialogs that miss the freed addresses stay alive until TearDown, so each further try has to
  // get other memory. The allocator decides, hence the limit of 64 tries and the skip instead of a
  // failure.
  for (int i = 0; i < 64 && !reused; ++i) {
    HWND v = make_recorded_frame();
    SHIM_MakeSetCurParms(1, 1, 0, 0, v, false, false);
    HWND plain = SHIM_MakeButton(0, "Other", 1, 10, 10, 50, 20, 0);
    if (ShimWindow_Frame(v) == old_frame && plain == old_button) reused = v;
  }
  if (!reused) GTEST_SKIP() << "the allocator gave no dialog the freed addresses";
  EXPECT_EQ(ShimDialog_DefaultButton(reused), nullptr);
  EXPECT_EQ(SHIM_GetDefaultButtonID(reused, true), 0);
}

TEST_F(Dialogs, PreferencesRowsBecomeControlsAtTheirPlaces) {
  HWND dlg = SHIM_CreateDialog(&kPrefsRes, 40002, nullptr, CALLBACK_log, 42);
  ASSERT_NE(dlg, nullptr);
  HWND frame = ShimWindow_Frame(dlg);
  EXPECT_EQ(frame->title, "Preferences");
  EXPECT_EQ(dlg->w, 320);
  EXPECT_EQ(dlg->h, 420);
  EXPECT_TRUE(dlg->flip);
  EXPECT_FALSE(dlg->isopaque);
  EXPECT_TRUE(dlg->supports_ddrop);
  ASSERT_EQ(dlg->children.size(), 35u);
  // Group boxes go behind everything made before them.
  EXPECT_EQ(dlg->children[0]->title, "MIDI Settings");
  // The box of row 24 went in front of the box of row 1, so the order is row 24, row 1, row 2, row
  // 3; this is why row 3's list is children[3] further down.
  EXPECT_EQ(dlg->children[1]->title, "Audio Settings");

  struct Expect {
    int index;  // row number, 1-based
    ShimKind kind;
    const char* text;
    double x, y, w, h;
  } rows[] = {
      {1, ShimKind::GroupBox, "Audio Settings", 5, 9, 300, 233},
      {2, ShimKind::Label, "Driver Type", 20, 32, 60, 20},
      {3, ShimKind::PopupList, "", 20, 50, 150, 18},
      {16, ShimKind::PopupList, "", 75, 210, 46, 18},
      {23, ShimKind::Button, "Audio Midi Setup...", 180, 170, 110, 40},
      {24, ShimKind::GroupBox, "MIDI Settings", 5, 254, 300, 123},
      {33, ShimKind::Button, "OK", 192, 383, 50, 20},
  };
  for (const Expect& e : rows) {
    // The index counts from 1, so row 16 is kPrefsRows[15]. A row whose p4 is -1 has no id of its
    // own and is looked up by its title instead.
    const SHIM_DialogControlRow& r = kPrefsRows[e.index - 1];
    HWND c = nullptr;
    for (HWND k : dlg->children)
      if ((r.p4 != -1 && k->tag == r.p4) || (r.p4 == -1 && k->title == e.text)) c = k;
    ASSERT_NE(c, nullptr) << "row " << e.index;
    EXPECT_EQ(c->kind, e.kind) << "row " << e.index;
    EXPECT_EQ(c->title, e.text) << "row " << e.index;
    EXPECT_EQ(c->x, e.x) << "row " << e.index;
    EXPECT_EQ(c->y, e.y) << "row " << e.index;
    EXPECT_EQ(c->w, e.w) << "row " << e.index;
    EXPECT_EQ(c->h, e.h) << "row " << e.index;
  }
  // Rows are made in list order.
  EXPECT_EQ(GetDlgItem(dlg, 40008), dlg->children[3]);
  EXPECT_EQ(SHIM_GetDefaultButtonID(dlg, true), 1);

  // The Mono check box keeps its row but only its own height, centred there,
  // so it no longer lies over the Output Device list beside it.
  HWND mono = GetDlgItem(dlg, 40023);
  HWND out = GetDlgItem(dlg, 40010);
  ASSERT_TRUE(mono && out);
  // The low four bits hold the button type; the mask leaves out the other style bits.
  EXPECT_EQ(mono->style & 0xF, BS_AUTOCHECKBOX);
  EXPECT_EQ(mono->x, 125);
  EXPECT_EQ(mono->w, 56);
  EXPECT_LT(mono->h, 30);
  EXPECT_GE(mono->y, 128);
  EXPECT_LE(mono->y + mono->h, 228);
  EXPECT_FALSE(overlap(mono, out));
  // The point lies within the Mono row, x 125 to 181 and y 128 to 228, so a check box as tall as
  // its row would have covered it.
  EXPECT_EQ(ShimWindow_HitTest(dlg, 160, 139), out) << "a click on the list reaches the list";

  // WM_INITDIALOG came once, with the first focusable control and the parameter.
  auto init = rec.of(WM_INITDIALOG);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].lp, 42);
  EXPECT_EQ((HWND)init[0].wp, GetDlgItem(dlg, 40008));
}

TEST_F(Dialogs, FactoryCoordinatesCaptionsAndClasses) {
  HWND v = make_recorded_frame(0, 0, 400, 200);
  SHIM_MakeSetCurParms(2.0f, 2.0f, 0, 0, v, false, false);
  // At scale 2 the place 20, 50, 150, 20 doubles to 40, 100, 300, 40, and the single & before the
  // Q is dropped from the title.
  HWND b = SHIM_MakeButton(0, "&Quit", 5, 20, 50, 150, 20, 0);
  EXPECT_EQ(b->title, "Quit");
  EXPECT_EQ(b->x, 40);
  EXPECT_EQ(b->y, 100);
  EXPECT_EQ(b->w, 300);
  EXPECT_EQ(b->h, 40);
  // Negative numbers are taken as finished pixels: -5 becomes 5, not 10. In the caption && stands
  // for one & and a lone & at the end disappears.
  HWND raw = SHIM_MakeButton(0, "A&&B&", 6, -5, -6, -10, -20, 0);
  EXPECT_EQ(raw->title, "A&B");
  EXPECT_EQ(raw->x, 5);
  EXPECT_EQ(raw->y, 6);
  EXPECT_EQ(raw->w, 10);
  EXPECT_EQ(raw->h, 20);
  // The row is raised by one before scaling, (10 - 1) * 2 = 18, and the height is 22 whatever the
  // 100 asked for.
  HWND combo = SHIM_MakeCombo(7, 10, 10, 50, 100, 0);
  EXPECT_EQ(combo->kind, ShimKind::ComboBox);
  EXPECT_EQ(combo->y, 18) << "one pixel higher up, unscaled height";
  EXPECT_EQ(combo->h, 22);
  EXPECT_EQ(SHIM_MakeControl("c", 8, "button", 3, 0, 0, 40, 20, 0)->kind, ShimKind::Button);
  EXPECT_EQ(SHIM_MakeControl("c", 9, "NoSuchClass", 0, 0, 0, 40, 20, 0), nullptr);
  HWND slider = SHIM_MakeControl("", 10, "msctls_trackbar32", 0, 0, 0, 40, 20, 0);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->slider_max, 1000);
  HWND hidden = SHIM_MakeLabel(1, "x", 11, 0, 0, 10, 10, SHIM_STYLE_HIDDEN);
  EXPECT_TRUE(hidden->hidden);
  EXPECT_EQ(hidden->style & 3, 2) << "right-aligned";
  HWND edit = SHIM_MakeControl("", 12, "Edit", 0, 0, 0, 40, 20, 0);
  EXPECT_TRUE(edit->editable);
  EXPECT_FALSE(SHIM_MakeEditField(13, 0, 0, 40, 20, SHIM_ES_READONLY)->editable);

  // An owner whose y grows upward: the row's top is measured from the top line.
  v->flip = false;
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, v, false, false);
  HWND up = SHIM_MakeButton(0, "up", 14, 10, 50, 30, 20, 0);
  // A view 200 high would put the button at 200 - 50 - 20 = 130, its lower edge counted from the
  // bottom.
  EXPECT_EQ(up->y, v->h - 50 - 20);

  struct {
    double scale;
    int points;
  } fonts[] = {{0.9, 8}, {1.0, 10}, {1.7, 10}, {1.81, 0}};
  for (auto& f : fonts) EXPECT_EQ(SHIM_ControlFontPoints(f.scale), f.points) << f.scale;
}

HWND g_custom = nullptr;
// Answers null for any class but "Custom"; the control it makes is also left in g_custom for the
// test to look at.
HWND custom_creator(HWND owner, const char*, int id, const char* cls, int, int x, int y, int w, int h) {
  if (std::string(cls) != "Custom") return nullptr;
  g_custom = ShimControl_Create(ShimKind::Label, owner, id, "custom", 0, x, y, w, h);
  return g_custom;
}

TEST_F(Dialogs, CustomCreatorsAreCountedRegistrations) {
  HWND v = make_recorded_frame();
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, v, false, false);
  // Two registrations less one leave the creator in use; the second removal takes it out. TearDown
  // does not undo registrations, so the test has to balance them itself.
  SHIM_RegisterCustomControlCreator(custom_creator);
  SHIM_RegisterCustomControlCreator(custom_creator);
  SHIM_UnregisterCustomControlCreator(custom_creator);
  EXPECT_NE(SHIM_MakeControl("", 1, "Custom", 0, 1, 2, 3, 4, 0), nullptr) << "still registered once";
  EXPECT_EQ(g_custom->x, 1);
  SHIM_UnregisterCustomControlCreator(custom_creator);
  EXPECT_EQ(SHIM_MakeControl("", 2, "Custom", 0, 1, 2, 3, 4, 0), nullptr);
}

TEST_F(Dialogs, CreateDialogVariants) {
  EXPECT_EQ(SHIM_CreateDialog(&kPrefsRes, 12345, nullptr, CALLBACK_log, 0), nullptr);
  // Unlike 12345 above, this id does give a window: an empty one, 10 by 10, with a resizable
  // frame.
  HWND bare = SHIM_CreateDialog(&kPrefsRes, 0x400003, nullptr, CALLBACK_log, 0);
  ASSERT_NE(bare, nullptr);
  HWND f = ShimWindow_Frame(bare);
  EXPECT_EQ(f->frame_kind, SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE | SHIM_FRAME_RESIZABLE);
  EXPECT_EQ(bare->w, 10);
  EXPECT_EQ(bare->h, 10);
  HWND main = SHIM_CreateDialog(&kPrefsRes, 40001, nullptr, CALLBACK_log, 0);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->children.empty());
  EXPECT_EQ(ShimWindow_Frame(main)->frame_kind, SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE | SHIM_FRAME_MINIATURIZABLE);
  // With main as its parent the new window becomes a view inside main. WM_CREATE is then counted
  // by handle, since the log may hold other windows' messages.
  HWND child = SHIM_CreateDialog(&kPrefsRes, 0x400000, main, (DLGPROC)Recorder::proc, 0);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, main);
  auto created = rec.of(WM_CREATE);
  EXPECT_EQ(std::count_if(created.begin(), created.end(), [&](const Msg& m) { return m.hwnd == child; }), 1);
  // A new window stands 50 pixels right of its reference with its top 100 below.
  RECT area, r;
  SHIM_GetViewPort(&area, nullptr, true);
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, area.left + 50);
  // Screen y grows upward here, so the bottom member holds the upper edge.
  EXPECT_EQ(r.bottom, area.bottom - 100);
}

// Fills in the limits in the caller's structure. The maximum arrives preset to at most 1000000; a
// width of 500 is taken as a limit, while a height above 999999 counts as none.
INT_PTR limits_proc(HWND, UINT m, WPARAM, LPARAM lp) {
  if (m != WM_GETMINMAXINFO) return 0;
  MINMAXINFO* mm = (MINMAXINFO*)lp;
  EXPECT_LE(mm->ptMaxTrackSize.x, 1000000);
  mm->ptMinTrackSize = POINT{200, 150};
  mm->ptMaxTrackSize.x = 500;
  mm->ptMaxTrackSize.y = 2000000;  // above 999999: the desktop's own
  return 1;
}

TEST_F(Dialogs, ResizableDialogSetsItsSizeLimits) {
  SHIM_DialogResourceIndex res{600, "Sizes", DLGFLAG_FLIPPED | DLGFLAG_RESIZABLE, nullptr, 300, 200, nullptr};
  HWND dlg = SHIM_CreateDialog(&res, 600, nullptr, limits_proc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND f = ShimWindow_Frame(dlg);
  EXPECT_EQ(f->min_w, 200);
  EXPECT_EQ(f->min_h, 150);
  EXPECT_EQ(f->max_w, 500);
  EXPECT_GT(f->max_h, 999999);
  // Sizes set by code are held to the limits too: 50 by 50 grows to 200 by 150, and the width 900
  // below is cut to 500.
  SetWindowPos(dlg, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(dlg->w, 200);
  EXPECT_EQ(dlg->h, 150);
  SetWindowPos(dlg, nullptr, 0, 0, 900, 300, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(dlg->w, 500);
}

// ---- Modal dialogs ------------------------------------------------------------

int g_ticks = 0;
// The timer tick at which modal_proc ends the dialog; 0 ends it already in WM_INITDIALOG.
int g_end_after = 0;
int g_end_value = 0;
bool g_close_instead = false;

INT_PTR modal_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Recorder::get().log.push_back(Msg{h, m, wp, lp});
  switch (m) {
    case WM_INITDIALOG:
      if (g_end_after == 0) EndDialog(h, g_end_value);
      SetTimer(h, 1, 40, nullptr);
      return 1;
    case WM_TIMER:
      // Equality makes the end happen on one tick only, even if the timer fires again afterwards.
      if (++g_ticks == g_end_after) {
        if (g_close_instead)
          ShimFrame_PlatformClose(ShimWindow_Frame(h));
        else
          EndDialog(h, g_end_value);
      }
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        // As the host's close handler: end the dialog and destroy it at once.
        EndDialog(h, IDCANCEL);
        // The window goes while the modal loop is still running, so the loop has to find its
        // result without the window.
        DestroyWindow(h);
      }
      return 1;
    default: return 0;
  }
}

TEST_F(Dialogs, ModalDialogEndsWithItsResultWhileTimersRun) {
  g_ticks = 0, g_end_after = 5, g_end_value = 77, g_close_instead = false;
  EXPECT_EQ(SHIM_DialogBox(&kPrefsRes, 40002, nullptr, modal_proc, 0), 77);
  EXPECT_EQ(g_ticks, 5) << "the 40 ms timer fired inside the modal loop";
  EXPECT_EQ(rec.of(WM_DESTROY).size(), 1u);
  EXPECT_TRUE(ShimFrame_List().empty()) << "the panel is gone";

  // The main window's resource runs modally too.
  rec.clear();
  // g_close_instead is still false from the first run, so the first tick ends this one with 3.
  g_ticks = 0, g_end_after = 1, g_end_value = 3;
  EXPECT_EQ(SHIM_DialogBox(&kPrefsRes, 40001, nullptr, modal_proc, 0), 3);
}

TEST_F(Dialogs, EndDialogDuringInitSkipsTheLoop) {
  g_ticks = 0, g_end_after = 0, g_end_value = 5, g_close_instead = false;
  EXPECT_EQ(SHIM_DialogBox(&kPrefsRes, 40002, nullptr, modal_proc, 0), 5);
  // modal_proc starts its timer even after EndDialog, so zero ticks show that the loop never
  // waited for one.
  EXPECT_EQ(g_ticks, 0);
  EXPECT_EQ(rec.of(WM_DESTROY).size(), 1u);
  EXPECT_TRUE(ShimFrame_List().empty());
}

TEST_F(Dialogs, CloseBoxEndsAModalDialogWithCancel) {
  g_ticks = 0, g_end_after = 2, g_end_value = 99, g_close_instead = true;
  // On the second tick the close box sends WM_CLOSE, which modal_proc leaves unanswered; that
  // turns into WM_COMMAND with IDCANCEL, whose handler ends the dialog. The 99 must not come back.
  EXPECT_EQ(SHIM_DialogBox(&kPrefsRes, 40002, nullptr, modal_proc, 0), IDCANCEL);
  ASSERT_EQ(rec.of(WM_CLOSE).size(), 1u);
  auto cmds = rec.of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].wp, (WPARAM)IDCANCEL);
  EXPECT_EQ(rec.of(WM_DESTROY).size(), 1u);
  EXPECT_TRUE(ShimFrame_List().empty());
}

// Two text fields: the first is the dialog's first focus candidate.
void two_fields(HWND dlg, int) {
  for (int id : {7, 8})
    ShowWindow(ShimControl_Create(ShimKind::TextField, dlg, id, "", 0, 10, id * 30, 100, 20), SW_SHOW);
}

// Both answers are tried because 1 asks for the focus to be put on the candidate, which the
// procedure has just destroyed.
INT_PTR g_init_answer = 0;
INT_PTR destroys_candidate(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m != WM_INITDIALOG) return 0;
  DestroyWindow((HWND)wp);
  return g_init_answer;
}

TEST_F(Dialogs, ProcedureThatDestroysItsFocusCandidateInInitLeavesNothingFocusedThere) {
  SHIM_DialogResourceIndex res{610, "Fields", DLGFLAG_FLIPPED, two_fields, 200, 100, nullptr};
  for (INT_PTR answer : {0, 1}) {
    g_init_answer = answer;
    HWND dlg = SHIM_CreateDialog(&res, 610, nullptr, destroys_candidate, 0);
    ASSERT_NE(dlg, nullptr) << "answer " << answer;
    EXPECT_EQ(GetDlgItem(dlg, 7), nullptr) << "answer " << answer;
    HWND focus = GetFocus();
    // No focus at all is fine, and so is another control of the dialog such as field 8; a handle
    // outside it is not.
    EXPECT_TRUE(focus == nullptr || ShimWindow_IsDescendant(dlg, focus)) << "answer " << answer;
    DestroyWindow(dlg);
  }
}

// A window closed by code goes whatever its procedure answers to the close box.
TEST_F(Dialogs, CloseWindowClosesAWindowWhoseProcedureLeavesTheCloseUnanswered) {
  for (bool through_view : {false, true}) {
    rec.clear();
    HWND v = make_recorded_frame();
    HWND frame = ShimWindow_Frame(v);
    // Either handle must take down the whole window, and the view must hear WM_DESTROY just once.
    SHIM_CloseWindow(through_view ? v : frame);
    EXPECT_FALSE(IsWindow(frame)) << (through_view ? "the view" : "the frame");
    std::vector<HWND> frames = ShimFrame_List();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), frame), 0);
    EXPECT_EQ(rec.of(WM_DESTROY).size(), 1u);
  }
}

// The content view hears that its window was shown or hidden, as child views do.
TEST_F(Dialogs, ContentViewHearsShowWindowWhenItsWindowIsShownOrHidden) {
  HWND v = make_recorded_frame();
  HWND frame = ShimWindow_Frame(v);
  const struct {
    HWND target;
    int cmd;
    // The wParam values expected for this step, 1 for shown and 0 for hidden; the list is empty
    // when the command changes nothing. The steps build on one another, so their order matters.
    std::vector<WPARAM> heard;
  } steps[] = {
      {v, SW_SHOW, {1}},       {v, SW_SHOW, {}},  {frame, SW_HIDE, {0}},
      {frame, SW_SHOWNA, {1}}, {v, SW_HIDE, {0}}, {v, SW_HIDE, {}},
  };
  for (const auto& s : steps) {
    rec.clear();
    ShowWindow(s.target, s.cmd);
    std::vector<WPARAM> heard;
    for (const Msg& m : rec.of(WM_SHOWWINDOW)) {
      EXPECT_EQ(m.hwnd, v);
      heard.push_back(m.wp);
    }
    EXPECT_EQ(heard, s.heard) << (s.target == v ? "view" : "frame") << " command " << s.cmd;
  }
}

// A desktop that tells the layer at once that a window it shows became key.
struct KeyOnShow : ShimPlatform {
  // The base shows the window first, and the key change is then reported from inside ShowWindow,
  // so the window's procedure runs before ShowWindow has finished.
  void frame_show(HWND frame, int cmd) override {
    ShimPlatform::frame_show(frame, cmd);
    if (cmd == SW_SHOW) ShimFrame_KeyChanged(frame, true);
  }
};

// A procedure that destroys its window when it hears the window become key,
// while ShowWindow of its content view shows it: the window goes, and the
// view hears nothing after its WM_DESTROY.
TEST_F(Dialogs, WindowDestroyedWhileItsContentViewShowsItGoesQuietly) {
  KeyOnShow pf;
  ShimPlatform_Set(&pf);
  HWND v = make_recorded_frame();
  // Destroys the view in the middle of its own WM_ACTIVATE; false tells the recorder that the hook
  // gives no answer of its own.
  rec.hooks[v] = [](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_ACTIVATE && wp == 1) DestroyWindow(h);
    return false;
  };
  EXPECT_TRUE(ShowWindow(v, SW_SHOW));
  // pf lives on this test's stack, so it is taken out before the test returns and TearDown runs.
  ShimPlatform_Set(nullptr);
  EXPECT_TRUE(ShimFrame_List().empty());
  ASSERT_FALSE(rec.log.empty());
  EXPECT_EQ(rec.log.back().msg, (UINT)WM_DESTROY);
}

TEST_F(Dialogs, RefusedResources) {
  SHIM_DialogResourceIndex child{500, nullptr, DLGFLAG_CHILD, nullptr, 10, 10, nullptr};
  EXPECT_EQ(SHIM_DialogBox(&child, 500, nullptr, modal_proc, 0), -1);
  EXPECT_EQ(SHIM_DialogBox(&kPrefsRes, 777, nullptr, modal_proc, 0), -1);
  EXPECT_TRUE(ShimFrame_List().empty());
  // modal_proc logs whatever it gets, so an empty log shows that both were refused before the
  // procedure was called.
  EXPECT_TRUE(rec.log.empty());
}

}  // namespace
