// Drawing contexts and GDI objects of the window layer, with the shapes, blits
// and images drawn through them. An HDC stands over one 2D drawing surface and
// carries the selected pen, brush and font, the text and background colours,
// the background mode and the current position; pens, brushes, fonts and
// bitmaps are HGDIOBJ records with a use count. Both kinds of record are
// recycled through process-wide pools (guarded by one mutex); drawing itself
// happens on the main thread. Colours are 0x00RRGGBB. Coordinates grow
// downwards. Null or released handles are ignored (0, -1 or null answered).
#pragma once

#include "shim/types.h"

// Handle values 1 to 4 stand for "no object" of kind pen, brush, font, bitmap.
enum : int { SHIM_GDI_PEN = 1, SHIM_GDI_BRUSH = 2, SHIM_GDI_FONT = 3, SHIM_GDI_BITMAP = 4 };
// GetStockObject indices of this layer.
enum : int { SHIM_NULL_PEN = 1, SHIM_NULL_BRUSH = 2 };
// Background modes: OPAQUE fills a box of the background colour behind text.
enum : int { TRANSPARENT = 0, OPAQUE = 1 };
// StretchBlt rop that blends the source by its alpha; every other value copies.
constexpr DWORD SHIM_ROP_BLEND = 0xDEADBEEF;

// ---- Contexts ---------------------------------------------------------------
// A context over the backend's own 2D drawing context, passed opaquely (the
// backend takes a reference).
HDC SHIM_CreateGfxContext(void* graphicsContext);
// A memory context of w x h pixels: 64-byte-aligned, unpadded rows of 32-bit
// 0xAARRGGBB words (the raster layer's pixels), zeroed. Null for sizes of 0 or
// less or too large to address.
HDC SHIM_CreateMemContext(HDC reference, int w, int h);
// The memory context's pixels; null for other contexts.
void* SHIM_GetCtxFrameBuffer(HDC dc);
// The backend's own 2D drawing context (opaque), or null.
void* SHIM_GetCtxGC(HDC dc);
// Releases the context (and a memory context's pixels) back to the pool.
void SHIM_DeleteGfxContext(HDC dc);
void SHIM_PushClipRegion(HDC dc);
void SHIM_SetClipRegion(HDC dc, const RECT* r);
void SHIM_PopClipRegion(HDC dc);
// The painting context of a window or view while it paints (its graphics
// state saved). Outside a paint, a new context over a shown layer view whose
// drawing goes into the view's backing surface and shows at the view's next
// frame; null for a view that is not shown. Either context carries the view's
// OpenGL context when one is attached.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
// Restores the state GetDC saved; a context that is no painting context is
// deleted (and the view redrawn to show what was drawn).
int ReleaseDC(HWND hwnd, HDC dc);
// 1 when one unit maps to more than 1.9 device pixels.
int SHIM_IsRetinaDC(HDC dc);
// 1 when the window's widget is drawn at a scale factor of 2 or more.
int SHIM_IsRetinaHWND(HWND hwnd);

// ---- Objects ----------------------------------------------------------------
HGDIOBJ CreatePen(int style, int width, int colour);
HGDIOBJ CreatePenAlpha(int style, int width, int colour, float alpha);
HGDIOBJ CreateSolidBrush(int colour);
HGDIOBJ CreateSolidBrushAlpha(int colour, float alpha);
// Puts a pen, brush or font into its slot and returns the previous occupant
// (or the kind's handle value 1-3 when the slot was empty); a handle value
// 1-3 empties the slot. Selecting takes no use of the object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
// Takes one use; the object is released after one more delete than clones,
// and is then cleared from every context that still has it selected.
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ SHIM_CloneGDIObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);
int SetTextColor(HDC dc, int colour);  // answers the previous colour
int GetTextColor(HDC dc);              // -1 for an invalid context
int SetBkColor(HDC dc, int colour);
int SetBkMode(HDC dc, int mode);
int GetSysColor(int index);

// ---- Shapes (selected pen and brush; the null pen/brush switch them off) ---
void SHIM_FillRect(HDC dc, const RECT* r, HGDIOBJ brush);
void Rectangle(HDC dc, int l, int t, int r, int b);
void Ellipse(HDC dc, int l, int t, int r, int b);
void SHIM_Polygon(HDC dc, const POINT* pts, int n);
void RoundRect(HDC dc, int l, int t, int r, int b, int w, int h);
void MoveToEx(HDC dc, int x, int y, POINT* old);
void SHIM_LineTo(HDC dc, int x, int y);
void PolyBezierTo(HDC dc, const POINT* pts, int n);
void PolyPolyline(HDC dc, const POINT* pts, const unsigned* counts, int groups);
void SHIM_SetPixel(HDC dc, int x, int y, int colour);
// Fills r as the desktop theme draws a window's background (dark under a dark theme).
void SHIM_FillDialogBackground(HDC dc, const RECT* r, int unused);

// ---- Blits: from a memory context into any context --------------------------
void BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
// Scales the source rectangle (clipped to the source's pixels at any offset,
// the destination shrinking with it) into (x, y, w, h), without interpolation.
// rop SHIM_ROP_BLEND blends by the source alpha; otherwise the source is
// copied as opaque.
void StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);

// ---- Images -----------------------------------------------------------------
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot, yHotspot;
  HGDIOBJ hbmMask;
  HGDIOBJ hbmColor;
};
struct ShimImageList;
typedef ShimImageList* HIMAGELIST;

// A bitmap from an image file in any format gdk-pixbuf reads (a name holding
// '/' is tried as a path) or from the resources folder (name, then name
// ".png"). With magentaIsTransparent, pixels of red 255, green 0, blue 255
// become transparent.
HGDIOBJ LoadNamedImage(const char* name, bool magentaIsTransparent);
// A bitmap of w x h pixels, 8 bits per sample, with alpha at 32 bits per
// pixel. One plane: rows of w x bitsPerPixel / 8 bytes, 32 bits as alpha,
// red, green, blue bytes, 24 bits as red, green, blue bytes. More planes: one plane of w x h
// bytes per sample, alpha first, then red, green, blue. Null for other depths.
HGDIOBJ CreateBitmap(int w, int h, int planes, int bitsPerPixel, const void* bits);
HGDIOBJ CreateIconIndirect(const ICONINFO* info);
void DrawImageInRect(HDC dc, HGDIOBJ bitmap, const RECT* r);
// Zeroes size bytes of out; a bitmap with size 8 gets its width and height.
int GetObject(HGDIOBJ obj, int size, void* out);
// The bitmap's image as the backend's own image object (opaque), or null.
void* GetNSImageFromHICON(HGDIOBJ obj);

HIMAGELIST ImageList_CreateEx();
int ImageList_Add(HIMAGELIST list, HGDIOBJ image, HGDIOBJ mask);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HGDIOBJ icon);
int ImageList_Remove(HIMAGELIST list, int index);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
HGDIOBJ ImageList_GetImage(HIMAGELIST list, int index);
