/*
 * Builds the Win32 menu calls on a tree of reference-counted menus, whose items carry their own
 * text, state and command target. Edits find an item by position or by command id, change the
 * model, then raise a serial number and tell the desktop side. When the user picks an item, its
 * target decides the route: a message to a window, a call to the application, or a note in the
 * state of the popup being tracked. Giving a menu a destination writes that target into its items,
 * submenus included. Popup tracking overwrites the targets for its duration, so the order of its
 * steps matters.
 */
#include "shim/menu.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "shim/app.h"
#include "shim/keys.h"
#include "shim/messages.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"

// Null by constant initialization, which precedes every static constructor, so records linked in
// by constructors are not wiped later.
SHIM_MenuResourceIndex* SHIM_curmodule_menuresource_head = nullptr;

namespace {

HMENU s_main = nullptr;  // the application's main menu (holds a reference)
// Goes up with each call of changed(). Switching the main menu leaves it alone.
unsigned s_serial = 0;
// ShimMenu_ViewDestroyed walks this set to reach menus that hang on no window, so a menu must
// enter it at creation and leave it when freed.
std::unordered_set<HMENU> s_menus;  // every live menu

// The popup menu being tracked: where its choice is recorded.
struct PopupState {
  bool active = false;
  HWND window = nullptr;
  // 0 means nothing was chosen. That is unambiguous, because ShimMenu_Choose refuses items whose
  // tag is 0.
  UINT chosen = 0;
} s_popup;

// The serial goes up before the desktop is told, so a handler that compares serials during the
// call already sees the new number.
void changed() {
  ++s_serial;
  ShimUiPlatform_Get()->menus_changed();
}

// The menu starts with one reference, which belongs to the caller: DestroyMenu drops it, or
// inserting the menu as a submenu hands it over.
HMENU new_menu() {
  HMENU m = new ShimMenu;
  s_menus.insert(m);
  return m;
}

// Makes menu (null too) the application's main menu.
void set_main(HMENU menu) {
  // Retain comes before release: the new menu may be the old one, or a submenu held only by it,
  // and would otherwise be freed here.
  ShimMenu_Retain(menu);
  HMENU old = s_main;
  s_main = menu;
  ShimMenu_Release(old);
  // No menu's items changed: a bar that shows one need not be rebuilt.
  ShimUiPlatform_Get()->menus_changed();
}

// Clears the item's link, then silences the submenu while the reference still keeps it alive.
// Whoever else holds the submenu keeps it, but its items no longer send anywhere.
void detach_submenu(ShimMenuItem& it) {
  if (!it.submenu) return;
  HMENU sub = it.submenu;
  it.submenu = nullptr;
  SHIM_SetMenuDestination(sub, nullptr);
  ShimMenu_Release(sub);
}

// The item with command id `id`: this menu first, then its submenus in order.
bool find_by_command(HMENU menu, UINT id, HMENU* owner, int* index) {
  // The whole level is checked before any descent, so an id used both here and in a submenu
  // resolves to the item here, even if the submenu comes earlier. Items that open submenus can
  // match by tag too.
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (!menu->items[i].separator && menu->items[i].tag == id) {
      *owner = menu;
      *index = (int)i;
      return true;
    }
  for (ShimMenuItem& it : menu->items)
    if (it.submenu && find_by_command(it.submenu, id, owner, index)) return true;
  return false;
}

// A position refers to this menu alone, while a command id may lead into a submenu; owner then
// receives the menu that really holds the item. The pointer goes into that menu's vector, so
// adding or removing items there makes it stale.
ShimMenuItem* find_item(HMENU menu, UINT item, bool by_position, HMENU* owner = nullptr) {
  if (!menu) return nullptr;
  HMENU o = menu;
  int index = -1;
  if (by_position) {
    // A position too large for int turns negative in the cast and is refused as well.
    if ((int)item < 0 || (int)item >= (int)menu->items.size()) return nullptr;
    index = (int)item;
  } else if (!find_by_command(menu, item, &o, &index)) {
    return nullptr;
  }
  if (owner) *owner = o;
  return &o->items[(size_t)index];
}

// Rewrites the targets of the whole tree below menu but not the delegates, which
// SHIM_SetMenuDestination sets for the top menu alone.
void set_targets(HMENU menu, ShimMenuTarget target, HWND window) {
  for (ShimMenuItem& it : menu->items) {
    if (it.submenu) set_targets(it.submenu, target, window);
    // Comes after the descent, so the contents of a submenu are reached even though the item
    // opening it often has tag 0. Items skipped here keep the target they had.
    if (it.tag == 0 || it.separator) continue;
    it.target = target;
    it.window = window;
  }
}

// Cuts to fit and always ends with a zero byte when there is room for one: "Close" with cap 4
// gives "Clo".
void copy_text(const std::string& s, char* out, int cap) {
  if (!out || cap <= 0) return;
  size_t n = std::min(s.size(), (size_t)cap - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

// Holds a reference to a menu for a scope: its receivers may destroy it meanwhile.
class MenuRef {
 public:
  explicit MenuRef(HMENU menu) : menu_(menu) { ShimMenu_Retain(menu_); }
  ~MenuRef() { ShimMenu_Release(menu_); }
  MenuRef(const MenuRef&) = delete;
  MenuRef& operator=(const MenuRef&) = delete;

 private:
  HMENU menu_;
};

// The current key frame's content view, or null.
HWND key_content() { return ShimFrame_Content(ShimPlatform_Get()->key_frame()); }

}  // namespace

// "&File\tCtrl+F" becomes "File" and "A && B" becomes "A & B". Null gives an empty string.
std::string SHIM_MenuText(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p && *p != '\t'; ++p) {
    if (*p == '&') {
      // Steps to the character after the ampersand, which is then copied literally, so a doubled
      // one yields a single "&". An ampersand at the end or just before a tab is dropped.
      ++p;
      if (!*p || *p == '\t') break;
    }
    out += *p;
  }
  if (out.size() > 1023) out.resize(1023);
  return out;
}

void ShimMenu_Retain(HMENU menu) {
  if (menu) ++menu->refs;
}

void ShimMenu_ViewDestroyed(HWND view) {
  bool any = false;
  if (HMENU menu = view->menu) {
    view->menu = nullptr;
    // The view's own reference, released below, keeps the menu alive while the main-menu reference
    // goes.
    if (menu == s_main && !g_shim_terminating) set_main(nullptr);
    SHIM_SetMenuDestination(menu, nullptr);
    ShimMenu_Release(menu);
    any = true;
  }
  // No menu may send to the view once it is gone: a later window could take its address.
  for (HMENU m : s_menus) {
    if (m->delegate == view) m->delegate = nullptr;
    for (ShimMenuItem& it : m->items)
      if (it.window == view) {
        it.window = nullptr;
        it.target = ShimMenuTarget::None;
        any = true;
      }
  }
  // The choice of a popup still being tracked can be recorded as before; only the window that
  // hears about opening menus is forgotten.
  if (s_popup.window == view) s_popup.window = nullptr;
  if (any) changed();
}

// Dropping the last reference frees the menu and releases its submenus in turn; a submenu held
// elsewhere survives. Items have no destructor that does this, so code that removes an item must
// release its submenu itself.
void ShimMenu_Release(HMENU menu) {
  if (!menu || --menu->refs > 0) return;
  for (ShimMenuItem& it : menu->items) ShimMenu_Release(it.submenu);
  if (s_main == menu) s_main = nullptr;
  s_menus.erase(menu);
  delete menu;
}

unsigned ShimMenu_Serial() { return s_serial; }

void ShimMenu_Choose(HMENU menu, int index) {
  if (!menu || index < 0 || index >= (int)menu->items.size()) return;
  // A copy: the item lives through the call whatever its receiver does to the menu.
  ShimMenuItem it = menu->items[(size_t)index];
  // Separators, disabled items, items that open a submenu and items with tag 0 have no command to
  // send.
  if (it.separator || !it.enabled || it.submenu || it.tag == 0) return;
  switch (it.target) {
    case ShimMenuTarget::Popup:
      if (s_popup.active) s_popup.chosen = it.tag;
      break;
    case ShimMenuTarget::Window:
      if (ShimWindow_CanPostMessage(it.window)) SendMessage(it.window, WM_COMMAND, (WPARAM)it.tag, 0);
      break;
    case ShimMenuTarget::App: SHIM_CallApp(APPMSG_MENU_COMMAND, (INT_PTR)it.tag, (INT_PTR)&it); break;
    case ShimMenuTarget::None: break;
  }
}

void ShimMenu_WillOpen(HMENU menu) {
  if (!menu) return;
  HWND to = s_popup.active ? s_popup.window : menu->delegate;
  if (ShimWindow_CanPostMessage(to)) SendMessage(to, WM_INITMENUPOPUP, (WPARAM)menu, 0);
  // A popup's submenu records the choice, also of items its window put in just now.
  if (s_popup.active) set_targets(menu, ShimMenuTarget::Popup, nullptr);
}

HMENU CreatePopupMenu() { return new_menu(); }

HMENU CreatePopupMenuEx(const char* title) {
  HMENU m = new_menu();
  if (title) m->title = SHIM_MenuText(title);
  return m;
}

void DestroyMenu(HMENU menu) {
  if (!menu) return;
  // The menu may live on in a window or as a submenu, so it is silenced before the creator's
  // reference goes.
  SHIM_SetMenuDestination(menu, nullptr);
  ShimMenu_Release(menu);
  changed();
}

// Copies the tree in depth. Item data, images and targets are carried over as they are, but the
// copy has no delegate, and the caller owns its one reference.
HMENU SHIM_DuplicateMenu(HMENU menu) {
  if (!menu) return nullptr;
  HMENU m = new_menu();
  m->title = menu->title;
  m->items = menu->items;
  // The copied items still point at the original's submenus without holding references, so each
  // must be replaced by a duplicate before the copy is used.
  for (ShimMenuItem& it : m->items)
    if (it.submenu) it.submenu = SHIM_DuplicateMenu(it.submenu);
  return m;
}

int GetMenuItemCount(HMENU menu) { return menu ? (int)menu->items.size() : 0; }

HMENU GetSubMenu(HMENU menu, int pos) {
  if (!menu || pos < 0 || pos >= (int)menu->items.size()) return nullptr;
  return menu->items[(size_t)pos].submenu;
}

// -1 marks an item that opens a submenu, even if it has a tag; 0 stands for a separator or a
// position out of range.
int GetMenuItemID(HMENU menu, int pos) {
  if (!menu || pos < 0 || pos >= (int)menu->items.size()) return 0;
  const ShimMenuItem& it = menu->items[(size_t)pos];
  if (it.submenu) return -1;
  return it.separator ? 0 : (int)it.tag;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info) {
  ShimMenuItem* it = find_item(menu, item, by_position);
  if (!it || !info) return FALSE;
  if (info->fMask & MIIM_TYPE) {
    if (it->separator) {
      info->fType = MFT_SEPARATOR;
    } else {
      info->fType = MFT_STRING;
      if (info->dwTypeData && info->cch) copy_text(it->title, info->dwTypeData, info->cch);
    }
  }
  if (info->fMask & MIIM_DATA) info->dwItemData = it->has_data ? it->data : 0;
  if (info->fMask & MIIM_STATE)
    info->fState = (it->checked ? (UINT)MFS_CHECKED : 0u) | (it->enabled ? 0u : (UINT)MFS_GRAYED);
  if (info->fMask & MIIM_ID) info->wID = it->tag;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->submenu;
  return TRUE;
}

// The type is read whatever the mask says, while state, data, id and submenu need their mask bits.
// A submenu passed in must come with a reference the caller gives up.
void InsertMenuItem(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info) {
  if (!menu || !info) return;
  int count = (int)menu->items.size();
  int place = -1;
  if (by_position) {
    place = (int)item;
  } else {
    // Only this menu's own items are searched, not its submenus, unlike the lookup the other calls
    // use.
    for (int i = 0; i < count; ++i)
      if (!menu->items[(size_t)i].separator && menu->items[(size_t)i].tag == item) {
        place = i;
        break;
      }
  }
  // An unknown id, a negative position or one past the end appends. With 3 items, position 3 is
  // already the end.
  if (place < 0 || place > count) place = count;

  ShimMenuItem it;
  if (info->fType == MFT_BITMAP) {
    it.title = "(no image)";
    HGDIOBJ img = (HGDIOBJ)info->dwTypeData;
    if (img && ShimPlatform_Get()->is_bitmap_object(img)) {
      it.image = img;
      it.title.clear();
    }
  } else if (info->fType != 0) {
    // Any type other than MFT_STRING and exactly MFT_BITMAP makes a separator.
    it.separator = true;
  } else {
    it.title = info->dwTypeData ? SHIM_MenuText(info->dwTypeData) : "(null)";
  }
  if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu) {
    it.submenu = info->hSubMenu;  // the caller's reference passes to the menu
    if (!it.separator && !it.image) it.submenu->title = it.title;
  }
  if (info->fMask & MIIM_STATE) {
    it.enabled = !(info->fState & MFS_GRAYED);
    it.checked = (info->fState & MFS_CHECKED) != 0;
  }
  if (info->fMask & MIIM_DATA) {
    it.has_data = true;
    it.data = info->dwItemData;
  }
  if (info->fMask & MIIM_ID) it.tag = info->wID;
  menu->items.insert(menu->items.begin() + place, it);

  // The new item sends its commands where the menu's other items send theirs.
  int n = (int)menu->items.size();
  for (int i = 0; i < n; ++i) {
    // In a long menu only the first six and last five items are asked: with n = 20, indexes 0 to 5
    // and 15 to 19.
    if (n > 14 && i >= 6 && i < n - 5) continue;
    if (i == place) continue;
    const ShimMenuItem& o = menu->items[(size_t)i];
    if (o.target == ShimMenuTarget::None) continue;
    menu->items[(size_t)place].target = o.target;
    menu->items[(size_t)place].window = o.window;
    break;
  }
  changed();
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info) {
  ShimMenuItem* it = find_item(menu, item, by_position);
  if (!it || !info) return FALSE;
  if ((info->fMask & MIIM_TYPE) && info->fType == 0 && info->dwTypeData) {
    it->title = SHIM_MenuText(info->dwTypeData);
    it->separator = false;
    if (it->submenu) it->submenu->title = it->title;
  }
  // Passing the submenu already there must change nothing, since detaching it could drop its last
  // reference before it is stored again. A null handle with the mask bit set removes the submenu.
  if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu != it->submenu) {
    detach_submenu(*it);
    it->submenu = info->hSubMenu;
    if (it->submenu) it->submenu->title = it->title;
  }
  if (info->fMask & MIIM_STATE) {
    it->checked = (info->fState & MFS_CHECKED) != 0;
    it->enabled = !(info->fState & MFS_GRAYED);
  }
  if (info->fMask & MIIM_ID) it->tag = info->wID;
  if (info->fMask & MIIM_DATA) {
    it->has_data = true;
    it->data = info->dwItemData;
  }
  changed();
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  HMENU owner = nullptr;
  ShimMenuItem* it = find_item(menu, item, (flags & MF_BYPOSITION) != 0, &owner);
  if (!it) return FALSE;
  // Erasing the item would not release its submenu, so this has to come first.
  detach_submenu(*it);
  // The item may sit in a submenu, so it is erased from its owner, with its index taken from its
  // distance to the vector's start.
  owner->items.erase(owner->items.begin() + (it - owner->items.data()));
  changed();
  return TRUE;
}

// The text is stored as given, without the ampersand and tab processing of InsertMenuItem, and the
// new item gets no target. A position out of range appends.
int AddMenuItem(HMENU menu, int pos, const char* text, int id) {
  if (!menu) return -1;
  ShimMenuItem it;
  it.title = text ? text : "";
  it.tag = (UINT)id;
  if (pos < 0 || pos > (int)menu->items.size()) pos = (int)menu->items.size();
  menu->items.insert(menu->items.begin() + pos, it);
  changed();
  return 0;
}

void SHIM_Menu_AddMenuItem(HMENU menu, const char* text, int id, int flags) {
  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
  mi.fType = text ? MFT_STRING : MFT_SEPARATOR;
  mi.fState = flags ? (UINT)MFS_GRAYED : 0u;
  mi.wID = (UINT)id;
  mi.dwTypeData = (char*)text;
  InsertMenuItem(menu, (UINT)GetMenuItemCount(menu), TRUE, &mi);
}

void SHIM_InsertMenu(HMENU menu, int item, UINT flags, UINT_PTR id_or_submenu, const char* text) {
  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
  mi.fType = MFT_STRING;
  // The old flags double as state bits: MF_GRAYED (1) lies within MFS_GRAYED (3) and MF_CHECKED
  // equals MFS_CHECKED (8), so flags of 9 give a grayed, checked item.
  mi.fState = flags & ~MF_BYPOSITION;
  mi.wID = (UINT)id_or_submenu;
  mi.dwTypeData = (char*)text;
  if (flags & MF_POPUP) {
    mi.fMask |= MIIM_SUBMENU;
    mi.hSubMenu = (HMENU)id_or_submenu;
    // For a popup the argument is a menu handle, so its truncated value must not stay behind as a
    // command id.
    mi.wID = 0;
    mi.fState &= ~(MF_BYPOSITION | MF_POPUP);
  }
  if (flags & MF_SEPARATOR) {
    // Narrowing the mask leaves a separator with tag 0 and the default state.
    mi.fMask = MIIM_TYPE;
    mi.fType = MFT_SEPARATOR;
    mi.fState &= ~(MF_BYPOSITION | MF_SEPARATOR);
  } else if (flags & MF_BITMAP) {
    mi.fType = MFT_BITMAP;
    mi.fState &= ~MF_BITMAP;
  }
  InsertMenuItem(menu, (UINT)item, (flags & MF_BYPOSITION) != 0, &mi);
}

BOOL SetMenuItemText(HMENU menu, UINT item, UINT flags, const char* text) {
  ShimMenuItem* it = find_item(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return FALSE;
  it->title = SHIM_MenuText(text);
  if (it->submenu) it->submenu->title = it->title;
  changed();
  return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  ShimMenuItem* it = find_item(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return FALSE;
  it->enabled = !(flags & MF_GRAYED);
  changed();
  return TRUE;
}

BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  ShimMenuItem* it = find_item(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return FALSE;
  it->checked = (flags & MF_CHECKED) != 0;
  changed();
  return TRUE;
}

// Function keys map as one run: 0x74 (F5) gives 0xF704 + 4 = 0xF708.
std::uint32_t ShimMenu_VirtualKeyCode(UINT vk) {
  if (vk >= 0x70 && vk <= 0x87) return SHIM_KEY_F1 + (vk - 0x70);
  switch (vk) {
    case 8: return 8;
    case 0x21: return SHIM_KEY_PAGEUP;
    case 0x22: return SHIM_KEY_PAGEDOWN;
    case 0x23: return SHIM_KEY_END;
    case 0x24: return SHIM_KEY_HOME;
    case 0x25: return SHIM_KEY_LEFT;
    case 0x26: return SHIM_KEY_UP;
    case 0x27: return SHIM_KEY_RIGHT;
    case 0x28: return SHIM_KEY_DOWN;
    case 0x2D: return SHIM_KEY_INSERT;
    case 0x2E: return 0x7F;
    case 0x6D: return '-';
    default: return 0;
  }
}

// Without Shift, 'S' is stored as 's'; with Shift it stays 'S' and SHIM_MOD_SHIFT is left out. A
// key with no code stores 0, which clears the equivalent.
BOOL SetMenuItemModifier(HMENU menu, UINT item, UINT flags, UINT key, UINT modifiers) {
  ShimMenuItem* it = find_item(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return FALSE;
  bool shift = (modifiers & FSHIFT) != 0;
  bool letter = key >= 'A' && key <= 'Z';
  std::uint32_t ch = 0;
  static const char kPunct[] = "!\"',./?[\\]|";
  // Punctuation codes overlap virtual keys, and FVIRTKEY tells them apart: 0x2E is '.' without it
  // and Delete with it.
  if (letter || (key >= '0' && key <= '9') || (!(modifiers & FVIRTKEY) && key && std::strchr(kPunct, (int)key)))
    ch = (letter && !shift) ? key + 32 : key;
  else
    ch = ShimMenu_VirtualKeyCode(key);
  // A letter carries Shift in its case; every other key in the modifiers.
  unsigned mods = shift && !letter ? (unsigned)SHIM_MOD_SHIFT : 0u;
  if (modifiers & FALT) mods |= SHIM_MOD_OPTION;
  if (modifiers & FCONTROL) mods |= SHIM_MOD_COMMAND;
  if (modifiers & FLWIN) mods |= SHIM_MOD_CONTROL;
  it->key = ch;
  it->key_mods = mods;
  changed();
  return TRUE;
}

void SHIM_SetMenuDestination(HMENU menu, HWND window) {
  if (!menu) return;
  // A window that takes no messages leaves the menu's present destination untouched; null passes
  // through and clears it.
  if (window && !ShimWindow_TakesMessages(ShimWindow_ViewOf(ShimWindow_Check(window)))) return;
  window = ShimWindow_ViewOf(window);
  menu->delegate = window;
  set_targets(menu, window ? ShimMenuTarget::Window : ShimMenuTarget::None, window);
}

HMENU SHIM_GetCurrentMenu() { return s_main; }

void SHIM_SetCurrentMenu(HMENU menu) {
  if (!menu || g_shim_terminating || menu == s_main) return;
  set_main(menu);
}

BOOL SetMenu(HWND window, HMENU menu) {
  HWND v = ShimWindow_ViewOf(ShimWindow_Check(window));
  if (!v || !ShimWindow_TakesMessages(v) || g_shim_terminating) return FALSE;
  ShimWindowRef keep(v);
  // The view's menu sends its commands to the view; the menu it had sends nothing.
  if (v->menu != menu) {
    // The new menu may be a submenu held only by the old one, so it is retained before the old one
    // is released.
    ShimMenu_Retain(menu);
    HMENU old = v->menu;
    v->menu = menu;
    SHIM_SetMenuDestination(old, nullptr);
    ShimMenu_Release(old);
  }
  // Runs after the old menu was silenced: if the new menu lies inside the old one, the reverse
  // order would wipe its targets again. It also runs when the same menu is set again, which brings
  // later items under the view.
  SHIM_SetMenuDestination(menu, v);
  HWND frame = ShimWindow_Frame(v);
  // Only the content view of the key frame puts its menu up as the main menu at once.
  bool key = frame && ShimWindow_IsContentView(v) && ShimPlatform_Get()->key_frame() == frame;
  if (key && menu != s_main) {
    set_main(menu);
    if (menu) SendMessage(v, WM_INITMENUPOPUP, (WPARAM)menu, 0);
  }
  changed();
  return TRUE;
}

HMENU GetMenu(HWND window) {
  HWND v = ShimWindow_ViewOf(ShimWindow_Check(window));
  return (v && ShimWindow_TakesMessages(v)) ? v->menu : nullptr;
}

void DrawMenuBar(HWND) {}

// The first record with the id wins. The caller owns the new menu, which is empty when the record
// has no create function.
HMENU SHIM_LoadMenu(SHIM_MenuResourceIndex* head, INT_PTR id) {
  for (SHIM_MenuResourceIndex* r = head; r; r = r->_next) {
    if (r->resid != id) continue;
    HMENU m = new_menu();
    if (r->createFunc) r->createFunc(m);
    return m;
  }
  return nullptr;
}

namespace {

// Returns the rows used, closing row included, so the caller can skip them. For "/.BO^O:File",
// "Open", "EN%%%^:", "Quit", the inner call returns 2, the outer index moves by 1 + 2 to "Quit",
// and the result is 4. A closing row at the outermost level ends the list there.
int generate(HMENU menu, const SHIM_MenuListRow* rows, int count) {
  int i = 0;
  while (i < count) {
    const SHIM_MenuListRow& r = rows[i];
    if (r.text && std::strcmp(r.text, "EN%%%^:") == 0) return i + 1;
    if (r.text && std::strncmp(r.text, "/.BO^O:", 7) == 0) {
      HMENU sub = CreatePopupMenuEx(r.text + 7);
      int used = generate(sub, rows + i + 1, count - i - 1);
      MENUITEMINFO mi{};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_TYPE | MIIM_SUBMENU | MIIM_STATE;
      mi.fType = MFT_STRING;
      // The reference from CreatePopupMenuEx passes to the new item, so it is not released here.
      mi.hSubMenu = sub;
      mi.dwTypeData = (char*)r.text + 7;
      InsertMenuItem(menu, (UINT)GetMenuItemCount(menu), TRUE, &mi);
      i += 1 + used;
      continue;
    }
    SHIM_Menu_AddMenuItem(menu, r.text, r.id, r.flags);
    ++i;
  }
  // The rows ran out without a closing row.
  return count;
}

}  // namespace

int SHIM_GenerateMenuFromList(HMENU menu, const SHIM_MenuListRow* rows, int count) {
  if (!menu || !rows || count <= 0) return 0;
  return generate(menu, rows, count);
}

int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*) {
  ReleaseCapture();
  if (!menu) return 0;
  window = ShimWindow_Check(window);
  // Without a window the popup is placed in the key frame's content view, and nobody is notified.
  HWND view = window ? ShimWindow_ViewOf(window) : key_content();
  if (!view) return 0;
  HWND to = (flags & TPM_NONOTIFY) ? nullptr : window;
  if (to && !ShimWindow_TakesMessages(ShimWindow_ViewOf(to))) to = nullptr;
  if (to) to = ShimWindow_ViewOf(to);
  POINT p{x, y - 4};
  ScreenToClient(view, &p);
  ShimWindowRef keep(view);
  MenuRef keep_menu(menu);  // the window may destroy the menu while it opens or is up
  // Saved and put back, so a popup opened while another is tracked does not lose the outer one's
  // state.
  PopupState saved = s_popup;
  s_popup = PopupState{true, to, 0};
  // Set before the window hears of the opening and again afterwards, because its handler may
  // insert items that have no target yet.
  set_targets(menu, ShimMenuTarget::Popup, nullptr);
  if (to) SendMessage(to, WM_INITMENUPOPUP, (WPARAM)menu, 0);
  set_targets(menu, ShimMenuTarget::Popup, nullptr);
  // An unflipped view counts y from its bottom edge: with h = 200, a p.y of 30 becomes 170.
  double py = view->flip ? p.y : view->h - p.y;
  ShimUiPlatform_Get()->popup_menu(menu, view, p.x, py);
  UINT chosen = s_popup.chosen;
  s_popup = saved;
  // Once tracking ends, the items must not go on recording choices. They are left without a
  // target, whatever destination they had before.
  set_targets(menu, ShimMenuTarget::None, nullptr);
  if (!chosen) return 0;
  // With TPM_RETURNCMD the id is the result and no WM_COMMAND is sent. Otherwise 1 means something
  // was chosen, even if no window could be told.
  if (flags & TPM_RETURNCMD) return (int)chosen;
  if (!to) return 1;
  SendMessage(to, WM_COMMAND, (WPARAM)chosen, 0);
  return 1;
}
