// Plain types of the window and dialog layer: Win32-style integers, geometry and
// opaque handles. Every layer that talks to the window layer (and the raster
// layer's RECT-taking calls) includes this header; it has no platform dependency.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned int UINT;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::intptr_t LONG_PTR;
typedef DWORD COLORREF;  // 0x00RRGGBB: red in bits 16-23 (unlike Win32)

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Rectangles and points in pixels; right and bottom are exclusive.
struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

// Opaque handles. A window handle is the layer's own window object; the other
// kinds are defined by the parts of the layer that own them.
struct ShimWindow;
struct ShimDC;
struct ShimGdiObject;
struct ShimMenu;
typedef ShimWindow* HWND;
typedef ShimDC* HDC;
typedef ShimGdiObject* HGDIOBJ;
typedef ShimMenu* HMENU;
typedef void* HANDLE;
typedef void* HINSTANCE;

#define MAKELONG(lo, hi) ((LONG)(((WORD)((DWORD)(lo)&0xffff)) | (((DWORD)((WORD)((DWORD)(hi)&0xffff))) << 16)))
#define LOWORD(l) ((WORD)((DWORD)(l)&0xffff))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xffff))
#define RGB(r, g, b) ((COLORREF)((((DWORD)(BYTE)(r)) << 16) | (((DWORD)(BYTE)(g)) << 8) | ((DWORD)(BYTE)(b))))
#define GetRValue(c) ((BYTE)((c) >> 16))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)(c))
