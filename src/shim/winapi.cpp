/*
 * Implements Win32-style calls for windows, dialogs, painting, messages and the clipboard on HWND
 * structures and a platform object. A handle is checked first, a frame is often swapped for its
 * content view, the fields of the structure change, and then the platform is told. Frames lie in
 * screen coordinates whose y grows upward, while positions inside a frame are counted down from
 * below its title bar, so the geometry calls flip between the two. Where a procedure or callback
 * can run and destroy windows, ref objects hold them and liveness is tested again. The clipboard
 * calls share static lists, filled between OpenClipboard and CloseClipboard.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shim/dialog.h"
#include "shim/events.h"
#include "shim/platform.h"
#include "shim/sysutil.h"
#include "shim/timers.h"
#include "shim/winapi.h"

namespace {

ShimPlatform* pf() { return ShimPlatform_Get(); }

// A live window where a frame stands for its content view.
HWND view_arg(HWND h) { return ShimWindow_ViewOf(ShimWindow_Check(h)); }

// Converts a point of view v (its own client coordinates) to screen coordinates.
void to_screen(HWND v, double cx, double cy, double* sx, double* sy) {
  // px and py are measured right and down from the top left below the title bar. For a frame at x
  // 50, y 100, height 300 with a title bar of 20, and a flipped view at origin (10, 30), the point
  // (5, 7) gives px 15 and py 37, hence screen (65, 343).
  double ox, oy;
  ShimWindow_OriginInRoot(v, &ox, &oy);
  double px = ox + cx;
  double py = oy + ((v->kind == ShimKind::View && !v->flip) ? v->h - cy : cy);
  HWND f = ShimWindow_Frame(v);
  // Without a frame y is just negated, so screen y still grows upward and from_screen can undo it.
  if (f) {
    *sx = f->x + px;
    *sy = f->y + f->h - kShimTitleBarHeight - py;
  } else {
    *sx = px;
    *sy = -py;
  }
}

// Exact inverse of to_screen, so the two must change together. With a frame at y 100, height 300,
// title bar 20 and a view origin of 30, screen y 343 gives py 37 and client y 7.
void from_screen(HWND v, double sx, double sy, double* cx, double* cy) {
  double ox, oy;
  ShimWindow_OriginInRoot(v, &ox, &oy);
  HWND f = ShimWindow_Frame(v);
  double px = f ? sx - f->x : sx;
  double py = f ? f->y + f->h - kShimTitleBarHeight - sy : -sy;
  *cx = px - ox;
  // ty counts down from the view's top edge; an unflipped view counts its client y up from the
  // bottom, so the height is mirrored.
  double ty = py - oy;
  *cy = (v->kind == ShimKind::View && !v->flip) ? v->h - ty : ty;
}

// True also when v itself has the focus. Callers ask this before they hide, destroy or detach v,
// so that focus can move to the parent first.
bool focus_inside(HWND v) {
  HWND fr = pf()->focused_view();
  return fr && ShimWindow_IsDescendant(v, fr);
}

void set_hidden(HWND v, bool hidden) {
  // An unchanged state returns early, so the platform and the view hear only real changes.
  if (v->hidden == hidden) return;
  // The uncovered area is invalidated in the parent, in the parent's coordinates, because the
  // child no longer paints there once hidden.
  if (hidden && !ShimWindow_IsContentView(v) && v->parent) {
    RECT r{(LONG)v->x, (LONG)v->y, (LONG)(v->x + v->w), (LONG)(v->y + v->h)};
    if (v->parent->kind == ShimKind::View) InvalidateRect(v->parent, &r, 0);
  }
  v->hidden = hidden;
  pf()->visibility(v);
  ShimView_PlatformShown(v, !hidden);
}

}  // namespace

// ---- Lookup and hierarchy ---------------------------------------------------------

HWND GetDlgItem(HWND hwnd, int id) {
  HWND v = view_arg(hwnd);
  if (!v) return nullptr;
  // Id 0 means the window itself, so a child whose tag is 0 cannot be found this way. Only direct
  // children are searched, and the first of several equal tags wins.
  if (id == 0) return v;
  for (HWND c : v->children)
    if (c->tag == id) return c;
  return nullptr;
}

HWND GetParent(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w || w->kind == ShimKind::Frame || !w->parent) return nullptr;
  if (!ShimWindow_IsContentView(w)) return w->parent;
  // A content view's structural parent is its frame, which callers do not expect as a parent; the
  // content view of the frame's owner is given instead. An owner that is no longer live counts as
  // none.
  HWND owner = w->parent->owner;
  return ShimWindow_IsLive(owner) ? ShimWindow_ViewOf(owner) : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return nullptr;
  if (w->kind == ShimKind::Frame) w = ShimWindow_ViewOf(w);
  if (!w) return nullptr;
  // First, last, next and previous follow the order of the children vector, in which SetWindowPos
  // puts the bottom window at index 0.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children[0];
  if (ShimWindow_IsContentView(w)) {
    if (cmd == GW_OWNER) return ShimWindow_IsLive(w->parent->owner) ? w->parent->owner : nullptr;
    // A content view has no siblings here: it is its own first and last, and has no next or
    // previous.
    return (cmd == GW_HWNDFIRST || cmd == GW_HWNDLAST) ? w : nullptr;
  }
  if (cmd == GW_OWNER) return w->parent;
  if (!w->parent) return nullptr;
  auto& sib = w->parent->children;
  auto it = std::find(sib.begin(), sib.end(), w);
  switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return (it + 1 < sib.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it > sib.begin() ? *(it - 1) : nullptr;
    default: return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND child) {
  parent = ShimWindow_Check(parent);
  child = ShimWindow_Check(child);
  if (!parent || !child || parent == child || child->kind == ShimKind::Frame) return FALSE;
  // The test starts from the child's parent because IsDescendant also accepts the window itself.
  return ShimWindow_IsDescendant(parent, child->parent);
}

BOOL IsWindow(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  // A live view that is attached to no frame does not count as a window.
  return w && ShimWindow_Frame(w) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return FALSE;
  if (w->kind == ShimKind::Frame) return pf()->frame_visible(w);
  // One hidden ancestor hides the whole branch. The walk stops at the frame, whose visibility is
  // the platform's to answer.
  for (HWND a = w; a && a->kind != ShimKind::Frame; a = a->parent)
    if (a->hidden) return FALSE;
  HWND f = ShimWindow_Frame(w);
  // A view outside any frame counts as visible when nothing above it is hidden.
  return !f || pf()->frame_visible(f);
}

BOOL EnumWindows(WNDENUMPROC cb, LPARAM lp) {
  if (!cb) return FALSE;
  // A callback may destroy frames of the walk: one destroyed is passed over.
  ShimFramesRef frames;
  for (HWND f : frames.list()) {
    if (!frames.Still(f)) continue;
    HWND v = ShimFrame_Content(f);
    // The callback gets the content view, not the frame, and a zero answer ends the walk with 0.
    // Frames without content are skipped.
    if (v && !cb(v, lp)) return 0;
  }
  return 1;
}

HWND FindWindowEx(HWND parent, HWND after, const char* cls, const char* title) {
  parent = ShimWindow_Check(parent);
  if (parent) {
    HWND v = ShimWindow_ViewOf(parent);
    if (!v) return nullptr;
    auto& kids = v->children;
    auto it = kids.begin();
    if (after) {
      // The search resumes behind the given child. If that child is not among the children, the
      // iterator stays at the end and nothing is found.
      it = std::find(kids.begin(), kids.end(), after);
      if (it != kids.end()) ++it;
    }
    for (; it != kids.end(); ++it) {
      HWND c = *it;
      // Only the first 511 bytes are compared, so titles that differ later still match.
      if (title && std::strncmp(c->title.c_str(), title, 511) != 0) continue;
      // The class name "Static" limits the match to text fields and labels; other class names do
      // not narrow the search.
      if (cls && strcasecmp(cls, "Static") == 0 && c->kind != ShimKind::TextField && c->kind != ShimKind::Label)
        continue;
      return c;
    }
    return nullptr;
  }
  // Without a parent the frames are searched by exact title alone, so a title is required.
  if (!title) return nullptr;
  std::vector<HWND> frames = ShimFrame_List();
  auto it = frames.begin();
  // The caller may pass either the frame or its content view as the starting point.
  if (after) {
    for (; it != frames.end(); ++it)
      if (*it == after || ShimFrame_Content(*it) == after) break;
    if (it != frames.end()) ++it;
  }
  for (; it != frames.end(); ++it)
    if ((*it)->title == title) return ShimFrame_Content(*it);
  return nullptr;
}

BOOL IsEquivalentTextView(HWND a, HWND b) {
  // A text field edits its own text here: no editor stands apart from its field.
  return a && a == b && ShimWindow_IsLive(a);
}

HWND WindowFromPoint(POINT pt) {
  std::vector<HWND> frames = pf()->frames_front_to_back();
  HWND key = pf()->key_frame();
  // The platform's list can lack the key frame; it is then put in front so that it is tested
  // first.
  if (key && std::find(frames.begin(), frames.end(), key) == frames.end()) frames.insert(frames.begin(), key);
  for (HWND f : frames) {
    if (!pf()->frame_visible(f)) continue;
    // Left and lower edges belong to the frame, right and upper ones do not, so a point on a
    // shared edge hits one of two adjoining frames.
    if (pt.x < f->x || pt.x >= f->x + f->w || pt.y < f->y || pt.y >= f->y + f->h) continue;
    HWND v = ShimFrame_Content(f);
    if (!v) return nullptr;
    // Same flip as in to_screen. With a frame at y 100, height 300 and a title bar of 20, a point
    // at y 390 gives py -10, which lies in the title bar and is answered with the content view.
    double px = pt.x - f->x, py = f->y + f->h - kShimTitleBarHeight - pt.y;
    if (py < 0) return v;
    return ShimWindow_HitTest(v, px, py);
  }
  return nullptr;
}

HWND GetForegroundWindow() {
  HWND key = pf()->key_frame();
  if (!key) return nullptr;
  HWND fr = pf()->focused_view();
  // A focused view in some other frame does not count; the key frame itself is returned then.
  return (fr && ShimWindow_Frame(fr) == key) ? fr : key;
}

HWND GetFocus() {
  HWND fr = pf()->focused_view();
  // Focus kept by a frame that is not the key frame is reported as no focus, so SetFocus can
  // return null although some view was focused.
  return (fr && pf()->key_frame() && ShimWindow_Frame(fr) == pf()->key_frame()) ? fr : nullptr;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC cb, LPARAM lp) {
  HWND v = view_arg(parent);
  if (!v || !cb) return TRUE;
  // A callback may destroy windows of the walk: one that left the parent or
  // is being destroyed is passed over.
  ShimWindowRef keep(v);
  ShimChildrenRef kids(v);
  for (HWND c : kids.list()) {
    if (!kids.Still(c)) continue;
    if (!cb(c, lp)) return FALSE;
    // The walk goes depth first, a window before its children, and a FALSE from any depth stops it
    // all. The callback may have begun destroying c, so its state is tested before going down into
    // it.
    if (c->destroy_state == 0 && !EnumChildWindows(c, cb, lp)) return FALSE;
  }
  return TRUE;
}

// ---- Window longs and text ------------------------------------------------------------

namespace {

// Rebuilds the Win32 style bits from the separate fields that set_style writes. Caption, frame and
// child bits are not stored in the window but derived from its place in the hierarchy.
LONG_PTR style_of(HWND w) {
  LONG_PTR s = 0;
  if (w->kind == ShimKind::Button) {
    int k = w->style & 0xF;
    // The order matters: a three-state box wins over a radio button, which wins over a plain check
    // box. The low four bits of style hold the button type.
    if (w->allow_mixed)
      s = BS_AUTO3STATE;
    else if (w->radioflags)
      s = BS_AUTORADIOBUTTON | ((w->radioflags & 2) ? WS_GROUP : 0);
    else if (k == BS_AUTOCHECKBOX)
      s = BS_AUTOCHECKBOX;
    else
      s = w->style;
  } else if (w->kind != ShimKind::View) {
    s = w->style;
  }
  if (ShimWindow_IsContentView(w)) {
    int fk = w->parent->frame_kind;
    if (fk & SHIM_FRAME_TITLED) s |= WS_CAPTION;
    // A resizable frame reports WS_THICKFRAME only together with a caption, the same pairing that
    // set_style demands.
    if ((fk & SHIM_FRAME_TITLED) && (fk & SHIM_FRAME_RESIZABLE)) s |= WS_THICKFRAME;
  } else if (w->parent) {
    s |= WS_CHILD;
  }
  return s;
}

// Returns the style from before the change for buttons, other controls and child views.
LONG_PTR set_style(HWND w, LONG_PTR value) {
  LONG_PTR old = style_of(w);
  if (w->kind == ShimKind::Button) {
    switch (value & 0xF) {
      case BS_AUTOCHECKBOX:
      case BS_AUTO3STATE:
        w->allow_mixed = (value & 0xF) == BS_AUTO3STATE;
        w->radioflags = 0;
        w->style = (int)(value & 0xF);
        break;
      case BS_AUTORADIOBUTTON:
        w->allow_mixed = false;
        // Bit 1 marks a radio button and bit 2 the start of a group: with WS_GROUP the value is 3,
        // which style_of turns back into WS_GROUP, and without it 1.
        w->radioflags = (value & WS_GROUP) ? 3 : 1;
        w->style = BS_AUTORADIOBUTTON;
        break;
      // Other button types are not taken over, and the button keeps its state.
      default: return old;
    }
    pf()->control_state(w);
    return old;
  }
  if (w->kind != ShimKind::View) {
    w->style = (int)value;
    return old;
  }
  if (ShimWindow_IsContentView(w)) {
    // A content view's caption and frame bits choose its frame's decoration.
    HWND f = w->parent;
    // Only the titled and resizable bits are rebuilt; the remaining frame bits stay as they were.
    int fk = f->frame_kind & ~(SHIM_FRAME_TITLED | SHIM_FRAME_RESIZABLE);
    if (value & WS_CAPTION) fk |= SHIM_FRAME_TITLED;
    if ((value & WS_CAPTION) && (value & WS_THICKFRAME)) fk |= SHIM_FRAME_RESIZABLE;
    // The platform is told only when a bit really changed.
    if (fk != f->frame_kind) {
      f->frame_kind = fk;
      pf()->title(f);
    }
    return 0;
  }
  return old;
}

}  // namespace

LONG_PTR GetWindowLong(HWND hwnd, int index) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return 0;
  if (w->kind == ShimKind::Frame) w = ShimWindow_ViewOf(w);
  if (!w) return 0;
  switch (index) {
    // A text view answers with a fixed marker, whatever SetWindowLong stored in its userdata.
    case GWL_USERDATA: return ShimControl_IsTextView(w) ? kShimTextViewUserData : w->userdata;
    case GWL_EXSTYLE: return w->supports_ddrop ? WS_EX_ACCEPTFILES : 0;
    case GWL_STYLE: return style_of(w);
    case GWL_ID: return w->tag;
    case DWL_DLGPROC: return (LONG_PTR)w->dlgproc;
    case GWL_WNDPROC: return (LONG_PTR)w->wndproc;
    // Other indexes address the extra data, which only plain views have.
    default: return w->kind == ShimKind::View ? ShimView_GetExtraData(w, index) : 0;
  }
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return 0;
  if (w->kind == ShimKind::Frame) w = ShimWindow_ViewOf(w);
  if (!w) return 0;
  // The old value is read before the switch overwrites it, through GetWindowLong so that both
  // calls agree on what an index means.
  LONG_PTR old = GetWindowLong(w, index);
  switch (index) {
    case GWL_USERDATA: w->userdata = value; break;
    case GWL_EXSTYLE:
      w->supports_ddrop = (value & WS_EX_ACCEPTFILES) != 0;
      // The platform must hear the new flag, since it is what offers dropped files to the window.
      pf()->accepts_drops(w);
      break;
    case GWL_STYLE: return set_style(w, value);
    case GWL_ID: w->tag = value; break;
    case DWL_DLGPROC:
      if (w->kind == ShimKind::View) w->dlgproc = (DLGPROC)value;
      break;
    case GWL_WNDPROC:
      if (w->kind == ShimKind::View) w->wndproc = (WNDPROC)value;
      break;
    default:
      if (w->kind == ShimKind::View) ShimView_SetExtraData(w, index, value);
      break;
  }
  return old;
}

namespace {

// Windows whose text GetDlgItemText reads: views, buttons, group boxes and the
// controls that show a text (not sliders, lists, trees, tabs or progress bars).
bool has_text(HWND w) {
  switch (w->kind) {
    case ShimKind::Slider:
    case ShimKind::ListView:
    case ShimKind::TreeView:
    case ShimKind::TabControl:
    case ShimKind::Progress: return false;
    default: return true;
  }
}

}  // namespace

BOOL GetDlgItemText(HWND hwnd, int id, char* buf, int size) {
  // Terminated before any early return, so a failed call leaves an empty string and not stale
  // bytes.
  if (buf && size > 0) buf[0] = 0;
  HWND w = id ? GetDlgItem(hwnd, id) : view_arg(hwnd);
  if (!w || !has_text(w)) return FALSE;
  // A content view keeps its text as the title of its frame.
  std::string text = ShimWindow_IsContentView(w) ? w->parent->title : w->title;
  // A popup list shows its selected item; a selection outside the items gives an empty text.
  if (w->kind == ShimKind::PopupList)
    text = (w->cursel >= 0 && w->cursel < (int)w->items.size()) ? w->items[w->cursel].text : std::string();
  if (buf && size > 0) {
    // One byte is kept for the terminator: with size 4 the text "Hello" is cut to "Hel".
    size_t n = std::min(text.size(), (size_t)size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
  }
  return TRUE;
}

BOOL SetDlgItemText(HWND hwnd, int id, const char* text) {
  HWND w = id ? GetDlgItem(hwnd, id) : view_arg(hwnd);
  if (!w) return FALSE;
  std::string t = text ? text : "";
  // The frame carries the visible title, so it is changed and announced first; the window's own
  // text follows below.
  if (ShimWindow_IsContentView(w)) {
    w->parent->title = t;
    pf()->title(w->parent);
  }
  if (w->kind == ShimKind::View) {
    ShimView_SetText(w, t.c_str());
    return TRUE;
  }
  w->title = t;
  if (w->kind == ShimKind::ComboBox) {
    pf()->control_state(w);
    return TRUE;
  }
  pf()->title(w);
  // An editable field reports the change to its parent, with EN_CHANGE in the high word and the
  // tag cut to 16 bits in the low word. The parent's procedure may destroy w, so w must not be
  // used after this.
  if (w->kind == ShimKind::TextField && w->editable && !ShimControl_IsTextView(w) && w->parent)
    SendMessage(w->parent, WM_COMMAND, (WPARAM)(DWORD)(((DWORD)EN_CHANGE << 16) | ((DWORD)w->tag & 0xFFFF)), (LPARAM)w);
  return TRUE;
}

BOOL SetDlgItemInt(HWND hwnd, int id, int value, BOOL is_signed) {
  // Room for any 32-bit number. With is_signed false, -1 is written as 4294967295, which
  // GetDlgItemInt reads back as -1.
  char buf[32];
  if (is_signed)
    std::snprintf(buf, sizeof buf, "%d", value);
  else
    std::snprintf(buf, sizeof buf, "%u", (unsigned)value);
  return SetDlgItemText(hwnd, id, buf);
}

int GetDlgItemInt(HWND hwnd, int id, BOOL* ok, BOOL is_signed) {
  char buf[128];
  bool good = false;
  long long v = 0;
  if (GetDlgItemText(hwnd, id, buf, sizeof buf)) {
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    // Parsing stops at the first character that is no digit, so "12 px" gives 12.
    v = std::strtoll(p, &end, 10);
    // A signed number must fit an int; an unsigned one an unsigned int (as
    // SetDlgItemInt writes it: values above INT_MAX come back as the same 32 bits).
    bool fits = errno != ERANGE && (is_signed ? v >= INT_MIN && v <= INT_MAX : v <= (long long)UINT_MAX);
    // strtoll returns 0 for "abc" and for an empty text too, so a zero counts only when the text
    // starts with the digit 0. A negative number fails when an unsigned one is asked for.
    good = fits && (v >= 0 || is_signed) && (v != 0 || *p == '0');
  }
  if (ok) *ok = good ? 1 : 0;
  // Going through unsigned keeps the 32 bits of values above INT_MAX: 4294967295 becomes -1.
  return good ? (int)(unsigned)v : 0;
}

void CheckDlgButton(HWND hwnd, int id, int state) {
  // The state travels as a message and is not written to the field, so the button's own handling
  // runs.
  if (HWND b = GetDlgItem(hwnd, id)) SendMessage(b, BM_SETCHECK, (WPARAM)state, 0);
}

int IsDlgButtonChecked(HWND hwnd, int id) {
  HWND b = GetDlgItem(hwnd, id);
  return (b && b->kind == ShimKind::Button) ? b->check : 0;
}

// ---- Showing, focus, enabling --------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return FALSE;
  ShimWindowRef keep(w);
  if (w->kind != ShimKind::Frame) {
    if (cmd == SW_SHOWNA || cmd == SW_SHOW) {
      if (!ShimWindow_IsContentView(w)) set_hidden(w, false);
    } else if (cmd == SW_HIDE) {
      // Focus leaves the branch before it is hidden. For a content view the parent is the frame,
      // which SetFocus maps back to that content view.
      if (focus_inside(w) && w->parent && pf()->key_frame() == ShimWindow_Frame(w)) SetFocus(w->parent);
      if (!ShimWindow_IsContentView(w)) set_hidden(w, true);
    }
    // A child is finished here. A content view has no hidden state of its own to change and passes
    // the command on to its frame.
    if (!ShimWindow_IsContentView(w)) return TRUE;
    w = w->parent;
  }
  // Showing may run the procedure (it hears its window become key), which may destroy the window.
  ShimWindowRef keep_frame(w);
  // The content view hears when its window is shown or hidden, as a child view does.
  bool was_visible = pf()->frame_visible(w);
  switch (cmd) {
    case SW_HIDE: pf()->frame_show(w, SW_HIDE); break;
    case SW_SHOWNA:
      // The first showing without activation is turned into an activating one, once. The flag is
      // cleared before the call because showing may run the procedure, which could call ShowWindow
      // again.
      if (w->want_key_on_first_show) {
        w->want_key_on_first_show = false;
        pf()->frame_show(w, SW_SHOW);
      } else {
        pf()->frame_show(w, SW_SHOWNA);
      }
      break;
    case SW_SHOW:
      w->want_key_on_first_show = false;
      pf()->frame_show(w, SW_SHOW);
      break;
    case SW_SHOWMINIMIZED: pf()->frame_show(w, SW_SHOWMINIMIZED); break;
    default: break;
  }
  bool visible = pf()->frame_visible(w);
  // Comparing with the state from before keeps the view from being told twice when the window
  // already was as requested. Minimizing is not reported.
  if (visible != was_visible && cmd != SW_SHOWMINIMIZED) ShimView_PlatformShown(ShimFrame_Content(w), visible);
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return FALSE;
  ShimWindowRef keep(w);
  if (w->kind != ShimKind::Frame) {
    if (w->kind == ShimKind::View) {
      // Timers are handled before WM_DESTROY is sent, while the view is still whole.
      KillTimer(w, (UINT_PTR)-1);
      ShimView_Message(w, WM_DESTROY, 0, 0);
    }
    // The WM_DESTROY handler may have destroyed the window itself, which leaves nothing to do.
    if (!ShimWindow_IsLive(w)) return TRUE;
    if (!ShimWindow_IsContentView(w)) {
      // Must happen while w is still in the tree, because the focus test and the frame lookup both
      // follow the parent links.
      if (w->parent && focus_inside(w) && pf()->key_frame() == ShimWindow_Frame(w)) SetFocus(w->parent);
      pf()->destroying(w);
      ShimWindow_RemoveFromParent(w);
      return TRUE;
    }
    // Destroying a content view destroys its whole frame.
    w = w->parent;
  }
  ShimWindowRef keep_frame(w);
  if (HWND content = ShimFrame_Content(w)) {
    KillTimer(content, (UINT_PTR)-1);
    ShimView_Message(content, WM_DESTROY, 0, 0);
  }
  ShimDialog_FrameDestroyed(w);
  // Frames owned by this one outlive it, so their owner pointers are cleared and none is left
  // pointing at a forgotten frame.
  for (HWND f : ShimFrame_List())
    if (f->owner == w) f->owner = nullptr;
  // Ends a modal session still running on this frame with result 0, so that its loop does not wait
  // for a frame that is gone.
  if (w->modal == ShimModalState::Running) SHIM_ModalWindowStop(w, 0);
  pf()->frame_close(w);
  pf()->destroying(w);
  ShimFrame_Forget(w);
  return TRUE;
}

// Closes the window itself, whatever its procedure would answer to the close box.
void SHIM_CloseWindow(HWND hwnd) {
  HWND w = ShimWindow_Check(hwnd);
  HWND f = ShimWindow_Frame(w);
  if (f) DestroyWindow(f);
}

void SHIM_HideApp() {
  // Showing a frame another way may run its procedures: one destroyed is passed over.
  ShimFramesRef frames;
  for (HWND f : frames.list())
    if (frames.Still(f) && pf()->frame_visible(f)) pf()->frame_show(f, SW_SHOWMINIMIZED);
}

HWND SetFocus(HWND hwnd) {
  // Read before the change, since the caller is given the previous focus.
  HWND old = GetFocus();
  HWND v = view_arg(hwnd);
  if (v) pf()->focus(v);
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) { return SetFocus(hwnd) != nullptr || ShimWindow_IsLive(hwnd); }

BOOL EnableWindow(HWND hwnd, int enable) {
  HWND w = view_arg(hwnd);
  if (!w) return FALSE;
  // The result tells whether the window was disabled before, not whether the call worked. Only 0
  // means disabled, so the special -1 set below counts as enabled.
  BOOL was_disabled = w->enabled == 0;
  if (w->kind == ShimKind::View && enable == -1000)
    w->enabled = -1;
  else
    w->enabled = enable ? 1 : 0;
  pf()->enabled(w);
  return was_disabled;
}

namespace {

// The session's frame is an ordinary window again.
void end_session(SHIM_ModalSession session) {
  // The state is reset before the platform and the dialog code are told, so both already see an
  // ordinary window.
  session->modal = ShimModalState::None;
  pf()->set_modal(session, false);
  ShimDialog_ModalEnded(session);
}

}  // namespace

// The session is the frame itself. Its state goes from None to Running here, to Stopped in
// SHIM_ModalWindowStop and back to None when the session ends. The caller either polls
// SHIM_ModalWindowRun and then calls SHIM_ModalWindowEnd, or leaves both to
// SHIM_ModalWindowRunToEnd.
SHIM_ModalSession SHIM_ModalWindowStart(HWND hwnd) {
  HWND f = ShimWindow_Frame(ShimWindow_Check(hwnd));
  if (!f) return nullptr;
  f->modal = ShimModalState::Running;
  f->modal_result = 0;
  ShimDialog_ModalBegan(f);
  pf()->set_modal(f, true);
  return f;
}

// Handles pending events once and returns 1 while the session goes on. It returns 0 when the
// session was stopped or its frame is gone, and fills the result only in the first case.
int SHIM_ModalWindowRun(SHIM_ModalSession session, int* result) {
  if (!ShimWindow_IsLive(session)) return 0;
  if (session->modal == ShimModalState::Running) pf()->run_events();
  // The events may have destroyed the frame, so it is tested again before its fields are read.
  if (!ShimWindow_IsLive(session)) return 0;
  if (session->modal == ShimModalState::Running) return 1;
  if (result) *result = session->modal_result;
  return 0;
}

void SHIM_ModalWindowStop(SHIM_ModalSession session, int result) {
  // Only the first stop counts; a later one cannot replace the result.
  if (!ShimWindow_IsLive(session) || session->modal != ShimModalState::Running) return;
  session->modal = ShimModalState::Stopped;
  session->modal_result = result;
  pf()->stop_modal(session);
}

void SHIM_ModalWindowEnd(SHIM_ModalSession session) {
  if (!ShimWindow_IsLive(session)) return;
  // A session ended while still running is stopped first, so the platform's loop is told and the
  // result is 0.
  if (session->modal == ShimModalState::Running) SHIM_ModalWindowStop(session, 0);
  end_session(session);
}

int SHIM_ModalWindowRunToEnd(SHIM_ModalSession session) {
  if (!ShimWindow_IsLive(session)) return 0;
  // Keeps the structure readable after the loop, even if the dialog was destroyed in it;
  // DestroyWindow has then set the result to 0.
  ShimWindowRef keep(session);
  if (session->modal == ShimModalState::Running) pf()->run_modal(session);
  int r = session->modal_result;
  if (ShimWindow_IsLive(session)) end_session(session);
  return r;
}

// ---- Geometry ------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, RECT* r) {
  if (!r) return FALSE;
  *r = RECT{0, 0, 0, 0};
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return FALSE;
  // A content view answers with the rectangle of its frame.
  w = ShimWindow_FrameOrView(w);
  if (w->kind == ShimKind::Frame) {
    // Screen y grows upward, so top holds the lower edge of a frame and is smaller than bottom.
    r->left = (LONG)std::lround(w->x);
    r->top = (LONG)std::lround(w->y);
    r->right = (LONG)std::lround(w->x + w->w);
    r->bottom = (LONG)std::lround(w->y + w->h);
    return TRUE;
  }
  // Two opposite corners are converted. In a flipped view client (0, 0) is the upper corner, which
  // has the larger screen y, so top comes out greater than bottom and callers must expect that.
  POINT a{0, 0}, b{(LONG)std::lround(w->w), (LONG)std::lround(w->h)};
  ClientToScreen(w, &a);
  ClientToScreen(w, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
  return TRUE;
}

BOOL GetWindowContentViewRect(HWND hwnd, RECT* r) {
  HWND w = ShimWindow_Check(hwnd);
  if (w && (w->kind == ShimKind::Frame || ShimWindow_IsContentView(w))) {
    HWND f = ShimWindow_FrameOrView(w);
    if (!r) return FALSE;
    r->left = (LONG)std::lround(f->x);
    r->top = (LONG)std::lround(f->y);
    r->right = (LONG)std::lround(f->x + f->w);
    // The title bar is taken off the upper edge, which is bottom here: y 100, height 300 and a
    // title bar of 20 give 100 to 380.
    r->bottom = (LONG)std::lround(f->y + f->h - kShimTitleBarHeight);
    return TRUE;
  }
  return GetWindowRect(hwnd, r);
}

BOOL GetClientRect(HWND hwnd, RECT* r) {
  if (!r) return FALSE;
  *r = RECT{0, 0, 0, 0};
  HWND v = view_arg(hwnd);
  if (!v) return FALSE;
  RECT b{0, 0, (LONG)std::lround(v->w), (LONG)std::lround(v->h)};
  NCCALCSIZE_PARAMS nc{};
  nc.rgrc[0] = b;
  // The procedure may shrink the rectangle to leave room for borders. Only the size of its answer
  // is used: a 200 by 100 view cut to 5..195 and 5..95 gives a client rectangle of 0, 0, 190, 90.
  if (v->kind == ShimKind::View) SendMessage(v, WM_NCCALCSIZE, 0, (LPARAM)&nc);
  r->left = b.left;
  r->top = b.top;
  r->right = b.left + (nc.rgrc[0].right - nc.rgrc[0].left);
  r->bottom = b.top + (nc.rgrc[0].bottom - nc.rgrc[0].top);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  HWND v = view_arg(hwnd);
  if (!v || !pt) return FALSE;
  double sx, sy;
  to_screen(v, pt->x, pt->y, &sx, &sy);
  pt->x = (LONG)std::lround(sx);
  pt->y = (LONG)std::lround(sy);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  HWND v = view_arg(hwnd);
  if (!v || !pt) return FALSE;
  double cx, cy;
  from_screen(v, pt->x, pt->y, &cx, &cy);
  // Halves go upward on both sides of zero: -2.5 becomes -2, where lround would give -3. Steps
  // across zero thus stay even.
  pt->x = (LONG)std::floor(cx + 0.5);
  pt->y = (LONG)std::floor(cy + 0.5);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return FALSE;
  ShimWindowRef keep(w);
  w = ShimWindow_FrameOrView(w);
  // Only children with siblings are restacked here, never frames. Siblings are ordered from bottom
  // to top, so the back of the vector is the topmost window.
  if (w->kind != ShimKind::Frame && !(flags & SWP_NOZORDER) && w->parent && w->parent->children.size() > 1 &&
      after != w && after != (HWND)(intptr_t)-1 && after != (HWND)(intptr_t)-2) {
    HWND cap = ShimCapture_Get();
    // The order stays untouched while w or a window inside it holds the mouse capture.
    if (!(cap && ShimWindow_IsDescendant(w, cap))) {
      auto& sib = w->parent->children;
      auto it = std::find(sib.begin(), sib.end(), w);
      HWND moved = nullptr;
      if (after == HWND_BOTTOM) {
        // A window already in place is not moved, so the platform is not asked to restack for
        // nothing.
        if (it != sib.begin()) {
          sib.erase(it);
          sib.insert(sib.begin(), w);
          moved = w;
        }
      } else if (!after) {
        if (it + 1 != sib.end()) {
          sib.erase(it);
          sib.push_back(w);
          moved = w;
        }
      } else {
        auto at = std::find(sib.begin(), sib.end(), after);
        // Nothing to do if w already lies directly above the given sibling; an unknown sibling is
        // ignored.
        if (at != sib.end() && at + 1 != it) {
          sib.erase(it);
          // The erase shifted the vector and made the iterator invalid, so the sibling is looked
          // up again. Moving A above C in A, B, C leaves B, C and then gives B, C, A.
          at = std::find(sib.begin(), sib.end(), after);
          sib.insert(at + 1, w);
          moved = w;
        }
      }
      if (moved) pf()->restacked(w);
    }
  }
  // With neither move nor size wanted, the call was about stacking only.
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE)) return TRUE;
  double nx = w->x, ny = w->y, nw = w->w, nh = w->h;
  if (!(flags & SWP_NOMOVE)) nx = x, ny = y;
  // A negative size counts as its magnitude, for width and height alike.
  if (!(flags & SWP_NOSIZE)) nw = std::abs(cx), nh = std::abs(cy);
  if (w->kind == ShimKind::Frame) {
    // A frame's height includes the title bar while its limits describe the content: a min_h of
    // 100 with a title bar of 20 allows no less than 120.
    nw = std::clamp<double>(nw, w->min_w, w->max_w);
    nh = std::clamp<double>(nh, w->min_h + kShimTitleBarHeight, w->max_h + kShimTitleBarHeight);
  }
  ShimWindow_SetRect(w, nx, ny, nw, nh);
  return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT*, const RECT*) {
  HWND v = view_arg(hwnd);
  if (!v || (dx == 0 && dy == 0)) return FALSE;
  // The children move with the content and the whole view is repainted; the scroll and clip
  // rectangles are not used.
  for (HWND c : v->children) {
    c->x += dx;
    c->y += dy;
    pf()->geometry(c);
  }
  InvalidateRect(v, nullptr, 0);
  return TRUE;
}

void SHIM_GetViewPort(RECT* result, const RECT* src, bool work_area) {
  if (!result) return;
  std::vector<ShimScreen> screens = pf()->screens();
  if (screens.empty()) {
    *result = RECT{0, 0, 1600, 1200};
    return;
  }
  // The reference point: the centre of the source rectangle, whatever order its edges come in.
  double cx = src ? (src->left + (double)src->right) / 2 : 0, cy = src ? (src->top + (double)src->bottom) / 2 : 0;
  // The first screen is the fallback when no screen holds the reference point. Without a source
  // rectangle that point is (0, 0).
  const ShimScreen* pick = &screens[0];
  for (const ShimScreen& s : screens)
    if (cx >= s.frame.left && cx < s.frame.right && cy >= s.frame.top && cy < s.frame.bottom) pick = &s;
  *result = work_area ? pick->work : pick->frame;
}

BOOL SHIM_GetGestureInfo(LPARAM lparam, GESTUREINFO* info) {
  if (!lparam || !info) return FALSE;
  // lparam carries the address of a GESTUREINFO, which is copied out for the caller.
  std::memcpy(info, (const void*)lparam, sizeof *info);
  return TRUE;
}

int GetSystemMetrics(int index) {
  int w, h;
  pf()->screen_size(&w, &h);
  switch (index) {
    case SM_CXSCREEN: return w;
    case SM_CYSCREEN: return h;
    case 2:
    case 3:
    case 20:
    case 21: return 16;
    default: return 0;
  }
}

HWND SetParent(HWND hwnd, HWND parent) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w || w->kind == ShimKind::Frame) return nullptr;
  ShimWindowRef keep(w);
  HWND np = view_arg(parent);
  if (parent && !np) return nullptr;
  // A window cannot move into itself or into a window inside it.
  if (np && ShimWindow_IsDescendant(w, np)) return nullptr;
  if (ShimWindow_IsContentView(w)) {
    // A content view can only move under another window; without a new parent it stays, as it
    // already is top-level.
    if (!np) return nullptr;
    HWND old_frame = w->parent;
    std::string title = old_frame->title;
    // Remembered so that a later detach can give the new frame the same owner.
    if (w->kind == ShimKind::View) w->lastTopLevelOwner = old_frame->owner;
    ShimViewInit init;
    // The old frame needs other content before w leaves, so that destroying the frame below does
    // not take w with it.
    ShimView_Make(old_frame, init);  // a fresh view takes its place
    ShimWindow_AddChild(np, w);
    pf()->reparented(w);
    DestroyWindow(old_frame);
    // The title lived in the frame. It is kept in the window now, where a later detach finds it.
    w->title = title;
    return np;
  }
  if (!np) {
    // A child becomes a top-level window of its own: a modeless frame like
    // the dialog creator's, owned by the window it was taken from before.
    HWND owner = nullptr;
    // The remembered owner may have been destroyed since, so its pointer is only compared with the
    // frames that exist and never followed.
    for (HWND f : ShimFrame_List())
      if (w->lastTopLevelOwner && (f == w->lastTopLevelOwner || ShimFrame_Content(f) == w->lastTopLevelOwner))
        owner = f;
    int kind = w->kind == ShimKind::View
                   ? w->create_windowflags
                   : SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE | SHIM_FRAME_MINIATURIZABLE | SHIM_FRAME_RESIZABLE;
    std::string title = w->title;
    if (w->parent) {
      // As in DestroyWindow, focus must move while the parent links still stand.
      if (focus_inside(w) && pf()->key_frame() == ShimWindow_Frame(w)) SetFocus(w->parent);
      ShimWindow_RemoveFromParent(w);
    }
    w->hidden = false;  // a content view shows with its frame
    SHIM_CreateModelessFrameForWindow(w, owner, (unsigned)kind);
    // Now that w is a content view, this sets the title of its new frame.
    SetDlgItemText(w, 0, title.c_str());
    InvalidateRect(w, nullptr, 0);
    return nullptr;
  }
  // Read before ShimWindow_AddChild changes it; this is the value the caller gets.
  HWND old = w->parent;
  ShimWindow_AddChild(np, w);
  pf()->reparented(w);
  return old;
}

// ---- Painting ----------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL) {
  HWND v = view_arg(hwnd);
  if (!v) return TRUE;
  // Bit 1 says that the view itself needs painting, bit 2 that some view below it does.
  if (v->kind == ShimKind::View && !(v->isdirty & 1)) v->isdirty |= 1;
  for (HWND a = v->parent; a && a->kind == ShimKind::View; a = a->parent) {
    // An ancestor already marked had those above it marked in the same pass, so the walk can stop.
    if (a->isdirty & 2) break;
    a->isdirty |= 2;
  }
  if (r) {
    // Works on a copy so the caller's rectangle stays as it was. Edges may come swapped, as
    // GetWindowRect gives them for flipped views.
    RECT n = *r;
    if (n.top > n.bottom) std::swap(n.top, n.bottom);
    pf()->invalidate(v, &n);
  } else {
    pf()->invalidate(v, nullptr);
  }
  return TRUE;
}

void UpdateWindow(HWND hwnd) {
  if (HWND v = view_arg(hwnd)) pf()->update_now(v);
}

void SHIM_FlushWindow(HWND hwnd) {
  if (HWND w = ShimWindow_Check(hwnd)) pf()->flush(w);
}

HWND SHIM_NavigateUpScrollClipViews(HWND hwnd) { return view_arg(hwnd); }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  HWND v = view_arg(hwnd);
  // A device context exists only while the view is being painted; at other times the caller gets
  // null and a zeroed structure.
  if (!v || v->kind != ShimKind::View || !v->in_paint) return nullptr;
  ps->hdc = v->paintctx_hdc;
  ps->rcPaint.left = (LONG)v->paint_rect[0];
  ps->rcPaint.top = (LONG)v->paint_rect[1];
  // paint_rect holds x, y, width and height. Far edges are rounded up to cover partly touched
  // pixels: x 10.5 with width 20.25 gives left 10 and right 31.
  ps->rcPaint.right = (LONG)std::ceil(v->paint_rect[0] + v->paint_rect[2]);
  ps->rcPaint.bottom = (LONG)std::ceil(v->paint_rect[1] + v->paint_rect[3]);
  v->paintctx_used = true;
  return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

// ---- Messages ----------------------------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HWND v = view_arg(hwnd);
  if (!v) return 0;
  switch (msg) {
    case WM_CONTEXTMENU:
    case WM_GESTURE:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // The message goes to the nearest ancestor that takes messages and no further, since that
      // window's procedure decides whether to pass it on. The content view is the last stop, so
      // nothing reaches the frame.
      for (HWND p = v; !ShimWindow_IsContentView(p) && p->parent; p = p->parent)
        if (ShimWindow_TakesMessages(p->parent)) return SendMessage(p->parent, msg, wp, lp);
      return 0;
    case WM_DISPLAYCHANGE: {
      // A child may destroy another while it answers: each is kept until the
      // walk ends, and one no longer in the view is passed over.
      ShimChildrenRef kids(v);
      for (HWND c : kids.list())
        if (kids.Still(c) && ShimWindow_TakesMessages(c)) SendMessage(c, msg, wp, lp);
      // The message may have begun the view's own destruction, so its state is tested before its
      // colours are refreshed.
      if (!kids.list().empty() && v->dlgproc && v->destroy_state == 0) pf()->dialog_colors(v, true);
      return 0;
    }
    case WM_NCHITTEST: {
      RECT wr;
      GetWindowRect(v, &wr);
      int px = SHIM_PointX(lp), py = SHIM_PointY(lp);
      // A flipped view has top above bottom in screen y. The edges are swapped and py is mirrored
      // to count downward: with top 380, bottom 100 and py 370 the range becomes 100 to 380 and py
      // 110, still 10 from the upper edge.
      if (wr.top > wr.bottom) {
        std::swap(wr.top, wr.bottom);
        py = wr.top + wr.bottom - py;
      }
      NCCALCSIZE_PARAMS nc{};
      nc.rgrc[0] = wr;
      // The procedure may cut its border off the rectangle; a point in that border then answers
      // HTNOWHERE.
      SendMessage(v, WM_NCCALCSIZE, 0, (LPARAM)&nc);
      const RECT& c = nc.rgrc[0];
      return (px >= c.left && px < c.right && py >= c.top && py < c.bottom) ? HTCLIENT : HTNOWHERE;
    }
    case WM_RBUTTONUP: {
      POINT p{SHIM_PointX(lp), SHIM_PointY(lp)};
      // The hit test counts y from the top, so an unflipped view is mirrored. It must run before
      // ClientToScreen overwrites p with the screen position that the menu message carries.
      HWND under = ShimWindow_HitTest(v, p.x, v->flip ? p.y : v->h - p.y);
      ClientToScreen(v, &p);
      SendMessage(v, WM_CONTEXTMENU, (WPARAM)(under != v ? under : v), SHIM_PackPoint(p.x, p.y));
      return 1;
    }
    case WM_NCRBUTTONUP: SendMessage(v, WM_CONTEXTMENU, (WPARAM)v, lp); return 1;
    case WM_KEYDOWN:
    case WM_KEYUP: return SHIM_KEY_NOT_HANDLED;
    default: return 0;
  }
}

int SHIM_BroadcastMessage(UINT msg, WPARAM wp, LPARAM lp) {
  int n = 0;
  // A window may destroy others while it answers: one destroyed is passed over.
  ShimFramesRef frames;
  for (HWND f : frames.list()) {
    if (!frames.Still(f)) continue;
    HWND v = ShimFrame_Content(f);
    if (!ShimWindow_TakesMessages(v)) continue;
    // Counted before sending, so a window that destroys itself in answer is included in the
    // result.
    ++n;
    SendMessage(v, msg, wp, lp);
    if (msg == WM_DISPLAYCHANGE) InvalidateRect(v, nullptr, 0);
  }
  return n;
}

// ---- Dropped files --------------------------------------------------------------------------

UINT DragQueryFile(HDROP drop, UINT index, char* buf, UINT size) {
  if (!drop) return 0;
  // The record begins with a 32-bit offset to the file names, which are zero-terminated and closed
  // by an empty one. memcpy reads the offset without relying on alignment.
  const char* rec = (const char*)drop;
  std::int32_t off;
  std::memcpy(&off, rec, 4);
  const char* p = rec + off;
  UINT i = 0;
  for (; *p; ++i) {
    size_t len = std::strlen(p);
    if (i == index) {
      // Without a buffer the length is returned, not counting the terminator, so a caller must
      // allocate one byte more.
      if (!buf) return (UINT)len;
      if (size == 0) return 0;
      size_t n = std::min<size_t>(len, size - 1);
      std::memcpy(buf, p, n);
      buf[n] = 0;
      return (UINT)n;
    }
    p += len + 1;
  }
  // The index 0xFFFFFFFF asks for the number of files: the loop matches none and i has counted
  // them all. Any other index past the end gives 0.
  return index == 0xFFFFFFFFu ? i : 0;
}

BOOL DragQueryPoint(HDROP drop, POINT* pt) {
  if (!drop) return FALSE;
  std::int32_t head[4];
  std::memcpy(head, drop, sizeof head);
  if (pt) *pt = POINT{head[1], head[2]};
  // The second and third numbers are the drop point; the fourth is zero when the point lies in the
  // client area.
  return head[3] == 0;
}

void DragFinish(HDROP) {}

// ---- Clipboard -------------------------------------------------------------------------------

namespace {
std::vector<std::string> s_formats;  // format id = index + 1
// Ids of the formats found by the last OpenClipboard, without duplicates, in the platform's order.
std::vector<UINT> s_present;
// Data set since the clipboard was opened, which reaches the platform only in CloseClipboard.
std::vector<std::pair<UINT, std::vector<unsigned char>>> s_pending;
// Blocks returned by GetClipboardData. They belong to this list and die in CloseClipboard, so
// callers must copy what they need and must not free them.
std::vector<HANDLE> s_handed_out;

void free_handed_out() {
  for (HANDLE b : s_handed_out) GlobalFree(b);
  s_handed_out.clear();
}

HANDLE hand_out(const std::vector<unsigned char>& bytes, bool terminate) {
  // The extra byte holds the terminator: a text of 5 bytes gets a block of 6.
  size_t n = bytes.size() + (terminate ? 1 : 0);
  char* b = (char*)GlobalAlloc(0, (long)n);
  if (!b) return nullptr;
  if (!bytes.empty()) std::memcpy(b, bytes.data(), bytes.size());
  if (terminate) b[bytes.size()] = 0;
  s_handed_out.push_back(b);
  return b;
}
}  // namespace

UINT RegisterClipboardFormat(const char* name) {
  // 0 is the failure answer, which is why ids start at 1. Names are never removed from the list,
  // so an id stays valid and the same name gives the same id again.
  if (!name || !*name) return 0;
  for (size_t i = 0; i < s_formats.size(); ++i)
    if (s_formats[i] == name) return (UINT)i + 1;
  s_formats.push_back(name);
  return (UINT)s_formats.size();
}

BOOL OpenClipboard(HWND) {
  s_pending.clear();
  // Text must have an id before the platform's names are matched, or it would be skipped as
  // unknown.
  RegisterClipboardFormat(kShimClipboardText);
  s_present.clear();
  for (const std::string& name : pf()->clipboard_formats()) {
    auto it = std::find(s_formats.begin(), s_formats.end(), name);
    // Formats that nobody registered have no id and are left out.
    if (it == s_formats.end()) continue;
    UINT id = (UINT)(it - s_formats.begin()) + 1;
    if (std::find(s_present.begin(), s_present.end(), id) == s_present.end()) s_present.push_back(id);
  }
  return TRUE;
}

UINT EnumClipboardFormats(UINT format) {
  if (s_present.empty()) return 0;
  // Format 0 starts the walk and 0 ends it: with ids 3 and 1 present, 0 gives 3, 3 gives 1 and 1
  // gives 0.
  if (format == 0) return s_present[0];
  auto it = std::find(s_present.begin(), s_present.end(), format);
  if (it == s_present.end() || it + 1 == s_present.end()) return 0;
  return *(it + 1);
}

HANDLE GetClipboardData(UINT format) {
  if (format == 0 || format > s_formats.size()) return nullptr;
  const std::string& name = s_formats[format - 1];
  std::vector<unsigned char> bytes;
  if (name == kShimClipboardText) {
    std::string text;
    if (!pf()->clipboard_text(&text)) return nullptr;
    bytes.assign(text.begin(), text.end());
    // Text is handed out with a terminator, other data byte for byte.
    return hand_out(bytes, true);
  }
  if (!pf()->clipboard_data(name, &bytes)) return nullptr;
  return hand_out(bytes, false);
}

BOOL EmptyClipboard() {
  s_pending.clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
  if (format == 0 || format > s_formats.size() || !mem) return nullptr;
  const unsigned char* b = (const unsigned char*)mem;
  size_t size = GlobalSize(mem);
  // Text ends at its first zero byte, and the block size bounds the search if there is none.
  if (s_formats[format - 1] == kShimClipboardText) size = strnlen((const char*)b, size);
  // The bytes are copied, so later changes to the block do not reach the clipboard.
  s_pending.emplace_back(format, std::vector<unsigned char>(b, b + size));
  return mem;
}

BOOL CloseClipboard() {
  free_handed_out();
  // With nothing pending the platform's clipboard is left alone, so opening it just to read does
  // not erase it.
  if (!s_pending.empty()) {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> items;
    // The platform knows formats by name, so the ids are translated back. They were checked in
    // SetClipboardData.
    for (auto& it : s_pending) items.emplace_back(s_formats[it.first - 1], it.second);
    pf()->set_clipboard(items);
    s_pending.clear();
  }
  return TRUE;
}

// ---- Properties ------------------------------------------------------------------------------

BOOL SetProp(HWND hwnd, const char* name, HANDLE value) {
  HWND v = view_arg(hwnd);
  // Only plain views keep properties; for other windows setting one fails and reading one gives
  // null.
  return (v && v->kind == ShimKind::View) ? ShimView_SetProp(v, name, value) : 0;
}

HANDLE GetProp(HWND hwnd, const char* name) {
  HWND v = view_arg(hwnd);
  return (v && v->kind == ShimKind::View) ? ShimView_GetProp(v, name, false) : nullptr;
}

HANDLE RemoveProp(HWND hwnd, const char* name) {
  HWND v = view_arg(hwnd);
  // The true makes the lookup also take the property out, which is the only difference from
  // GetProp.
  return (v && v->kind == ShimKind::View) ? ShimView_GetProp(v, name, true) : nullptr;
}

int EnumPropsEx(HWND hwnd, PROPENUMPROCEX cb, LPARAM lp) {
  HWND v = view_arg(hwnd);
  // -1 tells that nothing could be enumerated, for want of a view or a callback.
  if (!v || v->kind != ShimKind::View || !cb) return -1;
  return ShimView_EnumProps(v, cb, lp);
}
