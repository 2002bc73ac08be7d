/*
 * Turns platform input into window messages. An event arrives with a point measured from a view's
 * top-left corner and leaves as a message whose point is in the receiving view's own orientation.
 * For the mouse, ShimView_Mouse picks the message, then send_mouse picks the receiver and the
 * client or non-client form. The geometry helpers at the top carry points between views for the
 * capture, hit testing and drops. A window procedure may destroy windows while it runs, so much of
 * the code here holds references across messages and looks at the state of a view again before it
 * sends it more.
 */
#include "shim/events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/heapbuf.h"
#include "shim/dragdrop.h"
#include "shim/keys.h"
#include "shim/platform.h"
#include "shim/sysutil.h"
#include "shim/winapi.h"

// ---- Geometry helpers -------------------------------------------------------

void ShimWindow_OriginInRoot(HWND w, double* x, double* y) {
  double ox = 0, oy = 0;
  // The loop stops at the child of a frame, so the content view adds nothing: its corner is the
  // zero point of the sum. A window without a parent gives (0, 0) as well.
  for (; w && w->parent && w->parent->kind != ShimKind::Frame; w = w->parent) {
    HWND p = w->parent;
    ox += w->x;
    // An unflipped view counts its children's y from its lower edge, so the distance from the top
    // is what is left of its height: parent height 100, child y 10 and height 30 give 60.
    oy += (p->kind != ShimKind::View || p->flip) ? w->y : p->h - w->y - w->h;
  }
  *x = ox;
  *y = oy;
}

HWND ShimWindow_HitTest(HWND view, double x, double y) {
  // Children are tried from the last to the first, so where siblings overlap the later one wins.
  for (auto it = view->children.rbegin(); it != view->children.rend(); ++it) {
    HWND c = *it;
    if (c->hidden) continue;
    double cy = (view->kind != ShimKind::View || view->flip) ? c->y : view->h - c->y - c->h;
    // The right and lower edges are exclusive, so two views side by side never both contain a
    // point: x 10 and width 20 cover 10 up to just under 30. The first child that contains the
    // point settles the branch, and its siblings are not tried after it.
    if (x >= c->x && x < c->x + c->w && y >= cy && y < cy + c->h) return ShimWindow_HitTest(c, x - c->x, y - cy);
  }
  return view;
}

namespace {
// A frame tells its content of a new size only when the whole pixels changed
// (a move is no resize); a view hears of every change of its rectangle.
bool tells_size(HWND w, double width, double height) {
  if (w->kind != ShimKind::Frame) return true;
  // The casts cut off the fraction: going from 300.2 to 300.9 is no change, from 300.9 to 301.0 is
  // one.
  return (long)w->w != (long)width || (long)w->h != (long)height;
}

// The child windows of a frame that moved by (dx, dy) move with it. Moving one
// may run procedures that destroy or make frames: one destroyed is passed over.
void move_children(HWND frame, double dx, double dy) {
  if (frame->kind != ShimKind::Frame || (dx == 0 && dy == 0)) return;
  ShimFramesRef frames;
  // ShimWindow_SetRect calls back into this function for each frame it moves, so frames owned by a
  // child follow by the same step.
  for (HWND f : frames.list())
    if (frames.Still(f) && f->owner == frame && f->moves_with_owner)
      ShimWindow_SetRect(f, f->x + dx, f->y + dy, f->w, f->h);
}
}  // namespace

void ShimWindow_SetRect(HWND w, double x, double y, double width, double height) {
  // What changed, whether to tell it and how far child frames move are all taken from the old
  // rectangle, so these steps must stay ahead of the assignments.
  bool changed = w->x != x || w->y != y || w->w != width || w->h != height;
  bool tell = tells_size(w, width, height);
  move_children(w, x - w->x, y - w->y);
  w->x = x;
  w->y = y;
  w->w = width;
  w->h = height;
  // The platform is told even when the rectangle is the same; only the messages are left out then.
  ShimPlatform_Get()->geometry(w);
  if (!changed) return;
  if (w->kind == ShimKind::Frame) {
    HWND content = ShimFrame_Content(w);
    if (!content) return;
    // The content is kept in step with the frame even when only a fraction of a pixel changed and
    // no WM_SIZE follows. The new size is stored first, so the procedure finds it when WM_SIZE
    // arrives.
    content->w = width;
    content->h = height - kShimTitleBarHeight;
    if (tell) SendMessage(content, WM_SIZE, 0, 0);
  } else if (w->kind == ShimKind::View) {
    SendMessage(w, WM_SIZE, 0, 0);
    // The whole parent is marked, since the view may have uncovered a part of it.
    if (w->parent && w->parent->kind == ShimKind::View) InvalidateRect(w->parent, nullptr, 0);
  }
}

// Counterpart of ShimWindow_SetRect for changes that the platform made itself: the same fields are
// stored, but w's rectangle is not sent back to the platform and nothing is invalidated.
void ShimWindow_PlatformFrame(HWND w, double x, double y, double width, double height) {
  if (!ShimWindow_IsLive(w)) return;
  ShimWindowRef keep(w);
  // True for a pure move too. For a frame that only moved, tell is what holds back WM_SIZE.
  bool sized = w->w != width || w->h != height || w->x != x || w->y != y;
  bool tell = tells_size(w, width, height);
  move_children(w, x - w->x, y - w->y);
  w->x = x;
  w->y = y;
  w->w = width;
  w->h = height;
  if (!sized) return;
  HWND view = ShimWindow_ViewOf(w);
  if (w->kind == ShimKind::Frame && view) {
    view->w = width;
    view->h = height - kShimTitleBarHeight;
  }
  // The procedure is called directly here, so a missing procedure and a view under destruction
  // have to be ruled out first.
  if (tell && view && view->kind == ShimKind::View && view->destroy_state == 0 && view->wndproc)
    view->wndproc(view, WM_SIZE, 0, 0);
}

// ---- Mouse ------------------------------------------------------------------

namespace {

LPARAM screen_point_of(HWND view, double x, double y) {
  // The point is turned into the view's own direction before the conversion: in an unflipped view
  // of height 200, y 50 becomes 150. Rounding down rather than casting keeps a point just outside
  // from landing inside: -0.5 gives -1, not 0.
  POINT p{(LONG)std::floor(x), (LONG)std::floor(view->flip ? y : view->h - y)};
  ClientToScreen(view, &p);
  return SHIM_PackPoint(p.x, p.y);
}

bool mouse_needs_setcursor(UINT m) {
  // A message below WM_MOUSEMOVE wraps to a huge unsigned number and fails the range test. The
  // mask has bits 0, 2, 5 and 8 set, which in the Windows numbering are the move and the releases
  // of the left, right and middle buttons.
  unsigned d = m - WM_MOUSEMOVE;
  return d < 16 && ((0x125u >> d) & 1);
}

// The steps build on each other: the capture settles the receiver, the point is then expressed in
// that receiver's terms, the hit test chooses the client or non-client form, and the cursor is
// settled after the message. e is a copy, so shifting its point does not disturb the caller, which
// may send the same event again for the other wheel axis. Answers -1 when the receiver cannot take
// messages or is destroyed by the hit test.
LRESULT send_mouse(UINT m, HWND v, ShimMouseEvent e) {
  HWND cap = ShimCapture_Get();
  if (cap && cap != v && cap->kind == ShimKind::View && ShimWindow_Frame(cap) == ShimWindow_Frame(v) &&
      ShimWindow_Frame(v)) {
    double vx, vy, cx, cy;
    // Both origins are in the same root, so their difference carries the point over: with v at
    // (100, 40) and the capturing view at (30, 10), the point (5, 5) of v becomes (75, 35).
    ShimWindow_OriginInRoot(v, &vx, &vy);
    ShimWindow_OriginInRoot(cap, &cx, &cy);
    e.x += vx - cx;
    e.y += vy - cy;
    v = cap;
  }
  if (v->destroy_state != 0 || !v->wndproc) return -1;
  ShimWindowRef keep(v);
  int cx = (int)std::floor(e.x);
  int cy = (int)std::floor(v->flip ? e.y : v->h - e.y);
  LPARAM screen = screen_point_of(v, e.x, e.y);
  bool wheel = (m == WM_MOUSEWHEEL || m == WM_MOUSEHWHEEL);
  int hit = HTCLIENT;
  // For the wheel, or while a capture is held, no hit test is made and hit stays HTCLIENT, so a
  // drag keeps getting client messages when the pointer passes over a border.
  if (!wheel && !cap) {
    hit = (int)SendMessage(v, WM_NCHITTEST, 0, screen);
    if (v->destroy_state != 0) return -1;
    // Non-client messages follow WM_NCMOUSEMOVE in the order in which client messages follow
    // WM_MOUSEMOVE, so one offset maps them: WM_LBUTTONDOWN becomes WM_NCLBUTTONDOWN. This path
    // returns before the cursor step.
    if (hit != HTCLIENT && m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK)
      return SendMessage(v, m - WM_MOUSEMOVE + WM_NCMOUSEMOVE, (WPARAM)hit, screen);
  }
  if (wheel) {
    float delta = (float)(m == WM_MOUSEWHEEL ? e.dy : e.dx);
    // The distance goes into the high word, 60 for each line, with the fraction cut off. One line
    // gives 60; minus one gives 0xFFC4, which reads as -60 when taken as a signed 16-bit number.
    WPARAM wp = (WPARAM)((DWORD)(int)(delta * 60.0f) << 16);
    return SendMessage(v, m, wp, screen);
  }
  LRESULT r = SendMessage(v, m, 0, SHIM_PackPoint(cx, cy));
  // The capture is asked for again instead of using cap, because the procedure may have taken or
  // released it during the message just sent.
  if (mouse_needs_setcursor(m) && !ShimCapture_Get()) {
    LRESULT sc = 0;
    if (v->destroy_state == 0) sc = SendMessage(v, WM_SETCURSOR, (WPARAM)v, (LPARAM)(((DWORD)m << 16) | (DWORD)hit));
    // Zero means that no procedure chose a cursor, which includes the case where the message
    // destroyed v and WM_SETCURSOR was not sent. The arrow then comes back.
    if (!sc) {
      ShimPlatform* pf = ShimPlatform_Get();
      void* arrow = SHIM_LoadCursor(SHIM_IDC_ARROW);
      if (pf->current_cursor() != arrow) pf->set_cursor(arrow);
    }
  }
  return r;
}

// Relative mode: a move first carries the virtual position by its delta; every
// event then happens at the virtual position.
void at_virtual_position(HWND view, ShimMouseEvent* e) {
  if (e->type == ShimMouseEvent::Move) {
    ShimCursor_AddDelta(e->dx, e->dy);
    // The delta has been added to the virtual position and is cleared so that it cannot count
    // twice. Wheel deltas are left alone.
    e->dx = e->dy = 0;
  }
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(view, &p);
  e->x = p.x;
  // ScreenToClient answers in the view's own direction, while an event's y counts from the top, so
  // it is turned back here for an unflipped view.
  e->y = view->flip ? p.y : view->h - p.y;
}

// Serves right and middle presses and a left press that stands for a right one; a plain left press
// does not pass through here.
void focus_frame_of(HWND v) {
  ShimPlatform* pf = ShimPlatform_Get();
  HWND frame = ShimWindow_Frame(v);
  if (frame && pf->key_frame() != frame) SetFocus(frame);
}

}  // namespace

LRESULT ShimView_Mouse(HWND view, const ShimMouseEvent& event) {
  if (!ShimWindow_IsLive(view) || view->kind != ShimKind::View) return -1;
  ShimWindowRef keep(view);
  ShimMouseEvent e = event;
  if (ShimCursor_Relative()) at_virtual_position(view, &e);
  bool emulate = IsRightClickEmulateEnabled() && (e.mods & SHIM_MOD_CONTROL);
  switch (e.type) {
    case ShimMouseEvent::Press:
      if (e.button == 1) {
        if (!view->enabled) return -1;
        SHIM_FinishDragDrop();
        view->isfakerightmouse = 0;
        if (emulate) {
          focus_frame_of(view);
          // The release looks at this flag and not at the Control key, so a single press sent as a
          // right one is released as a right one even if the key was let go in between.
          view->isfakerightmouse = e.clicks <= 1;
          return send_mouse(e.clicks >= 2 ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, view, e);
        }
        return send_mouse(e.clicks > 1 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, view, e);
      }
      if (e.button == 3) {
        view->isfakerightmouse = 0;
        focus_frame_of(view);
        return send_mouse(e.clicks >= 2 ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, view, e);
      }
      // Any button number other than 1 and 3 is treated as the middle button, here and on release.
      focus_frame_of(view);
      return send_mouse(e.clicks >= 2 ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN, view, e);
    case ShimMouseEvent::Release:
      if (!view->enabled) return -1;
      if (e.button == 1) {
        if (view->isfakerightmouse) {
          view->isfakerightmouse = 0;
          return send_mouse(WM_RBUTTONUP, view, e);
        }
        return send_mouse(WM_LBUTTONUP, view, e);
      }
      if (e.button == 3) {
        view->isfakerightmouse = 0;
        return send_mouse(WM_RBUTTONUP, view, e);
      }
      return send_mouse(WM_MBUTTONUP, view, e);
    case ShimMouseEvent::Move: {
      if (!view->enabled) return -1;
      HWND cap = ShimCapture_Get();
      // A move over a frame other than the capturing view's is dropped. Within the same frame
      // send_mouse redirects it to the capturing view.
      if (cap && cap != view && ShimWindow_Frame(cap) != ShimWindow_Frame(view)) return -1;
      LRESULT r = send_mouse(WM_MOUSEMOVE, view, e);
      // A drag keeps the cursor the application set.
      ShimPlatform* pf = ShimPlatform_Get();
      // Read after the message, so a cursor that the procedure set during this very move is the
      // one kept.
      void* last = SHIM_GetLastSetCursor();
      if (last && pf->buttons() && pf->current_cursor() != last) pf->set_cursor(last);
      return r;
    }
    case ShimMouseEvent::Wheel: {
      if (!view->enabled) return -1;
      LRESULT r = -1;
      // One event may carry both axes. The vertical message goes first, and its procedure may
      // destroy the view, hence the second look before the horizontal one. With both deltas 0 the
      // answer stays -1.
      if (e.dy != 0) r = send_mouse(WM_MOUSEWHEEL, view, e);
      if (e.dx != 0 && ShimWindow_IsLive(view)) r = send_mouse(WM_MOUSEHWHEEL, view, e);
      return r;
    }
  }
  return -1;
}

namespace {

// w is still inside view, and neither it nor a view between them is being
// destroyed: a view asked before may have destroyed them.
bool still_inside(HWND view, HWND w) {
  // destroy_state is tested before the match, so view itself must also be free of destruction.
  // Running out of parents means that w no longer hangs below view.
  for (HWND h = w; h; h = h->parent) {
    if (h->destroy_state != 0) return false;
    if (h == view) return true;
  }
  return false;
}

// The views from the one under (x, y) of view up to view, each kept alive
// until the chain goes, with the point in its own coordinates taken now: a
// view asked may destroy itself or others of the chain. A chain that cannot
// get the memory for its list keeps no view and holds none: the walk over it
// delivers nothing.
class HitChain {
 public:
  struct Link {
    HWND w;
    double x, y;
  };
  HitChain(HWND view, double x, double y) {
    double vx, vy;
    ShimWindow_OriginInRoot(view, &vx, &vy);
    // The chain starts at the deepest view and climbs. Both users depend on this order:
    // ShimWindow_RouteNonClient lets the last claim win, ShimView_Drop stops at the first taker.
    for (HWND w = ShimWindow_HitTest(view, x, y); w; w = w->parent) {
      double wx, wy;
      ShimWindow_OriginInRoot(w, &wx, &wy);
      // The point goes through root coordinates: with view at (50, 20) and w at (70, 50), the
      // point (30, 40) of view is (10, 10) in w.
      Link link{w, x + vx - wx, y + vy - wy};
      // A link is stored before its window is retained, so when storing fails, Drop releases just
      // the windows that were retained.
      if (!links_.Add(&link, 1)) {
        Drop();
        return;
      }
      ShimWindow_Retain(w);
      if (w == view) break;
    }
  }
  ~HitChain() { Drop(); }
  // A copy would release the same windows a second time.
  HitChain(const HitChain&) = delete;
  HitChain& operator=(const HitChain&) = delete;
  const Link* begin() const { return links_.Get(); }
  const Link* end() const { return links_.Get() + links_.GetSize(); }

 private:
  // Clearing the list makes a second call harmless: after a failed constructor step the destructor
  // finds nothing left to release.
  void Drop() {
    for (const Link& l : *this) ShimWindow_Release(l.w);
    links_.Clear();
  }
  BASE_TypedBuf<Link> links_;
};

}  // namespace

bool ShimWindow_RouteNonClient(HWND content, const ShimMouseEvent& e) {
  if (!ShimWindow_IsLive(content) || content->kind != ShimKind::View || ShimCapture_Get()) return false;
  if (e.type == ShimMouseEvent::Wheel || e.button == 2) return false;
  ShimWindowRef keep(content);
  HitChain chain(content, e.x, e.y);
  HWND claimant = nullptr;
  // The loop does not stop at the first claim: the chain runs outward, and a later claim replaces
  // an earlier one.
  for (const HitChain::Link& l : chain) {
    // Asked afresh for each link, since the procedure of an inner view may have destroyed or moved
    // the outer ones.
    if (!still_inside(content, l.w) || !ShimWindow_TakesMessages(l.w)) continue;
    LRESULT hit = SendMessage(l.w, WM_NCHITTEST, 0, screen_point_of(l.w, l.x, l.y));
    if (hit != HTNOWHERE && hit != HTCLIENT) claimant = l.w;
  }
  // A claimant destroyed by a view asked after it gets nothing.
  if (!claimant || !still_inside(content, claimant)) return false;
  double ox, oy, cx, cy;
  // The origins are measured again rather than taken from the chain, so the point is right even if
  // a procedure moved the claimant meanwhile.
  ShimWindow_OriginInRoot(claimant, &ox, &oy);
  ShimWindow_OriginInRoot(content, &cx, &cy);
  ShimMouseEvent at = e;
  at.x += cx - ox;
  at.y += cy - oy;
  // send_mouse asks the claimant WM_NCHITTEST once more, and that second answer decides which
  // message it gets.
  ShimView_Mouse(claimant, at);
  return true;
}

void* ShimView_AccessibleObject(HWND view) {
  if (!ShimWindow_TakesMessages(view) || !ShimWindow_IsLive(view) || view->destroy_state != 0) return nullptr;
  // A procedure that ignores the message leaves this null. The result of the message itself is not
  // used.
  void* obj = nullptr;
  SendMessage(view, WM_GETOBJECT, SHIM_OBJID_VIEW, (LPARAM)&obj);
  return obj;
}

// ---- Keys ---------------------------------------------------------------------

bool ShimView_Key(HWND view, bool down, int vk, int flags) {
  if (!ShimWindow_IsLive(view) || view->kind != ShimKind::View) return false;
  if (!view->wndproc || view->destroy_state != 0) return false;
  ShimWindowRef keep(view);
  // Any result other than SHIM_KEY_NOT_HANDLED counts as handled.
  LRESULT r = view->wndproc(view, down ? WM_KEYDOWN : WM_KEYUP, (WPARAM)vk, (LPARAM)flags);
  return r != SHIM_KEY_NOT_HANDLED;
}

// ---- Painting -----------------------------------------------------------------

void ShimView_Paint(HWND view, HDC dc, double x, double y, double w, double h) {
  if (!ShimWindow_IsLive(view) || view->kind != ShimKind::View || view->destroy_state != 0) return;
  ShimWindowRef keep(view);
  // These fields describe the paint in progress. They are set before the first message and reset
  // at the end even if a procedure destroyed the view, which the reference makes possible.
  view->paintctx_hdc = dc;
  view->paint_rect[0] = x;
  // In an unflipped view of height 100, a rectangle at y 10 with height 20 is stored with y 70.
  view->paint_rect[1] = view->flip ? y : view->h - y - h;
  view->paint_rect[2] = w;
  view->paint_rect[3] = h;
  view->paintctx_used = false;
  view->in_paint = true;
  RECT wr;
  GetWindowRect(view, &wr);
  // Screen y may grow upward, which gives a top above the bottom. Swapping makes the height
  // positive before the procedure works on the rectangle.
  if (wr.top > wr.bottom) std::swap(wr.top, wr.bottom);
  NCCALCSIZE_PARAMS nc{};
  // The procedure shrinks this rectangle in place. If it leaves it alone, the differences from wr
  // are 0 and no clip is set.
  nc.rgrc[0] = wr;
  SendMessage(view, WM_NCCALCSIZE, 0, (LPARAM)&nc);
  SendMessage(view, WM_NCPAINT, 1, 0);
  if (view->destroy_state == 0) {
    const RECT& cr = nc.rgrc[0];
    view->paint_rect[0] += cr.left - wr.left;
    view->paint_rect[1] += cr.top - wr.top;
    if (view->paint_rect[2] >= 1 && view->paint_rect[3] >= 1) {
      // A client area smaller than the view: nothing is painted outside it.
      bool clip = cr.left != wr.left || cr.top != wr.top || cr.right != wr.right || cr.bottom != wr.bottom;
      RECT client{cr.left - wr.left, cr.top - wr.top, cr.right - wr.left, cr.bottom - wr.top};
      ShimPlatform* pf = ShimPlatform_Get();
      if (clip) pf->clip_paint(dc, &client);
      SendMessage(view, WM_PAINT, (WPARAM)dc, 0);
      if (clip) pf->clip_paint(dc, nullptr);
    }
  }
  view->paintctx_hdc = nullptr;
  view->in_paint = false;
  view->isdirty = 0;
}

// ---- Dropped files --------------------------------------------------------------

void* ShimDrop_MakeRecord(const std::vector<std::string>& paths, int x, int y) {
  if (paths.empty()) return nullptr;
  // 16 bytes of head, then each path with its closing zero, then one more zero to end the list:
  // "/a" and "/bc" need 17 + 3 + 4 = 24 bytes.
  size_t total = 16 + 1;
  for (const std::string& p : paths) {
    // An empty path would read as the end of the list, and a zero byte inside a path would split
    // it in two. One such path refuses the whole record.
    if (p.empty() || p.size() > kShimMaxDropPath || std::memchr(p.data(), 0, p.size())) return nullptr;
    total += p.size() + 1;
  }
  char* rec = (char*)GlobalAlloc(0, (long)total);
  if (!rec) return nullptr;
  // The last byte is not written again below; this clearing is what ends the list.
  std::memset(rec, 0, total);
  std::int32_t head[4] = {16, x, y, 0};
  std::memcpy(rec, head, sizeof head);
  char* out = rec + 16;
  for (const std::string& p : paths) {
    std::memcpy(out, p.c_str(), p.size() + 1);
    out += p.size() + 1;
  }
  return rec;
}

void ShimView_SetDropHandler(HWND view, ShimDropHandler handler) {
  if (!ShimWindow_IsLive(view)) return;
  view->drop_handler = handler;
  // Told after the handler is stored, and for a null handler too, since either change can alter
  // whether the view takes drops.
  ShimPlatform_Get()->accepts_drops(view);
}

void ShimView_SetKeyMode(HWND view, int mode) {
  if (ShimWindow_IsLive(view)) view->key_mode = mode;
}

namespace {

bool offer_drop(HWND w, const std::vector<std::string>& paths, double x, double y) {
  // A handler decides alone: when it refuses, WM_DROPFILES is not tried on the same view. Its y
  // counts from the top, whereas the record below carries y in the view's own direction.
  if (w->drop_handler) return w->drop_handler(w, paths, (int)std::lround(x), (int)std::lround(y));
  if (w->kind != ShimKind::View || !w->supports_ddrop) return false;
  double cy = w->flip ? y : w->h - y;
  void* rec = ShimDrop_MakeRecord(paths, (int)std::lround(x), (int)std::lround(cy));
  if (!rec) return false;
  SendMessage(w, WM_DROPFILES, (WPARAM)rec, 0);
  // The record lives only as long as the message. Whatever the procedure answered, the drop counts
  // as taken.
  GlobalFree(rec);
  return true;
}

}  // namespace

bool ShimView_Drop(HWND view, const std::vector<std::string>& paths, double x, double y, HWND source) {
  if (!ShimWindow_IsLive(view)) return false;
  ShimWindowRef keep(view);
  // A drag within one window: the window's represented file stays as it is meanwhile.
  HWND frame = ShimWindow_Frame(view);
  HWND content =
      frame && ShimWindow_IsLive(source) && ShimWindow_Frame(source) == frame ? ShimFrame_Content(frame) : nullptr;
  ShimWindowRef keep_content(content);
  if (content) SetProp(content, "SHIM_DisableWindowRepre", (HANDLE)1);
  // The views offered the drop, from the one hit up to this one: a view may
  // destroy itself while it takes it.
  bool taken = false;
  {
    HitChain chain(view, x, y);
    // A refusal passes the drop on to the next ancestor; after a taker the remaining links are
    // only walked over.
    for (const HitChain::Link& l : chain)
      if (!taken && still_inside(view, l.w)) taken = offer_drop(l.w, paths, l.x, l.y);
  }
  // The reference in keep_content lets the property be removed even if a procedure destroyed the
  // content during the drop.
  if (content) RemoveProp(content, "SHIM_DisableWindowRepre");
  return taken;
}

// ---- Gestures --------------------------------------------------------------------------

namespace {

// base + step rounded, at least 1 away from base in the direction of step, within lo..hi.
std::uint64_t gesture_argument(double base, double step, double lo, double hi) {
  // A step too small to survive rounding still moves by one: 1024 + 0.2 rounds to 1024 and is
  // pushed to 1025. The limits are applied last, so a zoom amount of 2 gives 3072 and ends as
  // 2048.
  double a = std::round(base + step);
  if (step > 0 && a < base + 1) a = base + 1;
  if (step < 0 && a > base - 1) a = base - 1;
  return (std::uint64_t)std::clamp(a, lo, hi);
}

}  // namespace

void ShimView_Gesture(HWND view, DWORD id, double amount, double dx, double dy, int sx, int sy) {
  if (!ShimWindow_TakesMessages(view) || view->destroy_state != 0) return;
  ShimWindowRef keep(view);
  GESTUREINFO g{};
  g.cbSize = sizeof g;
  g.dwID = id;
  g.hwndTarget = view;
  g.x = (short)sx;
  g.y = (short)sy;
  std::uint64_t end = 0;
  if (id == SHIM_GID_ZOOM) {
    g.ullArguments = 1024;
    end = gesture_argument(1024, 1024 * amount, 512, 2048);
  } else if (id == SHIM_GID_ROTATE) {
    // 30 degrees give 49151, 60 give 65534 and -60 give 0; wider turns are cut at the limits.
    end = gesture_argument(0x7FFF, 0x7FFF * amount / 60, 0, 0xFFFF);
  }
  g.dwFlags = SHIM_GF_BEGIN;
  SendMessage(view, WM_GESTURE, (WPARAM)g.ullArguments, (LPARAM)&g);
  if (id == SHIM_GID_SWIPE) {
    // A horizontal part wins over a vertical one. In a view 300 wide, a swipe left from 500 ends
    // at 200; in a view 100 high, a swipe down from 400 ends at 300.
    if (dx != 0)
      g.x = (short)(sx + (dx < 0 ? -view->w : view->w));
    else if (dy != 0)
      g.y = (short)(sy + (dy < 0 ? view->h : -view->h));
  }
  g.dwFlags = SHIM_GF_END;
  g.ullArguments = end;
  SendMessage(view, WM_GESTURE, (WPARAM)end, (LPARAM)&g);
}

// ---- Showing, focus, closing -------------------------------------------------------

void ShimView_PlatformShown(HWND view, bool shown) {
  if (ShimWindow_TakesMessages(view)) SendMessage(view, WM_SHOWWINDOW, shown ? 1 : 0, 0);
}

bool ShimView_BecomeFocus(HWND view) {
  if (!ShimWindow_IsLive(view)) return false;
  if (view->kind == ShimKind::View) {
    // enabled is a number, and a negative value refuses the focus just as 0 does. Windows of other
    // kinds accept it without a message.
    if (view->enabled <= 0) return false;
    SendMessage(view, WM_MOUSEACTIVATE, 0, 0);
  }
  return true;
}

void ShimFrame_PlatformClose(HWND frame) {
  if (!ShimWindow_IsLive(frame)) return;
  HWND content = ShimFrame_Content(frame);
  if (!content) return;
  // WM_CLOSE may well destroy the content, and an answer of 0 sends WM_COMMAND to the same handle,
  // so the reference must outlast both messages.
  ShimWindowRef keep(content);
  // The frame never closes itself: closing is the procedure's business.
  if (!SendMessage(content, WM_CLOSE, 0, 0)) SendMessage(content, WM_COMMAND, IDCANCEL, 0);
}
