// Drawing contexts of windows: the painting context of a view.
#include <gtk/gtk.h>

#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/window.h"

HDC GetDC(HWND hwnd) {
  HWND view = ShimWindow_IsLive(hwnd) ? ShimWindow_ViewOf(hwnd) : nullptr;
  if (!view || !view->in_paint || !shimIsContext(view->paintctx_hdc)) return nullptr;
  HDC dc = view->paintctx_hdc;
  if (dc->cr) cairo_save(dc->cr);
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
  return 1;
}

int SHIM_IsRetinaHWND(HWND hwnd) {
  GtkWidget* w = static_cast<GtkWidget*>(ShimGtk_Widget(hwnd));
  return w && gtk_widget_get_scale_factor(w) > 1.9 ? 1 : 0;
}
