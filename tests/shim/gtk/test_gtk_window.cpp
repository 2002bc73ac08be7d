// The GTK backend on a real X server: placement, real clicks and keys, timers
// in modal loops, dropped files, controls, the clipboard and views' OpenGL
// contexts.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "display.h"
#include "needs.h"
#include "shim/dlgutil.h"
#include "shim/events.h"
#include "shim/factory.h"
#include "shim/gdi.h"
#include "shim/glcontext.h"
#include "shim/glview.h"
#include "shim/glw.h"
#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/keys.h"
#include "shim/recorder.h"
#include "shim/sysutil.h"
#include "shim/timers.h"

// GLX last: Xlib's macros (None, Bool) would clash with the layer's names.
#include "shim/glx/glx_setup.h"

namespace {

// Shared ground for the tests below: show_frame builds a frame with a recording child and fills
// content, child and xid. A test then acts from outside with xdotool at points from child_point,
// and reads what the procedures heard from rec. The log keeps growing within a test, so a test
// clears rec.log before a step whose messages it counts.
class Gtk : public DisplayTest {
 protected:
  // A shown frame titled `title` with content at layer screen (x, y), w x h,
  // and a recording child view at (20, 30, 100, 50).
  HWND show_frame(const std::string& title, int x = 100, int y = 200, int w = 400, int h = 300) {
    // y is the lower edge, as layer coordinates grow upward: with the defaults the content reaches
    // from 200 up to 200 + 300 = 500.
    content = make_recorded_frame(x, y, w, h);
    SetDlgItemText(content, 0, title.c_str());
    child = make_recorded_child(content, 20, 30, 100, 50);
    ShowWindow(content, SW_SHOW);
    // The X window is looked up by its title, so the title has to be set before this; 0 means that
    // none was found.
    xid = window_id(title);
    EXPECT_NE(xid, 0) << "the window did not appear";
    // Points on the root window are worked out from the child's origin, so nobody may ask for one
    // before the child has a place there.
    pump_until([&] {
      int ox, oy;
      screen_origin(child, &ox, &oy);
      return ox >= 0;
    });
    return content;
  }

  // Where a point of the child view lies on the X root window.
  std::pair<int, int> child_point(int x, int y) {
    // Root coordinates grow downward like the view's own, so the offsets are simply added, with no
    // flip against the screen height.
    int ox, oy;
    screen_origin(child, &ox, &oy);
    return {ox + x, oy + y};
  }

  // The count is a lower bound and a timeout is not reported here: the result may hold fewer or
  // more messages, so callers check its size before they index it. Messages logged earlier in the
  // test count too.
  std::vector<Msg> wait_for(UINT msg, size_t count) {
    pump_until([&] { return rec.of(msg).size() >= count; });
    return rec.of(msg);
  }

  Recorder& rec = Recorder::get();
  HWND content = nullptr, child = nullptr;
  // The frame's X window id, by which xwininfo and xdotool address it; 0 until show_frame has
  // found it.
  long xid = 0;
};

// Reads the number after the first occurrence of name: "Width: 400" gives 400, since atoi skips
// the blanks and stops at the first character that is no digit. A missing name gives -99999, which
// no expected position or size equals.
int field(const std::string& info, const std::string& name) {
  size_t at = info.find(name);
  return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + name.size());
}

TEST_F(Gtk, FrameAndChildAppearWhereAskedInBothCoordinateSystems) {
  show_frame("zq place");
  // The screen height turns layer heights into X ones: a layer height y lies at sh - y from the
  // top of the root window.
  int sh = GetSystemMetrics(SM_CYSCREEN);
  std::string dims = run("xdpyinfo | grep dimensions");
  EXPECT_NE(dims.find(std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(sh)), std::string::npos)
      << dims;
  std::string info = run_pumping("xwininfo -id " + std::to_string(xid));
  EXPECT_EQ(field(info, "Absolute upper-left X:"), 100) << info;
  EXPECT_EQ(field(info, "Absolute upper-left Y:"), sh - (200 + 300)) << info;
  EXPECT_EQ(field(info, "Width:"), 400);
  EXPECT_EQ(field(info, "Height:"), 300);

  auto [cx, cy] = child_point(0, 0);
  EXPECT_EQ(cx, 120);
  EXPECT_EQ(cy, sh - 500 + 30);
  RECT r;
  // The child starts 30 below the content's upper edge at 500 and is 50 high, so it spans 470 down
  // to 420, and its top is the larger number. For the frame's content, asked next, it is the other
  // way round: top is the lower edge, 200, and bottom the upper one with the title bar added.
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 500 - 30) << "layer screen coordinates grow upward";
  EXPECT_EQ(r.bottom, 500 - 80);
  GetWindowRect(content, &r);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.bottom, 500 + kShimTitleBarHeight);

  rec.log.clear();
  // The height given here includes the title bar, while X reports the content alone, 400. The new
  // lower edge 100 plus 400 keeps the upper edge at 500.
  SetWindowPos(content, nullptr, 300, 100, 500, 400 + kShimTitleBarHeight, SWP_NOZORDER);
  // Position and size may reach the X server one after the other, so both have to be seen before
  // the window is measured.
  pump_until([&] {
    std::string i = run("xwininfo -id " + std::to_string(xid));
    return field(i, "Height:") == 400 && field(i, "Absolute upper-left X:") == 300;
  });
  info = run_pumping("xwininfo -id " + std::to_string(xid));
  EXPECT_EQ(field(info, "Absolute upper-left Y:"), sh - 500) << "the content's upper edge stays at 500";
  EXPECT_EQ(field(info, "Height:"), 400);
  EXPECT_GE(rec.of(WM_SIZE).size(), 1u);

  // A size change from outside (the window manager, the user) reaches the model and the procedure.
  rec.log.clear();
  // X keeps a window's upper left corner when its size changes, so in layer coordinates it is the
  // lower edge that moves: from 100 to 500 - 350 = 150.
  run_pumping("xdotool windowsize " + std::to_string(xid) + " 600 350");
  pump_until([&] { return content->w == 600 && content->h == 350; });
  EXPECT_EQ(content->w, 600);
  EXPECT_EQ(content->h, 350);
  EXPECT_GE(rec.of(WM_SIZE).size(), 1u);
  GetWindowRect(content, &r);
  EXPECT_EQ(r.bottom, 500 + kShimTitleBarHeight) << "the upper edge stays";
  EXPECT_EQ(r.top, 500 - 350);
}

TEST_F(Gtk, RealClicksArriveAtClientCoordinates) {
  show_frame("zq click");
  auto [x, y] = child_point(10, 15);
  run_pumping("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  // The release follows the press, so once it is in the log the press is there as well and can be
  // read without a wait of its own.
  auto ups = wait_for(WM_LBUTTONUP, 1);
  auto downs = rec.of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, child);
  EXPECT_EQ(downs[0].lp, SHIM_PackPoint(10, 15));
  EXPECT_EQ(ups[0].lp, SHIM_PackPoint(10, 15));

  SHIM_RunRunLoop(600);  // past the double-click time
  rec.log.clear();
  // The second press falls within the double-click time and arrives as WM_LBUTTONDBLCLK in place
  // of another WM_LBUTTONDOWN, while both releases arrive as usual: one down, one double click,
  // two ups.
  run_pumping("xdotool click --repeat 2 --delay 80 1");
  wait_for(WM_LBUTTONUP, 2);
  EXPECT_EQ(rec.of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(rec.of(WM_LBUTTONDBLCLK).size(), 1u);
  EXPECT_EQ(rec.of(WM_LBUTTONUP).size(), 2u);

  rec.log.clear();
  // X reports wheel steps as clicks of buttons 4 (up) and 5 (down). Two steps, each heard by the
  // child and then its parent, make the four messages waited for.
  run_pumping("xdotool click 4 click 5");
  // The default procedure hands each wheel message on to the parent view as well.
  wait_for(WM_MOUSEWHEEL, 4);
  std::vector<Msg> wheels;
  for (const Msg& m : rec.of(WM_MOUSEWHEEL))
    if (m.hwnd == child) wheels.push_back(m);
  ASSERT_EQ(wheels.size(), 2u);
  // The distance is a signed value in the upper 16 bits; without the cast to short, -60 would read
  // as 65476.
  EXPECT_EQ((short)HIWORD(wheels[0].wp), 60) << "the wheel turned away from the user";
  EXPECT_EQ((short)HIWORD(wheels[1].wp), -60);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(wheels[0].lp, SHIM_PackPoint(p.x, p.y)) << "wheel messages carry the screen position";
}

TEST_F(Gtk, CtrlXArrivesAsTheVirtualKeyWithTheCommandFlag) {
  show_frame("zq keys");
  SetFocus(child);
  run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
  SetFocus(child);
  // This holds only when the child is the focus widget of its window and that window has the X
  // input focus. Keys sent before both are true would go elsewhere.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_has_focus((GtkWidget*)ShimGtk_Widget(child)); }));
  run_pumping("xdotool key ctrl+x");
  // A key the child leaves unhandled goes on to its parent, as it would in the platform.
  auto downs = wait_for(WM_KEYDOWN, 2);
  ASSERT_EQ(downs.size(), 2u) << "modifier keys alone are not delivered";
  EXPECT_EQ(downs[0].hwnd, child);
  EXPECT_EQ(downs[1].hwnd, content);
  EXPECT_EQ(downs[0].wp, (WPARAM)'X');
  EXPECT_EQ(downs[0].lp, FVIRTKEY | FCONTROL);
  EXPECT_GE(wait_for(WM_KEYUP, 1).size(), 1u);

  rec.log.clear();
  // A hook that returns true has handled the message, with *r as its result. Here that keeps key
  // presses from going on to the parent, so three keys give three messages and not six; other
  // messages take their normal way.
  rec.hooks[child] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return m == WM_KEYDOWN;
  };
  // Letters come as virtual keys with FVIRTKEY set. The slash comes as its plain character with no
  // flags at all, so code that compares lp has to expect both forms.
  run_pumping("xdotool key shift+a KP_Enter slash");
  auto keys = wait_for(WM_KEYDOWN, 3);
  ASSERT_EQ(keys.size(), 3u) << "handled keys stay with the child";
  EXPECT_EQ(keys[0].wp, (WPARAM)'A');
  EXPECT_EQ(keys[0].lp, FVIRTKEY | FSHIFT);
  EXPECT_EQ(keys[1].wp, (WPARAM)VK_KEYPAD_ENTER);
  EXPECT_EQ(keys[2].wp, (WPARAM)'/');
  EXPECT_EQ(keys[2].lp, 0);
}

// A timer procedure is a plain function without a user pointer, so the frame whose loop it has to
// stop is passed through this global.
HWND g_modal_frame = nullptr;
// The way out when the ticks fail to come: the loop ends with 0 where the test expects 7, so a
// dead timer shows as a failed check and not as a test that hangs. The timer would repeat, so it
// is killed first.
void stop_modal_hung(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  SHIM_ModalWindowStop(g_modal_frame, 0);
}

TEST_F(Gtk, FortyMillisecondTimerFiresTwentyFiveTimesASecondAlsoInAModalLoop) {
  show_frame("zq timer");
  // Set to run every 40 ms (a millisecond of slack), never faster, and it
  // keeps coming: a second's ticks arrive, however late a loaded machine runs
  // them. Each tick's times are the event loop's, which its timers are
  // measured from: when it fell due is then its period after the loop time of
  // the tick before, and two ticks' loop times are never closer than the
  // period, however late the loop got to either.
  std::vector<TimerTick> at;
  // The hook only takes the time of each tick and returns false, so the message still goes its
  // normal way.
  rec.hooks[child] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_TIMER) at.push_back(current_tick());
    return false;
  };
  ASSERT_EQ(SetTimer(child, 1, 40, nullptr), 1u);
  EXPECT_TRUE(pump_until([&] { return at.size() >= 25; })) << at.size() << " ticks";
  // A lower bound on the gap is all that a loaded machine allows: late ticks lie farther apart,
  // but two closer than 40 ms less the one of slack would mean that the timer runs too fast.
  EXPECT_GE(shortest_gap_ms(at), 39);
  EXPECT_NEAR(farthest_period_ms(at, 40), 40, 1) << "the timer's period";

  // Inside a modal loop as well: it stops once seven ticks came there.
  at.clear();
  g_modal_frame = SHIM_ModalWindowStart(content);
  // Replaces the first hook while the same timer runs on. Stop is called on the seventh tick
  // alone; a tick that still comes while the loop winds down is recorded but does not stop it
  // again, hence "at least 7" below.
  rec.hooks[child] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_TIMER) return false;
    at.push_back(current_tick());
    if (at.size() == 7) SHIM_ModalWindowStop(g_modal_frame, 7);
    return false;
  };
  UINT_PTR hung = SetTimer(nullptr, 0, kHangMs, stop_modal_hung);
  ASSERT_NE(hung, 0u);
  EXPECT_EQ(SHIM_ModalWindowRunToEnd(g_modal_frame), 7) << "the timer keeps firing inside the modal loop";
  KillTimer(nullptr, hung);
  EXPECT_GE(at.size(), 7u);
  EXPECT_GE(shortest_gap_ms(at), 39);
  EXPECT_NEAR(farthest_period_ms(at, 40), 40, 1) << "the timer's period inside the modal loop";
  // The hook refers to the local vector at, so it must not stay in the recorder when the test
  // returns.
  rec.hooks.erase(child);
}

TEST_F(Gtk, UriListsBecomeDecodedPaths) {
  // Covers escapes for a blank and for the two UTF-8 bytes of an accented letter, an address that
  // is no file, and a comment line. The latter two are left out, not turned into empty paths.
  auto paths = ShimGtk_PathsFromUriList(
      "file:///tmp/my%20sounds/caf%C3%A9.wav\r\nhttp://example.org/x\r\n"
      "# comment\r\nfile:///b.flac\r\n");
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/my sounds/caf\xC3\xA9.wav", "/b.flac"}));
}

TEST_F(Gtk, FileDraggedFromAnotherWindowArrivesAsTheDropRecord) {
  show_frame("zq drop");
  SetWindowLong(child, GWL_EXSTYLE, WS_EX_ACCEPTFILES);
  std::string path;
  // Starts outside the view, so a drop record that carries no point fails the position checks
  // below.
  POINT at{-1, -1};
  rec.hooks[child] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_DROPFILES) return false;
    char buf[256];
    DragQueryFile((HDROP)wp, 0, buf, sizeof buf);
    path = buf;
    DragQueryPoint((HDROP)wp, &at);
    return true;
  };

  auto [tx, ty] = child_point(30, 20);
  drag_uri_onto("file:///tmp/zq%20drop/a%20b.wav\r\n", tx, ty);
  // The drop arrives through the event loop, so the test has to keep pumping until the hook has
  // filled in path.
  pump_until([&] { return !path.empty(); });
  EXPECT_EQ(path, "/tmp/zq drop/a b.wav");
  EXPECT_NEAR(at.x, 30, 2);
  EXPECT_NEAR(at.y, 20, 2);
}

TEST_F(Gtk, ControlsNotifyOnUserClicksButNotOnCodeChanges) {
  show_frame("zq controls");
  HWND box = ShimControl_Create(ShimKind::Button, content, 40020, "Mono", BS_AUTOCHECKBOX, 200, 100, 120, 24);
  HWND list = ShimControl_Create(ShimKind::PopupList, content, 40008, "", 3, 200, 150, 150, 26);
  wait_drawn((GtkWidget*)ShimGtk_Widget(list));
  // Every kind of change by code in a row: filling, selecting, checking, emptying and filling
  // again. It ends with "x" as the one entry, selected at index 0, and the box checked, which is
  // the state the real click below starts from.
  for (const char* s : {"a", "b", "c"}) SendMessage(list, CB_ADDSTRING, 0, (LPARAM)s);
  SendMessage(list, CB_SETCURSEL, 2, 0);
  SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  SendMessage(list, CB_ADDSTRING, 0, (LPARAM) "x");
  SendMessage(list, CB_SETCURSEL, 0, 0);
  // Whatever the changes posted is delivered before the wait for anything more.
  SHIM_MessageQueue_Flush();
  SHIM_RunRunLoop(100);
  EXPECT_TRUE(rec.of(WM_COMMAND).empty()) << "code changes notify nothing";
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(ShimGtk_Widget(list))), 0);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ShimGtk_Widget(box))));

  int ox, oy;
  screen_origin(content, &ox, &oy);
  // The box lies at (200, 100) and is 120 x 24, so this point is 10 pixels in from its left edge
  // and at half its height.
  run_pumping("xdotool mousemove --sync " + std::to_string(ox + 210) + " " + std::to_string(oy + 112) + " click 1");
  auto cmds = wait_for(WM_COMMAND, 1);
  ASSERT_EQ(cmds.size(), 1u);
  // The notification code sits in the upper 16 bits and the control's id in the lower ones.
  EXPECT_EQ(cmds[0].wp, (WPARAM)((BN_CLICKED << 16) | 40020));
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), 0) << "the click unchecked it";
}

INT_PTR red_labels(HWND, UINT m, WPARAM wp, LPARAM) {
  // The colour is handed back through the device context in wp; the return value plays no part in
  // it.
  if (m == WM_CTLCOLORSTATIC) SetTextColor((HDC)wp, RGB(255, 0, 0));
  return 0;
}

TEST_F(Gtk, DialogProcedureColoursItsLabelsAndButtonsShowTheirImages) {
  show_frame("zq colours");
  HWND label = ShimControl_Create(ShimKind::Label, content, 5, "Driver Type", 0, 20, 100, 100, 20);
  HWND button = ShimControl_Create(ShimKind::Button, content, 6, "OK", BS_PUSHBUTTON, 20, 130, 80, 24);
  // The label has to exist by now, since this call asks the procedure for its colour. The check
  // follows without pumping, so the colour must be in place when the call returns.
  ShimView_InitDialog(content, red_labels, 0);
  GdkRGBA c;
  GtkWidget* lw = (GtkWidget*)ShimGtk_Widget(label);
  gtk_style_context_get_color(gtk_widget_get_style_context(lw), gtk_widget_get_state_flags(lw), &c);
  EXPECT_DOUBLE_EQ(c.red, 1.0);
  EXPECT_DOUBLE_EQ(c.green, 0.0);

  const unsigned char pixels[16] = {0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF};  // blue
  HGDIOBJ bmp = CreateBitmap(2, 2, 1, 32, pixels);
  ASSERT_NE(bmp, nullptr);
  // BM_SETIMAGE answers the image that was there before, here none. BM_GETIMAGE then gives back
  // the very handle that was set.
  EXPECT_EQ(SendMessage(button, BM_SETIMAGE, 0, (LPARAM)bmp), 0);
  EXPECT_EQ(SendMessage(button, BM_GETIMAGE, 0, 0), (LRESULT)bmp);
  EXPECT_NE(gtk_button_get_image(GTK_BUTTON(ShimGtk_Widget(button))), nullptr);
  EXPECT_EQ(SendMessage(button, BM_SETIMAGE, 2, 0), 0) << "only image kinds 0 and 1";
  // The image is taken off before the bitmap is deleted, so the button is not left with the handle
  // of a deleted object.
  SendMessage(button, BM_SETIMAGE, 0, 0);
  EXPECT_EQ(gtk_button_get_image(GTK_BUTTON(ShimGtk_Widget(button))), nullptr);
  DeleteObject(bmp);
}

TEST_F(Gtk, ClipboardKeepsFormatsTogetherAndListsOtherProgramsText) {
  // Set through GTK itself, past the layer's clipboard calls, which puts the layer in the place of
  // a reader of foreign text.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "from elsewhere", -1);
  OpenClipboard(nullptr);
  UINT text = RegisterClipboardFormat(kShimClipboardText);
  EXPECT_EQ(EnumClipboardFormats(0), text);
  HANDLE t = GetClipboardData(text);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ((const char*)t, "from elsewhere");
  UINT mine = RegisterClipboardFormat("application/x-zq-test");
  // Drops the foreign text, so that what is read back below can come only from the two formats set
  // next.
  EmptyClipboard();
  // Five bytes hold "both" and its terminating zero, which the string comparison at the end relies
  // on.
  HANDLE both = GlobalAlloc(0, 5), bytes = GlobalAlloc(0, 2);
  std::memcpy(both, "both", 5);
  std::memcpy(bytes, "\x01\x02", 2);
  SetClipboardData(text, both);
  SetClipboardData(mine, bytes);
  CloseClipboard();
  // Freed before the clipboard is read again: the later checks hold only if the clipboard kept
  // contents of its own, so here the caller goes on owning the blocks it passed in.
  GlobalFree(both);
  GlobalFree(bytes);
  OpenClipboard(nullptr);
  bool has_mine = false;
  // 0 both starts the enumeration and ends it; each call in between takes the format found last.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) has_mine |= (f == mine);
  EXPECT_TRUE(has_mine) << "a registered format sits beside the text";
  HANDLE m = GetClipboardData(mine);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GlobalSize(m), 2u);
  EXPECT_STREQ((const char*)GetClipboardData(text), "both");
  CloseClipboard();
}

// Clears the child view's OpenGL surface to a colour and shows it.
void clear_and_show(HWND child, float r, float g, float b) {
  // A failed ASSERT leaves this helper only. The calling test goes on and fails at its pixel
  // checks.
  ASSERT_TRUE(SHIM_SetGLContextToView(child));
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SHIM_SwapViewGL(child);
  // Waits until OpenGL has carried out the drawing; the short run of the event loop then lets the
  // picture reach the screen before a caller reads pixels.
  glFinish();
  SHIM_RunRunLoop(50);
}

TEST_F(Gtk, ViewContextDrawsInsideTheViewAndFollowsItsSize) {
  show_frame("zq gl view");
  EXPECT_FALSE(SHIM_GetViewGL(child));
  ASSERT_TRUE(SHIM_SetViewGL(child, true));
  EXPECT_TRUE(SHIM_GetViewGL(child));
  EXPECT_FALSE(SHIM_GetViewGL(content));
  ASSERT_TRUE(SHIM_SetGLContextToView(child));
  const char* version = (const char*)glGetString(GL_VERSION);
  ASSERT_NE(version, nullptr);
  EXPECT_GE(version[0], '2') << version;

  // The surface's first exposure is a paint without a drawing context.
  pump_until([&] {
    for (const Msg& m : rec.of(WM_PAINT))
      if (m.hwnd == child && m.wp == 0) return true;
    return false;
  });
  bool painted = false;
  for (const Msg& m : rec.of(WM_PAINT)) painted |= m.hwnd == child && m.wp == 0;
  EXPECT_TRUE(painted) << "the exposed OpenGL surface asks for a paint";

  clear_and_show(child, 1, 0, 0);
  // The view is 100 x 50, so these two points lie just inside opposite corners, and the x of 105
  // below is already past its right edge.
  EXPECT_EQ(screen_pixel(child, 1, 1), 0xFF0000u);
  EXPECT_EQ(screen_pixel(child, 98, 48), 0xFF0000u);
  EXPECT_NE(screen_pixel(child, 105, 25), 0xFF0000u) << "nothing is drawn outside the view";

  SetWindowPos(child, nullptr, 20, 30, 200, 80, SWP_NOZORDER);
  wait_drawn((GtkWidget*)ShimGtk_Widget(child));
  clear_and_show(child, 0, 1, 0);
  // This point lies outside the old 100 x 50 area, so a surface left at its first size could not
  // colour it.
  EXPECT_EQ(screen_pixel(child, 190, 75), 0x00FF00u) << "the surface grew with the view";

  // A view made inside shows above the surface, and Return in its text field
  // is the field's default action.
  HWND over = make_recorded_child(child, 10, 10, 80, 24);
  HWND field = ShimControl_Create(ShimKind::TextField, over, 5, "", 0, 0, 0, 80, 24);
  ShowWindow(field, SW_SHOW);
  wait_drawn((GtkWidget*)ShimGtk_Widget(field));
  clear_and_show(child, 0, 1, 0);
  // The inner view covers 10 to 90 across and 10 to 34 down: (30, 20) is inside it, while (150,
  // 60) is clear of it and shows the surface.
  EXPECT_NE(screen_pixel(child, 30, 20), 0x00FF00u) << "the inner view is not covered";
  EXPECT_EQ(screen_pixel(child, 150, 60), 0x00FF00u);
  run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
  SetFocus(field);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_has_focus((GtkWidget*)ShimGtk_Widget(field)); }));
  run_pumping("xdotool type 12; xdotool key Return");
  pump_until([&] {
    for (const Msg& m : rec.of(WM_COMMAND))
      if (m.hwnd == over && LOWORD(m.wp) == IDOK) return true;
    return false;
  });
  bool submitted = false;
  // Stricter than the wait above: the command must also name the field as its sender in lp.
  for (const Msg& m : rec.of(WM_COMMAND)) submitted |= m.hwnd == over && LOWORD(m.wp) == IDOK && m.lp == (LPARAM)field;
  EXPECT_TRUE(submitted);
  char typed[16];
  GetDlgItemText(over, 5, typed, sizeof typed);
  EXPECT_STREQ(typed, "12");
  DestroyWindow(over);

  EXPECT_TRUE(SHIM_SetViewGL(child, false));
  EXPECT_FALSE(SHIM_GetViewGL(child));
  EXPECT_FALSE(SHIM_SetGLContextToView(child));
  // Null lets go of the current context, and as no view's context is current then, the answer is
  // false.
  EXPECT_FALSE(SHIM_SetGLContextToView(nullptr));

  // A view destroyed with its context lets go of it.
  ASSERT_TRUE(SHIM_SetViewGL(child, true));
  DestroyWindow(child);
  EXPECT_TRUE(pump_until([&] { return !SHIM_GetViewGL(child); }));
}

TEST_F(Gtk, LevelZeroKeysReportModifierChangesAndLeavingThePointer) {
  show_frame("zq gl keys");
  ASSERT_TRUE(SHIM_SetViewGL(child, true));
  // In this mode the modifier keys are delivered as keys of their own, unlike in the Ctrl+X test
  // above, where only the letter arrives.
  ShimView_SetKeyMode(child, 2);
  rec.hooks[child] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return m == WM_KEYDOWN || m == WM_KEYUP;
  };
  run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
  SetFocus(child);
  SHIM_RunRunLoop(50);
  rec.log.clear();
  run_pumping("xdotool key ctrl+x shift+7");
  auto ups = [&] { return rec.of(WM_KEYUP); };
  // Two chords of two keys make four releases. Waiting for the last of them means that all presses
  // have been logged too.
  pump_until([&] { return ups().size() >= 4; });
  auto downs = rec.of(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 4u);
  EXPECT_EQ(downs[0].wp, (WPARAM)VK_CONTROL);
  EXPECT_EQ(downs[0].lp, FVIRTKEY | FCONTROL) << "the flags after the press";
  EXPECT_EQ(downs[1].wp, (WPARAM)'X') << "Ctrl+X keeps its letter";
  EXPECT_EQ(downs[1].lp, FVIRTKEY | FCONTROL);
  EXPECT_EQ(downs[2].wp, (WPARAM)VK_SHIFT);
  EXPECT_EQ(downs[3].wp, (WPARAM)'7') << "Shift+7 keeps its digit";
  EXPECT_EQ(downs[3].lp, FVIRTKEY | FSHIFT);
  auto u = ups();
  ASSERT_EQ(u.size(), 4u);
  // xdotool lets the keys go in the order it pressed them, so Ctrl comes up before X, and the
  // flags of its release no longer hold FCONTROL.
  EXPECT_EQ(u[0].wp, (WPARAM)VK_CONTROL);
  EXPECT_EQ(u[0].lp, FVIRTKEY) << "the flags after the release";
  EXPECT_EQ(u[1].wp, (WPARAM)'X');

  int ox, oy;
  screen_origin(child, &ox, &oy);
  rec.log.clear();
  // The first point is the middle of the 100 x 50 view, the second lies 50 pixels past its right
  // edge. The pause gives the move inside the view time to be delivered on its own.
  run_pumping("xdotool mousemove --sync " + std::to_string(ox + 50) + " " + std::to_string(oy + 25) +
              " sleep 0.1 mousemove --sync " + std::to_string(ox + 150) + " " + std::to_string(oy + 25));
  auto left = [&] {
    for (const Msg& m : rec.of(WM_MOUSELEAVE))
      if (m.hwnd == child) return true;
    return false;
  };
  pump_until(left);
  EXPECT_TRUE(left()) << "the pointer left the view";
  bool moved = false;
  for (const Msg& m : rec.of(WM_MOUSEMOVE)) moved |= m.hwnd == child && m.lp == SHIM_PackPoint(50, 25);
  EXPECT_TRUE(moved) << "pointer events over the OpenGL surface still reach the view";
}

TEST_F(Gtk, HiddenCursorDragsPastTheViewWhileThePointerStaysInIt) {
  show_frame("zq relative");
  auto [px, py] = child_point(50, 25);
  run_pumping("xdotool mousemove --sync " + std::to_string(px) + " " + std::to_string(py));
  SHIM_RunRunLoop(50);
  POINT start;
  GetCursorPos(&start);
  SetCapture(child);
  // The answer is the display count: -1 once hidden, and 0 again when the cursor is shown at the
  // end. Capture is set first, so the moves go to this view.
  ASSERT_EQ(SHIM_ShowCursor(false), -1);
  rec.log.clear();
  for (int i = 0; i < 6; ++i) {
    run_pumping("xdotool mousemove_relative -- 40 -10; sleep 0.05");  // no --sync: the pointer is held back
    SHIM_RunRunLoop(30);
  }
  POINT virt;
  GetCursorPos(&virt);
  // Six moves of (40, -10) add up to 240 right and 60 up. Up is positive on the layer's screen,
  // but in the view it leads from 25 to -35, so the position the view hears may be negative or
  // beyond its size.
  EXPECT_EQ(virt.x, start.x + 240) << "the virtual position went on past the view";
  EXPECT_EQ(virt.y, start.y + 60) << "screen coordinates grow upward";
  auto moves = rec.of(WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().lp, SHIM_PackPoint(50 + 240, 25 - 60)) << "the view hears the virtual position";
  std::string at = run("xdotool getmouselocation");
  // The real pointer is asked of the X server, since GetCursorPos answers the virtual position
  // while the cursor is hidden.
  int rx = field(at, "x:"), ry = field(at, "y:");
  auto [left, top] = child_point(0, 0);
  EXPECT_TRUE(rx >= left && rx < left + 100 && ry >= top && ry < top + 50) << "the pointer is held in the view: " << at;
  ReleaseCapture();
  EXPECT_EQ(SHIM_ShowCursor(true), 0);
  SHIM_RunRunLoop(50);
  POINT back;
  GetCursorPos(&back);
  EXPECT_EQ(back.x, virt.x) << "showing the cursor puts the pointer at the virtual position";
}

TEST_F(Gtk, StretchBltGoesThroughTheOpenGLViewsContext) {
  show_frame("zq gl blit");
  ASSERT_TRUE(SHIM_SetViewGL(child, true));
  clear_and_show(child, 0, 1, 0);
  // 20 x 10 source pixels: red on the left half, blue on the right.
  HDC mem = SHIM_CreateMemContext(nullptr, 20, 10);
  std::uint32_t* px = (std::uint32_t*)SHIM_GetCtxFrameBuffer(mem);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) px[y * 20 + x] = x < 10 ? 0xFFFF0000u : 0xFF0000FFu;
  HDC dc = SHIM_CreateGfxContext(nullptr);
  // Ties the context to the view, which sends the blit through the view's OpenGL context.
  dc->glview = child;
  ASSERT_TRUE(SHIM_SetGLContextToView(child));
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // No context is current when the blit starts, so it has to make the view's own current itself.
  // The green cleared above has not been swapped yet and is the ground the picture lands on.
  SHIM_SetGLContextToView(nullptr);
  // 4 columns before the source are clipped away: the picture moves right by
  // 4 x 40 / 20 = 8 pixels and, on this path, keeps its own size (16 x 10).
  StretchBlt(dc, 30, 20, 40, 40, mem, -4, 0, 20, 10, 0);
  ASSERT_TRUE(SHIM_SetGLContextToView(child));
  SHIM_SwapViewGL(child);
  glFinish();
  // The swapped picture on the screen.
  pump_until([&] { return screen_pixel(child, 38, 20) == 0xFF0000u; });
  // The picture covers 30 + 8 = 38 to 53 across and 20 to 29 down. Ten red columns fill 38 to 47
  // and the six blue ones left fill 48 to 53, so these points test both sides of each border.
  EXPECT_EQ(screen_pixel(child, 37, 20), 0x00FF00u);
  EXPECT_EQ(screen_pixel(child, 38, 20), 0xFF0000u) << "top left, upright";
  EXPECT_EQ(screen_pixel(child, 47, 29), 0xFF0000u);
  EXPECT_EQ(screen_pixel(child, 48, 29), 0x0000FFu);
  EXPECT_EQ(screen_pixel(child, 53, 29), 0x0000FFu);
  EXPECT_EQ(screen_pixel(child, 54, 25), 0x00FF00u);
  EXPECT_EQ(screen_pixel(child, 40, 30), 0x00FF00u);
  EXPECT_EQ(screen_pixel(child, 5, 5), 0x00FF00u) << "the rest of the view is kept";
  SHIM_DeleteGfxContext(dc);
  SHIM_DeleteGfxContext(mem);
}

TEST_F(Gtk, DialogBackgroundFollowsTheTheme) {
  HDC mem = SHIM_CreateMemContext(nullptr, 8, 8);
  std::uint32_t* px = (std::uint32_t*)SHIM_GetCtxFrameBuffer(mem);
  // Fills the 8 x 8 bitmap and returns the green byte of a pixel in its middle, enough to tell a
  // light background from a dark one.
  auto grey = [&] {
    RECT r{0, 0, 8, 8};
    SHIM_FillDialogBackground(mem, &r, 0);
    return (int)((px[4 * 8 + 4] >> 8) & 255);
  };
  GtkSettings* settings = gtk_settings_get_default();
  // A fixed theme keeps the result from depending on the desktop the test runs on. The dark
  // variant is switched off again at the end, where the last reading also shows that no earlier
  // colour is held on to.
  g_object_set(settings, "gtk-theme-name", "Adwaita", "gtk-application-prefer-dark-theme", FALSE, nullptr);
  int light = grey();
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  int dark = grey();
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_GT(light, 200) << "the light theme's window background";
  EXPECT_LT(dark, 100) << "under the dark theme the dialog background is dark too";
  EXPECT_EQ(grey(), light) << "back with the theme";
  SHIM_DeleteGfxContext(mem);
}

// A 1 x 1 texture of one colour (0xRRGGBB) in the current context.
GLuint colour_texture(unsigned rgb) {
  // The texture belongs to the context that is current here, so the caller has to make its view's
  // context current first.
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const unsigned char px[4] = {(unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb, 255};
  // The default filter for shrinking needs mipmaps. Without them the texture would be incomplete
  // and would not be drawn.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return tex;
}

// Fills the view with the texture and shows it.
void show_texture(HWND view, GLuint tex) {
  ASSERT_TRUE(SHIM_SetGLContextToView(view));
  // The view may have been resized or moved since its last drawing. With the matrices left as they
  // are, corners from -1 to 1 fill exactly this area.
  glViewport(0, 0, (int)view->w, (int)view->h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tex);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, -1);
  glTexCoord2f(1, 1), glVertex2f(1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, 1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  SHIM_SwapViewGL(view);
  glFinish();
  SHIM_RunRunLoop(50);
}

// Whatever rebuilds the native window a view's context draws into, the
// context stays: a texture made before still draws afterwards, and the view
// hears of no new context. Another view's context that was current stays
// current, and a view inside the OpenGL view still shows above its surface.
TEST_F(Gtk, ViewContextKeepsItsObjectsWhenItsNativeWindowIsMadeAgain) {
  struct Case {
    const char* what;
    bool into_other_window;  // else: its frame made transparent
  } cases[] = {{"moved into another window", true}, {"its frame made transparent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show_frame(c.into_other_window ? "zq gl from" : "zq gl clear", 100, 300, 300, 200);
    HWND gl = child;
    // Makes the view 240 x 120, so that (200, 100) lies inside it. The inner view covers 20 to 80
    // across and 20 to 50 down, with (50, 35) at its middle.
    SetWindowPos(gl, nullptr, 20, 30, 240, 120, SWP_NOZORDER);
    make_recorded_child(gl, 20, 20, 60, 30);  // shown before the view has its context
    SHIM_RunRunLoop(50);
    ASSERT_TRUE(SHIM_SetViewGL(gl, true));
    ASSERT_TRUE(SHIM_SetGLContextToView(gl));
    GLuint tex = colour_texture(0xFF00FF);
    show_texture(gl, tex);
    EXPECT_EQ(screen_pixel(gl, 5, 5), 0xFF00FFu);
    EXPECT_NE(screen_pixel(gl, 50, 35), 0xFF00FFu) << "the inner view shows above the surface";
    HWND other = make_recorded_child(make_recorded_frame(100, 600, 120, 100), 10, 10, 100, 80);
    ShowWindow(GetParent(other), SW_SHOW);
    ASSERT_TRUE(SHIM_SetViewGL(other, true));
    ASSERT_TRUE(SHIM_SetGLContextToView(other));
    // Noted while the other view's context is current. They are compared after the rebuild and
    // before the test makes gl current again, as that would change them.
    GLXContext current = glXGetCurrentContext();
    GLXDrawable drawable = glXGetCurrentDrawable();
    rec.log.clear();
    HWND host = nullptr;
    if (c.into_other_window) {
      host = make_recorded_child(make_recorded_frame(500, 300, 300, 200), 10, 10, 280, 180);
      ShowWindow(GetParent(host), SW_SHOW);
      HWND from = GetParent(gl);
      EXPECT_EQ(SetParent(gl, host), from);
      EXPECT_EQ(GetParent(gl), host);
    } else {
      long before = window_id("zq gl clear");
      SetTransparent(content);
      // The new native window carries the same title. It is waited for, and its id then has to
      // differ from the one noted before.
      pump_until([&] { return window_id("zq gl clear") != 0; });
      EXPECT_NE(window_id("zq gl clear"), before) << "the frame's native window was not made again";
    }
    SHIM_RunRunLoop(100);
    EXPECT_TRUE(SHIM_GetViewGL(gl));
    EXPECT_EQ(glXGetCurrentContext(), current) << "the rebuilt view took over the current context";
    EXPECT_EQ(glXGetCurrentDrawable(), drawable);
    ASSERT_TRUE(SHIM_SetGLContextToView(gl));
    // Asked in the view's own context: texture names mean nothing in a new one, so this fails if
    // the context was replaced.
    EXPECT_TRUE(glIsTexture(tex)) << "the texture made before went with the old window";
    show_texture(gl, tex);
    EXPECT_EQ(screen_pixel(gl, 5, 5), 0xFF00FFu) << "the texture draws in the new window";
    EXPECT_EQ(screen_pixel(gl, 200, 100), 0xFF00FFu);
    EXPECT_NE(screen_pixel(gl, 50, 35), 0xFF00FFu) << "the surface covers the inner view";
    EXPECT_TRUE(rec.of(SHIM_WM_GLCONTEXTRESET).empty()) << "the context was kept, not replaced";
    // Only the view that was moved has a host to be taken out of and put back into.
    if (!host) continue;

    // Outside every window the view has no surface to draw into: it says so;
    // back in a window its context, objects and all, draws again.
    HWND loose = ShimView_Make(nullptr, ShimViewInit());
    EXPECT_EQ(SetParent(gl, loose), host);
    EXPECT_FALSE(SHIM_GetViewGL(gl));
    EXPECT_FALSE(SHIM_SetGLContextToView(gl));
    SetParent(gl, host);
    SHIM_RunRunLoop(50);
    EXPECT_TRUE(SHIM_GetViewGL(gl));
    show_texture(gl, tex);
    EXPECT_EQ(screen_pixel(gl, 5, 5), 0xFF00FFu);
    EXPECT_TRUE(rec.of(SHIM_WM_GLCONTEXTRESET).empty());
    // Released only now, when gl has gone back to host and is no longer inside it.
    ShimWindow_Release(loose);
  }
}

// Counts the X errors that reach the process's handler while it lives.
class XErrorCounter {
 public:
  // Starting the count at 0 here means that one counter at a time makes sense, since the count is
  // shared by all.
  XErrorCounter() : mOld(XSetErrorHandler(Count)) { errors = 0; }
  ~XErrorCounter() { XSetErrorHandler(mOld); }
  // A copy would put the old handler back a second time when it goes.
  XErrorCounter(const XErrorCounter&) = delete;
  XErrorCounter& operator=(const XErrorCounter&) = delete;
  // Static because Xlib calls its handler without any user pointer.
  static inline int errors = 0;

 private:
  static int Count(Display*, XErrorEvent*) {
    errors++;
    return 0;
  }
  XErrorHandler mOld;
};

// A release in a view's context whose window (as the list of contexts has
// it) went reaches the context all the same, on its hidden window, and no X
// error of making the context current or of letting it go again reaches the
// process's handler (which would end the program), whatever was current
// before: nothing, or a private window's context on a display of its own.
// That one is current again.
TEST_F(Gtk, AReleaseInAContextWhoseWindowWentLeavesNoXError) {
  for (bool privateBefore : {false, true}) {
    SCOPED_TRACE(privateBefore ? "a private window's context current before" : "nothing current before");
    show_frame("zq gl gone window");
    ASSERT_TRUE(SHIM_SetViewGL(child, true));
    ASSERT_TRUE(SHIM_SetGLContextToView(child));
    std::uint64_t context = SHIM_CurrentGLContext();
    ASSERT_NE(context, 0u);
    GLuint tex = colour_texture(0xFF00FF);
    // Taken while the view's context is current, as GLX answers these for the current context
    // only. They are needed later to swap the window in the list and to put it back.
    Display* dpy = glXGetCurrentDisplay();
    GLXContext own = glXGetCurrentContext();
    GLXDrawable window = glXGetCurrentDrawable();
    SHIM_SetGLContextToView(nullptr);
    Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    // Waits until the server has destroyed the window, so that from here on the id surely names
    // nothing.
    XSync(dpy, False);
    GLWview* other = nullptr;
    if (privateBefore) {
      other = glwInit();
      glwInitWindowSize(other, 16, 16);
      glwInitHidden(other, true);
      ASSERT_EQ(glwCreateWindow(other, "zq gl private"), 0);
      ASSERT_TRUE(glwEnterContext(other));
    }
    // Null in the first round, the private window's context in the second; the scope below has to
    // bring back either.
    GLXContext before = glXGetCurrentContext();
    XErrorCounter counter;
    glxSetContextWindow(own, gone);
    {
      // The block ends the scope, and with it the use of the context, before the test looks at
      // what is current.
      SHIM_GLContextScope scope(context);
      EXPECT_TRUE(scope.Current());
      if (scope.Current()) glDeleteTextures(1, &tex);
    }
    EXPECT_EQ(glXGetCurrentContext(), before) << "what was current before is not current again";
    // The real window goes back into the list first, since the view's context is made current
    // through it just below.
    glxSetContextWindow(own, window);
    glwDestroy(other);
    ASSERT_TRUE(SHIM_SetGLContextToView(child));
    EXPECT_FALSE(glIsTexture(tex)) << "the release did not reach the view's context";
    SHIM_SetViewGL(child, false);
    // X errors arrive late, with a later exchange with the server. This fetches those still on
    // their way before they are counted, while the counter is still in place.
    XSync(dpy, False);
    EXPECT_EQ(XErrorCounter::errors, 0) << "X errors reached the process's handler";
  }
}

}  // namespace
