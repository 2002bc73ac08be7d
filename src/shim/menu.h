// Menus of the window layer: the Win32 menu interface (HMENU, MENUITEMINFO,
// insert, query, change, delete, pop up) over a menu model of our own that the
// desktop side shows as a menu bar inside a frame or as a popup. A menu is
// reference counted: an item holding it as submenu, a window that shows it, the
// application's main menu and its creator each hold one reference; DestroyMenu
// drops the creator's. Item texts are UTF-8. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shim/types.h"

// Mask bits of MENUITEMINFO (this layer's own values).
enum : UINT { MIIM_ID = 1, MIIM_STATE = 2, MIIM_TYPE = 4, MIIM_SUBMENU = 8, MIIM_DATA = 0x10 };
enum : UINT { MFT_STRING = 0, MFT_BITMAP = 4, MFT_SEPARATOR = 0x800 };
enum : UINT { MFS_GRAYED = 3, MFS_CHECKED = 8 };
// Flags of the older calls.
enum : UINT {
  MF_BYCOMMAND = 0,
  MF_GRAYED = 1,
  MF_BITMAP = 4,
  MF_CHECKED = 8,
  MF_POPUP = 0x10,
  MF_BYPOSITION = 0x400,
  MF_SEPARATOR = 0x800,
};
// TrackPopupMenu flags.
enum : UINT { TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100 };

struct MENUITEMINFO {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HANDLE hbmpChecked;
  HANDLE hbmpUnchecked;
  UINT_PTR dwItemData;
  char* dwTypeData;  // text, or an image handle for a bitmap item
  int cch;           // capacity of dwTypeData when reading
};

// Key-equivalent codes of keys that type no character.
enum : std::uint32_t {
  SHIM_KEY_UP = 0xF700,
  SHIM_KEY_DOWN = 0xF701,
  SHIM_KEY_LEFT = 0xF702,
  SHIM_KEY_RIGHT = 0xF703,
  SHIM_KEY_F1 = 0xF704,  // F1..F24 follow in order
  SHIM_KEY_INSERT = 0xF727,
  SHIM_KEY_HOME = 0xF729,
  SHIM_KEY_END = 0xF72B,
  SHIM_KEY_PAGEUP = 0xF72C,
  SHIM_KEY_PAGEDOWN = 0xF72D,
};

// Where a chosen item's command goes.
enum class ShimMenuTarget { None, Window, App, Popup };

struct ShimMenuItem {
  std::string title;
  UINT tag = 0;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  HMENU submenu = nullptr;  // holds a reference
  bool has_data = false;
  UINT_PTR data = 0;
  HGDIOBJ image = nullptr;  // a bitmap item's image
  // Key equivalent: a character (lower case unless Shift is meant), or one of
  // the function-key codes below; 0 for none. key_mods: SHIM_MOD_ bits.
  std::uint32_t key = 0;
  unsigned key_mods = 0;
  ShimMenuTarget target = ShimMenuTarget::None;
  HWND window = nullptr;  // the target window (Window and Popup)
};

struct ShimMenu {
  int refs = 1;
  std::string title;
  std::vector<ShimMenuItem> items;
  HWND delegate = nullptr;  // window told WM_INITMENUPOPUP when the menu opens
};

// Item text processing: cut at the first tab, "&x" gives x, at most 1023 bytes.
std::string SHIM_MenuText(const char* text);

// Takes and drops a reference (null is ignored).
void ShimMenu_Retain(HMENU menu);
void ShimMenu_Release(HMENU menu);
// The destroy sequence of a view: the view lets go of its menu (which is no
// longer the main menu unless the application is quitting, and loses its
// destination), and every menu forgets the view as its delegate and as its
// items' target.
void ShimMenu_ViewDestroyed(HWND view);
// Counts every change to any menu, so the desktop side knows to rebuild what it shows.
unsigned ShimMenu_Serial();

// The user chose item `index` of menu: the command goes to the item's target
// (WM_COMMAND to a window; APPMSG_MENU_COMMAND to the application callback
// with the tag and a const ShimMenuItem* copy of the item, valid for the call).
void ShimMenu_Choose(HMENU menu, int index);
// menu is about to open: its delegate window (while a popup is tracked, the
// popup's window) hears WM_INITMENUPOPUP; a popup's submenu then records the
// choice of each of its items, those the window just put in too.
void ShimMenu_WillOpen(HMENU menu);

HMENU CreatePopupMenu();
HMENU CreatePopupMenuEx(const char* title);
void DestroyMenu(HMENU menu);
HMENU SHIM_DuplicateMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
HMENU GetSubMenu(HMENU menu, int pos);
int GetMenuItemID(HMENU menu, int pos);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info);
void InsertMenuItem(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
int AddMenuItem(HMENU menu, int pos, const char* text, int id);
void SHIM_Menu_AddMenuItem(HMENU menu, const char* text, int id, int flags);
void SHIM_InsertMenu(HMENU menu, int item, UINT flags, UINT_PTR id_or_submenu, const char* text);
BOOL SetMenuItemText(HMENU menu, UINT item, UINT flags, const char* text);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The key-equivalent code of a virtual key that types no character (function
// keys, Backspace, the cursor keys, Page Up/Down, Home, End, Insert, Delete;
// the keypad's minus gives "-"), 0 for any other.
std::uint32_t ShimMenu_VirtualKeyCode(UINT vk);
// key: a virtual-key code or a character; modifiers: key flags (FSHIFT, FCONTROL, FALT, FLWIN; FVIRTKEY).
BOOL SetMenuItemModifier(HMENU menu, UINT item, UINT flags, UINT key, UINT modifiers);
void SHIM_SetMenuDestination(HMENU menu, HWND window);

// The application's main menu, shown as the menu bar of its main window.
HMENU SHIM_GetCurrentMenu();
void SHIM_SetCurrentMenu(HMENU menu);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
void DrawMenuBar(HWND window);

// Menu resources: records linked from a head that the application fills before main.
typedef void (*SHIM_MenuCreateFunc)(HMENU menu);
struct SHIM_MenuResourceIndex {
  INT_PTR resid;
  SHIM_MenuCreateFunc createFunc;
  SHIM_MenuResourceIndex* _next;
};
extern SHIM_MenuResourceIndex* SHIM_curmodule_menuresource_head;
HMENU SHIM_LoadMenu(SHIM_MenuResourceIndex* head, INT_PTR id);

// One row of a menu list (see SHIM_GenerateMenuFromList).
struct SHIM_MenuListRow {
  const char* text;
  unsigned short id;
  unsigned short flags;
};
// Rows "/.BO^O:Title" open a submenu, "EN%%%^:" closes it, a null text is a
// separator, anything else a text item (grayed when flags is not 0). Returns
// the rows consumed, at most count.
int SHIM_GenerateMenuFromList(HMENU menu, const SHIM_MenuListRow* rows, int count);

// Pops up menu at screen point (x, y); see the flags above. The chosen command,
// 1 or 0.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window, const RECT* rect);
