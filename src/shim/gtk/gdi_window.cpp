// Drawing contexts of windows: the painting context of a view and the hooks
// through which the GTK platform hands its paints to the drawing part.
#include <cairo.h>

#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/window.h"

namespace {

HDC dcForCairo(cairo_t* cr, int, int) { return SHIM_CreateGfxContext(cr); }

// A dialog procedure's own background brush (the platform has already laid
// down the dialog colour for opaque views).
void paintBackground(HWND, HDC dc, const RECT& r, INT_PTR brush) {
  if (brush > 4) SHIM_FillRect(dc, &r, reinterpret_cast<HGDIOBJ>(brush));
}

}  // namespace

void ShimGdi_InstallPainting() {
  g_shim_gtk_dc_for_cairo = dcForCairo;
  g_shim_gtk_dc_release = SHIM_DeleteGfxContext;
  g_shim_paint_background = paintBackground;
}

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
