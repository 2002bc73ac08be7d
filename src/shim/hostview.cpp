/*
 * Answers the hosting calls with fixed results and flips a layer view's y axis, passing each child
 * to the platform again before redrawing.
 */
#include "shim/hostview.h"

#include "shim/platform.h"
#include "shim/window.h"

HWND SHIM_CreateCarbonWindowView(HWND, const RECT*, bool) { return nullptr; }

void* SHIM_GetWindowFromCarbonWindowView(HWND) { return nullptr; }

void SHIM_AddCarbonPaneToView(void*, HWND) {}

HWND SHIM_GetAudioUnitCocoaView(HWND, void*, const RECT*) { return nullptr; }

bool SHIM_IsCarbonHostingView(HWND) { return false; }

void SHIM_SetWindowFlip(HWND view, bool flipped) {
  HWND v = ShimWindow_Check(view);
  if (!v || v->kind != ShimKind::View || v->flip == flipped) return;
  // Set before the loop, so the geometry calls run under the new direction.
  v->flip = flipped;
  // Its subviews keep their coordinates, measured from the other edge now.
  for (HWND c : v->children) ShimPlatform_Get()->geometry(c);
  ShimPlatform_Get()->invalidate(v, nullptr);
}
