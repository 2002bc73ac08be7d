/*
 * Keeps the focus, key frame and clipboard in plain members and runs timers on a polling loop,
 * which is how the window layer works with no desktop installed. Timers live in one list that
 * timer_start fills, timer_stop marks and run_loop fires and prunes. Every due time is measured on
 * ShimPlatform_Now, so the real and the driven clock go through the same loop code. A timer fires
 * only while run_loop runs, directly or through run_modal.
 */
#include "shim/platform.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "base/uptime.h"
#include "shim/winapi.h"
#include "shim/window.h"

namespace {

bool s_driven = false;
DWORD s_driven_now = 0;

// Timers of the headless loop.
struct LoopTimer {
  unsigned ms;
  DWORD due;
  ShimTimerFn fn;
  void* ctx;
  bool alive;
};
// Held by pointer because the address is the handle timer_start returns, and a callback may add
// timers and make the vector reallocate.
std::vector<std::unique_ptr<LoopTimer>> s_timers;

ShimPlatform s_headless;
ShimPlatform* s_platform = &s_headless;

void clear_native(HWND w) {
  w->native = nullptr;
  for (HWND c : w->children) clear_native(c);
}

// Views lose their OpenGL contexts before their native objects go.
void release_gl(ShimPlatform* pf, HWND w) {
  for (HWND c : w->children) release_gl(pf, c);
  if (w->glctx) pf->gl_release(w);
  w->glctx = nullptr;
}

// The first due timer, or null; *wait gets the milliseconds until the next one.
LoopTimer* next_due(DWORD now, DWORD* wait) {
  *wait = 0xFFFFFFFFu;
  for (auto& t : s_timers) {
    if (!t->alive) continue;
    // The signed difference survives the wrap of the 32-bit clock: due 0x10 at now 0xFFFFFFF0
    // leaves 32 ms. Among several due timers the earliest in the list wins, not the one longest
    // overdue.
    int left = (int)(t->due - now);
    if (left <= 0) return t.get();
    *wait = std::min(*wait, (DWORD)left);
  }
  return nullptr;
}

}  // namespace

DWORD ShimPlatform_Now() { return s_driven ? s_driven_now : (DWORD)UpTime::GetUpTime(); }

void ShimPlatform_DriveClock(bool driven) {
  // Starts from the real uptime so that due times already set stay meaningful; a repeated true
  // leaves the driven time alone.
  if (driven && !s_driven) s_driven_now = (DWORD)UpTime::GetUpTime();
  s_driven = driven;
}

ShimPlatform* ShimPlatform_Get() { return s_platform; }
void ShimPlatform_Set(ShimPlatform* platform) { s_platform = platform ? platform : &s_headless; }

void ShimPlatform::destroying(HWND w) {
  // focused_view() comes first so that a focus window already gone is not walked for its ancestry.
  if (focused_view() && ShimWindow_IsDescendant(w, focus_)) focus_ = nullptr;
  if (key_ == w) key_ = nullptr;
  release_gl(this, w);
  clear_native(w);
}

void ShimPlatform::frame_show(HWND frame, int cmd) {
  frame->hidden = (cmd == SW_HIDE || cmd == SW_SHOWMINIMIZED);
  // SW_SHOWNA makes the frame visible but leaves the key frame as it was.
  if (cmd == SW_SHOW) key_ = frame;
  if (frame->hidden && key_ == frame) key_ = nullptr;
}

bool ShimPlatform::frame_visible(HWND frame) { return !frame->hidden; }

// Both may name a window that has gone since: only live ones count.
HWND ShimPlatform::key_frame() { return ShimWindow_Check(key_); }
std::vector<HWND> ShimPlatform::frames_front_to_back() { return ShimFrame_List(); }
bool ShimPlatform::gl_ready(HWND view) { return view->glctx != nullptr; }
HWND ShimPlatform::focused_view() { return ShimWindow_Check(focus_); }

void ShimPlatform::focus(HWND view) {
  focus_ = view;
  HWND frame = ShimWindow_Frame(view);
  if (frame && !frame->hidden) key_ = frame;
}

RECT ShimPlatform::work_area() {
  int w, h;
  screen_size(&w, &h);
  return RECT{0, 0, w, h};
}

std::vector<ShimScreen> ShimPlatform::screens() {
  int w, h;
  // The base screen_size fills in 1024 x 1024 yet returns false, so work_area still has a
  // rectangle while this list is empty.
  if (!screen_size(&w, &h)) return {};
  return {ShimScreen{RECT{0, 0, w, h}, work_area()}};
}

void* ShimPlatform::timer_start(unsigned ms, ShimTimerFn fn, void* ctx) {
  s_timers.push_back(std::make_unique<LoopTimer>(LoopTimer{ms, ShimPlatform_Now() + ms, fn, ctx, true}));
  return s_timers.back().get();
}

void ShimPlatform::timer_stop(void* timer) {
  // Only marks the timer, since it may be the one whose callback is running; run_loop erases it
  // later.
  for (auto& t : s_timers)
    if (t.get() == timer) t->alive = false;
}

void ShimPlatform::run_loop(unsigned ms) {
  DWORD end = ShimPlatform_Now() + ms;
  for (;;) {
    DWORD now = ShimPlatform_Now(), wait;
    if (LoopTimer* t = next_due(now, &wait)) {
      // Set before the callback, so a nested run_loop does not find this timer still due. Counting
      // from now drops missed ticks, and the minimum of 1 ms keeps a zero interval from being due
      // forever.
      t->due = now + std::max(1u, t->ms);
      t->fn(t->ctx);
      // Due timers go before the end check, so one due exactly at the end still fires: on the
      // driven clock a new 10 ms timer fires three times in run_loop(30).
      continue;
    }
    int left = (int)(end - now);
    if (left <= 0) break;
    DWORD step = std::min<DWORD>(wait, (DWORD)left);
    if (s_driven)
      s_driven_now += step;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
  }
  // Stopped timers are dropped between runs, never while one fires.
  s_timers.erase(std::remove_if(s_timers.begin(), s_timers.end(), [](auto& t) { return !t->alive; }), s_timers.end());
}

// Runs in 10 ms slices, checking before each that the frame still exists, as a callback may
// destroy it or end its modal state.
void ShimPlatform::run_modal(HWND frame) {
  while (ShimWindow_IsLive(frame) && frame->modal == ShimModalState::Running) run_loop(10);
}

void* ShimPlatform::cursor_from_pixels(const std::uint32_t*, int, int, int, int) { return nullptr; }
void* ShimPlatform::cursor_from_image(const std::vector<unsigned char>&, int, int) { return nullptr; }

bool ShimPlatform::clipboard_text(std::string* out) {
  if (!clip_has_text_) return false;
  *out = clip_text_;
  return true;
}

void ShimPlatform::set_clipboard(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items) {
  clip_items_.clear();
  clip_has_text_ = false;
  for (auto& it : items) {
    if (it.first == kShimClipboardText) {
      clip_text_.assign(it.second.begin(), it.second.end());
      // A flag rather than a test for empty text, so that an empty string still counts as text on
      // the clipboard.
      clip_has_text_ = true;
    } else {
      clip_items_.push_back(it);
    }
  }
}

std::vector<std::string> ShimPlatform::clipboard_formats() {
  std::vector<std::string> out;
  if (clip_has_text_) out.push_back(kShimClipboardText);
  for (auto& it : clip_items_) out.push_back(it.first);
  return out;
}

// Plain text is kept apart from these items, so asking for kShimClipboardText here returns false;
// clipboard_text delivers it.
bool ShimPlatform::clipboard_data(const std::string& format, std::vector<unsigned char>* out) {
  for (auto& it : clip_items_)
    if (it.first == format) {
      *out = it.second;
      return true;
    }
  return false;
}
