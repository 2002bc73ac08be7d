// Key translation, cursors and the clipboard of the headless core.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "recorder.h"
#include "shim/events.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/messages.h"
#include "shim/platform.h"
#include "shim/sysutil.h"
#include "shim/winapi.h"

namespace {

// Checks how the headless shim turns key input into virtual-key codes and flags, loads and sets
// cursors, tracks the pointer and stores clipboard data. Much of this state is global to the
// process: the installed platform, the right-click emulation switch, the show count and the
// clipboard. A test that changes the platform, the switch or the show count therefore puts it back
// before it ends. The cursor tests install small platforms whose returned addresses serve as
// cursor handles, so comparing handles shows whether a cursor was loaded again.
TEST(Keys, TranslationTable) {
  struct Case {
    const char* what;
    ShimKeyInput in;
    int mode;
    int code;
    int flags;
  };
  // The keycode is 0x41 in each case, so a result built from it stands out: with no plain, typed
  // or fixed key the code is 0x41 + 0x400.
  auto key = [](std::uint32_t plain, unsigned mods, int fixed = 0, std::uint32_t typed = 0) {
    ShimKeyInput k;
    k.plain = plain;
    k.typed = typed;
    k.mods = mods;
    k.fixed_vk = fixed;
    k.keycode = 0x41;
    return k;
  };
  // In mode 0 the plain character decides: Ctrl+X arrives typed as 0x18 but gives 'X'. A letter
  // becomes its upper-case virtual key and keeps its modifiers, while '/' with Shift comes out as
  // the bare character 0x2F with flags 0. Mode 1 takes the typed 0xE9 ahead of the plain 'a'.
  const Case cases[] = {
      {"Shift+A", key('A', SHIM_MOD_SHIFT), 0, 0x41, FVIRTKEY | FSHIFT},
      {"Ctrl+A", key('a', SHIM_MOD_COMMAND), 0, 0x41, FVIRTKEY | FCONTROL},
      {"Ctrl+X", key('x', SHIM_MOD_COMMAND, 0, 0x18), 0, 'X', FVIRTKEY | FCONTROL},
      {"Alt+Super+x", key('x', SHIM_MOD_OPTION | SHIM_MOD_CONTROL), 0, 'X', FVIRTKEY | FALT | FLWIN},
      {"keypad Enter", key(0, 0, VK_KEYPAD_ENTER), 0, 0x800D, FVIRTKEY},
      {"slash needing Shift", key('/', SHIM_MOD_SHIFT), 0, 0x2F, 0},
      {"Shift+Tab", key(0x19, SHIM_MOD_SHIFT), 0, 9, FVIRTKEY | FSHIFT},
      {"space", key(' ', 0), 0, 0x20, FVIRTKEY},
      {"F1", key(0, 0, VK_F1), 0, 0x70, FVIRTKEY},
      {"no character", key(0, 0), 0, 0x41 + 0x400, FVIRTKEY},
      {"mode 1 typed first", key('a', 0, 0, 0xE9), 1, 0xE9, 0},
  };
  for (const Case& c : cases) {
    int flags = -1;
    EXPECT_EQ(SHIM_TranslateKey(c.in, &flags, c.mode), c.code) << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
  // The switch is global, so it is turned off again below; left on, Control would no longer give
  // the FLWIN that the Alt+Super+x case expects.
  SHIM_EnableRightClickEmulate(true);
  int flags = 0;
  SHIM_TranslateKey(key('x', SHIM_MOD_CONTROL), &flags, 0);
  EXPECT_EQ(flags, FVIRTKEY) << "with right-click emulation Control is no key flag";
  SHIM_EnableRightClickEmulate(false);

  // The reverse direction folds Shift into the character: '2' with Shift is '@' and no flags are
  // left over, so the 5 must be overwritten with 0.
  int out = 5;
  EXPECT_EQ(SHIM_KeyToASCII('2', FVIRTKEY | FSHIFT, &out), '@');
  EXPECT_EQ(out, 0);
  EXPECT_EQ(SHIM_KeyToASCII('2', FVIRTKEY, &out), 0);
}

// A platform that makes a cursor out of every image it is given and remembers it.
class CursorPlatform : public ShimPlatform {
 public:
  // The handle is the address of the stored copy, so it holds only while images does not
  // reallocate; the test reserves room before it loads.
  void* cursor_from_image(const std::vector<unsigned char>& bytes, int hx, int hy) override {
    images.push_back(bytes);
    hot_x = hx, hot_y = hy;
    return &images.back();
  }
  void* cursor_from_pixels(const std::uint32_t*, int w, int h, int hx, int hy) override {
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(hx, 8);
    EXPECT_EQ(hy, 8);
    return &pixels[made++];
  }
  std::vector<std::vector<unsigned char>> images;
  int hot_x = -1, hot_y = -1;
  int pixels[8] = {};
  int made = 0;
};

// Bytes 10 and 12 carry 3 and 9, which the test expects back as the hot spot. An images value of 2
// changes the count byte alone; no second image is added.
std::vector<unsigned char> cursor_file(int images, unsigned char reserved) {
  std::vector<unsigned char> f = {
      0,    0,    2,    0,   (unsigned char)images, 0, 16, 16, 0, reserved, 3, 0, 9, 0, 4, 0, 0, 0, 22, 0, 0, 0,
      0xAA, 0xBB, 0xCC, 0xDD};
  return f;
}

TEST(Cursors, CursorFilesAreConvertedInMemoryAndRefusedOnesLoadAsPlainImages) {
  CursorPlatform pf;
  pf.images.reserve(8);
  ShimPlatform_Set(&pf);
  char dir[] = "/tmp/zqcurXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string good = std::string(dir) + "/hand.cur", two = std::string(dir) + "/two.cur";
  auto write = [](const std::string& p, const std::vector<unsigned char>& b) {
    std::ofstream(p, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
  };
  write(good, cursor_file(1, 0));
  write(two, cursor_file(2, 0));

  HCURSOR c = SHIM_LoadCursorFromFile(good.c_str());
  ASSERT_NE(c, nullptr);
  // The conversion works on a copy of the file's bytes: the 3 and 9 go out as the hot spot, and 1
  // and 0 take their places.
  const std::vector<unsigned char>& ico = pf.images.back();
  EXPECT_EQ(ico[2], 1) << "the copy is an icon";
  EXPECT_EQ(ico[10], 1) << "planes";
  EXPECT_EQ(ico[12], 0) << "bit count";
  EXPECT_EQ(pf.hot_x, 3);
  EXPECT_EQ(pf.hot_y, 9);
  EXPECT_EQ(ico.back(), 0xDD);

  ASSERT_NE(SHIM_LoadCursorFromFile(two.c_str()), nullptr);
  EXPECT_EQ(pf.images.back()[2], 2) << "a two-image file is handed over unconverted";

  // The registered name "hand" is found as hand.cur in this directory, so the variable is set
  // before the cursor is asked for.
  setenv("ZQ_VEXEL_RESOURCES", dir, 1);
  SHIM_Register_Cursor_Resource(555, "hand", 0, 0);
  HCURSOR r = SHIM_LoadCursor(555);
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(SHIM_LoadCursor(555), r) << "a resource cursor is loaded once";
  EXPECT_EQ(SHIM_LoadCursor(777), nullptr);

  HCURSOR a = SHIM_LoadCursor(SHIM_IDC_SIZENWSE), b = SHIM_LoadCursor(SHIM_IDC_SIZENESW);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(SHIM_LoadCursor(SHIM_IDC_SIZENWSE), a);
  SHIM_SetCursor(b);
  EXPECT_EQ(SHIM_GetLastSetCursor(), b);
  EXPECT_EQ(SHIM_GetCursor(), b);
  SHIM_SetCursor(nullptr);
  EXPECT_EQ(SHIM_GetLastSetCursor(), nullptr);

  // pf lives on this stack frame, so the shim must let go of it before the test returns. The files
  // go before the directory because rmdir removes only an empty one.
  ShimPlatform_Set(nullptr);
  std::remove(good.c_str());
  std::remove(two.c_str());
  rmdir(dir);
}

// The show count runs -1, -2, -1, 0, and the pointer is visible again only at 0. Meanwhile
// SHIM_SetCursorPos still moves the position that is reported; GetMessagePos packs y in the high
// word, so 30, 40 reads 40 * 65536 + 30 = 2621470.
TEST(Cursors, HidingTwiceAndShowingOnceStaysRelative) {
  SHIM_SetCursorPos(10, 20);
  EXPECT_EQ(SHIM_ShowCursor(false), -1);
  EXPECT_EQ(SHIM_ShowCursor(false), -2);
  EXPECT_EQ(SHIM_ShowCursor(true), -1);
  EXPECT_FALSE(SHIM_IsCursorVisible());
  SHIM_SetCursorPos(30, 40);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
  EXPECT_EQ(GetMessagePos(), (DWORD)((40 << 16) | 30));
  EXPECT_EQ(SHIM_ShowCursor(true), 0);
  EXPECT_TRUE(SHIM_IsCursorVisible());
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 30) << "showing moves the pointer to the virtual position";
}

TEST(Clipboard, RegisteredFormatsAndTextShareOnePlace) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(EnumClipboardFormats(0), 0u) << "an empty clipboard lists nothing";
  UINT text = RegisterClipboardFormat(kShimClipboardText);
  UINT mine = RegisterClipboardFormat("application/x-zq-slice");
  EXPECT_EQ(RegisterClipboardFormat("application/x-zq-slice"), mine);
  EmptyClipboard();
  // The zero in the middle would cut the block short if it were copied as a string.
  const unsigned char raw[3] = {1, 0, 2};
  HANDLE raw_block = GlobalAlloc(0, sizeof raw), text_block = GlobalAlloc(0, 16);
  std::memcpy(raw_block, raw, sizeof raw);
  std::strcpy((char*)text_block, "hello");
  SetClipboardData(mine, raw_block);
  SetClipboardData(text, text_block);
  CloseClipboard();
  // The blocks are freed before the clipboard is read again, which works because it keeps its own
  // copies: the caller still owns a block after SetClipboardData.
  GlobalFree(raw_block);
  GlobalFree(text_block);

  OpenClipboard(nullptr);
  EXPECT_EQ(EnumClipboardFormats(0), text);
  EXPECT_EQ(EnumClipboardFormats(text), mine);
  EXPECT_EQ(EnumClipboardFormats(mine), 0u);
  HANDLE t = GetClipboardData(text);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ((const char*)t, "hello");
  HANDLE m = GetClipboardData(mine);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GlobalSize(m), 3u);
  EXPECT_EQ(std::memcmp(m, raw, 3), 0);
  EXPECT_EQ(GetClipboardData(99), nullptr);
  CloseClipboard();
}

TEST(Cursors, RelativeModeMovesAVirtualPositionTheViewsFollow) {
  HWND frame = ShimFrame_Create(100, 100, 300, 200 + kShimTitleBarHeight, SHIM_FRAME_TITLED, nullptr, true);
  HWND view = ShimFrame_Content(frame);
  view->wndproc = Recorder::proc;
  view->flip = true;
  ShowWindow(frame, SW_SHOW);
  POINT top_left{0, 0};
  ClientToScreen(view, &top_left);
  SHIM_SetCursorPos(top_left.x + 50, top_left.y - 50);  // 50, 50 in the view, from its top left
  ASSERT_EQ(SHIM_ShowCursor(false), -1);
  ASSERT_TRUE(ShimCursor_Relative());
  Recorder& rec = Recorder::get();
  rec.clear();
  SetCapture(view);  // a drag: the view hears moves wherever they go
  ShimMouseEvent move;
  move.type = ShimMouseEvent::Move;
  move.x = move.y = 5;  // where the held pointer sits: not used
  // From 50, 50 in the view, three moves add 1200 to x and take 30 from y, ending at 1250, 20. The
  // same motion adds 30 to the screen's y, which grows upward.
  for (int i = 0; i < 3; ++i) {
    move.dx = 400;  // far beyond the screen's edge
    move.dy = -10;  // upward
    ShimView_Mouse(view, move);
  }
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, top_left.x + 50 + 1200);
  EXPECT_EQ(p.y, top_left.y - 50 + 30);
  auto moves = rec.of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[2].lp, SHIM_PackPoint(50 + 1200, 50 - 30)) << "the view sees the virtual position";
  // The press carries no position of its own here; the virtual pointer supplies it.
  ShimMouseEvent press;
  press.type = ShimMouseEvent::Press;
  ShimView_Mouse(view, press);
  ASSERT_EQ(rec.of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(rec.of(WM_LBUTTONDOWN)[0].lp, SHIM_PackPoint(1250, 20)) << "a press happens there too";
  ReleaseCapture();
  EXPECT_EQ(SHIM_ShowCursor(true), 0);
  EXPECT_FALSE(ShimCursor_Relative());
  DestroyWindow(frame);
}

// A platform that answers every stock shape with a cursor of its own and
// records what it was asked to show.
class ShapePlatform : public ShimPlatform {
 public:
  void* cursor_for_shape(int shape) override { return &shapes[shape == SHIM_IDC_ARROW ? 0 : 1]; }
  void set_cursor(void* c) override {
    shown.push_back(c);
    ShimPlatform::set_cursor(c);
  }
  int shapes[2] = {};
  std::vector<void*> shown;
};

// Only a cursor the loaders made reaches the desktop: anything else (here a
// menu, a window, a stray pointer) sets the arrow and is not remembered.
TEST(Cursors, AnObjectThatIsNoCursorSetsTheArrow) {
  ShapePlatform pf;
  ShimPlatform_Set(&pf);
  HCURSOR beam = SHIM_LoadCursor(SHIM_IDC_IBEAM);
  ASSERT_EQ(beam, (HCURSOR)&pf.shapes[1]);
  int stray = 0;
  HMENU menu = CreatePopupMenu();
  HWND view = ShimView_Make(nullptr, ShimViewInit());
  const struct {
    const char* what;
    HCURSOR given;
    void* shown;
    HCURSOR remembered;
  } cases[] = {
      {"a cursor", beam, &pf.shapes[1], beam},           {"a stray pointer", (HCURSOR)&stray, &pf.shapes[0], nullptr},
      {"a menu", (HCURSOR)menu, &pf.shapes[0], nullptr}, {"a window", (HCURSOR)view, &pf.shapes[0], nullptr},
      {"null", nullptr, &pf.shapes[0], nullptr},
  };
  for (const auto& c : cases) {
    pf.shown.clear();
    SHIM_SetCursor(c.given);
    ASSERT_EQ(pf.shown.size(), 1u) << c.what;
    EXPECT_EQ(pf.shown[0], c.shown) << c.what;
    EXPECT_EQ(SHIM_GetLastSetCursor(), c.remembered) << c.what;
  }
  DestroyWindow(view);
  ShimWindow_Release(view);
  DestroyMenu(menu);
  ShimPlatform_Set(nullptr);
}

}  // namespace
