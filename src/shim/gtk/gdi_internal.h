// The records behind HDC and HGDIOBJ, shared by the backend's drawing-context,
// text and image files. Backend only: includes cairo.
#pragma once

#include <cairo.h>

#include <string>

#include "shim/gdi.h"

namespace shimgtk {
// The installed family that stands in for one of the design's face names
// ("Monaco", "Tahoma", "Arial", ...), or null for any other name.
const char* generic_family(const std::string& face);
}  // namespace shimgtk

struct ShimFont;

struct ShimDC {
  cairo_t* cr;                // where drawing goes; may be null
  unsigned char* ownedBlock;  // memory contexts: the allocation holding the pixels
  std::uint32_t* pixels;      // memory contexts: 64-byte-aligned rows
  int width, height;          // memory contexts: size in pixels (rows are width apart)
  HGDIOBJ pen, brush, font;
  int textColour, bkColour, bkMode;
  bool hasTextColour;  // false: text is drawn black
  double curX, curY;
  void* glContext;  // the view's OpenGL context while the view paints or is drawn into, else null
  bool pooled;
  ShimDC* next;  // pool link, or the live list
  ShimDC* prev;
  HWND glview;  // an OpenGL view whose context blits go to (StretchBlt's OpenGL path), or null
};

struct ShimGdiObject {
  int kind;                // SHIM_GDI_PEN, _BRUSH, _FONT, _BITMAP
  int extraUses;           // clones minus deletes; released below 0
  double r, g, b, a;       // pens and brushes
  int width;               // pens: line width; brushes 0; null pen and brush -1; bitmaps: 1 = owns image
  cairo_surface_t* image;  // bitmaps: an ARGB32 image surface
  bool pooled;
  ShimGdiObject* next;
  ShimFont* font;  // fonts
  int quality;     // fonts: 0, 3 or 4
};

// Where GetDC draws into a view outside its paint (an ARGB32 image surface of
// the view's size, kept on its widget under this key until the view's next
// frame shows it), and the frame's step that shows and drops it.
constexpr char kShimPendingDrawingKey[] = "shim-pending-drawing";
void shimShowPendingDrawing(void* widget, cairo_t* cr);

// True for a real, live object (not a handle value below 5, not pooled).
inline bool shimIsObject(HGDIOBJ o) { return (std::uintptr_t)o >= 5 && !o->pooled; }
inline bool shimIsContext(HDC dc) { return dc && !dc->pooled; }

// StretchBlt's OpenGL path: sw x sh pixels from first (rows rowPixels apart)
// onto the OpenGL view's surface at (x, y) from its top-left corner, upright,
// with the view's context current meanwhile. False (nothing drawn) when the
// view has no context.
bool shimGLStretchBlt(HWND view, const std::uint32_t* first, int rowPixels, int x, int y, int sw, int sh);

// A cleared object record of the given kind from the pool.
HGDIOBJ shimNewObject(int kind);
// The family and pixel size of a font object; false for anything else.
bool shimFontFamilySize(HGDIOBJ font, std::string* family, double* px);
// Releases a font's resources (text backend).
void shimReleaseFont(ShimFont* font);

// Sets the source colour of cr from a 0x00RRGGBB value and an alpha.
inline void shimSetColour(cairo_t* cr, int colour, double alpha) {
  cairo_set_source_rgba(cr, ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0, (colour & 255) / 255.0,
                        alpha);
}
