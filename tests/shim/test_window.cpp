// Window objects, the destroy sequence, longs and properties, geometry and the
// mouse messages of the headless core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recorder.h"
#include "shim/events.h"
#include "shim/keys.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/winapi.h"

namespace {

// Each test starts with an empty recorder. Teardown destroys the frames still listed before it
// clears again, so the messages of that destruction do not show up in the next test's log, and it
// releases the capture so that none carries over.
class WindowCore : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::get().clear(); }
  void TearDown() override {
    // Hooks set by a test are still installed here, while the locals they captured by reference
    // ended with the test body. Such a hook must therefore turn down the messages of destruction
    // before it touches a capture.
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
    ReleaseCapture();
  }
  Recorder& rec = Recorder::get();
};

// Coordinates are those of the view the event is handed to, with fractions allowed. The defaults
// give a single click of button 1, which arrives as the left button.
ShimMouseEvent press(double x, double y, int button = 1, int clicks = 1, unsigned mods = 0) {
  ShimMouseEvent e;
  e.type = ShimMouseEvent::Press;
  e.button = button;
  e.clicks = clicks;
  e.x = x;
  e.y = y;
  e.mods = mods;
  return e;
}

// Built from a press so that both share their fields; the click count is fixed at 1 and the type
// is overwritten last.
ShimMouseEvent release(double x, double y, int button = 1, unsigned mods = 0) {
  ShimMouseEvent e = press(x, y, button, 1, mods);
  e.type = ShimMouseEvent::Release;
  return e;
}

TEST_F(WindowCore, ViewWithoutResourceIsOpaqueFlippedAndGetsCreateOnly) {
  HWND f = ShimFrame_Create(0, 0, 500, 400, SHIM_FRAME_TITLED, nullptr);
  // The frame is 500 x 400, yet the view is expected at 300 x 200: without a resource it takes a
  // size of its own. The 1234 passed here has to come back as the lp of WM_CREATE.
  HWND v = ShimView_Create(ShimFrame_Content(f), Recorder::proc, 1234);
  EXPECT_EQ(v->w, 300);
  EXPECT_EQ(v->h, 200);
  EXPECT_TRUE(v->isopaque);
  EXPECT_TRUE(v->flip);
  ASSERT_EQ(rec.of(WM_CREATE).size(), 1u);
  EXPECT_EQ(rec.of(WM_CREATE)[0].lp, 1234);
  EXPECT_TRUE(rec.of(WM_INITDIALOG).empty());
}

TEST_F(WindowCore, DestroySendsEachWindowOneDestroyParentThenChildrenAndKillsItsTimers) {
  HWND content = make_recorded_frame();
  HWND a = make_recorded_child(content, 0, 0, 100, 100);
  HWND b = make_recorded_child(a, 0, 0, 50, 50);
  HWND c = make_recorded_child(content, 100, 0, 100, 100);
  ASSERT_NE(SetTimer(b, 7, 10, nullptr), 0u);
  rec.log.clear();
  // Holds b's object beyond its destruction so that its state can still be read below. Nothing
  // holds a in this way, which is why a serves further down as the freed window.
  ShimWindowRef keep(b);

  EXPECT_TRUE(DestroyWindow(content));

  std::vector<HWND> order;
  for (const Msg& m : rec.of(WM_DESTROY)) order.push_back(m.hwnd);
  // Depth first, parent before children: content, then a and the b inside it, and then c, the
  // sibling of a.
  EXPECT_EQ(order, (std::vector<HWND>{content, a, b, c}));
  EXPECT_TRUE(ShimFrame_List().empty());
  EXPECT_EQ(b->destroy_state, 2);
  EXPECT_FALSE(KillTimer(b, 7)) << "the destroy sequence already killed the timer";
  rec.log.clear();
  // The object still exists, but its destruction is complete: the message is answered with 0 and
  // the procedure is not called, as the empty log shows.
  EXPECT_EQ(SendMessage(b, WM_USER, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(a)) << "a freed window is no window";
  EXPECT_TRUE(rec.log.empty());
}

TEST_F(WindowCore, ReleasedViewStillGetsExactlyOneDestroy) {
  HWND v = ShimView_Create(nullptr, Recorder::proc, 0);  // detached: only its creator holds it
  // Gives up the last reference without a DestroyWindow call. Dropping it must run the destroy
  // sequence by itself, so the procedure hears WM_DESTROY before the object goes.
  ShimWindow_Release(v);
  EXPECT_EQ(rec.of(WM_DESTROY).size(), 1u);
  EXPECT_FALSE(ShimWindow_IsLive(v));
}

TEST_F(WindowCore, ProcedureMayDestroyItsOwnWindowWhileHandlingAMessage) {
  HWND content = make_recorded_frame();
  HWND child = make_recorded_child(content, 10, 10, 100, 100);
  int after = 0;
  // A hook returns true when it has answered the message, with the answer in its last argument,
  // and false to leave the message alone.
  rec.hooks[child] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONDOWN) return false;
    // Climbs from the child to its frame, down to the content view and back to the frame, so the
    // whole window goes while the child's own procedure is still running.
    DestroyWindow(ShimWindow_FrameOrView(ShimFrame_Content(ShimWindow_Frame(h))));
    // The object stays valid until this dispatch returns.
    after = h->destroy_state + (h->wndproc == Recorder::proc ? 10 : 0);
    return true;
  };
  ShimView_Mouse(child, press(5, 5));
  // One number for two facts seen inside the handler: destroy state 2, plus 10 because the
  // procedure was still set. A result of 2 would mean the procedure had been cleared too early.
  EXPECT_EQ(after, 12);
  EXPECT_FALSE(ShimWindow_IsLive(child));
  EXPECT_FALSE(ShimWindow_IsLive(content));
  EXPECT_EQ(SendMessage(child, WM_USER, 0, 0), 0);
  ShimView_Mouse(child, release(5, 5));  // a late platform event on the freed handle does nothing
}

TEST_F(WindowCore, WindowLongsAndPropertiesRoundTrip) {
  HWND v = make_recorded_frame();
  EXPECT_EQ(SetWindowLong(v, 0, 42), 0);
  // Indexes act as byte offsets into slots of eight bytes: 7 / 8 is 0, the slot just written,
  // while 8 / 8 is 1, the next one, so writing 43 there leaves the 42 in place.
  EXPECT_EQ(GetWindowLong(v, 7), 42) << "index 7 addresses the slot of index 0";
  EXPECT_EQ(SetWindowLong(v, 8, 43), 0);
  EXPECT_EQ(GetWindowLong(v, 8), 43);
  EXPECT_EQ(GetWindowLong(v, 0), 42);
  // Index 256 lies outside the slots: the write is dropped and the read gives 0, not 9.
  SetWindowLong(v, 256, 9);
  EXPECT_EQ(GetWindowLong(v, 256), 0);
  SetWindowLong(v, GWL_USERDATA, 77);
  SetWindowLong(v, GWL_ID, 40001);
  EXPECT_EQ(GetWindowLong(v, GWL_USERDATA), 77);
  EXPECT_EQ(GetWindowLong(ShimWindow_Frame(v), GWL_ID), 40001) << "a frame stands for its content view";
  EXPECT_EQ(GetWindowLong(v, GWL_WNDPROC), (LONG_PTR)Recorder::proc);

  char name[] = "SHIM_Name";
  // EnumPropsEx has three answers: -1 when there is no property to walk, 0 when the callback
  // stopped the walk, and 1 when it ran to the end.
  EXPECT_EQ(EnumPropsEx(
                v, [](HWND, const char*, HANDLE, LPARAM) -> BOOL { return TRUE; }, 0),
            -1);
  EXPECT_TRUE(SetProp(v, name, (HANDLE)5));
  std::strcpy(name, "Overwrite");  // the window keeps its own copy of the name
  EXPECT_EQ(GetProp(v, "SHIM_Name"), (HANDLE)5);
  EXPECT_TRUE(SetProp(v, "SHIM_Name", (HANDLE)6));
  // A small integer in place of the string pointer is a name in its own right, as with Win32
  // atoms. It must be compared as a number and not read as text.
  EXPECT_TRUE(SetProp(v, (const char*)(intptr_t)0x1234, (HANDLE)7));
  EXPECT_EQ(GetProp(v, (const char*)(intptr_t)0x1234), (HANDLE)7);
  int seen = 0;
  // The callback counts and would stop at the fifth entry. It sees two, the string name and the
  // integer name, which proves that setting SHIM_Name again replaced its value and added no second
  // entry.
  EXPECT_EQ(EnumPropsEx(
                v, [](HWND, const char*, HANDLE, LPARAM lp) -> BOOL { return ++*(int*)lp < 5; }, (LPARAM)&seen),
            1);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(EnumPropsEx(
                v, [](HWND, const char*, HANDLE, LPARAM) -> BOOL { return FALSE; }, 0),
            0);
  EXPECT_EQ(RemoveProp(v, "SHIM_Name"), (HANDLE)6);
  EXPECT_EQ(GetProp(v, "SHIM_Name"), nullptr);
  EXPECT_EQ(RemoveProp(v, "SHIM_Name"), nullptr);
}

TEST_F(WindowCore, TopLevelRectangleGrowsUpwardAndSetWindowPosKeepsTheUpperEdge) {
  // Takes the title allowance off the content height so that the whole frame is 570 high: top 100
  // plus 570 gives the bottom of 670 checked below.
  HWND v = make_recorded_frame(10, 100, 820, 570 - kShimTitleBarHeight);
  RECT r;
  ASSERT_TRUE(GetWindowRect(v, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.bottom, 670);
  rec.log.clear();
  // With y growing upward, bottom is the upper edge on the screen. Lowering top by 50 and growing
  // the height by the same 50 leaves it where it was: 50 + 620 = 670.
  SetWindowPos(v, nullptr, r.left, r.top - 50, 820, 620, SWP_NOZORDER);
  GetWindowRect(v, &r);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.bottom, 670);
  EXPECT_EQ(v->h, 620 - kShimTitleBarHeight) << "the content is the frame less the title allowance";
  EXPECT_EQ(rec.of(WM_SIZE).size(), 1u);

  SetWindowPos(v, nullptr, 0, 0, -400, -300, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(v, &r);
  EXPECT_EQ(r.right - r.left, 400) << "a negative width counts as its magnitude, like the height";
  EXPECT_EQ(r.bottom - r.top, 300);
  rec.log.clear();
  // Both flags together make the call ignore 1, 2, 3 and 4, so the 400 x 300 size stays and no
  // WM_SIZE is sent.
  SetWindowPos(v, nullptr, 1, 2, 3, 4, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  GetWindowRect(v, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_TRUE(rec.of(WM_SIZE).empty());
}

TEST_F(WindowCore, ClientAndScreenCoordinatesConvertBothWays) {
  // Content 400 x 300 whose lower-left corner is at screen (100, 100).
  HWND v = make_recorded_frame(100, 100, 400, 300);
  HWND child = make_recorded_child(v, 30, 20, 100, 50);
  POINT p{5, 7};
  // Client y runs down and screen y runs up. The content's upper edge is at 100 + 300 = 400 and
  // the point lies 20 + 7 below it, hence 373; x simply adds up, 100 + 30 + 5 = 135.
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 135);
  EXPECT_EQ(p.y, 100 + 300 - 27);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 7);
  RECT r;
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  // In the child's coordinates this is (6, 8): 136 - 130 across and 400 - 372 - 20 down. It is
  // inside the 100 x 50 child, so the nullptr below can come from the hidden frame alone.
  POINT inside{136, 372};
  EXPECT_EQ(WindowFromPoint(inside), nullptr) << "hidden frames are not searched";
  ShowWindow(v, SW_SHOW);
  EXPECT_EQ(WindowFromPoint(inside), child);
}

TEST_F(WindowCore, MouseMessagesCarryPackedPositionsAndHitTestCarriesTheScreenPoint) {
  HWND v = make_recorded_frame(100, 100, 400, 300);
  HWND child = make_recorded_child(v, 30, 20, 100, 50);
  // The expected values fit a position cut to whole pixels before it is converted: (10, 20) gives
  // x 100 + 30 + 10 = 140 and y 400 - 20 - 20 = 360. Converting 20.2 first would give 359.8.
  ShimView_Mouse(child, press(10.7, 20.2));
  auto hits = rec.of(WM_NCHITTEST);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(SHIM_PointX(hits[0].lp), 140);
  EXPECT_EQ(SHIM_PointY(hits[0].lp), 400 - 40);
  auto downs = rec.of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].lp, SHIM_PackPoint(10, 20));

  // A point left of and above the view (during a drag) packs through unsigned arithmetic.
  EXPECT_EQ(SHIM_PackPoint(-5, -2), (LPARAM)(LONG)0xFFFEFFFBu);
  // In 16 bits -5 is 0xFFFB, the low word, and -2 is 0xFFFE, the high word. Unpacking has to treat
  // both words as signed, or -5 would come back as 65531.
  EXPECT_EQ(SHIM_PointX(SHIM_PackPoint(-5, -2)), -5);
  EXPECT_EQ(SHIM_PointY(SHIM_PackPoint(-5, -2)), -2);

  rec.log.clear();
  // The last argument is the click count. A count of 2 sends the double click in place of a
  // button-down message, not after one.
  ShimMouseEvent dbl = press(1, 1, 1, 2);
  ShimView_Mouse(child, dbl);
  EXPECT_EQ(rec.of(WM_LBUTTONDBLCLK).size(), 1u);
  EXPECT_TRUE(rec.of(WM_LBUTTONDOWN).empty());

  rec.log.clear();
  // Answers the hit test with a caption hit. The press must then arrive as the non-client message,
  // with the hit code in its wp and no ordinary button-down beside it.
  rec.hooks[child] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_NCHITTEST) return false;
    *r = HTCAPTION;
    return true;
  };
  ShimView_Mouse(child, press(1, 1));
  EXPECT_TRUE(rec.of(WM_LBUTTONDOWN).empty());
  ASSERT_EQ(rec.of(WM_NCLBUTTONDOWN).size(), 1u);
  EXPECT_EQ(rec.of(WM_NCLBUTTONDOWN)[0].wp, (WPARAM)HTCAPTION);
}

TEST_F(WindowCore, WheelDeltasScaleBySixtyAndHorizontalOnlySendsOnlyTheHorizontalMessage) {
  HWND v = make_recorded_frame();
  ShimMouseEvent e;
  e.type = ShimMouseEvent::Wheel;
  // 0.5 x 60 = 30, carried in the high word of wp. The negative step further down is read back
  // through a cast to short, since HIWORD gives an unsigned value and -60 would appear as 65476.
  e.dy = 0.5;
  ShimView_Mouse(v, e);
  ASSERT_EQ(rec.of(WM_MOUSEWHEEL).size(), 1u);
  EXPECT_EQ(rec.of(WM_MOUSEWHEEL)[0].wp, (WPARAM)(30u << 16));
  rec.log.clear();
  e.dy = -1;
  ShimView_Mouse(v, e);
  EXPECT_EQ((short)HIWORD(rec.of(WM_MOUSEWHEEL)[0].wp), -60);
  rec.log.clear();
  e.dy = 0;
  // With dy at 0 there must be no vertical message at all, not one with a delta of 0.
  e.dx = 2;
  ShimView_Mouse(v, e);
  EXPECT_TRUE(rec.of(WM_MOUSEWHEEL).empty());
  EXPECT_EQ(rec.of(WM_MOUSEHWHEEL).size(), 1u);
}

TEST_F(WindowCore, ControlClickWithEmulationIsARightClickFromPressToRelease) {
  HWND v = make_recorded_frame();
  SHIM_EnableRightClickEmulate(true);
  ShimView_Mouse(v, press(3, 3, 1, 1, SHIM_MOD_CONTROL));
  // Control is already up at the release. The button is settled by the press, so this must still
  // come out as a right release; judging by the modifiers at this moment would leave the press
  // without its partner.
  ShimView_Mouse(v, release(3, 3, 1, 0));
  // Switched off before the checks so that the setting does not stay on for later tests.
  SHIM_EnableRightClickEmulate(false);
  EXPECT_EQ(rec.of(WM_RBUTTONDOWN).size(), 1u);
  EXPECT_EQ(rec.of(WM_RBUTTONUP).size(), 1u);
  EXPECT_TRUE(rec.of(WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(rec.of(WM_LBUTTONUP).empty());
  EXPECT_EQ(rec.of(WM_CONTEXTMENU).size(), 1u) << "the default procedure turns a right release into a context menu";
}

TEST_F(WindowCore, CaptureRedirectsMouseMessagesAndReportsItsLoss) {
  HWND v = make_recorded_frame();
  HWND a = make_recorded_child(v, 0, 0, 100, 100);
  HWND b = make_recorded_child(v, 200, 50, 100, 100);
  EXPECT_EQ(SetCapture(a), nullptr);
  ShimMouseEvent move;
  move.x = 10;
  move.y = 20;
  // Handed to b although a holds the capture. The point (10, 20) in b lies at (200 + 10, 50 + 20)
  // in the content, and a sits at the content's origin, so a receives (210, 70), which is outside
  // its own 100 x 100.
  ShimView_Mouse(b, move);
  auto moves = rec.of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  EXPECT_EQ(moves[0].lp, SHIM_PackPoint(210, 70)) << "the position is converted into the capturing view";
  EXPECT_TRUE(rec.of(WM_NCHITTEST).empty()) << "no hit test while a view holds the capture";

  EXPECT_EQ(SetCapture(b), a);
  auto lost = rec.of(WM_CAPTURECHANGED);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].hwnd, a);
  EXPECT_EQ(lost[0].lp, (LPARAM)b);
  // Drops the WM_CAPTURECHANGED that a has just received, so that the last check sees nothing but
  // what destroying b sends.
  rec.log.clear();
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), nullptr) << "destroying the capture view releases the capture";
  EXPECT_TRUE(rec.of(WM_CAPTURECHANGED).empty()) << "a view being destroyed hears nothing of it";
}

TEST_F(WindowCore, DroppedFilesArriveAsARecordAndOverlongPathsAreRefused) {
  HWND v = make_recorded_frame();
  v->supports_ddrop = true;
  std::vector<std::string> got;
  POINT at{0, 0};
  rec.hooks[v] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_DROPFILES) return false;
    HDROP d = (HDROP)wp;
    // As in Win32, index 0xFFFFFFFF asks for the number of files. A null buffer, used in the loop
    // below, asks for the length of one path, which has to match the length returned by the real
    // copy.
    UINT n = DragQueryFile(d, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char buf[64];
      UINT len = DragQueryFile(d, i, buf, sizeof buf);
      EXPECT_EQ(len, DragQueryFile(d, i, nullptr, 0));
      got.push_back(buf);
    }
    DragQueryPoint(d, &at);
    return true;
  };
  EXPECT_TRUE(ShimView_Drop(v, {"/tmp/a b.wav", "/x.flac"}, 12.4, 30.6));
  EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a b.wav", "/x.flac"}));
  EXPECT_EQ(at.x, 12);
  // The drop point is rounded to the nearest pixel, 12.4 to 12 and 30.6 to 31, where a mouse
  // position is cut: 10.7 became 10.
  EXPECT_EQ(at.y, 31);
  got.clear();
  // The slash makes this path one character longer than the constant itself. The drop is refused
  // as a whole, before the procedure hears of it, so got stays empty.
  EXPECT_FALSE(ShimView_Drop(v, {"/" + std::string(kShimMaxDropPath, 'a')}, 1, 1));
  EXPECT_TRUE(got.empty());
  v->supports_ddrop = false;
  EXPECT_FALSE(ShimView_Drop(v, {"/x.wav"}, 1, 1));
}

TEST_F(WindowCore, DialogTextAndNumbers) {
  HWND v = make_recorded_frame();
  // Id 0 stands for the window itself, not for one of its controls.
  SetDlgItemText(v, 0, "Zq-Vexel");
  char buf[4] = {'x', 'y', 'z', 0};
  EXPECT_TRUE(GetDlgItemText(v, 0, buf, 0));
  EXPECT_EQ(buf[0], 'x') << "size 0 writes nothing";
  // The size counts the terminator: four bytes hold three characters and the zero, so the text is
  // cut to "Zq-" and the call still succeeds.
  EXPECT_TRUE(GetDlgItemText(v, 0, buf, sizeof buf));
  EXPECT_STREQ(buf, "Zq-");
  EXPECT_EQ(ShimWindow_Frame(v)->title, "Zq-Vexel") << "a content view names its frame";

  HWND field = ShimControl_Create(ShimKind::TextField, v, 5, "", 0, 0, 0, 50, 20);
  struct Case {
    const char* text;
    BOOL is_signed;
    int value;
    BOOL ok;
  };
  // Leading blanks and tabs are skipped and characters after the number are ignored, so "\t12x"
  // reads as 12. A minus sign is accepted in a signed read alone, and text without a number gives
  // 0 with ok false.
  for (const Case& c : {Case{" 0", 0, 0, 1}, Case{"abc", 0, 0, 0}, Case{"-5", 0, 0, 0}, Case{"-5", 1, -5, 1},
                        Case{"\t12x", 0, 12, 1}}) {
    SetDlgItemText(v, 5, c.text);
    // Starts at a value that is neither TRUE nor FALSE, so a call that failed to write ok would be
    // noticed.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(v, 5, &ok, c.is_signed), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  EXPECT_EQ(rec.of(WM_COMMAND).size(), 5u) << "setting an editable field's text reports EN_CHANGE";
  EXPECT_EQ(HIWORD(rec.of(WM_COMMAND)[0].wp), EN_CHANGE);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].lp, (LPARAM)field);
}

TEST_F(WindowCore, DefaultProcedureAnswers) {
  HWND v = make_recorded_frame();
  EXPECT_EQ(DefWindowProc(v, WM_KEYDOWN, 'A', 0), SHIM_KEY_NOT_HANDLED);
  EXPECT_EQ(DefWindowProc(v, WM_PAINT, 0, 0), 0);
  EXPECT_FALSE(ShimView_Key(v, true, 'A', FVIRTKEY)) << "69 lets the key go on";
  // Sets the result to 0 for whatever arrives but claims WM_KEYDOWN alone. An answer of 0 means
  // the key was used, so ShimView_Key now reports true.
  rec.hooks[v] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return m == WM_KEYDOWN;
  };
  EXPECT_TRUE(ShimView_Key(v, true, 'A', FVIRTKEY));
  EXPECT_EQ(SendMessage(ShimWindow_Frame(v), WM_COMMAND, 40005, 0), 0);
  EXPECT_EQ(rec.of(WM_COMMAND).size(), 1u) << "a frame hands messages to its content view";
}

TEST_F(WindowCore, PaintHandsTheContextToBeginPaintOnlyDuringThePaint) {
  HWND v = make_recorded_frame();
  PAINTSTRUCT seen{};
  // A made-up handle: the test compares it and draws nothing with it.
  HDC fake = (HDC)(intptr_t)0x1000;
  rec.hooks[v] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    EXPECT_EQ(BeginPaint(h, &seen), fake);
    EndPaint(h, &seen);
    return true;
  };
  // The last two numbers are a width and a height. The rectangle grows outward to whole pixels so
  // that no touched pixel is lost: 1.5 and 2.25 go down to 1 and 2, while 11.7 and 7.75 go up to
  // 12 and 8.
  ShimView_Paint(v, fake, 1.5, 2.25, 10.2, 5.5);
  EXPECT_EQ(rec.of(WM_NCCALCSIZE).size(), 1u);
  EXPECT_EQ(rec.of(WM_NCPAINT).size(), 1u);
  EXPECT_EQ(seen.rcPaint.left, 1);
  EXPECT_EQ(seen.rcPaint.top, 2);
  EXPECT_EQ(seen.rcPaint.right, 12);
  EXPECT_EQ(seen.rcPaint.bottom, 8);
  EXPECT_TRUE(v->paintctx_used);
  PAINTSTRUCT outside;
  EXPECT_EQ(BeginPaint(v, &outside), nullptr);
}

TEST_F(WindowCore, LookupAndHierarchy) {
  HWND v = make_recorded_frame();
  // Creation order matters: this button is the first child and inner the second, which is what the
  // GW_CHILD and GW_HWNDNEXT checks rely on.
  HWND a = ShimControl_Create(ShimKind::Button, v, 10, "OK", 0, 0, 0, 10, 10);
  HWND inner = make_recorded_child(v, 0, 0, 10, 10);
  ShimControl_Create(ShimKind::Button, inner, 11, "deep", 0, 0, 0, 10, 10);
  EXPECT_EQ(GetDlgItem(v, 0), v);
  EXPECT_EQ(GetDlgItem(v, 10), a);
  EXPECT_EQ(GetDlgItem(v, 11), nullptr) << "only direct children are searched";
  EXPECT_EQ(GetDlgItem(ShimWindow_Frame(v), 10), a);
  EXPECT_EQ(GetParent(a), v);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), inner);
  EXPECT_EQ(GetWindow(v, GW_CHILD), a);
  EXPECT_TRUE(IsChild(v, GetDlgItem(inner, 11)));
  EXPECT_FALSE(IsChild(v, v));
  EXPECT_TRUE(IsWindow(a));
  EXPECT_FALSE(IsWindowVisible(a)) << "the frame is hidden";
  ShowWindow(v, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(a));
  ShowWindow(v, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(ShimWindow_Frame(v))) << "hiding the content view orders its frame out";
  // The "deep" button exists, but inside inner, so a search among the children of v does not find
  // it.
  EXPECT_EQ(FindWindowEx(v, nullptr, nullptr, "deep"), nullptr);
  EXPECT_EQ(FindWindowEx(v, nullptr, "Button", "OK"), a);
}

// A child that destroys its next sibling while the default procedure hands
// WM_DISPLAYCHANGE on to the children: the sibling is passed over, and the
// window the procedure freed is not read.
TEST_F(WindowCore, ChildThatDestroysItsSiblingOnADisplayChangeIsNotFollowedIntoIt) {
  HWND v = make_recorded_frame();
  HWND first = make_recorded_child(v, 0, 0, 10, 10);
  HWND second = make_recorded_child(v, 20, 0, 10, 10);
  std::vector<HWND> reached;
  // Both children share the hook, so the second would be recorded too if the message reached it.
  rec.hooks[first] = rec.hooks[second] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_DISPLAYCHANGE) return false;
    reached.push_back(h);
    if (h == first) DestroyWindow(second);
    *r = 0;
    return true;
  };
  SendMessage(v, WM_DISPLAYCHANGE, 32, 0);
  EXPECT_EQ(reached, std::vector<HWND>{first});
  EXPECT_FALSE(IsWindow(second));
}

// Walks whose callback, on the first window it reaches, destroys the next one
// and makes new windows of the kind walked, which may take the freed address
// (not under the sanitizers, which keep freed memory aside): the walk passes
// the destroyed window over and reaches none of the new ones.
struct Walk {
  HWND first = nullptr, second = nullptr;
  std::function<HWND()> make;
  std::vector<HWND> reached, made;
  // Acts for the first window alone, so the destruction happens once. Sixteen new windows raise
  // the chance that one of them lands on the freed address.
  void Reach(HWND h) {
    if (h != first) return;
    DestroyWindow(second);
    for (int i = 0; i < 16; ++i) made.push_back(make());
  }
};

// Records the window before acting on it and never asks to stop, so a walk that ends early or
// reaches too much shows in the list.
BOOL walk_reach(HWND h, LPARAM lp) {
  auto* w = (Walk*)lp;
  w->reached.push_back(h);
  w->Reach(h);
  return TRUE;
}

// A platform that tells a hook of every frame it is asked to place.
struct PlacingPlatform : ShimPlatform {
  std::function<void(HWND)> placed;
  void geometry(HWND w) override {
    // placed is tested because calling an empty std::function throws, and this platform may be in
    // use without a hook.
    if (w->kind == ShimKind::Frame && placed) placed(w);
  }
};

TEST_F(WindowCore, WalksPassOverAWindowDestroyedByTheirCallback) {
  // Owned: the owner's destruction destroys its owned frames, the first of
  // which destroys the second as its content hears WM_DESTROY. Moved: the
  // owner moves, and placing the first child window that moves with it
  // destroys the second.
  enum class Kind { Children, Frames, Broadcast, Owned, Moved };
  constexpr UINT kAsked = WM_USER + 40;
  for (Kind kind : {Kind::Children, Kind::Frames, Kind::Broadcast, Kind::Owned, Kind::Moved}) {
    SCOPED_TRACE((int)kind);
    Walk w;
    HWND parent = nullptr;
    PlacingPlatform placing;
    if (kind == Kind::Children) {
      parent = make_recorded_frame();
      w.first = make_recorded_child(parent, 0, 0, 10, 10);
      w.second = make_recorded_child(parent, 20, 0, 10, 10);
      HWND elsewhere = make_recorded_frame();
      w.make = [elsewhere] { return make_recorded_child(elsewhere, 0, 0, 10, 10); };
    } else {
      // Frames other walks reach are owned by parent and move with it.
      if (kind == Kind::Owned || kind == Kind::Moved) parent = make_recorded_frame();
      auto make_frame = [parent] {
        HWND v = make_recorded_frame(100, 100, 400, 300, parent);
        // The flag does double duty: it makes the frame follow its owner, and it lets the Moved
        // case tell these frames from the owner when they are placed.
        ShimWindow_Frame(v)->moves_with_owner = true;
        return v;
      };
      w.second = make_frame();
      w.first = make_frame();  // frames are walked front to back: the newest first
      // A detached view made first takes the freed content's place, so that
      // the new frame, not its content, may take the freed frame's.
      w.make = [make_frame] {
        HWND lone = ShimView_Make(nullptr, ShimViewInit{});
        HWND v = make_frame();
        ShimWindow_Release(lone);
        return v;
      };
    }
    // Taken while the second window still exists. After its destruction the value serves for
    // comparing addresses and is not followed.
    HWND gone = ShimWindow_FrameOrView(w.second);
    rec.log.clear();
    switch (kind) {
      case Kind::Children: EXPECT_TRUE(EnumChildWindows(parent, walk_reach, (LPARAM)&w)); break;
      case Kind::Frames: EXPECT_TRUE(EnumWindows(walk_reach, (LPARAM)&w)); break;
      case Kind::Broadcast:
        rec.hooks[w.first] = [&w](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
          if (m != kAsked) return false;
          w.Reach(h);
          *r = 0;
          return true;
        };
        EXPECT_EQ(SHIM_BroadcastMessage(kAsked, 0, 0), 1);
        // The hook of this case does not record anything itself, so the windows reached are read
        // from the log, which would also show any new one.
        for (const Msg& m : rec.of(kAsked)) w.reached.push_back(m.hwnd);
        break;
      case Kind::Owned:
        rec.hooks[w.first] = [&w](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
          // Returns false even after acting, so the first window's own destruction runs on as
          // usual.
          if (m == WM_DESTROY) w.Reach(h);
          return false;
        };
        EXPECT_TRUE(DestroyWindow(parent));
        // The second heard of its end from the first, the owner from itself.
        for (const Msg& m : rec.of(WM_DESTROY))
          if (m.hwnd != parent && m.hwnd != w.second) w.reached.push_back(m.hwnd);
        break;
      case Kind::Moved:
        placing.placed = [&w](HWND f) {
          // The owner is placed by the same move but does not carry the flag, so it is left out of
          // the list.
          if (!f->moves_with_owner) return;
          w.reached.push_back(ShimFrame_Content(f));
          w.Reach(ShimFrame_Content(f));
        };
        ShimPlatform_Set(&placing);
        EXPECT_TRUE(SetWindowPos(parent, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        // The platform object is a local of this round and must be taken out before it ends, or
        // the core would keep a dangling pointer.
        ShimPlatform_Set(nullptr);
        break;
    }
    bool reused =
        std::any_of(w.made.begin(), w.made.end(), [gone](HWND m) { return ShimWindow_FrameOrView(m) == gone; });
    EXPECT_EQ(w.reached, std::vector<HWND>{w.first}) << (reused ? "address reused" : "");
    // The hooks refer to w, which ends with this round, and are keyed by handles that a later
    // window may be given again. They go before the remaining frames are destroyed.
    rec.hooks.clear();
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
  }
}

// Two monitors: the main one 1920 x 1080, and one of 1280 x 1024 to its left
// whose top is 200 pixels higher (layer coordinates grow upward).
struct TwoScreens : ShimPlatform {
  // The main screen comes first, and it is the one used when no other fits. Each entry holds the
  // full rectangle and then the work area, 30 less at the upper edge.
  std::vector<ShimScreen> screens() override {
    return {ShimScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}},
            ShimScreen{{-1280, 256, 0, 1280}, {-1280, 256, 0, 1250}}};
  }
};

TEST(Screens, ViewPortIsTheScreenHoldingTheSourcesCentre) {
  TwoScreens two;
  ShimPlatform_Set(&two);
  // The centre decides. Across both screens it is ((-900 + 300) / 2, (400 + 500) / 2) = (-300,
  // 450), on the left one. In the "on neither" case it is (-650, 50), below the left screen's
  // lower edge at 256.
  struct Case {
    const char* what;
    bool has_source;
    RECT source, frame, work;
  } cases[] = {
      {"on the left monitor", true, {-700, 600, -500, 700}, {-1280, 256, 0, 1280}, {-1280, 256, 0, 1250}},
      {"across both, centre on the left one",
       true,
       {-900, 400, 300, 500},
       {-1280, 256, 0, 1280},
       {-1280, 256, 0, 1250}},
      {"on the main monitor", true, {100, 100, 300, 200}, {0, 0, 1920, 1080}, {0, 0, 1920, 1050}},
      {"on neither: the main one", true, {-700, 0, -600, 100}, {0, 0, 1920, 1080}, {0, 0, 1920, 1050}},
      {"no source: the main one", false, {}, {0, 0, 1920, 1080}, {0, 0, 1920, 1050}},
  };
  for (const Case& c : cases)
    for (bool work : {false, true}) {
      RECT r{};
      SHIM_GetViewPort(&r, c.has_source ? &c.source : nullptr, work);
      const RECT& want = work ? c.work : c.frame;
      EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                std::vector<LONG>({want.left, want.top, want.right, want.bottom}))
          << c.what << (work ? ", work area" : "");
    }
  // Takes the local platform out before it ends, and also sets up the last case: with no screens
  // to ask, a fixed 1600 x 1200 rectangle is the answer.
  ShimPlatform_Set(nullptr);
  RECT r{};
  SHIM_GetViewPort(&r, nullptr, false);
  EXPECT_EQ(r.right, 1600) << "without screens";
  EXPECT_EQ(r.bottom, 1200);
}

}  // namespace
