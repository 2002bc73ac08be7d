/*
 * Answers questions about layer windows, changes their look, level and title, and hands files and
 * addresses to the desktop's opener. Calls that concern a whole window climb to its frame through
 * frame_of, so a view or control inside it can be passed. New values go into the window's own
 * fields before the platform hears of them, and later calls work from those fields. The focus
 * rectangle instead lives in the caller's variable, which must be the same on each call.
 */
#include "shim/dlgutil.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "shim/events.h"
#include "shim/platform.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"

namespace {

bool is_control(HWND w) { return w && w->kind != ShimKind::View && w->kind != ShimKind::Frame; }

HWND frame_of(HWND hwnd) { return ShimWindow_Frame(ShimWindow_Check(hwnd)); }

// An address ("scheme:..."), not a file.
bool is_address(const std::string& t) {
  // An index below 2 leaves a drive-style "c:/x" to the file test, while "mailto:a" (colon at 6)
  // goes on.
  size_t colon = t.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum((unsigned char)t[i]) && t[i] != '+' && t[i] != '-' && t[i] != '.') return false;
  return true;
}

// An address, or a file or folder that exists.
bool can_open(const std::string& t) {
  struct stat st;
  return is_address(t) || stat(t.c_str(), &st) == 0;
}

bool starts_with_nocase(const std::string& s, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// The level of a window that stands above every other (the focus rectangle without a window).
constexpr int kOverlayLevel = 1000;

}  // namespace

int SHIM_IsGroupBox(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  return w && w->kind == ShimKind::GroupBox;
}

int SHIM_IsButton(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  return w && w->kind == ShimKind::Button;
}

int SHIM_IsStaticText(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  return w && ((w->kind == ShimKind::TextField && !ShimControl_IsTextView(w)) || w->kind == ShimKind::Label);
}

void SHIM_GetDesiredControlSize(HWND hwnd, RECT* r) {
  HWND w = ShimWindow_Check(hwnd);
  double cw, ch;
  // natural_size comes last so that it is asked only about controls; cw and ch hold values only
  // after it succeeds.
  if (!r || !is_control(w) || !ShimUiPlatform_Get()->natural_size(w, &cw, &ch)) return;
  *r = RECT{0, 0, (LONG)(cw + 0.5), (LONG)(ch + 0.5)};
}

int SHIM_GetWindowWantRaiseAmt(HWND hwnd) {
  HWND f = frame_of(hwnd);
  return f ? f->raise_amount : 0;
}

void SHIM_SetWindowWantRaiseAmt(HWND hwnd, int amount) {
  HWND f = frame_of(hwnd);
  if (!f) return;
  int old = f->raise_amount;
  // Kept even while the level stays put. At level 1, an amount going from 1 to 3 gives 1 + 3 - 1 =
  // 3.
  f->raise_amount = amount;
  // While the application is active the window moves up or down by the difference.
  if (amount != old && ShimPlatform_Get()->key_frame()) SHIM_SetWindowLevel(f, f->level + amount - old);
}

int SHIM_SetWindowLevel(HWND hwnd, int level) {
  HWND f = frame_of(hwnd);
  if (!f) return 0;
  int old = f->level;
  f->level = level;
  ShimUiPlatform_Get()->window_level(f, level);
  return old;
}

void SetOpaque(HWND hwnd, bool opaque) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w || w->kind != ShimKind::View || w->isopaque == opaque) return;
  w->isopaque = opaque;
  InvalidateRect(w, nullptr, 0);
}

void SetTransparent(HWND hwnd) {
  HWND w = ShimWindow_ViewOf(ShimWindow_Check(hwnd));
  if (w && w->kind == ShimKind::View) SetOpaque(w, false);
  if (HWND f = frame_of(w)) ShimPlatform_Get()->frame_transparent(f);
}

void SHIM_SetWindowRepre(HWND hwnd, const char* file, bool edited) {
  HWND f = frame_of(hwnd);
  HWND content = ShimFrame_Content(f);
  if (!content || GetProp(content, "SHIM_DisableWindowRepre")) return;
  // While a file is shown f->title already carries its name, so the saved plain title is the base;
  // otherwise names would pile up, as in "b.wav - a.wav - Mixer".
  std::string base = f->repre_shown ? f->repre_base_title : f->title;
  std::string name = file ? file : "";
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // A path ending in a slash also leaves no name, and counts as no file.
  if (name.empty() && !edited) {
    f->repre_shown = false;
    f->repre_base_title.clear();
    SetDlgItemText(content, 0, base.c_str());
    return;
  }
  f->repre_shown = true;
  f->repre_base_title = base;
  // With "/m/a.wav", edited, and the title "Mixer" this gives "*a.wav - Mixer"; edited without a
  // file, "*Mixer".
  std::string shown = (edited ? "*" : "") + (name.empty() ? base : name + " - " + base);
  SetDlgItemText(content, 0, shown.c_str());
}

void SHIM_SetWindowShadow(HWND, bool) {}

bool SHIM_SetAppAutoHideMenuAndDock(int) { return false; }

BOOL ShellExecute(HWND, const char*, const char* file_in, const char* params_in, const char*, int) {
  std::string file = file_in ? file_in : "", params = params_in ? params_in : "";
  ShimUiPlatform* ui = ShimUiPlatform_Get();
  if (starts_with_nocase(file, "http://") || starts_with_nocase(file, "https://")) return ui->open_uri(file, "");
  // Names of the design's own desktop tools: the file manager, and a text
  // editor, which here is whatever opens the document by default.
  if (!strcasecmp(file.c_str(), "explorer.exe") || !strcasecmp(file.c_str(), "notepad.exe") ||
      !strcasecmp(file.c_str(), "notepad"))
    file.clear();
  if (!strcasecmp(params.c_str(), "explorer.exe")) params.clear();
  // What does not exist is not opened; the desktop answers whether its opener started.
  if (!params.empty() && !file.empty()) return can_open(params) && ui->open_uri(params, file);
  std::string target = file.empty() ? params : file;
  if (target.empty()) return FALSE;
  // For /select,"/music/a.wav" the 9 characters up to the opening quote are dropped and the cut at
  // 6 opens "/music". For "/a.wav" the cut is 0 and the part before it empty, so "/" is opened
  // instead.
  if (target.compare(0, 9, "/select,\"") == 0) {
    std::string path = target.substr(9);
    if (!path.empty() && path.back() == '"') path.pop_back();
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos || !can_open(path)) return FALSE;
    return ui->open_uri(cut == 0 ? "/" : path.substr(0, cut), "");
  }
  return can_open(target) && ui->open_uri(target, "");
}

int SHIM_GetButtonTextColor(HWND hwnd) {
  HWND b = ShimWindow_Check(hwnd);
  if (!b || b->kind != ShimKind::Button) return 0;
  if (b->text_colour >= 0 && !b->title.empty()) return b->text_colour;
  return ShimPlatform_Get()->control_text_colour(b);
}

void SHIM_SetButtonTextColor(HWND hwnd, int colour) {
  HWND b = ShimWindow_Check(hwnd);
  if (!b || b->kind != ShimKind::Button) return;
  // Negative values become -1, the mark for no colour set; the mask keeps other values
  // non-negative, as the getter's test needs.
  b->text_colour = colour < 0 ? -1 : (colour & 0xFFFFFF);
  ShimPlatform_Get()->control_state(b);
}

void SHIM_DrawFocusRect(HWND hwnd, const RECT* r, HWND* focus_window) {
  if (!focus_window) return;
  // The variable may hold a handle that is no longer valid or is not a frame; both count as no
  // focus window.
  HWND fw = ShimWindow_Check(*focus_window);
  if (fw && fw->kind != ShimKind::Frame) fw = nullptr;
  if (!r) {
    if (fw) DestroyWindow(fw);
    *focus_window = nullptr;
    return;
  }
  HWND w = ShimWindow_Check(hwnd);
  HWND owner = frame_of(w);
  RECT sr = *r;
  if (w) {
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ClientToScreen(w, &a);
    ClientToScreen(w, &b);
    // Client y may run up or down depending on the view, so either corner can end up as the upper
    // one; min and max restore the order.
    sr = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  } else if (sr.top > sr.bottom) {
    std::swap(sr.top, sr.bottom);
  }
  if (fw && fw->owner != owner) {
    DestroyWindow(fw);
    fw = nullptr;
  }
  double width = std::max<LONG>(1, sr.right - sr.left), height = std::max<LONG>(1, sr.bottom - sr.top);
  if (!fw) {
    fw = ShimFrame_Create(sr.left, sr.top, width, height, 0, owner);
    if (HWND content = ShimFrame_Content(fw)) content->isopaque = false;
    ShimPlatform_Get()->overlay(fw);
    // A child window of its window (above that one only, moving with it), or,
    // without one, above every window.
    fw->moves_with_owner = owner != nullptr;
    if (!owner) SHIM_SetWindowLevel(fw, kOverlayLevel);
    ShowWindow(fw, SW_SHOWNA);
  }
  // Also places a frame just created. Creation took the bare height, but this one includes the
  // title bar: 40 pixels are passed as 40 + kShimTitleBarHeight.
  ShimWindow_SetRect(fw, sr.left, sr.top, width, height + kShimTitleBarHeight);
  *focus_window = fw;
}
