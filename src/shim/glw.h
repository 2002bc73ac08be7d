// A small windowing layer for components that want an OpenGL context of their
// own: a view record with a native window, a double-buffered RGBA OpenGL
// context (with depth and stencil) and an event callback. The backend makes a
// legacy (compatibility) context and initialises the OpenGL extension loader
// once it is current, so callers can use OpenGL 2 and framebuffer objects.
//
// Main thread only. The view record owns its window, context and display
// connection; glwDestroy releases all of them. Nothing here includes an OpenGL
// or windowing-system header.
#pragma once

#include <cstdint>

struct GLWview;

// Event types.
enum {
  GLW_NONE = 0,
  GLW_BUTTON_PRESS = 1,
  GLW_BUTTON_RELEASE = 2,
  GLW_CONFIGURE = 3,
  GLW_EXPOSE = 4,
  GLW_CLOSE = 5,
  GLW_KEY_PRESS = 6,
  GLW_KEY_RELEASE = 7,
  GLW_MOTION = 10,
  GLW_SCROLL = 11,
};

// Modifier state bits. Command is Ctrl, Option is Alt, Control is Super.
enum {
  GLW_MOD_SHIFT = 1,
  GLW_MOD_CONTROL = 2,
  GLW_MOD_OPTION = 4,
  GLW_MOD_COMMAND = 8,
};

// Special key codes reported with key events (0 for other function keys).
enum {
  GLW_KEY_F1 = 0xE000,  // F1..F12 are 0xE000..0xE00B
  GLW_KEY_LEFT = 0xE00C,
  GLW_KEY_UP = 0xE00D,
  GLW_KEY_RIGHT = 0xE00E,
  GLW_KEY_DOWN = 0xE00F,
  GLW_KEY_PAGE_UP = 0xE010,
  GLW_KEY_PAGE_DOWN = 0xE011,
  GLW_KEY_HOME = 0xE012,
  GLW_KEY_END = 0xE013,
  GLW_KEY_INSERT = 0xE014,
  GLW_KEY_SHIFT = 0xE015,
  GLW_KEY_CONTROL = 0xE016,
  GLW_KEY_OPTION = 0xE017,
  GLW_KEY_COMMAND = 0xE018,
};

// One event. Positions are view pixels from the top-left corner; root
// positions are screen pixels from the top-left corner of the screen.
struct GLWevent {
  int type;
  GLWview* view;
  int flags;           // always 0
  unsigned long time;  // milliseconds, the window system's clock
  int x, y;
  int xroot, yroot;
  int state;           // GLW_MOD_* bits
  int button;          // button events: 1 left, 2 right, 3 middle, 4.. further buttons
  int hint, focus;     // motion: 0 and 1
  float dx, dy;        // scroll: +1 / -1 steps
  int width, height;   // configure and expose: the rectangle at (x, y)
  int count;           // expose: further expose events that follow
  int keycode;         // keys: the hardware key code
  uint32_t character;  // keys: the typed code point, 0 if none
  int special;         // keys: GLW_KEY_* code, 0 if none
  char utf8[8];        // keys: the typed character as UTF-8, zero-terminated
};

typedef void (*GLWeventFunc)(GLWview* view, const GLWevent* event);

// Record set-up (before glwCreateWindow).
GLWview* glwInit();  // 640 x 480, OpenGL context
void glwInitWindowSize(GLWview* v, int w, int h);
void glwInitWindowMinSize(GLWview* v, int w, int h);
void glwInitWindowAspectRatio(GLWview* v, int minNum, int minDen, int maxNum, int maxDen);
void glwInitWindowClass(GLWview* v, const char* name);       // copied
void glwInitWindowParent(GLWview* v, unsigned long parent);  // native window id, 0 = none
void glwInitResizable(GLWview* v, bool resizable);
void glwInitTransientFor(GLWview* v, unsigned long window);  // native window id, 0 = none
void glwInitContextType(GLWview* v, int type);               // 1 = OpenGL
void glwSetHandle(GLWview* v, void* handle);
void glwIgnoreKeyRepeat(GLWview* v, bool ignore);
void glwSetEventFunc(GLWview* v, GLWeventFunc func);
// Makes glwCreateWindow leave the window unmapped (a private context needs
// no visible window, and a mapped one would take pointer events).
void glwInitHidden(GLWview* v, bool hidden);

void* glwGetHandle(GLWview* v);
bool glwGetVisible(GLWview* v);
void glwGetSize(GLWview* v, int* w, int* h);

// Opens the window (shown unless hidden or transient for another window) with
// its OpenGL context current. Returns 0, or -1 when no display, visual,
// window or context could be had or the extension loader failed; the record
// then holds nothing of the window system and can only be destroyed.
int glwCreateWindow(GLWview* v, const char* title);
void glwShowWindow(GLWview* v);
void glwHideWindow(GLWview* v);
bool glwEnterContext(GLWview* v);              // makes the view's context current
void glwLeaveContext(GLWview* v, bool flush);  // swaps the buffers when flush
void glwDispatchEvent(GLWview* v, const GLWevent* event);
void glwWaitForEvent(GLWview* v);              // blocks until an event is pending
int glwProcessEvents(GLWview* v);              // sends every pending event; returns 0
void glwPostRedisplay(GLWview* v);             // queues an expose event
unsigned long glwGetNativeWindow(GLWview* v);  // native window id, 0 = none
void* glwGetContext(GLWview* v);               // the native context, null = none
void glwGrabFocus(GLWview* v);                 // does nothing
void glwDestroy(GLWview* v);                   // null does nothing
void glwDestroyVanto(GLWview* v);

// One code point from UTF-8 (needs up to 4 readable bytes, or a terminator);
// 0xFFFD for an invalid sequence.
uint32_t glwDecodeUTF8(const uint8_t* s);
