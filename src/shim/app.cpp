#include "shim/app.h"

#include <algorithm>
#include <cstring>

#include "shim/dialog.h"
#include "shim/factory.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"

HMENU SHIM_app_stocksysmenu = nullptr;

namespace {

enum class Stage { Idle, Woken, Launched, Terminated };
Stage s_stage = Stage::Idle;
void* s_quit_timer = nullptr;

// The stock menu bar: one application menu with About, Preferences... and Quit.
HMENU make_stock_menu_bar() {
  HMENU app = CreatePopupMenuEx("Zq-Vexel");
  SHIM_Menu_AddMenuItem(app, "About", SHIM_CMD_ABOUT, 0);
  SHIM_Menu_AddMenuItem(app, nullptr, 0, 0);
  SHIM_Menu_AddMenuItem(app, "Preferences...", SHIM_CMD_PREFERENCES, 0);
  SetMenuItemModifier(app, SHIM_CMD_PREFERENCES, MF_BYCOMMAND, ',', FCONTROL);
  SHIM_Menu_AddMenuItem(app, nullptr, 0, 0);
  SHIM_Menu_AddMenuItem(app, "Quit", SHIM_CMD_QUIT, 0);
  SetMenuItemModifier(app, SHIM_CMD_QUIT, MF_BYCOMMAND, 'Q', FVIRTKEY | FCONTROL);
  for (ShimMenuItem& it : app->items)
    if (it.tag) it.target = ShimMenuTarget::App;
  HMENU bar = CreatePopupMenu();
  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_TYPE | MIIM_SUBMENU;
  mi.hSubMenu = app;
  mi.dwTypeData = (char*)"Zq-Vexel";
  InsertMenuItem(bar, 0, TRUE, &mi);
  return bar;
}

void quit_tick(void*) {
  ShimPlatform_Get()->timer_stop(s_quit_timer);
  s_quit_timer = nullptr;
  if (ShimFrame_List().empty()) SHIM_PostQuitMessage(nullptr);
}

// A multi-line text field (the layer's text views).
bool is_text_view(HWND w) {
  return w && w->kind == ShimKind::TextField && (w->style & (SHIM_ES_MULTILINE | SHIM_ES_SCROLLING));
}

// Where Escape cancels to: a one-line field in a plain view of its own (the
// GUI core's in-place entry) cancels to that view, as its Return ends there
// with IDOK; any other control cancels its window.
HWND cancel_target(HWND target, HWND content) {
  HWND holder = target->kind == ShimKind::TextField ? target->parent : nullptr;
  bool plain = holder && holder != content && holder->kind == ShimKind::View && holder->wndproc && !holder->dlgproc &&
               holder->destroy_state == 0;
  return plain ? holder : content;
}

// Finds an enabled item whose key equivalent is the key, through the submenus.
bool find_key_item(HMENU menu, std::uint32_t ch, unsigned mods, HMENU* owner, int* index) {
  if (!menu) return false;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const ShimMenuItem& it = menu->items[i];
    if (it.submenu) {
      if (it.enabled && find_key_item(it.submenu, ch, mods, owner, index)) return true;
      continue;
    }
    if (it.key && it.enabled && it.key == ch && it.key_mods == mods) {
      *owner = menu;
      *index = (int)i;
      return true;
    }
  }
  return false;
}

// The key-equivalent character and modifiers of a virtual key with key flags.
bool key_equivalent(int vk, int flags, std::uint32_t* ch, unsigned* mods) {
  *mods = 0;
  if (flags & FCONTROL) *mods |= SHIM_MOD_COMMAND;
  if (flags & FALT) *mods |= SHIM_MOD_OPTION;
  if (flags & FLWIN) *mods |= SHIM_MOD_CONTROL;
  if (!*mods) return false;  // plain keys are typing, never menu commands
  if (vk >= 'A' && vk <= 'Z') {
    *ch = (flags & FSHIFT) ? (std::uint32_t)vk : (std::uint32_t)vk + 32;
    return true;
  }
  if (flags & FSHIFT) *mods |= SHIM_MOD_SHIFT;
  if (!(flags & FVIRTKEY) || (vk >= '0' && vk <= '9')) {
    *ch = (std::uint32_t)vk;
    return true;
  }
  *ch = ShimMenu_VirtualKeyCode((UINT)vk);
  return *ch != 0;
}

// The key's window and control are still there after the application looked
// at the key: it may have destroyed either, the window being taken out of the
// list of frames and its content view destroyed while the control is not.
bool still_up(HWND frame, HWND target) {
  std::vector<HWND> frames = ShimFrame_List();
  if (std::find(frames.begin(), frames.end(), frame) == frames.end()) return false;
  HWND content = ShimFrame_Content(frame);
  if (!content || content->destroy_state != 0) return false;
  return target->destroy_state == 0 && ShimWindow_Frame(target) == frame;
}

}  // namespace

INT_PTR SHIM_CallApp(int msg, INT_PTR parm1, INT_PTR parm2) { return SHIMAppMain ? SHIMAppMain(msg, parm1, parm2) : 0; }

void ShimApp_Init() {
  if (s_stage != Stage::Idle) return;
  s_stage = Stage::Woken;
  SHIM_Internal_PostMessage_Init();
  HMENU bar = make_stock_menu_bar();
  SHIM_SetCurrentMenu(bar);
  ShimMenu_Release(bar);  // the application's main menu holds it now
  if (HMENU sub = GetSubMenu(SHIM_GetCurrentMenu(), 0)) SHIM_app_stocksysmenu = SHIM_DuplicateMenu(sub);
  SHIM_CallApp(APPMSG_INIT, 0, 0);
}

void ShimApp_Launched() {
  if (s_stage != Stage::Woken) return;
  s_stage = Stage::Launched;
  SHIM_CallApp(APPMSG_LAUNCHED, 0, 0);
}

bool ShimApp_OpenFile(const char* path) {
  if (!path || !*path || std::strlen(path) > kShimMaxDocumentPath) return false;
  char buf[kShimMaxDocumentPath + 1];
  std::strcpy(buf, path);
  // The application opens the file or keeps it until its window exists; only
  // a negative answer is a refusal.
  return SHIM_CallApp(APPMSG_OPEN_DOCUMENT, (INT_PTR)buf, 0) >= 0;
}

int SHIM_GetOSXVersion() { return kShimSystemVersion; }

bool ShimApp_NewDocument() { return SHIM_CallApp(APPMSG_NEW_DOCUMENT, 0, 0) > 0; }
bool ShimApp_ShouldOpenUntitled() { return SHIM_CallApp(APPMSG_QUERY_NEW_DOCUMENT, 0, 0) > 0; }

int ShimApp_ShouldTerminate() { return SHIM_CallApp(APPMSG_QUERY_TERMINATE, 0, 0) > 0 ? 2 : 1; }

void ShimApp_WillTerminate() { SHIM_CallApp(APPMSG_TERMINATING, 0, 0); }

void ShimApp_QuitPosted() {
  if (s_stage != Stage::Idle) ShimApp_Terminate();
}

bool ShimApp_Terminate() {
  if (s_stage == Stage::Terminated) return true;
  if (ShimApp_ShouldTerminate() == 2) {
    g_shim_terminating = false;  // the application keeps running
    return false;
  }
  s_stage = Stage::Terminated;
  g_shim_terminating = true;
  ShimApp_WillTerminate();
  ShimUiPlatform_Get()->quit();
  return true;
}

bool ShimApp_Terminated() { return s_stage == Stage::Terminated; }

void ShimApp_FrameDestroyed(HWND frame) {
  if (s_stage != Stage::Launched || s_quit_timer) return;
  for (HWND f : ShimFrame_List())
    if (f != frame) return;
  // The last window closed: the application ends once the closing is done.
  s_quit_timer = ShimPlatform_Get()->timer_start(0, quit_tick, nullptr);
}

void ShimApp_Activation(bool active) {
  if (SHIM_CallApp(APPMSG_ACTIVATION, active ? 1 : 0, 0) == 0) SHIM_BroadcastMessage(WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

bool ShimApp_KeyEvent(bool down, int vk, int flags, void* native) {
  ShimPlatform* pf = ShimPlatform_Get();
  HWND frame = pf->key_frame();
  HWND target = frame ? pf->focused_view() : nullptr;
  if (target && ShimWindow_Frame(target) != frame) target = nullptr;
  // An alert or a file panel is the modal window: the desktop keeps the key
  // from the layer's windows behind it.
  if (ShimDialog_PanelInFront()) return false;
  bool modal = ShimDialog_CurrentModal() != nullptr;

  // The application may destroy the focused control, or the window, while it looks at the key.
  ShimWindowRef keep_frame(frame), keep_target(target);
  if (!modal && (!frame || target)) {
    MSG msg{target, down ? (UINT)WM_KEYDOWN : (UINT)WM_KEYUP, (WPARAM)vk, (LPARAM)flags, 0, POINT{0, 0}};
    if (SHIM_CallApp(APPMSG_KEY_EVENT, (INT_PTR)&msg, (INT_PTR)native) > 0) return true;
    if (target && !still_up(frame, target)) return false;
  }
  if (!down || !frame) return false;
  HWND content = ShimFrame_Content(frame);
  if (!target || !ShimWindow_TakesMessages(content)) return false;
  ShimWindowRef keep(content);

  bool command_alone = flags == FCONTROL || flags == (FCONTROL | FVIRTKEY);
  if (command_alone && (vk == 'C' || vk == 'X' || vk == 'V') && target->kind == ShimKind::TextField)
    return false;  // the text field copies, cuts and pastes itself, read-only or not
  if (command_alone && vk == 'W') {
    SendMessage(content, WM_COMMAND, IDCANCEL, 0);
    return true;
  }
  // Escape cancels the window from anywhere in it but a text: in a text
  // field Shift+Escape leaves the field; Escape alone leaves an editable text
  // view and cancels from a one-line field or a read-only text.
  if (vk == VK_ESCAPE && (flags & ~(FVIRTKEY | FSHIFT)) == 0) {
    bool text = target->kind == ShimKind::TextField;
    if (text && ((flags & FSHIFT) || (target->editable && is_text_view(target)))) {
      SetFocus(content);
      return true;
    }
    // A view of its own (the editor's) keeps Escape as a key when the
    // window's procedure leaves the cancel unanswered.
    bool own_view = target->kind == ShimKind::View && target != content;
    LRESULT handled = SendMessage(cancel_target(target, content), WM_COMMAND, IDCANCEL, 0);
    return handled != 0 || !own_view || !ShimWindow_IsLive(target);
  }
  // Return presses the default button, except in a text field, which reports its own action.
  if (vk == VK_RETURN && (flags & ~FVIRTKEY) == 0 && target->kind != ShimKind::TextField) {
    HWND def = ShimDialog_DefaultButton(content);
    if (def && def->enabled && !def->hidden) {
      ShimControl_Action(def, false);
      return true;
    }
  }
  // Key equivalents of the menu the window shows.
  std::uint32_t ch;
  unsigned mods;
  HMENU menu = content->menu ? content->menu : SHIM_GetCurrentMenu();
  HMENU owner;
  int index;
  if (!modal && key_equivalent(vk, flags, &ch, &mods) && find_key_item(menu, ch, mods, &owner, &index)) {
    ShimMenu_Choose(owner, index);
    return true;
  }
  return false;
}
