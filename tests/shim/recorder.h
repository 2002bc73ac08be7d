// A window procedure that records every message it gets, for the window-layer tests.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "shim/winapi.h"

struct Msg {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Every message of every recorded window, in arrival order; a per-window hook
// may answer a message (return true and set *result).
struct Recorder {
  std::vector<Msg> log;
  std::map<HWND, std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>> hooks;

  static Recorder& get() {
    static Recorder r;
    return r;
  }
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Recorder& r = get();
    r.log.push_back(Msg{h, m, wp, lp});
    auto it = r.hooks.find(h);
    LRESULT res = 0;
    if (it != r.hooks.end() && it->second(h, m, wp, lp, &res)) return res;
    return DefWindowProc(h, m, wp, lp);
  }
  // The messages of one kind, in order.
  std::vector<Msg> of(UINT m) const {
    std::vector<Msg> out;
    for (const Msg& x : log)
      if (x.msg == m) out.push_back(x);
    return out;
  }
  void clear() {
    log.clear();
    hooks.clear();
  }
};

// A hidden frame with a recording content view at (x, y) of w x h content,
// owned by owner's frame when given.
inline HWND make_recorded_frame(double x = 100, double y = 100, double w = 400, double h = 300, HWND owner = nullptr) {
  HWND f = ShimFrame_Create(x, y, w, h, SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE, owner);
  HWND v = ShimFrame_Content(f);
  v->wndproc = Recorder::proc;
  return v;
}

// A recording child view of parent at (x, y, w, h) in the parent's coordinates.
inline HWND make_recorded_child(HWND parent, double x, double y, double w, double h) {
  HWND v = ShimView_Create(parent, Recorder::proc, 0);
  SetWindowPos(v, nullptr, (int)x, (int)y, (int)w, (int)h, SWP_NOZORDER);
  ShowWindow(v, SW_SHOW);
  return v;
}

// A recorder hook that answers WM_NCHITTEST for a caption strip: HTCAPTION on
// the view's top `rows` rows, HTCLIENT below.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> caption_strip(int rows) {
  return [rows](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
    if (m != WM_NCHITTEST) return false;
    POINT p{SHIM_PointX(lp), SHIM_PointY(lp)};
    ScreenToClient(h, &p);
    *r = p.y < rows ? HTCAPTION : HTCLIENT;
    return true;
  };
}
