/*
 * Gives layer views their own OpenGL contexts by checking the handle and handing the work to the
 * platform backend, with the view's glctx field as the state these calls share.
 */
#include "shim/glview.h"

#include "shim/platform.h"
#include "shim/window.h"

namespace {
HWND gl_view(HWND view) {
  HWND v = ShimWindow_Check(view);
  return v && v->kind == ShimKind::View && v->destroy_state == 0 ? v : nullptr;
}
}  // namespace

bool SHIM_SetViewGL(HWND view, bool on) {
  HWND v = gl_view(view);
  if (!v) return false;
  if (!on) {
    if (v->glctx) ShimPlatform_Get()->gl_release(v);
    v->glctx = nullptr;
    return true;
  }
  // A context the view already has is kept, so switching on twice makes no second one.
  if (!v->glctx) v->glctx = ShimPlatform_Get()->gl_create(v);
  return v->glctx != nullptr && ShimPlatform_Get()->gl_ready(v);
}

bool SHIM_GetViewGL(HWND view) {
  HWND v = ShimWindow_Check(view);
  return v && v->glctx && ShimPlatform_Get()->gl_ready(v);
}

bool SHIM_SetGLContextToView(HWND view) {
  if (!view) {
    ShimPlatform_Get()->gl_make_current(nullptr);
    return false;
  }
  HWND v = gl_view(view);
  return v && v->glctx && ShimPlatform_Get()->gl_make_current(v);
}

void SHIM_SwapViewGL(HWND view) {
  HWND v = gl_view(view);
  if (v && v->glctx) ShimPlatform_Get()->gl_swap(v);
}
