// Keyboard and cursors of the window layer: key events become Win32 virtual-key
// codes with key flags, the state of modifiers and mouse buttons can be asked,
// and cursors are loaded (stock shapes, built-in patterns, ".cur" files among
// the resources), set, shown and hidden, with a relative mouse mode while the
// cursor is hidden. Modifier mapping: Ctrl is the design's Command key
// (FCONTROL), Alt its Option key (FALT), Super its Control key (FLWIN).
// Main thread only.
#pragma once

#include <cstdint>

#include "shim/types.h"

typedef void* HCURSOR;

// Key flags.
enum : int { FVIRTKEY = 1, FSHIFT = 4, FCONTROL = 8, FALT = 0x10, FLWIN = 0x20 };

// Virtual keys used by the layer and its callers.
enum : int {
  VK_LBUTTON = 1,
  VK_RBUTTON = 2,
  VK_MBUTTON = 4,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_LWIN = 0x5B,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_NUMLOCK = 0x90,
  VK_KEYPAD_ENTER = 0x800D,  // Return with bit 0x8000 set
};

// A key event as the platform sees it, reduced to what translation needs.
struct ShimKeyInput {
  int fixed_vk = 0;          // non-zero: the key's own virtual key (keypad, function, cursor keys...)
  std::uint32_t typed = 0;   // the character the key types with all modifiers, 0 for none
  std::uint32_t plain = 0;   // the character at the key's shift level, modifiers other than Shift ignored
  std::uint32_t layout = 0;  // the character of the key without any modifier (mode 1 fallback)
  int keycode = 0;           // the platform's key code
  unsigned mods = 0;         // SHIM_MOD_ bits (shim/platform.h)
};

// Translates a key: returns the code and stores the key flags. Mode 0 uses the
// plain character, mode 1 the typed one first, mode 2 the key's character at
// level 0 (no modifier applied), so Ctrl+letters keep their letter and
// Shift+digits their digit.
int SHIM_TranslateKey(const ShimKeyInput& key, int* flags, int mode);
// The same for a key event of the desktop backend, passed opaquely (null: the
// event being handled). The backend defines these.
int SHIM_MacKeyToWindowsKeyEx(const void* native_key_event, int* flags, int mode);
int SHIM_MacKeyToWindowsKey(const void* native_key_event, int* flags);
// For a digit key 0x30..0x39 with flags exactly FVIRTKEY | FSHIFT: the symbol
// Shift types on a US keyboard, and the flags cleared; otherwise 0.
int SHIM_KeyToASCII(int code, int flags, int* flags_out);
// 0x8000 while the key (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_CONTROL
// for Command, VK_MENU for Option, VK_LWIN for Control) is down, else 0.
WORD GetAsyncKeyState(int key);

void SHIM_EnableRightClickEmulate(bool on);
bool IsRightClickEmulateEnabled();

// Cursor ids.
enum : int {
  SHIM_IDC_ARROW = 32512,
  SHIM_IDC_IBEAM = 32513,
  SHIM_IDC_UPARROW = 32516,
  SHIM_IDC_SIZENWSE = 32642,
  SHIM_IDC_SIZENESW = 32643,
  SHIM_IDC_SIZEWE = 32644,
  SHIM_IDC_SIZENS = 32645,
  SHIM_IDC_SIZEALL = 32646,
  SHIM_IDC_HAND = 32649,
  SHIM_IDC_NO = 32648,
};

HCURSOR SHIM_LoadCursor(int id);
// Registers a cursor file of the resources (name without ".cur", or a path) under an id.
void SHIM_Register_Cursor_Resource(int id, const char* file, int hot_x, int hot_y);
HCURSOR SHIM_LoadCursorFromFile(const char* path);
// Makes a cursor of the loaders above the current one and remembers it; null,
// or anything the loaders did not hand out, sets the arrow and remembers null.
void SHIM_SetCursor(HCURSOR cursor);
HCURSOR SHIM_GetCursor();
HCURSOR SHIM_GetLastSetCursor();
int SHIM_ShowCursor(bool show);
bool SHIM_IsCursorVisible();
bool SHIM_SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* pt);
// Relative mode (while SHIM_ShowCursor has hidden the cursor): the pointer is
// held in place and each mouse move adds its delta (pixels, dx to the right,
// dy downward) to a virtual position; GetCursorPos and the views' mouse
// messages follow the virtual position.
bool ShimCursor_Relative();
void ShimCursor_AddDelta(double dx, double dy);
DWORD GetMessagePos();

// The folder of the application's resources (base/resourcefolder.h), found on
// the first call and kept for the rest of the run.
const char* SHIM_ResourceFolder();
