/*
 * Runs the layer's timers and its queue of posted messages, kept as two linked lists with a lock
 * for each. A timer record is handed to the platform as context and comes back in fire, which
 * calls the callback or the window procedure. Posts, and timer requests made on other threads, are
 * appended to the queue; the flush timer empties it on the main thread and turns requests into
 * ordinary SetTimer and KillTimer calls. SHIM_Internal_PostMessage_Init has to run first, since
 * without its mutex the queue takes nothing.
 */
#include "shim/timers.h"

#include <cstdint>
#include <memory>
#include <thread>

#include "base/mutex.h"
#include "shim/app.h"
#include "shim/messages.h"
#include "shim/platform.h"
#include "shim/sysutil.h"
#include "shim/window.h"

bool g_shim_terminating = false;

namespace {

// ---- Timers -------------------------------------------------------------------

struct TimerRecord {
  UINT_PTR id;
  HWND window;
  void* platform_timer;
  TIMERPROC cb;
  TimerRecord* next;
};

BASE_Mutex s_timer_mutex;
TimerRecord* s_timers = nullptr;  // newest first
HWND s_restrict = nullptr;        // only this window's timers fire, when set

std::thread::id s_main_thread = std::this_thread::get_id();

void fire(void* ctx) {
  TimerRecord* t = (TimerRecord*)ctx;
  HWND w = t->window;
  // The tick is dropped, not postponed. Windowless timers have a null window, so a restriction
  // silences them too.
  if (s_restrict && s_restrict != w) return;
  if (t->cb) {
    // t is not touched after this call: the callback may kill its own timer, which frees the
    // record.
    t->cb(w, WM_TIMER, t->id, GetTickCount());
    return;
  }
  if (!ShimWindow_IsLive(w) || w->destroy_state != 0 || !w->wndproc) return;
  // The procedure may destroy its own window; the reference keeps the object until the call
  // returns.
  ShimWindowRef keep(w);
  w->wndproc(w, WM_TIMER, t->id, 0);
}

// Expects a record already out of s_timers. The platform timer goes first because it holds t as
// its context.
void stop_and_free(TimerRecord* t) {
  ShimPlatform_Get()->timer_stop(t->platform_timer);
  delete t;
}

// ---- Posted messages --------------------------------------------------------------

struct Node {
  HWND window;
  UINT msg;   // for a timer request: the interval, (UINT)-1 to kill
  WPARAM wp;  // for a timer request: the id
  LPARAM lp;  // for a timer request: the callback
  bool timer_request;
  std::uint64_t seq;
  Node* next;
};

constexpr int kMaxPosted = 1024;

std::unique_ptr<BASE_Mutex> s_pmq_mutex;  // made when the queue is installed
Node* s_head = nullptr;
Node* s_tail = nullptr;
Node* s_spare = nullptr;  // recycled nodes, never freed
int s_messages = 0;       // queued messages (timer requests not counted)
std::uint64_t s_seq = 0;
void* s_flush_timer = nullptr;

void flush_tick(void*) { SHIM_MessageQueue_Flush(); }

// Call with the queue's lock held. A recycled node still has its old contents, so callers
// overwrite all of it.
Node* take_node() {
  Node* n = s_spare;
  if (n)
    s_spare = n->next;
  else
    n = new Node;
  return n;
}

// Call with the lock held. Numbers rise from head to tail, which lets the flush stop at the first
// node that is too new.
void append(Node* n) {
  n->next = nullptr;
  n->seq = ++s_seq;
  if (s_tail)
    s_tail->next = n;
  else
    s_head = n;
  s_tail = n;
  if (!n->timer_request) ++s_messages;
}

void recycle(Node* n) {
  n->next = s_spare;
  s_spare = n;
}

// Unlinks n, whose predecessor is prev (null for the head).
void unlink(Node* prev, Node* n) {
  (prev ? prev->next : s_head) = n->next;
  // Removing the last node moves the tail back to prev; for the only node, head and tail both
  // become null.
  if (s_tail == n) s_tail = prev;
  if (!n->timer_request) --s_messages;
}

bool queue_timer_request(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC cb) {
  if (!hwnd || !s_pmq_mutex) return false;
  BASE_MutexLock lock(s_pmq_mutex.get());
  // A waiting request for the same window and id is rewritten where it stands, so a SetTimer
  // followed by a KillTimer leaves just the kill.
  for (Node* n = s_head; n; n = n->next)
    if (n->timer_request && n->window == hwnd && n->wp == id) {
      n->msg = interval;
      n->lp = (LPARAM)cb;
      return true;
    }
  Node* n = take_node();
  *n = Node{hwnd, interval, id, (LPARAM)cb, true, 0, nullptr};
  append(n);
  return true;
}

// The window that receives a window's timers: a frame's content view.
HWND timer_target(HWND hwnd) {
  hwnd = ShimWindow_Check(hwnd);
  if (!hwnd) return nullptr;
  if (hwnd->kind == ShimKind::Frame) hwnd = ShimFrame_Content(hwnd);
  return (hwnd && hwnd->kind == ShimKind::View) ? hwnd : nullptr;
}

}  // namespace

bool SHIM_IsMainThread() { return std::this_thread::get_id() == s_main_thread; }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC cb) {
  if (!hwnd && !cb) return 0;
  if (hwnd && id == 0) return 0;
  if (!SHIM_IsMainThread() && id != (UINT_PTR)-1) {
    // Timers are made on the main thread only; a request needs a window to be carried.
    if (!queue_timer_request(hwnd, id, ms == (UINT)-1 ? (UINT)-2 : ms, cb)) return 0;
    // The timer does not exist yet: the flush makes it, and only then is it settled whether the
    // window takes timers.
    return id;
  }
  if (hwnd) {
    hwnd = timer_target(hwnd);
    if (!hwnd) return 0;
  }
  BASE_MutexLock lock(&s_timer_mutex);
  TimerRecord* t = nullptr;
  if (id || hwnd)
    for (TimerRecord* r = s_timers; r; r = r->next)
      if (r->id == id && r->window == hwnd) {
        t = r;
        ShimPlatform_Get()->timer_stop(t->platform_timer);
        break;
      }
  if (!t) {
    t = new TimerRecord{id, hwnd, nullptr, cb, s_timers};
    s_timers = t;
  }
  // A windowless timer is named by its record's address, unique while it lives. Passing that id
  // back with a null window finds the record again and re-times it.
  if (!hwnd) t->id = (UINT_PTR)t;
  t->cb = cb;
  t->platform_timer = ShimPlatform_Get()->timer_start(ms ? ms : 1, fire, t);
  return t->id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (!hwnd && !id) return FALSE;
  if (!SHIM_IsMainThread() && id != (UINT_PTR)-1) return queue_timer_request(hwnd, id, (UINT)-1, nullptr);
  if (hwnd) {
    HWND target = timer_target(hwnd);
    if (!target) return FALSE;
    hwnd = target;
  }
  BASE_MutexLock lock(&s_timer_mutex);
  bool all = (id == (UINT_PTR)-1);
  if (all && !hwnd) return FALSE;
  bool removed = false;
  // p is the link that leads to the current record, so unlinking needs no predecessor, and after a
  // removal *p is already the next one.
  for (TimerRecord** p = &s_timers; *p;) {
    TimerRecord* t = *p;
    if (t->window == hwnd && (all || t->id == id)) {
      *p = t->next;
      stop_and_free(t);
      removed = true;
      if (!all) break;
    } else {
      p = &t->next;
    }
  }
  return removed;
}

void SHIM_RunRunLoop(UINT ms) { ShimPlatform_Get()->run_loop(ms); }

void SHIM_RunRunLoopEx(UINT ms, HWND hwnd) {
  HWND before = s_restrict;
  HWND mine = timer_target(hwnd);
  s_restrict = mine;
  ShimPlatform_Get()->run_loop(ms);
  // Put back only if still ours, so a value set meanwhile survives. When hwnd takes no timers,
  // mine is null and every timer fires.
  if (s_restrict == mine) s_restrict = before;
}

void SHIM_RunEvents() { ShimPlatform_Get()->run_events(); }

void SHIM_Internal_PostMessage_Init() {
  if (s_pmq_mutex) return;
  s_main_thread = std::this_thread::get_id();
  s_pmq_mutex = std::make_unique<BASE_Mutex>();
  s_flush_timer = ShimPlatform_Get()->timer_start(50, flush_tick, nullptr);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return SHIM_Internal_PostMessage(hwnd, msg, wp, lp); }

BOOL SHIM_Internal_PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!hwnd || !s_pmq_mutex) return FALSE;
  BASE_MutexLock lock(s_pmq_mutex.get());
  if (!ShimWindow_CanPostMessage(hwnd)) return FALSE;
  if (s_messages >= kMaxPosted) return FALSE;
  Node* n = take_node();
  *n = Node{hwnd, msg, wp, lp, false, 0, nullptr};
  append(n);
  return TRUE;
}

void SHIM_MessageQueue_Flush() {
  if (!s_pmq_mutex) return;
  BASE_Mutex* mutex = s_pmq_mutex.get();
  mutex->Enter();
  // Deliver what was queued when the flush began; later posts wait for the next tick.
  std::uint64_t last = s_seq;
  // The lock is open during each delivery, so the head is read afresh every round. With last = 7,
  // a message posted by a handler gets number 8 and stays queued.
  while (s_head && s_head->seq <= last) {
    Node* n = s_head;
    unlink(nullptr, n);
    // During delivery n is in neither list, so no post can reuse it and no clear can recycle it.
    Node item = *n;
    mutex->Leave();
    if (item.timer_request) {
      if (item.msg == (UINT)-1)
        KillTimer(item.window, item.wp);
      else
        SetTimer(item.window, item.wp, item.msg == (UINT)-2 ? (UINT)-1 : item.msg, (TIMERPROC)item.lp);
    } else {
      SendMessage(item.window, item.msg, item.wp, item.lp);
    }
    mutex->Enter();
    recycle(n);
  }
  mutex->Leave();
}

void SHIM_MessageQueue_Clear(HWND hwnd) {
  if (!s_pmq_mutex) return;
  BASE_MutexLock lock(s_pmq_mutex.get());
  Node* prev = nullptr;
  for (Node* n = s_head; n;) {
    // Read before recycle, which reuses next to link the spare list.
    Node* next = n->next;
    if (!hwnd || n->window == hwnd) {
      unlink(prev, n);
      recycle(n);
    } else {
      prev = n;
    }
    n = next;
  }
}

int SHIM_MessageQueue_Count() {
  if (!s_pmq_mutex) return 0;
  BASE_MutexLock lock(s_pmq_mutex.get());
  return s_messages;
}

void SHIM_PostQuitMessage(void* /*sender*/) {
  g_shim_terminating = true;
  ShimApp_QuitPosted();
}
