#include "fx/igraphicslinux.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "fx/ipopupmenu.h"
#include "fx/param.h"
#include "pix/png.h"
#include "shim/events.h"
#include "shim/factory.h"
#include "shim/glview.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/msgbox.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"
#include "shim/window.h"

namespace {

const UINT_PTR kFrameTimer = 1;
const int kEntryFieldId = 1000;  // not IDOK, which Return sends

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Home() {
  const char* home = getenv("HOME");
  return home && *home ? home : "/";
}

std::string ConfigHome() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  return xdg && *xdg == '/' ? xdg : Home() + "/.config";
}

// The folder the user's XDG folder list names for kind ("DESKTOP",
// "MUSIC"), or "".
std::string XdgUserDir(const char* kind) {
  std::ifstream dirs(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const std::string key = std::string("XDG_") + kind + "_DIR=\"";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (!v.empty() && v.back() == '"') v.pop_back();
    if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
    return v;
  }
  return "";
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

// The last path component of name.
const char* BaseName(const char* name) {
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// The file-panel filter of blank-separated extensions: one type with all of them.
std::string PanelFilter(const char* extensions) {
  std::string list, patterns;
  for (const char* p = extensions ? extensions : ""; *p;) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (end > p) {
      std::string ext(p, end);
      list += (list.empty() ? "" : " ") + ext;
      patterns += (patterns.empty() ? "*." : ";*.") + ext;
    }
    p = end;
  }
  if (patterns.empty()) return std::string("All files\0*.*\0\0", 16);
  std::string f = "Files (" + list + ")";
  f.push_back('\0');
  f += patterns;
  f.push_back('\0');
  f.push_back('\0');
  return f;
}

// An item text as the window layer's menus show it as given: '&' doubled
// (a single one marks a mnemonic and is not shown), a tab as a space (the
// layer ends an item's text at a tab).
std::string MenuItemText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += '&';
    out += c == '\t' ? ' ' : c;
  }
  return out;
}

// Builds a window-layer menu of a popup menu; item ids encode the menu (its
// index in menus) and the item: id = (menu index << 16) | (item + 1).
HMENU BuildMenu(IPopupMenu* menu, std::vector<IPopupMenu*>* menus) {
  HMENU h = CreatePopupMenu();
  UINT menuIdx = (UINT)menus->size();
  menus->push_back(menu);
  static const char* kFormats[] = {"", "%1d: ", "%02d: ", "%03d: "};
  for (int i = 0; i < menu->GetNItems(); ++i) {
    IPopupMenuItem* item = menu->GetItem(i);
    if (item->GetIsSeparator()) {
      SHIM_InsertMenu(h, i, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::string text = MenuItemText(item->GetText());
    if (menu->GetPrefix() > 0) {
      char number[16];
      snprintf(number, sizeof number, kFormats[menu->GetPrefix()], i + 1);
      text = number + text;
    }
    if (item->GetIsTitle()) text = "    " + text;
    if (item->GetSubmenu()) {
      HMENU sub = BuildMenu(item->GetSubmenu(), menus);
      SHIM_InsertMenu(h, i, MF_BYPOSITION | MF_POPUP, (UINT_PTR)sub, text.c_str());
      continue;
    }
    UINT flags = MF_BYPOSITION;
    if (item->GetChecked()) flags |= MF_CHECKED;
    if (!item->GetEnabled()) flags |= MF_GRAYED;
    SHIM_InsertMenu(h, i, flags, (menuIdx << 16) | (UINT)(i + 1), text.c_str());
  }
  return h;
}

std::uint32_t Argb(const IColor& c) {
  auto byte = [](int v) { return (std::uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
  return byte(c.A) << 24 | byte(c.R) << 16 | byte(c.G) << 8 | byte(c.B);
}

// The in-place field's look from a control's text style: its face in bold at
// nine tenths of its size, the entry's colours, the caret in the text colour.
ShimPlatform::FieldStyle EntryStyle(const IText& text) {
  ShimPlatform::FieldStyle style;
  style.face = text.mFont;
  style.bold = true;
  style.size = (int)(text.mSize * 0.9);
  style.text = style.caret = Argb(text.mTextEntryFGColor);
  style.background = Argb(text.mTextEntryBGColor);
  return style;
}

bool IsModifierKey(int vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN; }

// Ctrl is Command (and, with the left button, a right click too); Alt is
// Option; Super is Control.
IMouseMod ModOfFlags(int flags) {
  bool cmd = (flags & FCONTROL) != 0;
  return IMouseMod(true, cmd, (flags & FSHIFT) != 0, (flags & FLWIN) != 0, (flags & FALT) != 0, cmd);
}

int AsyncFlags() {
  int f = 0;
  if (GetAsyncKeyState(VK_SHIFT)) f |= FSHIFT;
  if (GetAsyncKeyState(VK_CONTROL)) f |= FCONTROL;
  if (GetAsyncKeyState(VK_MENU)) f |= FALT;
  if (GetAsyncKeyState(VK_LWIN)) f |= FLWIN;
  return f;
}

}  // namespace

int IGraphicsLinux::KeyCode(int vk, int flags) {
  bool virt = (flags & FVIRTKEY) != 0;
  if (virt) {
    switch (vk) {
      case VK_UP: return 1;
      case VK_DOWN: return 2;
      case VK_LEFT: return 3;
      case VK_RIGHT: return 4;
      case VK_SPACE: return 0;
      default: break;
    }
    if (vk >= '0' && vk <= '9') return vk - '0' + 5;
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 15;
    if (vk < 13 && vk != VK_BACK) return -2;
    return 41;
  }
  if (vk >= 'a' && vk <= 'z') return vk - 'a' + 15;
  if (vk < 13) return -2;
  return 41;
}

IGraphicsLinux::IGraphicsLinux(IFxBase* plug, int w, int h, int fps) : IGraphics(plug, w, h, fps) {}

IGraphicsLinux::~IGraphicsLinux() {
  RemoveSubWindow();
  CloseWindow();
}

// ---- the view -------------------------------------------------------------------

void* IGraphicsLinux::OpenWindow(void* parent) {
  if (mView) return mView;
  CloseWindow();
  HWND view = ShimView_Create((HWND)parent, ViewProc, 0);
  if (!view) return nullptr;
  SetWindowLong(view, GWL_USERDATA, (LONG_PTR)this);
  SetWindowPos(view, nullptr, 0, 0, mWidth, mHeight, SWP_NOZORDER);
  ShowWindow(view, SW_SHOW);
  bool ok = SHIM_SetViewGL(view, true) && SHIM_SetGLContextToView(view) && CheckGLVersion();
  if (!ok) {
    fprintf(stderr, "couldn't attach gui\n");
    SetWindowLong(view, GWL_USERDATA, 0);
    DestroyWindow(view);
    return nullptr;
  }
  mView = view;
  ShimView_SetKeyMode(view, 2);
  SetWindowLong(view, GWL_EXSTYLE, WS_EX_ACCEPTFILES);
  mWholeFrame = true;
  mTicksSinceOpen = 0;
  SetTimer(view, kFrameTimer, 1000 / (UINT)mFPS, nullptr);
  SetFocus(view);
  UpdateTooltips();
  return view;
}

void IGraphicsLinux::CloseWindow() {
  if (!mView) return;
  HWND view = mView;
  EndUserInput(false);
  ViewGone();
  SetWindowLong(view, GWL_USERDATA, 0);
  DestroyWindow(view);
}

// The view is going: OpenGL resources go while its context still exists,
// each released in the context it was made in even when the view can no
// longer be made current (its window is being destroyed); a context released
// before took them with it. A view opened later makes its own.
void IGraphicsLinux::ViewGone() {
  HWND view = mView;
  mView = nullptr;
  KillTimer(view, kFrameTimer);
  if (!SHIM_SetGLContextToView(view)) SHIM_SetGLContextToView(nullptr);
  ResetGL();
  mButtonDown = 0;
}

void IGraphicsLinux::AttachSubWindow(void* hostWindow) {
  unsigned long host = (unsigned long)(uintptr_t)hostWindow;
  RECT r;
  if (mView || !ShimPlatform_Get()->foreign_window_rect(host, &r)) return;
  int hostW = r.right - r.left, hostH = r.bottom - r.top;
  int x = r.left + (hostW > mWidth ? (hostW - mWidth) / 2 : 0);
  int y = r.top + (hostH > mHeight ? (hostH - mHeight) / 2 : 0);  // r.top is the lower edge
  HWND frame = ShimFrame_Create(x, y, mWidth, mHeight, 0, nullptr);
  if (!OpenWindow(ShimFrame_Content(frame))) {
    DestroyWindow(frame);
    return;
  }
  mSubFrame = frame;
  ShimPlatform_Get()->set_transient_for_foreign(frame, host);
  ShowWindow(frame, SW_SHOW);
  SetForegroundWindow(frame);
  SetFocus(mView);
}

void IGraphicsLinux::RemoveSubWindow() {
  if (!mSubFrame) return;
  HWND frame = mSubFrame;
  mSubFrame = nullptr;
  CloseWindow();
  if (!ShimWindow_IsLive(frame)) return;
  ShowWindow(frame, SW_HIDE);
  DestroyWindow(frame);
}

int IGraphicsLinux::GetUserOSVersion() {
  struct utsname u;
  int major = 0, minor = 0, patch = 0;
  if (uname(&u) != 0 || sscanf(u.release, "%d.%d.%d", &major, &minor, &patch) < 1) return 0;
  auto digit = [](int v) { return v < 0 ? 0 : v > 9 ? 9 : v; };
  major %= 100;
  return (major / 10) << 12 | (major % 10) << 8 | digit(minor) << 4 | digit(patch);
}

bool IGraphicsLinux::Resize(int w, int h) {
  if (w == mWidth && h == mHeight) return true;
  BASE_MutexLock lock(GetMutex());
  mIsResizing = true;
  bool resized = IGraphics::Resize(w, h);
  if (resized) {
    mWholeFrame = true;
    mTicksSinceOpen = 0;
    if (mView) SetWindowPos(mView, nullptr, 0, 0, w, h, SWP_NOZORDER);
  }
  mIsResizing = false;
  return resized;
}

void IGraphicsLinux::RunFrame(bool always) {
  if (!mView || mIsResizing) return;
  IRECT r;
  IsDirty(&r);
  if (!mView) return;  // an idle hook closed the view
  IRECT all(0, 0, mWidth, mHeight);
  // A tick with nothing new draws nothing: the window keeps its picture. It
  // is shown again without composing anything, as what was shown before the
  // window could be seen (before the desktop mapped it) is lost, and an
  // exposure is not always reported: at every tick of the first second
  // after opening or a resize, then once a second.
  always = always || mWholeFrame;
  if (!always && !TickNeedsFrame()) {
    if (mTicksSinceOpen < mFPS) mTicksSinceOpen++;
    if (++mTicksSinceShown < mFPS && mTicksSinceOpen >= mFPS) return;
    BASE_MutexLock lock(GetMutex());
    if (SHIM_SetGLContextToView(mView)) Present(all);
    return;
  }
  BASE_MutexLock lock(GetMutex());
  if (!SHIM_SetGLContextToView(mView)) return;
  IRECT shown = all;
  // A whole frame paints every control: the window's picture may hold
  // nothing yet (a new view, size or context), nor may the cached one.
  if (mWholeFrame) r = all;
  if (always)
    DrawFrame(&r);
  else
    shown = DrawPartialFrame(&r);
  mWholeFrame = false;
  if (!shown.Empty()) Present(shown);
}

// The new context (current now) holds none of the objects made in the old
// one, nor the window's picture: the core and its controls forget theirs
// (deleting their names here touches nothing, as nothing was made in the new
// context yet) and the next frame composes everything again.
void IGraphicsLinux::OnContextReset() {
  BASE_MutexLock lock(GetMutex());
  ResetGL();
  SetAllControlsDirty();
  mWholeFrame = true;
  mTicksSinceOpen = 0;
}

// The back buffer always holds the whole picture: it is never swapped, so a
// partial frame composes only what changed into it, and only that part is
// copied to the front buffer, which the window shows.
void IGraphicsLinux::Present(const IRECT& r) {
  mTicksSinceShown = 0;
  ShowComposed(r);
}

LRESULT IGraphicsLinux::ViewProc(HWND view, UINT msg, WPARAM wp, LPARAM lp) {
  IGraphicsLinux* g = (IGraphicsLinux*)GetWindowLong(view, GWL_USERDATA);
  if (g && g->mView == view) return g->OnViewMessage(msg, wp, lp);
  return DefWindowProc(view, msg, wp, lp);
}

LRESULT IGraphicsLinux::OnViewMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp == kFrameTimer) RunFrame(false);
      return 0;
    case WM_PAINT: RunFrame(true); return 0;
    case SHIM_WM_GLCONTEXTRESET: OnContextReset(); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEMOVE: OnMouse(msg, SHIM_PointX(lp) - kGUIPointerOffset, SHIM_PointY(lp) - kGUIPointerOffset); return 0;
    case WM_MOUSEWHEEL: {
      EndUserInput(true);
      POINT p{SHIM_PointX(lp), SHIM_PointY(lp)};
      ScreenToClient(mView, &p);
      IMouseMod mod = ModOfFlags(AsyncFlags());
      OnMouseWheel(p.x - kGUIPointerOffset, p.y - kGUIPointerOffset, &mod, (short)HIWORD(wp) / 60.0);
      return 0;
    }
    case WM_MOUSELEAVE:
      if (!mButtonDown) OnMouseOut();
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: return OnKey(msg == WM_KEYDOWN, (int)wp, (int)lp) ? 0 : SHIM_KEY_NOT_HANDLED;
    case WM_DROPFILES: OnDrop((void*)wp); return 0;
    case WM_DESTROY:
      EndUserInput(false);
      ViewGone();
      return 0;
    default: return DefWindowProc(mView, msg, wp, lp);
  }
}

IMouseMod IGraphicsLinux::MouseMod(bool right) {
  IMouseMod mod = ModOfFlags(AsyncFlags());
  if (right) {
    mod.L = false;
    mod.R = true;
    mod.Cmd = false;
  }
  return mod;
}

void IGraphicsLinux::OnMouse(UINT msg, int x, int y) {
  if (!mView) return;
  mPrevX = x;
  mPrevY = y;
  bool right = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP || msg == WM_RBUTTONDBLCLK;
  IMouseMod mod = MouseMod(right);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:  // a right button never double-clicks
      mButtonDown = right ? 2 : 1;
      SetCapture(mView);
      OnMouseDown(x, y, &mod);
      break;
    case WM_LBUTTONDBLCLK:
      mButtonDown = 1;
      SetCapture(mView);
      OnMouseDblClick(x, y, &mod);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      mButtonDown = 0;
      if (GetCapture() == mView) ReleaseCapture();
      OnMouseUp(x, y, &mod);
      break;
    default:  // WM_MOUSEMOVE
      if (!mButtonDown) {
        OnMouseOver(x, y, &mod);
      } else if (!mEntryView) {
        IMouseMod drag = MouseMod(mButtonDown == 2);
        OnMouseDrag(x, y, &drag);
      }
      break;
  }
}

bool IGraphicsLinux::OnKey(bool down, int vk, int flags) {
  IMouseMod mod = ModOfFlags(flags);
  if (IsModifierKey(vk)) {
    IGraphics::OnKeyDown(mPrevX, mPrevY, -1, &mod);
    return true;
  }
  if (!down) return false;
  int key = KeyCode(vk, flags);
  if (key == -2) return false;
  return IGraphics::OnKeyDown(mPrevX, mPrevY, key, &mod);
}

void IGraphicsLinux::OnDrop(void* drop) {
  UINT len = DragQueryFile(drop, 0, nullptr, 0);
  if (len == 0) return;
  std::vector<char> path(len + 1);
  DragQueryFile(drop, 0, path.data(), len + 1);
  OnFilesDropped(path.data());
}

// ---- popup menus and text entry -----------------------------------------------------

void IGraphicsLinux::EndMouseGesture() {
  ReleaseMouseCapture();
  mButtonDown = 0;
  if (mView && GetCapture() == mView) ReleaseCapture();
}

IPopupMenu* IGraphicsLinux::CreateIPopupMenu(IPopupMenu* menu, IRECT* r) {
  EndMouseGesture();
  if (!mView || !menu || !r) return nullptr;
  std::vector<IPopupMenu*> menus;
  HMENU h = BuildMenu(menu, &menus);
  POINT p{r->L, r->B};  // the layer opens the menu 4 pixels below
  ClientToScreen(mView, &p);
  int id = TrackPopupMenu(h, TPM_RETURNCMD | TPM_NONOTIFY, p.x, p.y, 0, mView, nullptr);
  DestroyMenu(h);
  UINT menuIdx = (UINT)id >> 16;
  int item = (id & 0xFFFF) - 1;
  if (id <= 0 || menuIdx >= menus.size() || item < 0) return nullptr;
  menus[menuIdx]->SetChosenItemIdx(item);
  return menus[menuIdx];
}

void IGraphicsLinux::CreateTextEntry(IControl* control, IText* text, IRECT* r, const char* str, IParam* param) {
  if (!mView || !control || !r || mEntryView) return;
  HWND entry = ShimView_Create(mView, EntryProc, 0);
  if (!entry) return;
  SetWindowLong(entry, GWL_USERDATA, (LONG_PTR)this);
  SetWindowPos(entry, nullptr, r->L, r->T, r->W(), r->H(), SWP_NOZORDER);
  int align = text && text->mAlign == IText::kAlignCenter ? SHIM_ES_CENTER
              : text && text->mAlign == IText::kAlignFar  ? SHIM_ES_RIGHT
                                                          : 0;
  HWND field =
      ShimControl_Create(ShimKind::TextField, entry, kEntryFieldId, str ? str : "", align, 0, 0, r->W(), r->H());
  mEntryView = entry;
  mEntryField = field;
  mEdControl = control;
  mEdParam = param;
  mFormatter = TextEntryFormatter();
  if (param) {
    IParam::EParamType type = param->Type();
    if (type == IParam::kTypeBool || type == IParam::kTypeInt || type == IParam::kTypeEnum)
      mFormatter.SetAcceptableCharacterSet("0123456789-+");
    else if (type == IParam::kTypeDouble)
      mFormatter.SetAcceptableCharacterSet("0123456789.-+");
    mFormatter.SetMaximumLength(control->GetTextEntryLength());
  }
  if (text) ShimPlatform_Get()->text_field_style(field, EntryStyle(*text));
  mEntryText.Set(str ? str : "");
  ShowWindow(field, SW_SHOW);
  ShowWindow(entry, SW_SHOW);
  SetFocus(field);
  SendMessage(field, EM_SETSEL, 0, -1);
}

void IGraphicsLinux::ForceEndUserEdit() { EndUserInput(true); }

void IGraphicsLinux::ControlLeaving(IControl* control) {
  if (mEntryView && control == mEdControl) EndUserInput(false);
}

LRESULT IGraphicsLinux::EntryProc(HWND view, UINT msg, WPARAM wp, LPARAM lp) {
  IGraphicsLinux* g = (IGraphicsLinux*)GetWindowLong(view, GWL_USERDATA);
  if (!g || g->mEntryView != view) return DefWindowProc(view, msg, wp, lp);
  if (msg == WM_COMMAND) {
    int code = (int)HIWORD(wp), id = (int)LOWORD(wp);
    if (id == kEntryFieldId && code == EN_CHANGE) g->OnEntryChanged();
    if ((id == kEntryFieldId && code == EN_KILLFOCUS) || (id == IDOK && code == BN_CLICKED)) g->EndUserInput(true);
    if (id == IDCANCEL) g->EndUserInput(false);
    return 0;
  }
  if (msg == WM_KEYDOWN && wp == VK_ESCAPE) {
    g->EndUserInput(false);
    return 0;
  }
  return DefWindowProc(view, msg, wp, lp);
}

// Refuses an edit the formatter refuses (a character a number may not
// contain, more characters than the control allows, a value above the
// limit): the field shows the last accepted text.
void IGraphicsLinux::OnEntryChanged() {
  // The whole text, however long: the buffer grows while the text fills it.
  std::vector<char> buf(1024);
  while (true) {
    GetDlgItemText(mEntryView, kEntryFieldId, buf.data(), (int)buf.size());
    if (std::strlen(buf.data()) + 1 < buf.size() || buf.size() > (1u << 30)) break;
    buf.resize(buf.size() * 2);
  }
  if (mFormatter.IsPartialStringValid(buf.data())) {
    mEntryText.Set(buf.data());
    return;
  }
  SetDlgItemText(mEntryView, kEntryFieldId, mEntryText.Get());
  int end = mEntryText.GetLength();
  SendMessage(mEntryField, EM_SETSEL, (WPARAM)end, end);
}

void IGraphicsLinux::EndUserInput(bool commit) {
  if (!mEntryView) return;
  // The commit is an event of its own: a value that resizes the GUI drops
  // the controls, the edited one too, which must outlive its own handler.
  EventScope scope(this);
  HWND entry = mEntryView;
  IControl* control = mEdControl;
  IParam* param = mEdParam;
  BASE_String text(mEntryText.Get());
  mEntryView = mEntryField = nullptr;
  mEdControl = nullptr;
  mEdParam = nullptr;
  SetWindowLong(entry, GWL_USERDATA, 0);
  DestroyWindow(entry);
  if (mView) SetFocus(mView);
  if (!commit) return;
  if (param)
    SetFromStringAfterPrompt(control, param, text.Get());
  else
    control->TextFromTextEntry(text.Get());
}

// ---- platform services ------------------------------------------------------------------

int IGraphicsLinux::ShowMessageBox(const char* text, const char* caption, int type) {
  EndMouseGesture();
  // Any type but these shows the default button alone.
  UINT buttons = type == MB_OKCANCEL || type == MB_YESNOCANCEL || type == MB_YESNO ? (UINT)type : MB_OK;
  return MessageBox(mView, text, caption, buttons);
}

void IGraphicsLinux::HostPath(BASE_String* path) { path->Set(ExecutablePath().c_str()); }

void IGraphicsLinux::PluginPath(BASE_String* path) {
  std::string exe = ExecutablePath();
  path->Set(exe.substr(0, exe.rfind('/') + 1).c_str());
}

void IGraphicsLinux::DesktopPath(BASE_String* path) {
  std::string desktop = XdgUserDir("DESKTOP");
  if (!IsFolder(desktop)) desktop = Home() + "/Desktop";
  path->Set(IsFolder(desktop) ? desktop.c_str() : Home().c_str());
}

void IGraphicsLinux::ResourcePath(BASE_String* path, const char* name) {
  if (!name || !*BaseName(name)) return;
  std::string full = std::string(SHIM_ResourceFolder()) + "/" + BaseName(name);
  if (access(full.c_str(), R_OK) == 0) path->Set(full.c_str());
}

void IGraphicsLinux::GetResourceDir(BASE_String* dir) {
  dir->Set(IsFolder(SHIM_ResourceFolder()) ? (std::string(SHIM_ResourceFolder()) + "/").c_str() : "");
}

void IGraphicsLinux::AppSupportPath(BASE_String* path, bool isSystem) {
  path->Set(isSystem ? "/etc/xdg" : ConfigHome().c_str());
}

void IGraphicsLinux::SandboxSafeAppSupportPath(BASE_String* path) {
  std::string music = XdgUserDir("MUSIC");
  path->Set(music.empty() ? (Home() + "/Music").c_str() : music.c_str());
}

void IGraphicsLinux::PromptForFile(BASE_String* file, EFileAction action, BASE_String* dir, const char* extensions) {
  if (!mView) {
    file->Set("");
    return;
  }
  EndMouseGesture();
  std::string name = file->Get();
  if (!dir->GetLength()) {
    BASE_String desktop;
    DesktopPath(&desktop);
    dir->Set(desktop.Get());
  }
  file->Set("");
  std::string filter = PanelFilter(extensions);
  std::string chosen;
  if (action == kFileSave) {
    std::vector<char> out(kShimMaxPanelPath + 1);
    if (BrowseForSaveFile("Save", dir->Get(), name.c_str(), filter.c_str(), out.data(), (int)out.size()))
      chosen = out.data();
  } else {
    char* list = BrowseForFiles("Open", dir->Get(), name.c_str(), false, filter.c_str());
    if (list) chosen = list;
    free(list);
  }
  if (chosen.empty()) return;
  file->Set(chosen.c_str());
  dir->Set(chosen.substr(0, chosen.rfind('/') + 1).c_str());
}

bool IGraphicsLinux::OpenURL(const char* url, const char*, const char*, const char*) {
  return url && *url && ShimUiPlatform_Get()->open_uri(url, "");
}

bool IGraphicsLinux::GetTextFromClipboard(BASE_String* text) {
  std::string t;
  bool ok = ShimPlatform_Get()->clipboard_text(&t);
  text->Set(ok ? t.c_str() : "");
  return ok;
}

void IGraphicsLinux::HideMouseCursor() {
  if (mCursorHidden) return;
  POINT p;
  GetCursorPos(&p);
  mHiddenMousePointX = p.x;
  mHiddenMousePointY = p.y;
  SHIM_ShowCursor(false);
  mCursorHidden = true;
}

void IGraphicsLinux::ShowMouseCursor() {
  if (!mCursorHidden) return;
  SHIM_SetCursorPos(mHiddenMousePointX, mHiddenMousePointY);
  SHIM_ShowCursor(true);
  mCursorHidden = false;
}

bool IGraphicsLinux::GetScreenResolution(int* w, int* h) {
  *w = GetSystemMetrics(SM_CXSCREEN);
  *h = GetSystemMetrics(SM_CYSCREEN);
  return true;
}

PIX_IBitmap* IGraphicsLinux::OSLoadBitmap(int, const char* name) {
  if (!name) return nullptr;
  const char* dot = strrchr(name, '.');
  if (!dot || strcasecmp(dot + 1, "png") != 0) return nullptr;
  BASE_String path;
  ResourcePath(&path, name);
  return path.GetLength() ? PIX_LoadPNG(path.Get(), nullptr) : nullptr;
}
