// Windows that move between parents, property walks whose callbacks change
// the list or destroy the window, per-frame state that must go with its
// frame, and the answers of the text, number and size functions at their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recorder.h"
#include "shim/dialog.h"
#include "shim/dlgutil.h"
#include "shim/events.h"
#include "shim/factory.h"
#include "shim/winapi.h"

namespace {

// Each test starts with an empty recorder, and teardown destroys leftover frames before the second
// clear, so their WM_DESTROY messages are not counted by the next test.
class WindowLife : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::get().clear(); }
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
  }
};

TEST_F(WindowLife, ContentViewMovedIntoAnotherWindowLivesThereUntilThatWindowGoes) {
  HWND a = make_recorded_frame(100, 100, 300, 200);
  HWND b = make_recorded_frame(500, 100, 300, 200);
  HWND slot = make_recorded_child(b, 10, 10, 200, 150);
  HWND frame_a = ShimWindow_Frame(a);
  SetDlgItemText(a, 0, "Moved");

  // A content view taken out of its own window answers with its new parent. An ordinary child
  // answers with the parent it had, as the move of grandchild in the next test shows.
  EXPECT_EQ(SetParent(a, slot), slot);

  EXPECT_FALSE(ShimWindow_IsLive(frame_a)) << "the old window is destroyed";
  ASSERT_TRUE(ShimWindow_IsLive(a));
  EXPECT_EQ(GetParent(a), slot);
  EXPECT_TRUE(IsChild(ShimWindow_Frame(b), a));
  char text[32];
  EXPECT_TRUE(GetDlgItemText(a, 0, text, sizeof text));
  EXPECT_STREQ(text, "Moved") << "the title is kept";
  EXPECT_EQ(a->destroy_state, 0) << "the moved view is not destroyed with its old window";

  Recorder::get().log.clear();
  DestroyWindow(b);  // the moved view is destroyed (and freed) once, with its new window
  EXPECT_FALSE(ShimWindow_IsLive(a));
  int destroys = 0;
  // The view is already freed here, so the handle is compared with the logged ones and not used. A
  // count of 2 would mean that the old window had still claimed the view.
  for (const Msg& m : Recorder::get().of(WM_DESTROY)) destroys += m.hwnd == a;
  EXPECT_EQ(destroys, 1);
}

TEST_F(WindowLife, SetParentRefusesTheWindowItselfAndAnythingInsideIt) {
  HWND content = make_recorded_frame();
  HWND a = make_recorded_child(content, 0, 0, 200, 200);
  HWND child = make_recorded_child(a, 0, 0, 100, 100);
  HWND grandchild = make_recorded_child(child, 0, 0, 50, 50);
  // The target is the window itself, its child or its grandchild, and for a content view also
  // itself or something below it. Accepting one of these would close a loop in the tree, and
  // climbing it would not end.
  const struct {
    HWND moved, target;
  } cases[] = {{a, a}, {a, child}, {a, grandchild}, {content, child}, {content, content}};
  for (const auto& c : cases) {
    HWND before = c.moved->parent;
    EXPECT_EQ(SetParent(c.moved, c.target), nullptr);
    EXPECT_EQ(c.moved->parent, before) << "nothing moves";
  }
  // The tree is whole: lookups end and answer as before.
  EXPECT_TRUE(IsWindow(grandchild));
  EXPECT_EQ(ShimWindow_Frame(grandchild), ShimWindow_Frame(content));
  EXPECT_EQ(GetParent(grandchild), child);
  EXPECT_EQ(SetParent(grandchild, content), child) << "a move to an ancestor is allowed";
  EXPECT_EQ(GetParent(grandchild), content);
}

// Tells the callback what to do on its first call and collects the names as copies, which stay
// valid after the entries or the window are gone.
struct Walk {
  std::vector<std::string> seen;
  HWND destroy = nullptr;              // destroyed by the first callback
  const char* remove_later = nullptr;  // removed by the first callback
};

BOOL walk_props(HWND hwnd, const char* name, HANDLE, LPARAM lp) {
  Walk* w = (Walk*)lp;
  w->seen.emplace_back(name);
  // The name is stored before this point, so the list already has one entry on the first call. The
  // removal comes before the destruction because it needs a live window.
  if (w->seen.size() == 1) {
    if (w->remove_later) RemoveProp(hwnd, w->remove_later);
    if (w->destroy) DestroyWindow(w->destroy);
  }
  return TRUE;
}

TEST_F(WindowLife, PropertyWalkSurvivesCallbacksThatRemoveEntriesOrDestroyTheWindow) {
  // Entries are walked from the most recently set; each string name is read by the callback.
  const struct {
    bool remove, destroy;
    std::vector<std::string> seen;
  } cases[] = {
      {true, false, {"third", "first"}},
      {false, true, {"third", "second", "first"}},
      {true, true, {"third", "first"}},
  };
  for (const auto& c : cases) {
    HWND v = make_recorded_frame();
    // Set in this order and walked newest first, so "third" triggers the change. "second" is then
    // the entry the walk was about to reach, the one that must be skipped if it is removed.
    for (const char* n : {"first", "second", "third"}) SetProp(v, n, (HANDLE)1);
    Walk w;
    w.remove_later = c.remove ? "second" : nullptr;
    w.destroy = c.destroy ? ShimWindow_Frame(v) : nullptr;
    // The answer is 1 even when the window is destroyed midway: the walk still goes through the
    // entries left and counts as finished.
    EXPECT_EQ(EnumPropsEx(v, walk_props, (LPARAM)&w), 1);
    EXPECT_EQ(w.seen, c.seen);
    if (!c.destroy) DestroyWindow(v);
    EXPECT_FALSE(ShimWindow_IsLive(v));
  }
}

TEST_F(WindowLife, RaiseLevelAndRepresentedFileGoWithTheirFrame) {
  // A new frame may come at the address of one just freed: it must start clean.
  HWND first = make_recorded_frame();
  HWND f = ShimWindow_Frame(first);
  SetDlgItemText(first, 0, "First window");
  SHIM_SetWindowWantRaiseAmt(f, 3);
  SHIM_SetWindowLevel(f, 7);
  SHIM_SetWindowRepre(f, "/takes/one.wav", true);
  DestroyWindow(f);

  HWND second = nullptr;
  std::vector<HWND> others;
  // Frames from earlier rounds stay alive, so each round has to take another address, and one of
  // up to 64 may be the freed one. f is compared as a value and never followed.
  for (int i = 0; i < 64 && !second; ++i) {
    HWND v = make_recorded_frame();
    if (ShimWindow_Frame(v) == f)
      second = v;
    else
      others.push_back(v);
  }
  if (!second) GTEST_SKIP() << "the allocator gave no frame the freed address";
  SetDlgItemText(second, 0, "Second window");
  EXPECT_EQ(SHIM_GetWindowWantRaiseAmt(second), 0);
  EXPECT_EQ(SHIM_SetWindowLevel(second, 1), 0) << "the previous level of a new frame is 0";
  SHIM_SetWindowRepre(second, "/takes/two.wav", true);
  // Built from a star for the modified state, the file name without its folders, and the window
  // text. Anything left of the first frame would show here as its file or its title.
  EXPECT_EQ(ShimWindow_Frame(second)->title, "*two.wav - Second window");
}

TEST_F(WindowLife, ChildTakenOutOfItsParentBecomesAModelessWindowBesideItsFormerOwner) {
  HWND owner = make_recorded_frame(200, 300, 400, 300);
  HWND dialog = make_recorded_frame(0, 0, 250, 150);
  ShimWindow_Frame(dialog)->owner = ShimWindow_Frame(owner);
  HWND host = make_recorded_frame(600, 100, 300, 300);
  // The dialog's content moves into another window (remembering its owner), then out on its own.
  ASSERT_EQ(SetParent(dialog, host), host);
  SetDlgItemText(dialog, 0, "Palette");
  // Set while the view is still a child. It has no effect there; SetParent reads it when it has to
  // build a new frame around the view.
  dialog->create_windowflags = SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE;
  EXPECT_EQ(SetParent(dialog, nullptr), nullptr);

  HWND frame = ShimWindow_Frame(dialog);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(ShimWindow_IsContentView(dialog));
  EXPECT_EQ(frame->frame_kind, SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE) << "the view's own frame kind";
  EXPECT_EQ(frame->title, "Palette");
  EXPECT_EQ(GetParent(dialog), owner) << "owned by the window it first belonged to";
  int x, y;
  // Computes the expected place from the owner and the content height of 150, the same inputs the
  // move has to use, so the test does not depend on the placing rule itself.
  GetInitialWndPos(owner, 150, &x, &y);
  RECT r;
  GetWindowContentViewRect(dialog, &r);
  EXPECT_EQ(r.left, x);
  EXPECT_EQ(r.top, y);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 150);
  EXPECT_TRUE(host->children.empty()) << "it left the window it was in";
  EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(WindowLife, ModalSessionEndsWithEndDialog) {
  HWND other = make_recorded_frame(0, 0, 200, 100);
  HWND dialog = make_recorded_frame(300, 0, 200, 100);
  // Starting a session does not block: the caller runs it step by step, and each step answers 1
  // while the dialog is open and 0 once it has ended.
  SHIM_ModalSession s = SHIM_ModalWindowStart(dialog);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ShimDialog_CurrentModal(), ShimWindow_Frame(dialog));
  int result = -1;
  EXPECT_EQ(SHIM_ModalWindowRun(s, &result), 1);
  EndDialog(other, 9);  // not the modal window: nothing ends
  EXPECT_EQ(SHIM_ModalWindowRun(s, &result), 1);
  EndDialog(dialog, 4);
  // The result is delivered by the step that reports the end: the 4 given to EndDialog, not the 9
  // aimed at the other window.
  EXPECT_EQ(SHIM_ModalWindowRun(s, &result), 0);
  EXPECT_EQ(result, 4);
  SHIM_ModalWindowEnd(s);
  EXPECT_EQ(ShimDialog_CurrentModal(), nullptr);
  EXPECT_EQ(SHIM_ModalWindowRun(nullptr, &result), 0);
}

TEST_F(WindowLife, TextNumbersAndUserDataOfControlsAnswerByKind) {
  HWND dlg = make_recorded_frame();
  // Makes dlg the parent for the SHIM_MakeEditField calls that follow, which take no parent
  // argument. It has to come before them.
  SHIM_MakeSetCurParms(1, 1, 0, 0, dlg, false, false);
  HWND field = SHIM_MakeEditField(10, 0, 0, 100, 20, 0);
  HWND readonly = SHIM_MakeEditField(11, 0, 30, 100, 20, SHIM_ES_READONLY);
  HWND textview = SHIM_MakeEditField(12, 0, 60, 100, 60, SHIM_ES_MULTILINE);
  HWND slider = ShimControl_Create(ShimKind::Slider, dlg, 13, "", 0, 0, 130, 100, 20);
  HWND list = ShimControl_Create(ShimKind::ListView, dlg, 14, "", 0, 0, 160, 100, 50);
  ASSERT_TRUE(field && readonly && textview && slider && list);

  // Only an editable one-line field tells its dialog of text set by code.
  const struct {
    int id;
    bool change;
  } sets[] = {{10, true}, {11, false}, {12, false}};
  for (const auto& c : sets) {
    Recorder::get().log.clear();
    EXPECT_TRUE(SetDlgItemText(dlg, c.id, "x"));
    bool changed = false;
    // The notification code sits in the high word of wp and the control id in the low word, so the
    // whole value must match; another control's notice does not count.
    for (const Msg& m : Recorder::get().of(WM_COMMAND)) changed |= m.wp == ((WPARAM)EN_CHANGE << 16 | (WPARAM)c.id);
    EXPECT_EQ(changed, c.change) << c.id;
  }

  // Controls without a text answer 0, with the buffer cleared.
  const struct {
    int id;
    BOOL has;
  } gets[] = {{10, TRUE}, {12, TRUE}, {13, FALSE}, {14, FALSE}, {99, FALSE}};
  for (const auto& c : gets) {
    // Filled beforehand so that a call which fails without clearing the buffer is noticed. Id 99
    // names no control and must behave like a control without text.
    char buf[8] = "junk";
    EXPECT_EQ(GetDlgItemText(dlg, c.id, buf, sizeof buf), c.has) << c.id;
    if (!c.has) {
      EXPECT_STREQ(buf, "") << c.id;
    }
  }

  SetWindowLong(textview, GWL_USERDATA, 5);
  SetWindowLong(field, GWL_USERDATA, 5);
  // A multi-line text view answers with a fixed value and the 5 stored above is not seen, while a
  // one-line field gives back what was stored.
  EXPECT_EQ(GetWindowLong(textview, GWL_USERDATA), kShimTextViewUserData);
  EXPECT_EQ(GetWindowLong(field, GWL_USERDATA), 5);

  // Numbers outside the range are refused, not wrapped: 4294967297 is 2^32 + 1 and would turn into
  // 1 if it were cut to 32 bits. An unsigned read goes up to 4294967295, which as an int is -1.
  const struct {
    const char* text;
    BOOL is_signed, ok;
    int value;
  } nums[] = {
      {" 0", FALSE, TRUE, 0},
      {"abc", TRUE, FALSE, 0},
      {"-5", FALSE, FALSE, 0},
      {"-5", TRUE, TRUE, -5},
      {"2147483647", TRUE, TRUE, 2147483647},
      {"2147483648", TRUE, FALSE, 0},
      {"-2147483648", TRUE, TRUE, (int)-2147483648LL},
      {"-2147483649", TRUE, FALSE, 0},
      {"4294967295", FALSE, TRUE, -1},  // as SetDlgItemInt writes an unsigned -1
      {"4294967297", FALSE, FALSE, 0},
      {"4294967297", TRUE, FALSE, 0},
      {"99999999999999999999999", TRUE, FALSE, 0},
  };
  for (const auto& c : nums) {
    SetDlgItemText(dlg, 10, c.text);
    BOOL ok = -1;
    EXPECT_EQ(GetDlgItemInt(dlg, 10, &ok, c.is_signed), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(dlg, 10, -1, FALSE);
  BOOL ok = FALSE;
  // Reading 4294967295 back as unsigned gives -1 again, so ok is the one thing that tells this
  // from a failed read.
  EXPECT_EQ(GetDlgItemInt(dlg, 10, &ok, FALSE), -1);
  EXPECT_TRUE(ok);

  EXPECT_TRUE(IsEquivalentTextView(field, field));
  EXPECT_FALSE(IsEquivalentTextView(field, readonly));
  EXPECT_FALSE(IsEquivalentTextView(nullptr, nullptr));
}

TEST_F(WindowLife, FrameHearsOfNewSizesOnlyWhenItsWholePixelsChange) {
  HWND v = make_recorded_frame(100, 100, 400, 300);
  HWND f = ShimWindow_Frame(v);
  HWND child = make_recorded_child(v, 0, 0, 50, 50);
  const double H = 300 + kShimTitleBarHeight;
  // The rows build on one another, each starting from the rectangle the row before left. Thus
  // 400.4 is still 400 whole pixels and sends nothing, while 401.2 makes 401 and sends one
  // message.
  const struct {
    bool by_platform;  // the desktop moved it, else SetWindowPos
    double x, y, w, h;
    size_t sizes;
  } cases[] = {
      {false, 150, 120, 400, H, 0},       // a move
      {true, 170, 140, 400, H, 0},        // a move by the desktop
      {true, 170, 140, 400.4, H, 0},      // less than a pixel
      {true, 170, 140, 401.2, H, 1},      // a pixel
      {false, 170, 140, 420, H + 10, 1},  // a resize
  };
  for (const auto& c : cases) {
    Recorder::get().log.clear();
    if (c.by_platform)
      ShimWindow_PlatformFrame(f, c.x, c.y, c.w, c.h);
    else
      SetWindowPos(f, nullptr, (int)c.x, (int)c.y, (int)c.w, (int)c.h, SWP_NOZORDER);
    size_t sizes = 0;
    // Counts what the content view hears and leaves out messages to the child, which would blur
    // the result.
    for (const Msg& m : Recorder::get().of(WM_SIZE)) sizes += m.hwnd == v;
    EXPECT_EQ(sizes, c.sizes) << c.x << " " << c.w;
  }
  Recorder::get().log.clear();
  // A plain move with SWP_NOSIZE. For a frame this sends no WM_SIZE, as the first row above shows,
  // but a child view gets one for a changed position too.
  SetWindowPos(child, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Recorder::get().of(WM_SIZE).size(), 1u) << "a view hears of every change of its rectangle";
}

}  // namespace
