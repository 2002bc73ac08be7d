// Timers and posted messages of the window layer. Timers are repeating platform
// timers that fire on the main thread (also inside modal loops); a timer of a
// window delivers WM_TIMER to its procedure, a timer with a callback calls it.
// PostMessage queues a message from any thread for delivery on the main thread
// by the queue's flush, every 50 ms; at most 1024 messages wait at a time.
// Other threads may ask for timers too: their requests travel through the same
// queue (not counted against the limit) and act on the main thread. The main
// thread is the one that installed the queue (before that, the one that loaded
// the program). SetTimer, KillTimer, PostMessage and SHIM_MessageQueue_Clear
// may be called from any thread; everything else from the main thread only.
#pragma once

#include "shim/types.h"

typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Starts or re-times a timer; returns its id (for a windowless timer, a unique
// id made here), or 0 when refused: no window and no callback, a window with id
// 0, a window that takes no timers, or a request from another thread that could
// not be queued (no window, or the queue is not installed).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC cb);
// Stops a timer (id (UINT_PTR)-1 with a window: all of the window's timers).
// From another thread: true when the request was queued.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Runs the event loop for ms milliseconds; the Ex form lets only hwnd's timers fire meanwhile.
void SHIM_RunRunLoop(UINT ms);
void SHIM_RunRunLoopEx(UINT ms, HWND hwnd);
// Dispatches pending events (at most 100) and returns at the first quiet wait.
void SHIM_RunEvents();

// Installs the posted-message queue (once) and its 50 ms flush timer; the
// calling thread becomes the main thread.
void SHIM_Internal_PostMessage_Init();
// Queues a message for hwnd; false when refused (null or destroyed window,
// queue not installed, 1024 messages already waiting).
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL SHIM_Internal_PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Delivers the messages that were queued when it started, in order.
void SHIM_MessageQueue_Flush();
// Drops every queued message and timer request of hwnd (of every window for null).
void SHIM_MessageQueue_Clear(HWND hwnd);
// The number of messages waiting (timer requests not counted).
int SHIM_MessageQueue_Count();
// True on the main thread.
bool SHIM_IsMainThread();

// Set once the application was asked to quit.
extern bool g_shim_terminating;
// Asks the application to quit: sets g_shim_terminating and, once the
// application object exists (ShimApp_Init), asks it to terminate.
void SHIM_PostQuitMessage(void* sender);
