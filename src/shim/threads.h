// Threads, events, socket events and child processes of the window layer's
// Win32-style interface. Each is a kernel-object handle (shim/handles.h):
// CloseHandle drops a reference, the last one frees it. A thread handle is held
// by its creator and by the thread itself; it is joined at most once and never
// by the thread itself. Any thread may call these.
#pragma once

#include <cstddef>

#include "shim/types.h"

enum : DWORD { WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xFFFFFFFFu, INFINITE = 0xFFFFFFFFu };

typedef DWORD (*LPTHREAD_START_ROUTINE)(void* param);

// Nothing to switch on here: threads need no preparation of the desktop.
void SHIM_EnsureMultithreadedCocoa();
// Starts fn(param) on a new thread; *thread_id (when given) gets the low 32
// bits of its identifier. Attributes, stack size and flags are not used.
HANDLE CreateThread(void* attributes, size_t stack_size, LPTHREAD_START_ROUTINE fn, void* param, DWORD flags,
                    DWORD* thread_id);
// The same thread, started detached: it is never joined, and a wait on it
// watches its finished flag instead.
HANDLE CreateThreadNS(void* attributes, size_t stack_size, LPTHREAD_START_ROUTINE fn, void* param, DWORD flags,
                      DWORD* thread_id);
DWORD GetCurrentThreadId();

// Autorelease pools and the desktop's throttling of idle programs have no
// counterpart here: InitAutoRelease answers null, QuitAutoRelease ignores what
// it is given, and DisableAppNap does nothing.
void* SHIM_InitAutoRelease();
void SHIM_QuitAutoRelease(void* pool);
void SHIM_DisableAppNap(int delta);
// Priority relative to the policy's middle (priority + 31, clamped); false for
// a finished thread or another kind of handle.
BOOL SetThreadPriority(HANDLE thread, int priority);

HANDLE CreateEvent(void* attributes, BOOL manual_reset, BOOL initial_state);
// An event readable as a descriptor: a byte waits in a local socket pair while
// it is signalled. Null when the pair cannot be made.
HANDLE CreateEventAsSocket(void* attributes, BOOL manual_reset, BOOL initial_state);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// The read descriptor of a socket event, -1 for other handles.
int SHIM_GetEventSocket(HANDLE event);

// 0 when the object is signalled (a thread: finished; a process: ended; a
// socket event or descriptor handle: readable), WAIT_TIMEOUT when the time ran
// out, WAIT_FAILED for a null or unknown handle, a thread waiting for itself or
// a descriptor handle without a descriptor. INFINITE waits without limit.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
// Waits for the first readable socket event or descriptor handle among
// handles: its index, or WAIT_TIMEOUT when none is ready in time or there is
// none; WAIT_FAILED when more than 258 handles are given (an index could then
// read as a timeout).
DWORD WaitForAnySocketObject(int count, HANDLE* handles, DWORD ms);

// Starts a child process (argv[0] is not implied: argv holds the arguments
// after the program); with redirect its standard input, output and error are
// pipes. Null when it cannot start.
HANDLE SHIM_CreateProcessIO(const char* exe, int argc, const char** argv, bool redirect);
HANDLE SHIM_CreateProcess(const char* exe, int argc, const char** argv);
// -3 while it runs, else its exit status; -1 for another kind of handle.
int SHIM_GetProcessExitCode(HANDLE process);
// Its process id, or -1 for another kind of handle.
int SHIM_GetProcessId(HANDLE process);
// Brings the child's windows to the front once the display knows them (the
// backend defines it: it waits up to 20 x 50 ms for a top-level window whose
// _NET_WM_PID is the child's). Nothing for another kind of handle.
void SHIM_MakeProcessFront(HANDLE process);
// Asks it to end; 0, or -1 for another kind of handle.
int SHIM_TerminateProcess(HANDLE process);
// Stream 0 writes length bytes to its input and answers length; 1 reads its
// output and 2 its error output, at most length bytes (32768 for length <= 0),
// blocking until data or the end, and answers the count; 0 on any failure.
int SHIM_ReadWriteProcessIO(HANDLE process, int stream, char* buffer, int length);
