// Shapes, blits and images of the window layer, drawn with cairo.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shim/gtk/gdi_internal.h"
#include "shim/keys.h"

namespace {

// Carries out GDI-style drawing calls on the cairo context held by a device context, and makes the
// bitmap objects that wrap cairo image surfaces. Closed shapes lay a path and pass it to
// fillAndStroke, which colours it from the selected brush and pen; lines and curves need the pen
// alone, and some start at the position MoveToEx stores in the context. BitBlt is StretchBlt at
// equal sizes, and that reads the source's pixel memory directly, so pending cairo drawing must be
// flushed first. Bitmaps from files, raw bits or icons go through bitmapObject, and image lists
// hold such objects of their own. A negative width marks a pen or brush as unusable.
bool usable(HGDIOBJ o, int kind) { return shimIsObject(o) && o->kind == kind && o->width >= 0; }

// Null also for a valid context that has no cairo context, so callers need only this one test
// before they draw.
cairo_t* crOf(HDC dc) { return shimIsContext(dc) ? dc->cr : nullptr; }

void setObjectColour(cairo_t* cr, HGDIOBJ o) { cairo_set_source_rgba(cr, o->r, o->g, o->b, o->a); }

// Fills (when the brush is usable) and then strokes (when the pen is) the
// current path, at the given line width.
void fillAndStroke(HDC dc, double lineWidth) {
  cairo_t* cr = dc->cr;
  if (usable(dc->brush, SHIM_GDI_BRUSH)) {
    setObjectColour(cr, dc->brush);
    // The path is kept for the stroke. The fill comes first because the pen's line is centred on
    // the outline, and a later fill would cover its inner half.
    cairo_fill_preserve(cr);
  }
  if (usable(dc->pen, SHIM_GDI_PEN)) {
    setObjectColour(cr, dc->pen);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke_preserve(cr);
  }
  // Both calls above preserve the path, so it is dropped here; otherwise the next shape would be
  // joined to this one.
  cairo_new_path(cr);
}

// Reads the pen without a check, so the caller must have found it usable first. A pen of width 0
// still draws a line of 1.
double penWidth(HDC dc) { return dc->pen->width < 1 ? 1.0 : (double)dc->pen->width; }

// Premultiplies one 0xAARRGGBB word, as cairo's ARGB32 images hold colour.
std::uint32_t premultiply(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  // The division rounds down: 0x80FF0000 has alpha 128, so red becomes 255 * 128 / 255 = 128 and
  // the result is 0x80800000.
  std::uint32_t r = ((p >> 16) & 255) * a / 255, g = ((p >> 8) & 255) * a / 255, b = (p & 255) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// With owns set, the caller's reference to the image passes to the object, and it is dropped here
// if no object can be made, so callers have nothing to clean up.
HGDIOBJ bitmapObject(cairo_surface_t* image, bool owns) {
  HGDIOBJ o = shimNewObject(SHIM_GDI_BITMAP);
  if (!o) {
    if (owns) cairo_surface_destroy(image);
    return nullptr;
  }
  o->image = image;
  // For a bitmap this field records ownership, not a size; the real dimensions are read from the
  // surface.
  o->width = owns ? 1 : 0;
  return o;
}

bool isBitmap(HGDIOBJ o) { return shimIsObject(o) && o->kind == SHIM_GDI_BITMAP && o->image; }

// A new ARGB32 image of w x h pixels, or null.
cairo_surface_t* newImage(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // cairo reports failure through the status of the surface it returns, not by a null pointer, and
  // that surface is destroyed like any other.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_destroy(s);
  return nullptr;
}

// An image file in any format gdk-pixbuf reads (PNG, JPEG, BMP, GIF, ICO,
// TIFF, ...) as an ARGB32 image, or null.
cairo_surface_t* loadImage(const std::string& path) {
  if (access(path.c_str(), R_OK) != 0) return nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pb) return nullptr;
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb), n = gdk_pixbuf_get_n_channels(pb);
  // Other sample depths or fewer than three channels leave s null; the pixbuf is still released at
  // the end.
  cairo_surface_t* s = (gdk_pixbuf_get_bits_per_sample(pb) == 8 && n >= 3) ? newImage(w, h) : nullptr;
  if (s) {
    const guchar* in = gdk_pixbuf_read_pixels(pb);
    // Rows on either side may be padded, so each is found by its own stride and not by width times
    // pixel size.
    int inStride = gdk_pixbuf_get_rowstride(pb), outStride = cairo_image_surface_get_stride(s);
    unsigned char* out = cairo_image_surface_get_data(s);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar* p = in + (size_t)y * inStride + (size_t)x * n;
        std::uint32_t a = alpha ? p[3] : 255;
        ((std::uint32_t*)(out + (size_t)y * outStride))[x] = premultiply((a << 24) | (p[0] << 16) | (p[1] << 8) | p[2]);
      }
    cairo_surface_mark_dirty(s);
  }
  g_object_unref(pb);
  return s;
}

// A new ARGB32 image holding a copy of src's pixels.
cairo_surface_t* copyImage(cairo_surface_t* src) {
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(src),
                                                     cairo_image_surface_get_height(src));
  cairo_t* cr = cairo_create(copy);
  // SOURCE writes colour and alpha as they are instead of blending them with the target.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

}  // namespace

void SHIM_FillRect(HDC dc, const RECT* r, HGDIOBJ brush) {
  cairo_t* cr = crOf(dc);
  if (!cr || !r || !usable(brush, SHIM_GDI_BRUSH)) return;
  setObjectColour(cr, brush);
  // The right and bottom edges are exclusive: left 2 and right 10 fill 8 pixels, columns 2 to 9.
  cairo_rectangle(cr, r->left, r->top, r->right - r->left, r->bottom - r->top);
  cairo_fill(cr);
}

void Rectangle(HDC dc, int l, int t, int r, int b) {
  if (!crOf(dc)) return;
  cairo_rectangle(dc->cr, l, t, r - l, b - t);
  // The pen is tested before its width is read. Without a usable pen the 1 has no effect, since
  // nothing is stroked.
  fillAndStroke(dc, usable(dc->pen, SHIM_GDI_PEN) && dc->pen->width >= 2 ? dc->pen->width : 1);
}

void Ellipse(HDC dc, int l, int t, int r, int b) {
  cairo_t* cr = crOf(dc);
  // An empty box would give a scale of zero, which puts the cairo context into a lasting error
  // state.
  if (!cr || r <= l || b <= t) return;
  cairo_save(cr);
  cairo_translate(cr, (l + r) / 2.0, (t + b) / 2.0);
  cairo_scale(cr, (r - l) / 2.0, (b - t) / 2.0);
  // The unit circle becomes the ellipse through the matrix: l 10, r 30, t 0, b 10 give centre (20,
  // 5) and radii 10 and 5. The path survives the restore, which comes before the stroke so that
  // the line is not stretched too.
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  fillAndStroke(dc, cairo_get_line_width(cr));
}

void SHIM_Polygon(HDC dc, const POINT* pts, int n) {
  if (!crOf(dc) || !pts || n < 2) return;
  if (!usable(dc->brush, SHIM_GDI_BRUSH) && !usable(dc->pen, SHIM_GDI_PEN)) return;
  cairo_move_to(dc->cr, pts[0].x, pts[0].y);
  for (int i = 1; i < n; ++i) cairo_line_to(dc->cr, pts[i].x, pts[i].y);
  fillAndStroke(dc, usable(dc->pen, SHIM_GDI_PEN) ? penWidth(dc) : 1);
}

void RoundRect(HDC dc, int l, int t, int r, int b, int w, int h) {
  int cw = w / 3, ch = h / 3;
  // The corners are straight cuts of a third of w and h: with l 0, r 30 and w 9 the top edge runs
  // from 3 to 27. The last two points repeat the first two, so the outline closes with a proper
  // join at the start.
  const POINT pts[10] = {{l, t + ch}, {l + cw, t}, {r - cw, t}, {r, t + ch}, {r, b - ch},
                         {r - cw, b}, {l + cw, b}, {l, b - ch}, {l, t + ch}, {l + cw, t}};
  SHIM_Polygon(dc, pts, 10);
}

void MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (!shimIsContext(dc)) return;
  // The old position must be handed out before it is overwritten below.
  if (old) *old = POINT{(LONG)dc->curX, (LONG)dc->curY};
  dc->curX = x;
  dc->curY = y;
}

void SHIM_LineTo(HDC dc, int x, int y) {
  cairo_t* cr = crOf(dc);
  if (!cr || !usable(dc->pen, SHIM_GDI_PEN)) return;
  // Shifting by half the pen width puts the line's edge on the pixel grid: a horizontal line at y
  // 3 with width 1 is centred on 3.5 and covers exactly row 3, not half of two rows.
  double w = penWidth(dc), h = w / 2;
  cairo_move_to(cr, dc->curX + h, dc->curY + h);
  cairo_line_to(cr, x + h, y + h);
  setObjectColour(cr, dc->pen);
  cairo_set_line_width(cr, w);
  cairo_stroke(cr);
  dc->curX = x;
  dc->curY = y;
}

void PolyBezierTo(HDC dc, const POINT* pts, int n) {
  cairo_t* cr = crOf(dc);
  if (!cr || !pts || n < 3 || !usable(dc->pen, SHIM_GDI_PEN)) return;
  cairo_move_to(cr, dc->curX, dc->curY);
  int i = 0;
  // Each curve takes two control points and an end point, and starts where the last one ended.
  // Points left over are ignored: n of 7 draws two curves and skips the seventh.
  for (; i + 3 <= n; i += 3) {
    cairo_curve_to(cr, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
    dc->curX = pts[i + 2].x;
    dc->curY = pts[i + 2].y;
  }
  setObjectColour(cr, dc->pen);
  cairo_set_line_width(cr, penWidth(dc));
  cairo_stroke(cr);
}

void PolyPolyline(HDC dc, const POINT* pts, const unsigned* counts, int groups) {
  cairo_t* cr = crOf(dc);
  if (!cr || !pts || !counts || groups <= 0 || !usable(dc->pen, SHIM_GDI_PEN)) return;
  double w = penWidth(dc), h = w / 2;
  const POINT* p = pts;
  for (int g = 0; g < groups; ++g) {
    unsigned c = counts[g];
    if (c >= 2) {
      cairo_move_to(cr, p[0].x + h, p[0].y + h);
      for (unsigned i = 1; i < c; ++i) cairo_line_to(cr, p[i].x + h, p[i].y + h);
    }
    // Groups too short to draw still use up their points: counts of 3, 1 and 2 start at points 0,
    // 3 and 4.
    p += c;
  }
  setObjectColour(cr, dc->pen);
  cairo_set_line_width(cr, w);
  cairo_stroke(cr);
}

void SHIM_SetPixel(HDC dc, int x, int y, int colour) {
  cairo_t* cr = crOf(dc);
  if (!cr) return;
  cairo_move_to(cr, x - 0.5, y - 0.5);
  cairo_line_to(cr, x + 0.5, y + 0.5);
  shimSetColour(cr, colour, 1.0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void SHIM_FillDialogBackground(HDC dc, const RECT* r, int) {
  cairo_t* cr = crOf(dc);
  if (!cr || !r) return;
  int w = r->right - r->left, h = r->bottom - r->top;
  if (w <= 0 || h <= 0) return;
  // The theme's window background, as the theme draws it now (a window that
  // is never shown follows theme changes); without a display, light grey.
  static GtkWidget* themed = nullptr;
  // Made once a display exists and then kept for the life of the process; until then each call
  // tries again. The window supplies only its style context.
  if (!themed && gdk_display_get_default()) themed = g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  cairo_save(cr);
  // Drops any path left on the context, which the fill below would otherwise include.
  cairo_new_path(cr);
  if (themed) {
    gtk_render_background(gtk_widget_get_style_context(themed), cr, r->left, r->top, w, h);
  } else {
    shimSetColour(cr, 0xF6F5F4, 1.0);
    cairo_rectangle(cr, r->left, r->top, w, h);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

void StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  if (!shimIsContext(dst) || !shimIsContext(src) || !src->pixels || !src->cr || sw <= 0 || sh <= 0) return;
  if (!dst->cr && !dst->glview) return;
  // Clip the source rectangle to the source's pixels on every side; the
  // destination rectangle shrinks in proportion.
  double fx = (double)w / sw, fy = (double)h / sh;
  // Summed in 64 bits, so that a large offset plus size cannot overflow an int.
  long long x0 = sx, y0 = sy, x1 = (long long)sx + sw, y1 = (long long)sy + sh;
  long long cx0 = x0 < 0 ? 0 : x0, cy0 = y0 < 0 ? 0 : y0;
  long long cx1 = x1 > src->width ? src->width : x1, cy1 = y1 > src->height ? src->height : y1;
  if (cx1 - cx0 < 1 || cy1 - cy0 < 1) return;
  int nsw = (int)(cx1 - cx0), nsh = (int)(cy1 - cy0);
  // Example: w 200, sw 100, sx -10 on a source 100 wide gives fx 2, source columns 0 to 89, nsw
  // 90, a start 20 to the right of x, and dw 200 * 90 / 100 = 180.
  double dx = x + (cx0 - x0) * fx, dy = y + (cy0 - y0) * fy;
  double dw = w == sw ? nsw : (double)(long long)((long long)w * nsw / sw);
  double dh = h == sh ? nsh : (double)(long long)((long long)h * nsh / sh);
  // Also turns away negative destination sizes, so this call never mirrors.
  if (dw <= 0 || dh <= 0) return;

  // Brings cairo's pending drawing into the pixel memory, which is read directly from here on.
  cairo_surface_flush(cairo_get_target(src->cr));
  // Source rows are src->width pixels long with no padding; every row step below relies on that.
  const std::uint32_t* first = src->pixels + (size_t)cy0 * src->width + cx0;
  // An OpenGL view's context takes the pixels unscaled, at the clipped place.
  if (dst->glview && shimGLStretchBlt(dst->glview, first, src->width, (int)dx, (int)dy, nsw, nsh)) return;
  if (!dst->cr) return;
  std::vector<std::uint32_t> scratch;
  cairo_surface_t* image;
  if (rop == SHIM_ROP_BLEND) {
    // The raster layer's colour is not premultiplied; cairo's is.
    scratch.resize((size_t)nsw * nsh);
    for (int row = 0; row < nsh; ++row)
      for (int col = 0; col < nsw; ++col)
        scratch[(size_t)row * nsw + col] = premultiply(first[(size_t)row * src->width + col]);
    // The image borrows scratch's memory, so it has to be destroyed before scratch goes out of
    // scope.
    image = cairo_image_surface_create_for_data((unsigned char*)scratch.data(), CAIRO_FORMAT_ARGB32, nsw, nsh, nsw * 4);
  } else if (dst->cr && cairo_get_target(dst->cr) == cairo_get_target(src->cr)) {
    // Within one surface the rectangles may overlap (a scroll): copy the
    // source out first, so that no row is read after it was written.
    scratch.resize((size_t)nsw * nsh);
    for (int row = 0; row < nsh; ++row)
      std::memcpy(&scratch[(size_t)row * nsw], first + (size_t)row * src->width, (size_t)nsw * 4);
    // RGB24 ignores the top byte, so the copy is opaque whatever alpha the source holds.
    image = cairo_image_surface_create_for_data((unsigned char*)scratch.data(), CAIRO_FORMAT_RGB24, nsw, nsh, nsw * 4);
  } else {
    // Different surfaces cannot overlap, so the source is read in place, with its full row as the
    // stride. The cast only suits cairo's signature; the image is never drawn to.
    image = cairo_image_surface_create_for_data((unsigned char*)first, CAIRO_FORMAT_RGB24, nsw, nsh, src->width * 4);
  }
  cairo_t* cr = dst->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  // Uses the clipped sizes, so the visible part keeps its scale: 180 / 90 is still 2 in the
  // example above.
  cairo_scale(cr, dw / nsw, dh / nsh);
  cairo_set_source_surface(cr, image, 0, 0);
  // The filter belongs to the source pattern, so it must be set after the source. NEAREST keeps
  // scaled pixels hard-edged.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  if (dst == src) cairo_surface_mark_dirty(cairo_get_target(src->cr));
}

HGDIOBJ LoadNamedImage(const char* name, bool magentaIsTransparent) {
  if (!name || !name[0]) return nullptr;
  cairo_surface_t* s = nullptr;
  if (strchr(name, '/')) s = loadImage(name);
  // A name with a slash is tried as a path first and falls back to the resource folder. Two dots
  // anywhere in the name rule out that fallback, so it cannot climb out of the folder.
  if (!s && !strstr(name, "..")) {
    std::string base = std::string(SHIM_ResourceFolder()) + "/" + name;
    s = loadImage(base);
    // A name may omit its extension: "logo" is tried as it stands and then as "logo.png".
    if (!s) s = loadImage(base + ".png");
  }
  if (!s) return nullptr;
  if (magentaIsTransparent) {
    cairo_surface_t* img = copyImage(s);
    cairo_surface_destroy(s);
    s = img;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
      std::uint32_t* row = reinterpret_cast<std::uint32_t*>(data + (size_t)y * stride);
      // Alpha is masked off, but the pixels are premultiplied, so in effect opaque magenta
      // matches: at alpha 128 it is stored as 0x80800080 and stays.
      for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
        if ((row[x] & 0x00FFFFFF) == 0x00FF00FF) row[x] = 0;  // red 255, green 0, blue 255
    }
    cairo_surface_mark_dirty(s);
  }
  return bitmapObject(s, true);
}

HGDIOBJ CreateBitmap(int w, int h, int planes, int bitsPerPixel, const void* bits) {
  if (w <= 0 || h <= 0 || (bitsPerPixel != 32 && bitsPerPixel != 24)) return nullptr;
  cairo_surface_t* s = newImage(w, h);
  if (!s) return nullptr;
  // Without bits the image stays as cairo made it, fully transparent.
  if (bits) {
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    int samples = bitsPerPixel / 8;
    bool alpha = bitsPerPixel == 32, planar = planes > 1;
    size_t plane = (size_t)w * h;
    const unsigned char* in = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < h; ++y) {
      std::uint32_t* out = reinterpret_cast<std::uint32_t*>(data + (size_t)y * stride);
      for (int x = 0; x < w; ++x) {
        // Input rows are packed without padding. For 24 bits at 4 x 2, pixel (1, 1) has at 5:
        // planar input holds its samples at bytes 5, 13 and 21, interleaved input at 15, 16 and
        // 17.
        size_t at = (size_t)y * w + x;
        std::uint32_t p;
        if (planar) {
          // One plane per sample, alpha first, then red, green and blue.
          const unsigned char* c = in + at;
          p = alpha ? ((std::uint32_t)c[0] << 24) | ((std::uint32_t)c[plane] << 16) |
                          ((std::uint32_t)c[2 * plane] << 8) | c[3 * plane]
                    : 0xFF000000u | ((std::uint32_t)c[0] << 16) | ((std::uint32_t)c[plane] << 8) | c[2 * plane];
        } else {
          // 8-bit samples, alpha first: alpha, red, green, blue bytes (24 bits: red, green, blue).
          const unsigned char* c = in + at * samples;
          p = alpha ? ((std::uint32_t)c[0] << 24) | ((std::uint32_t)c[1] << 16) | ((std::uint32_t)c[2] << 8) | c[3]
                    : 0xFF000000u | ((std::uint32_t)c[0] << 16) | ((std::uint32_t)c[1] << 8) | c[2];
        }
        out[x] = premultiply(p);
      }
    }
    cairo_surface_mark_dirty(s);
  }
  return bitmapObject(s, true);
}

HGDIOBJ CreateIconIndirect(const ICONINFO* info) {
  if (!info || !info->fIcon || !isBitmap(info->hbmColor)) return nullptr;
  // The icon takes its own reference to the same surface, so pixels are shared with the colour
  // bitmap, not copied.
  return bitmapObject(cairo_surface_reference(info->hbmColor->image), true);
}

void DrawImageInRect(HDC dc, HGDIOBJ bitmap, const RECT* r) {
  cairo_t* cr = crOf(dc);
  if (!cr || !isBitmap(bitmap) || !r) return;
  int iw = cairo_image_surface_get_width(bitmap->image), ih = cairo_image_surface_get_height(bitmap->image);
  // Guards the divisions below and keeps a zero scale away from the context.
  if (iw <= 0 || ih <= 0 || r->right <= r->left || r->bottom <= r->top) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_translate(cr, r->left, r->top);
  cairo_scale(cr, (double)(r->right - r->left) / iw, (double)(r->bottom - r->top) / ih);
  cairo_set_source_surface(cr, bitmap->image, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // no fading at the edges
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  cairo_restore(cr);
}

int GetObject(HGDIOBJ obj, int size, void* out) {
  // Cleared before the checks, so a failed call leaves zeros and not stale values.
  if (out && size > 0) memset(out, 0, (size_t)size);
  // The one layout served is two 4-byte ints, width and then height, hence exactly 8 bytes.
  if (!isBitmap(obj) || size != 8 || !out) return 0;
  int wh[2] = {cairo_image_surface_get_width(obj->image), cairo_image_surface_get_height(obj->image)};
  memcpy(out, wh, 8);
  return 1;
}

// Lends the surface without adding a reference, so the pointer must not outlive the object's hold
// on it.
void* GetNSImageFromHICON(HGDIOBJ obj) { return isBitmap(obj) ? obj->image : nullptr; }

// The list owns its handles and releases them with DeleteObject. A null entry is a removed image
// whose slot is kept.
struct ShimImageList {
  std::vector<HGDIOBJ> images;
};

HIMAGELIST ImageList_CreateEx() { return new ShimImageList; }

int ImageList_Add(HIMAGELIST list, HGDIOBJ image, HGDIOBJ) {
  if (!list || !isBitmap(image)) return -1;
  // Copies the pixels, so later changes to the caller's bitmap do not reach the list.
  HGDIOBJ o = bitmapObject(copyImage(image->image), true);
  if (!o) return -1;
  list->images.push_back(o);
  return (int)list->images.size();
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HGDIOBJ icon) {
  if (!list || !isBitmap(icon)) return -1;
  // Takes the new reference before the old entry is deleted, so an entry can be replaced by
  // itself. The surface is shared, unlike in ImageList_Add.
  HGDIOBJ o = bitmapObject(cairo_surface_reference(icon->image), true);
  if (!o) return -1;
  // An index outside the list appends: with three entries, 1 replaces and returns 1, while -1 or 7
  // adds a fourth and returns 3.
  if (index >= 0 && index < (int)list->images.size()) {
    if (list->images[index]) DeleteObject(list->images[index]);
    list->images[index] = o;
    return index;
  }
  list->images.push_back(o);
  return (int)list->images.size() - 1;
}

int ImageList_Remove(HIMAGELIST list, int index) {
  if (!list || index >= (int)list->images.size()) return 0;
  // A negative index empties the whole list, which ImageList_Destroy relies on.
  if (index < 0) {
    for (size_t i = list->images.size(); i-- > 0;)
      if (list->images[i]) DeleteObject(list->images[i]);
    list->images.clear();
    return 1;
  }
  if (list->images[index]) DeleteObject(list->images[index]);
  // The slot stays, so the indexes callers hold for later images remain right.
  list->images[index] = nullptr;
  return 1;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list) return FALSE;
  // The vector holds plain handles and would not release them itself, so this must precede the
  // delete.
  ImageList_Remove(list, -1);
  delete list;
  return TRUE;
}

// Counts removed slots too, as they still take up an index.
int ImageList_GetImageCount(HIMAGELIST list) { return list ? (int)list->images.size() : 0; }

// The handle still belongs to the list, so the caller must not delete it; a removed slot gives
// null.
HGDIOBJ ImageList_GetImage(HIMAGELIST list, int index) {
  return list && index >= 0 && index < (int)list->images.size() ? list->images[index] : nullptr;
}
