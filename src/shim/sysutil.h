// Small services of the window layer: rectangles, MulDiv, movable global
// memory, byte-string copies and conversion to the desktop's text (UTF-8),
// sleeping, the tick count, the temporary folder, unique identifiers and
// loadable modules. Any thread; module loading is serialised by its own mutex.
#pragma once

#include <string>

#include "shim/types.h"

// Rectangles: empty when left >= right or top >= bottom.
BOOL WinSetRect(RECT* r, int left, int top, int right, int bottom);
BOOL WinOffsetRect(RECT* r, int dx, int dy);
// out = the overlap of a and b; false (and out cleared) when there is none.
BOOL WinIntersectRect(RECT* out, const RECT* a, const RECT* b);
// The smallest rectangle holding a and b, edge by edge.
BOOL WinUnionRect(RECT* out, const RECT* a, const RECT* b);
// left <= x < right and min(top, bottom) <= y < max(top, bottom).
BOOL SHIM_PtInRect(const RECT* r, POINT p);
// a * b / c truncated toward zero, clamped to the int range; 0 when c is 0.
int MulDiv(int a, int b, int c);
unsigned _controlfp(unsigned value, unsigned mask);  // changes nothing, answers 0

// Movable memory: the handle is the block's data address. Null is ignored.
HANDLE GlobalAlloc(UINT flags, long size);  // a negative size counts as 0
void* GlobalLock(HANDLE mem);
BOOL GlobalUnlock(HANDLE mem);
size_t GlobalSize(HANDLE mem);
HANDLE GlobalFree(HANDLE mem);  // answers null

// Copies at most size - 1 bytes and a NUL; nothing for size <= 0.
char* lstrcpyn(char* dst, const char* src, int size);

// Byte string to the desktop's text: valid UTF-8 as it is, anything else read
// as Latin-1. Null counts as empty.
std::string SHIM_CStringToCFString(const char* text);
// Desktop text into buffer; false and an empty buffer when it does not fit
// (text is never cut, a character or path never torn).
bool SHIM_CFStringToCString(const std::string& text, char* buffer, int size);

// Sleeps ms milliseconds; 0 sleeps 0.1 ms.
void Sleep(DWORD ms);
// Milliseconds of the system's monotonic clock, low 32 bits.
DWORD GetTickCount();
// $TMPDIR (or "/tmp/") ending in '/'. Returns its length when it fits in size
// bytes with the NUL; otherwise writes nothing and returns the size needed.
DWORD GetTempPath(DWORD size, char* buffer);
// 16 random bytes of a version-4 UUID.
void SHIM_GenerateGUID(unsigned char out[16]);

// Loadable modules (shared libraries through the dynamic loader). Loading the
// same library twice gives the same module with a second reference. A library
// may export "SHIM_dllMain" and "DllMain" (module, reason 1 attach / 0
// detach, null); a 0 answer on attach refuses the load.
HINSTANCE LoadLibraryGlobals(const char* path, bool global);
HINSTANCE LoadLibrary(const char* path);
void* GetProcAddress(HINSTANCE module, const char* name);
BOOL FreeLibrary(HINSTANCE module);
// The file holding the module's last found function, or for null the folder
// of the executable ("/" ended). Returns the length; 0 (buffer empty) when
// there is none or it does not fit.
DWORD GetModuleFileName(HINSTANCE module, char* buffer, DWORD size);
// A module's application bundle: Linux programs and libraries come in none, so null.
void* SHIM_GetBundle(HINSTANCE module);
