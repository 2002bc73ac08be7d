// Drawing contexts of windows: the painting context of a view.
#include <gtk/gtk.h>

#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/platform.h"
#include "shim/window.h"

namespace {

// The surface that drawing into view outside its paint goes to, made (and
// kept on the widget) when missing or of another size; null when the view
// cannot be drawn (not shown).
cairo_surface_t* pending_drawing(HWND view) {
  GtkWidget* wd = static_cast<GtkWidget*>(ShimGtk_Widget(view));
  if (!wd || !gtk_widget_is_drawable(wd)) return nullptr;
  int w = gtk_widget_get_allocated_width(wd), h = gtk_widget_get_allocated_height(wd);
  auto* s = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(wd), kShimPendingDrawingKey));
  if (s && cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h) return s;
  s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  g_object_set_data_full(G_OBJECT(wd), kShimPendingDrawingKey, s, (GDestroyNotify)cairo_surface_destroy);
  return s;
}

}  // namespace

void shimShowPendingDrawing(void* widget, cairo_t* cr) {
  GObject* wd = G_OBJECT(widget);
  auto* s = static_cast<cairo_surface_t*>(g_object_get_data(wd, kShimPendingDrawingKey));
  if (!s) return;
  cairo_save(cr);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  g_object_set_data(wd, kShimPendingDrawingKey, nullptr);
}

HDC GetDC(HWND hwnd) {
  HWND view = ShimWindow_IsLive(hwnd) ? ShimWindow_ViewOf(hwnd) : nullptr;
  if (!view) return nullptr;
  if (view->in_paint && shimIsContext(view->paintctx_hdc)) {
    HDC dc = view->paintctx_hdc;
    if (dc->cr) cairo_save(dc->cr);
    return dc;
  }
  // Outside a paint: a context over the view's pending drawing, shown at its next frame.
  cairo_surface_t* s = view->kind == ShimKind::View ? pending_drawing(view) : nullptr;
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  HDC dc = SHIM_CreateGfxContext(cr);
  cairo_destroy(cr);
  if (!dc) return nullptr;
  dc->glContext = view->glctx;
  dc->glview = view->glctx ? view : nullptr;  // blits go through its OpenGL context
  cairo_save(dc->cr);
  return dc;
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!shimIsContext(dc)) return 0;
  HWND view = ShimWindow_IsLive(hwnd) ? ShimWindow_ViewOf(hwnd) : nullptr;
  if (view && view->paintctx_hdc == dc) {
    if (dc->cr) cairo_restore(dc->cr);
    return 1;
  }
  SHIM_DeleteGfxContext(dc);
  // What was drawn into the view shows at its next frame.
  if (view && view->kind == ShimKind::View) ShimPlatform_Get()->invalidate(view, nullptr);
  return 1;
}

int SHIM_IsRetinaHWND(HWND hwnd) {
  GtkWidget* w = static_cast<GtkWidget*>(ShimGtk_Widget(hwnd));
  return w && gtk_widget_get_scale_factor(w) > 1.9 ? 1 : 0;
}
