/*
 * Keeps the tree of window objects, their reference counts and the message path into layer views.
 * A new object enters the live set with one reference, which passes to its parent, to the list of
 * frames or, for a detached window, to the caller. Messages go through ShimView_Message, which
 * holds the view and consults destroy_state before it calls the window procedure; the default
 * procedure asks the dialog procedure first. WM_DESTROY runs a fixed teardown, and the memory goes
 * separately, when the last reference is released. The live set, frame list and capture window are
 * shared state, and only the live set has a lock.
 */
#include "shim/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "shim/menu.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/winapi.h"

namespace {

std::mutex s_live_mutex;  // posting threads ask whether a window lives
std::unordered_set<ShimWindow*> s_live;
std::vector<HWND> s_frames;  // front to back; the list holds a reference

// Atoms are small numbers stored in the pointer, so only names from 0x10000 up are heap copies to
// free.
void free_props(HWND w) {
  for (ShimProp& p : w->props)
    if ((uintptr_t)p.name >= 0x10000) std::free((void*)p.name);
  w->props.clear();
}

// An atom must not be dereferenced, so an atom matches only the same atom and strcmp runs only
// when both names are real strings.
bool prop_name_equal(const char* a, const char* b) {
  bool atom_a = (uintptr_t)a < 0x10000, atom_b = (uintptr_t)b < 0x10000;
  if (atom_a || atom_b) return a == b;
  return std::strcmp(a, b) == 0;
}

void destroy_object(HWND w) {
  // A window released without DestroyWindow still gets its one WM_DESTROY.
  if (w->destroy_state == 0 && w->kind == ShimKind::View) {
    // The count is 0 here. Raised to 1, it goes to 2 and back to 1 as ShimView_Message takes and
    // drops its own reference; from 0 that drop would enter destroy_object again.
    w->refs = 1;
    KillTimer(w, (UINT_PTR)-1);
    ShimView_Message(w, WM_DESTROY, 0, 0);
    w->refs = 0;
  }
  ShimPlatform_Get()->destroying(w);
  {
    // Leaving the set under the lock before the delete means a posting thread that found the
    // window there can finish reading it.
    std::lock_guard<std::mutex> lock(s_live_mutex);
    s_live.erase(w);
  }
  // The children move to a local list first, so code that runs while a child is released cannot
  // change the list being walked. Clearing each parent pointer keeps a surviving child from
  // pointing at freed memory.
  std::vector<HWND> kids;
  kids.swap(w->children);
  for (HWND c : kids) {
    c->parent = nullptr;
    ShimWindow_Release(c);
  }
  free_props(w);
  delete w;
}

// The object starts with refs at 1, and that reference belongs to the caller until it is handed
// on.
HWND new_window(ShimKind kind) {
  HWND w = new ShimWindow;
  w->kind = kind;
  std::lock_guard<std::mutex> lock(s_live_mutex);
  s_live.insert(w);
  return w;
}

// The first focus candidate: the first subview, depth first, that takes focus.
HWND first_focus_candidate(HWND view) {
  for (HWND c : view->children) {
    if (c->hidden) continue;
    // Both 0 (disabled) and -1 (never focused) fail the test. A child that fails is still searched
    // inside, so a group box can yield a button, while a hidden child is skipped with its whole
    // subtree.
    bool takes = c->enabled > 0 && c->kind != ShimKind::GroupBox && c->kind != ShimKind::Label;
    if (takes) return c;
    if (HWND d = first_focus_candidate(c)) return d;
  }
  return nullptr;
}

}  // namespace

// ---- Object life ----------------------------------------------------------

bool ShimWindow_IsLive(HWND h) {
  if (!h) return false;
  std::lock_guard<std::mutex> lock(s_live_mutex);
  return s_live.count(h) != 0;
}

bool ShimWindow_CanPostMessage(HWND h) {
  if (!h) return false;
  std::lock_guard<std::mutex> lock(s_live_mutex);
  // The fields are read under the lock because destroy_object needs the same lock before it can
  // free the window.
  return s_live.count(h) != 0 && h->kind == ShimKind::View && h->destroy_state == 0;
}
HWND ShimWindow_Check(HWND h) { return ShimWindow_IsLive(h) ? h : nullptr; }

void ShimWindow_Retain(HWND h) { ++h->refs; }

void ShimWindow_Release(HWND h) {
  if (--h->refs == 0) destroy_object(h);
}

void ShimWindow_AddChild(HWND parent, HWND child) {
  // Taken before the detach: if the old parent holds the only reference, the count goes 1, 2, 1
  // instead of reaching 0 and freeing the child.
  ShimWindow_Retain(child);
  ShimWindow_RemoveFromParent(child);
  child->parent = parent;
  parent->children.push_back(child);
  // Adding a subview marks the ancestors: something below needs drawing.
  for (HWND p = parent; p && p->kind == ShimKind::View; p = p->parent) {
    // An ancestor that already carries the bit ends the walk, on the rule that the views above it
    // were marked along with it.
    if (p->isdirty & 2) break;
    p->isdirty |= 2;
  }
}

void ShimWindow_RemoveFromParent(HWND w) {
  HWND p = w->parent;
  if (!p) return;
  auto it = std::find(p->children.begin(), p->children.end(), w);
  if (it != p->children.end()) p->children.erase(it);
  // Cleared before the release below, which may free the window. A caller that needs it afterwards
  // must hold a reference of its own.
  w->parent = nullptr;
  if (p->kind == ShimKind::View) {
    p->isdirty |= 3;
    for (HWND a = p->parent; a && a->kind == ShimKind::View; a = a->parent) {
      if ((a->isdirty & 3) == 3) break;
      a->isdirty |= 3;
    }
  }
  ShimWindow_Release(w);
}

HWND ShimFrame_Create(double x, double y, double w, double h, int frame_kind, HWND owner, bool make_content) {
  HWND f = new_window(ShimKind::Frame);
  f->x = x;
  f->y = y;
  f->w = w;
  // A content height of 200 gives a frame height of 222; code that sizes the content takes the 22
  // off again.
  f->h = h + kShimTitleBarHeight;
  f->frame_kind = frame_kind;
  // Any live window may be given as owner. It is resolved to the frame it lies in, and a detached
  // view leaves the frame without an owner.
  f->owner = ShimWindow_Check(owner) ? ShimWindow_FrameOrView(owner) : nullptr;
  if (f->owner && f->owner->kind != ShimKind::Frame) f->owner = ShimWindow_Frame(f->owner);
  f->hidden = true;
  // The list takes over the reference from new_window, so there is no retain here;
  // ShimFrame_Forget drops it.
  s_frames.insert(s_frames.begin(), f);
  ShimPlatform_Get()->created(f);
  if (make_content) {
    ShimViewInit init;
    init.w = (int)w;
    init.h = (int)h;
    ShimView_Make(f, init);
  }
  return f;
}

void ShimFrame_Forget(HWND frame) {
  auto it = std::find(s_frames.begin(), s_frames.end(), frame);
  // A frame no longer listed is left alone, so the list's reference is dropped once even if this
  // is called again.
  if (it == s_frames.end()) return;
  s_frames.erase(it);
  ShimWindow_Release(frame);
}

HWND ShimFrame_Content(HWND frame) {
  if (!ShimWindow_IsLive(frame) || frame->kind != ShimKind::Frame || frame->children.empty()) return nullptr;
  return frame->children[0];
}

void ShimFrame_SetContent(HWND frame, HWND view) {
  // The view may already be this frame's content, and the loop below would then drop what could be
  // its last reference.
  ShimWindowRef keep(view);
  while (!frame->children.empty()) ShimWindow_RemoveFromParent(frame->children[0]);
  ShimWindow_AddChild(frame, view);
  view->x = 0;
  view->y = 0;
  view->w = frame->w;
  view->h = frame->h - kShimTitleBarHeight;
  ShimPlatform_Get()->reparented(view);
}

// The copy holds no references; a walk whose callbacks may destroy frames should use
// ShimFramesRef.
std::vector<HWND> ShimFrame_List() { return s_frames; }

bool ShimFramesRef::Still(HWND f) const { return std::find(s_frames.begin(), s_frames.end(), f) != s_frames.end(); }

HWND ShimView_Make(HWND parent, const ShimViewInit& init) {
  parent = ShimWindow_Check(parent);
  HWND v = new_window(ShimKind::View);
  v->w = init.w;
  v->h = init.h;
  v->isopaque = init.opaque;
  v->flip = init.flipped;
  v->supports_ddrop = init.accepts_drops;
  v->wndproc = ShimDialogDefaultWindowProc;
  v->hidden = true;
  if (parent) {
    if (parent->kind == ShimKind::Frame) {
      ShimWindow_AddChild(parent, v);
      // The frame's size replaces the one from init, so a content view always starts out filling
      // its frame.
      v->w = parent->w;
      v->h = parent->h - kShimTitleBarHeight;
      v->hidden = false;  // a content view shows with its frame
    } else {
      ShimWindow_AddChild(parent, v);
    }
    // With a parent the returned handle is borrowed; without one the caller owns the reference and
    // must release it.
    ShimWindow_Release(v);  // the parent holds it now
  }
  ShimPlatform_Get()->created(v);
  return v;
}

HWND ShimView_Create(HWND parent, WNDPROC wndproc, LPARAM param) {
  HWND v = ShimView_Make(parent, ShimViewInit());
  // The WM_CREATE handler may detach the view. The reference keeps it readable until this function
  // ends, but the returned handle may then no longer be live.
  ShimWindowRef keep(v);
  if (wndproc) v->wndproc = wndproc;
  ShimView_Message(v, WM_CREATE, 0, param);
  return v;
}

void ShimView_InitDialog(HWND view, DLGPROC dlgproc, LPARAM param) {
  ShimWindowRef keep(view);
  view->dlgproc = dlgproc;
  if (!dlgproc) return;
  HWND cand = first_focus_candidate(view);
  // Keeps the candidate's memory valid so that its parent and state can still be read after the
  // procedure has run.
  ShimWindowRef keep_cand(cand);
  INT_PTR r = dlgproc(view, WM_INITDIALOG, (WPARAM)cand, param);
  if (view->destroy_state) return;
  // The procedure may have destroyed the candidate (or moved it elsewhere): then there is none.
  if (cand && (!ShimWindow_IsDescendant(view, cand) || cand->destroy_state != 0)) cand = nullptr;
  ShimPlatform* pf = ShimPlatform_Get();
  HWND frame = ShimWindow_Frame(view);
  bool content = ShimWindow_IsContentView(view);
  // A nonzero answer asks for the focus to go to the candidate, or to the view itself for
  // SHIM_INITDIALOG_FOCUS_SELF.
  if (r) {
    if (r == SHIM_INITDIALOG_FOCUS_SELF) cand = view;
    if (cand && pf->focused_view() != cand) {
      if (frame && frame->hidden && content) {
        frame->want_key_on_first_show = true;
      }
      pf->focus(cand);
    }
  } else if (content) {
    HWND fr = pf->focused_view();
    // After a zero answer, a focus that the procedure set on another window of this frame is kept.
    // The candidate gets it only when nothing has the focus, the view itself has it, or it lies in
    // another frame.
    if (cand && (!fr || fr == view || ShimWindow_Frame(fr) != frame)) pf->focus(cand);
  }
  if (view->destroy_state == 0) pf->dialog_colors(view, false);
}

HWND ShimControl_Create(ShimKind kind, HWND parent, int id, const char* text, int style, double x, double y, double w,
                        double h) {
  parent = ShimWindow_Check(parent);
  HWND c = new_window(kind);
  c->tag = id;
  c->style = style;
  c->title = text ? text : "";
  c->x = x;
  c->y = y;
  c->w = w;
  c->h = h;
  c->wndproc = nullptr;
  if (kind == ShimKind::Button) {
    int k = style & 0xF;
    c->allow_mixed = (k == BS_AUTO3STATE);
    // Style 0x20009 has kind 9 and WS_GROUP, giving 3 (radio button and group start); plain 9
    // gives 1.
    if (k == BS_AUTORADIOBUTTON) c->radioflags = (style & WS_GROUP) ? 3 : 1;
  }
  c->editable = (kind == ShimKind::TextField);
  if (parent) {
    ShimWindow_AddChild(parent, c);
    // Ownership follows ShimView_Make: the parent's reference remains, or the caller's when there
    // is no parent.
    ShimWindow_Release(c);
  }
  ShimPlatform_Get()->created(c);
  return c;
}

// ---- Hierarchy queries ----------------------------------------------------

bool ShimWindow_TakesMessages(HWND h) { return h && h->kind == ShimKind::View; }

HWND ShimWindow_Frame(HWND h) {
  while (h && h->kind != ShimKind::Frame) h = h->parent;
  return h;
}

bool ShimWindow_IsContentView(HWND h) { return h && h->parent && h->parent->kind == ShimKind::Frame; }

HWND ShimWindow_ViewOf(HWND h) {
  if (h && h->kind == ShimKind::Frame) return h->children.empty() ? nullptr : h->children[0];
  return h;
}

HWND ShimWindow_FrameOrView(HWND h) { return ShimWindow_IsContentView(h) ? h->parent : h; }

bool ShimWindow_IsDescendant(HWND ancestor, HWND h) {
  // The walk starts at h itself, so a window counts as its own descendant; a null h gives false.
  for (; h; h = h->parent)
    if (h == ancestor) return true;
  return false;
}

// ---- Capture ---------------------------------------------------------------

namespace {
HWND s_capture = nullptr;
bool s_capture_notify = false;
}  // namespace

HWND ShimCapture_Get() {
  // Capture holds no reference, so a handle whose object has gone is dropped here before anyone
  // uses it.
  if (s_capture && !ShimWindow_IsLive(s_capture)) s_capture = nullptr;
  return s_capture;
}

HWND SetCapture(HWND hwnd) {
  HWND old = ShimCapture_Get();
  bool old_notify = s_capture_notify;
  hwnd = ShimWindow_Check(hwnd);
  s_capture = hwnd;
  s_capture_notify = ShimWindow_TakesMessages(hwnd);
  // Sent after the new state is stored, so a handler that asks for the capture sees the new
  // holder. Capturing the same window again sends nothing.
  if (old && old != hwnd && old_notify) SendMessage(old, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
  return old;
}

LRESULT ReleaseCapture() {
  HWND old = ShimCapture_Get();
  bool notify = s_capture_notify;
  // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
  // nothing to release.
  s_capture = nullptr;
  s_capture_notify = false;
  if (old && notify) return SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return 0;
}

HWND GetCapture() { return ShimCapture_Get(); }

// ---- Messages -------------------------------------------------------------

namespace {

void release_capture_of(HWND view) {
  if (ShimCapture_Get() == view) ReleaseCapture();
}

// Destroys the frames owned by frame (their content views get WM_DESTROY).
// A content view may destroy or make frames while it handles its WM_DESTROY:
// a frame destroyed meanwhile is passed over.
void destroy_owned_frames(HWND frame) {
  ShimFramesRef frames;
  for (HWND f : frames.list())
    if (frames.Still(f) && f->owner == frame) DestroyWindow(f);
}

LRESULT destroy_sequence(HWND view) {
  // Set first: from here a nested WM_DESTROY answers 0 and ShimWindow_CanPostMessage refuses the
  // view.
  view->destroy_state = 1;
  release_capture_of(view);
  SHIM_MessageQueue_Clear(view);
  LRESULT r = view->wndproc ? view->wndproc(view, WM_DESTROY, 0, 0) : 0;
  if (ShimWindow_IsContentView(view)) destroy_owned_frames(view->parent);
  // Done a second time because the WM_DESTROY handler or the closing of owned frames may have
  // taken the capture or queued messages again.
  release_capture_of(view);
  SHIM_MessageQueue_Clear(view);
  ShimMenu_ViewDestroyed(view);
  {
    // The children are told after their parent's own procedure, and they stay attached. A child
    // already destroyed answers 0, so it does not see WM_DESTROY twice.
    ShimChildrenRef kids(view);
    for (HWND c : kids.list())
      if (ShimWindow_TakesMessages(c)) ShimView_Message(c, WM_DESTROY, 0, 0);
  }
  KillTimer(view, (UINT_PTR)-1);
  view->destroy_state = 2;
  return r;
}

}  // namespace

LRESULT ShimView_Message(HWND view, UINT msg, WPARAM wp, LPARAM lp) {
  if (!ShimWindow_IsLive(view) || view->kind != ShimKind::View) return 0;
  ShimWindowRef keep(view);
  if (view->destroy_state == 2) return 0;
  if (view->destroy_state == 1) {
    // Other messages still reach the procedure during teardown, for instance ones sent while the
    // children are being destroyed.
    if (msg == WM_DESTROY || msg == WM_CAPTURECHANGED) return 0;
  } else if (msg == WM_DESTROY) {
    return destroy_sequence(view);
  }
  return view->wndproc ? view->wndproc(view, msg, wp, lp) : 0;
}

namespace {

// Paints the background of a dialog view before its procedure sees WM_PAINT.
void paint_dialog_background(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (ps.rcPaint.right > ps.rcPaint.left && ps.rcPaint.bottom > ps.rcPaint.top) {
    INT_PTR brush = hwnd->dlgproc(hwnd, WM_CTLCOLORDLG, (WPARAM)dc, (LPARAM)hwnd);
    ShimPlatform_Get()->paint_background(hwnd, dc, ps.rcPaint, brush);
  }
  // Runs even when the paint rectangle is empty, to pair with BeginPaint.
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ShimDialogDefaultWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!hwnd->dlgproc) return DefWindowProc(hwnd, msg, wp, lp);
  if (msg == WM_PAINT) {
    // A zero answer to WM_ERASEBKGND means the procedure did not erase, so the background is
    // painted here, but only for opaque views and content views.
    if (!hwnd->dlgproc(hwnd, WM_ERASEBKGND, 0, 0) && (hwnd->isopaque || ShimWindow_IsContentView(hwnd)))
      paint_dialog_background(hwnd);
    // The calls above run the dialog procedure, which may have cleared dlgproc, and the call below
    // uses it without a check.
    if (!ShimWindow_IsLive(hwnd) || !hwnd->dlgproc) return 0;
  }
  INT_PTR r = hwnd->dlgproc(hwnd, msg, wp, lp);
  // Nonzero means handled; a zero answer falls through to DefWindowProc.
  if (r) return r;
  return DefWindowProc(hwnd, msg, wp, lp);
}

// ---- Per-view state -------------------------------------------------------

LONG_PTR ShimView_GetExtraData(HWND view, int index) {
  if (index < 0 || index > 255) return 0;
  // Byte indexes 0 to 255 map onto 32 slots: 8 to 15 all reach slot 1, and 255 reaches slot 31.
  return view->extradata[index / 8];
}

void ShimView_SetExtraData(HWND view, int index, LONG_PTR value) {
  if (index < 0 || index > 255) return;
  view->extradata[index / 8] = value;
}

int ShimView_SetProp(HWND view, const char* name, HANDLE value) {
  if (!name) return 0;
  for (ShimProp& p : view->props)
    if (prop_name_equal(p.name, name)) {
      p.value = value;
      return 1;
    }
  // Strings are copied, so the caller may free its own; atoms are stored as they are. Setting an
  // existing name changes only its value and keeps its place.
  const char* stored = (uintptr_t)name < 0x10000 ? name : strdup(name);
  if (!stored) return 0;
  view->props.insert(view->props.begin(), ShimProp{stored, value});
  return 1;
}

HANDLE ShimView_GetProp(HWND view, const char* name, bool remove) {
  if (!name) return nullptr;
  for (auto it = view->props.begin(); it != view->props.end(); ++it) {
    if (!prop_name_equal(it->name, name)) continue;
    // Read before the erase, which invalidates the iterator.
    HANDLE v = it->value;
    if (remove) {
      if ((uintptr_t)it->name >= 0x10000) std::free((void*)it->name);
      view->props.erase(it);
    }
    return v;
  }
  return nullptr;
}

int ShimView_EnumProps(HWND view, PROPENUMPROCEX cb, LPARAM lp) {
  if (view->props.empty()) return -1;
  // A callback may remove or replace entries, or destroy the window: the walk
  // keeps the window and its own copies of the names, and hands on each entry
  // as the list holds it when its turn comes (one removed meanwhile is skipped).
  ShimWindowRef keep(view);
  std::vector<std::string> names;
  std::vector<const char*> atoms;  // null for string names
  for (const ShimProp& p : view->props) {
    bool atom = (uintptr_t)p.name < 0x10000;
    // Atoms get an empty placeholder so that both lists share one index.
    names.emplace_back(atom ? "" : p.name);
    atoms.push_back(atom ? p.name : nullptr);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const char* key = atoms[i] ? atoms[i] : names[i].c_str();
    auto it = std::find_if(view->props.begin(), view->props.end(),
                           [key](const ShimProp& p) { return prop_name_equal(p.name, key); });
    if (it == view->props.end()) continue;
    // The result is 0 when the callback stops the walk, 1 when it runs to the end and -1 when
    // there were no properties.
    if (!cb(view, it->name, it->value, lp)) return 0;
  }
  return 1;
}

void ShimView_SetText(HWND view, const char* text) {
  // Copied before the title is assigned, so text may point into the view's current title. Null
  // gives an empty title.
  std::string t = text ? text : "";
  if (t.size() > 1023) t.resize(1023);
  view->title = t;
  ShimPlatform_Get()->title(view);
}
