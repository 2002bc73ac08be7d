// The small OpenGL windowing layer: UTF-8 decoding, and X events sent to a
// view's window arriving at its event function as GLW events.
#include <gtest/gtest.h>
// After the test framework: Xlib defines a macro None.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "needs.h"
#include "shim/glw.h"

namespace {

TEST(GlwDecodeUTF8, DecodesValidAndReplacesInvalidSequences) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t expected;
  };
  const Case cases[] = {
      {{'A', 0}, 'A'},
      {{0xC3, 0xA9, 0}, 0xE9},
      {{0xE2, 0x82, 0xAC, 0}, 0x20AC},
      {{0xF0, 0x9F, 0x8E, 0xB5, 0}, 0x1F3B5},
      {{0xE0, 0x80, 0x80, 0}, 0xFFFD},        // overlong
      {{0xC0, 0xAF, 0}, 0xFFFD},              // overlong lead byte
      {{0x80, 0}, 0xFFFD},                    // continuation byte first
      {{0xE2, 0x28, 0xA1, 0}, 0xFFFD},        // bad continuation
      {{0xE2, 0x82, 0}, 0xFFFD},              // cut short by the terminator
      {{0xF4, 0x90, 0x80, 0x80, 0}, 0xFFFD},  // beyond U+10FFFF
      {{0xED, 0xA0, 0x80, 0}, 0xFFFD},        // a surrogate half
      {{0xF5, 0x80, 0x80, 0x80, 0}, 0xFFFD},
  };
  for (const Case& c : cases) EXPECT_EQ(glwDecodeUTF8(c.bytes.data()), c.expected) << std::hex << c.expected;
}

std::vector<GLWevent> received;
void record(GLWview*, const GLWevent* e) { received.push_back(*e); }

class GlwEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_NEEDS_DISPLAY();
    received.clear();
    view_ = glwInit();
    glwInitWindowSize(view_, 50, 40);
    glwInitResizable(view_, true);
    glwSetEventFunc(view_, record);
    glwIgnoreKeyRepeat(view_, true);
    // Unmapped, the window sees only the events sent to it, not the pointer
    // of other tests that share the display.
    glwInitHidden(view_, true);
    ASSERT_EQ(glwCreateWindow(view_, "zq-glw-events"), 0);
    EXPECT_FALSE(glwGetVisible(view_));
    dpy_ = XOpenDisplay(nullptr);
    win_ = glwGetNativeWindow(view_);
    settle();
    received.clear();
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
    glwDestroy(view_);
  }
  // Lets the server deliver what was sent, then dispatches it.
  void settle() {
    XSync(dpy_, False);
    for (int i = 0; i < 20; i++) {
      usleep(10000);
      glwProcessEvents(view_);
    }
  }
  void sendKey(int type, KeySym sym, unsigned int state, Time time) {
    XEvent x{};
    x.xkey.type = type;
    x.xkey.display = dpy_;
    x.xkey.window = win_;
    x.xkey.root = DefaultRootWindow(dpy_);
    x.xkey.keycode = XKeysymToKeycode(dpy_, sym);
    x.xkey.state = state;
    x.xkey.time = time;
    x.xkey.same_screen = True;
    XSendEvent(dpy_, win_, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &x);
  }
  void sendButton(int type, unsigned int button) {
    XEvent x{};
    x.xbutton.type = type;
    x.xbutton.display = dpy_;
    x.xbutton.window = win_;
    x.xbutton.button = button;
    x.xbutton.x = 7;
    x.xbutton.y = 9;
    x.xbutton.same_screen = True;
    XSendEvent(dpy_, win_, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &x);
  }

  GLWview* view_ = nullptr;
  Display* dpy_ = nullptr;
  unsigned long win_ = 0;
};

TEST_F(GlwEventTest, KeysArriveWithCharacterModifiersAndSpecialCodes) {
  sendKey(KeyPress, XK_a, ShiftMask | ControlMask, 100);
  sendKey(KeyPress, XK_Left, 0, 101);
  sendKey(KeyPress, XK_Shift_L, Mod4Mask, 102);
  // An auto-repeat: a release and a press at the same time, ignored here.
  sendKey(KeyRelease, XK_b, 0, 103);
  sendKey(KeyPress, XK_b, 0, 103);
  settle();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].type, GLW_KEY_PRESS);
  EXPECT_EQ(received[0].character, (uint32_t)'A');
  EXPECT_STREQ(received[0].utf8, "A");
  EXPECT_EQ(received[0].state, GLW_MOD_SHIFT | GLW_MOD_COMMAND);
  EXPECT_EQ(received[1].special, GLW_KEY_LEFT);
  EXPECT_EQ(received[1].character, 0u);
  EXPECT_EQ(received[2].special, GLW_KEY_SHIFT);
  EXPECT_EQ(received[2].state, GLW_MOD_CONTROL);
}

TEST_F(GlwEventTest, ButtonsWheelAndCloseArrive) {
  sendButton(ButtonPress, 3);
  sendButton(ButtonRelease, 3);
  sendButton(ButtonPress, 5);
  sendButton(ButtonRelease, 5);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = win_;
  close.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = (long)XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
  XSendEvent(dpy_, win_, False, NoEventMask, &close);
  settle();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].type, GLW_BUTTON_PRESS);
  EXPECT_EQ(received[0].button, 2) << "the right button";
  EXPECT_EQ(received[0].x, 7);
  EXPECT_EQ(received[0].y, 9);
  EXPECT_EQ(received[1].type, GLW_BUTTON_RELEASE);
  EXPECT_EQ(received[2].type, GLW_SCROLL);
  EXPECT_EQ(received[2].dy, -1.0f);
  EXPECT_EQ(received[3].type, GLW_CLOSE);
}

TEST_F(GlwEventTest, ResizeReportsTheNewSize) {
  XResizeWindow(dpy_, win_, 80, 60);
  settle();
  int w = 0, h = 0;
  glwGetSize(view_, &w, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
  bool configured = false;
  for (const GLWevent& e : received) configured |= e.type == GLW_CONFIGURE && e.width == 80 && e.height == 60;
  EXPECT_TRUE(configured);
}

}  // namespace
