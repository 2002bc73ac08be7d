// Kernel-object handles of the window layer and the file functions on them.
// Every kernel object (thread, event, file, descriptor, socket event, process)
// starts with SHIM_HandleHeader: its type and a reference count changed
// atomically. CloseHandle drops one reference; the last one destroys the
// object through its kind's destroy hook (set by whoever made it), so the
// parts of the layer that make threads and events need nothing from here but
// the header. CloseHandle may be called from any thread; the file functions
// from the thread that uses the file.
#pragma once

#include <atomic>
#include <cstdio>

#include "shim/types.h"

enum : int {
  SHIM_HANDLE_THREAD = 0x1000002,
  SHIM_HANDLE_EVENT = 0x1000003,
  SHIM_HANDLE_FILE = 0x1000004,        // a buffered standard-library stream
  SHIM_HANDLE_DESCRIPTOR = 0x1000005,  // never freed by CloseHandle
  SHIM_HANDLE_SOCKETEVENT = 0x1000006,
  SHIM_HANDLE_PROCESS = 0x1000007,
};

struct SHIM_HandleHeader {
  int type;
  std::atomic<int> refcnt;
  // Releases the kind's resources and frees the object; called once, when the
  // count reaches 0 (a thread is joined here, a file closed, ...).
  void (*destroy)(SHIM_HandleHeader*);
};

// A handle that only carries a readable descriptor (WaitForSingleObject and
// WaitForAnySocketObject wait for it to become readable). Its maker owns it and
// the descriptor: CloseHandle never frees it.
struct SHIM_DescriptorHandle {
  SHIM_HandleHeader header{SHIM_HANDLE_DESCRIPTOR, {1}, nullptr};
  int fd = -1;
};

// FILETIME: 100-nanosecond units since 1 January 1601 (UTC), in two halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// Drops one reference; false for null, an unknown type or a descriptor.
BOOL CloseHandle(HANDLE handle);

// A file handle over an open stream (taken over: CloseHandle closes it).
// CreateFile makes none: it always answers null.
HANDLE SHIM_CreateFileHandle(FILE* stream);
HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                  HANDLE templ);

// Seeks from the start; a high part other than 0 or a failed seek gives
// 0xFFFFFFFF (and *high = -1).
DWORD SetFilePointer(HANDLE file, LONG offset, LONG* high, DWORD method);
DWORD GetFilePointer(HANDLE file, LONG* high);
// The size; the position is kept.
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL WriteFile(HANDLE file, const void* data, DWORD length, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, void* buffer, DWORD length, DWORD* read, void* overlapped);

// Status-change, access and modification times of an open descriptor.
BOOL GetFileTime(int fd, FILETIME* creation, FILETIME* access, FILETIME* write);
