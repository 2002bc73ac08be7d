// Views that host the window of another toolkit, or an audio plug-in's editor
// view loaded from its bundle. Linux has neither such a toolkit nor such a
// plug-in view protocol, so no view can host one here: the calls answer null
// or do nothing, and every view answers that it hosts nothing. Flipping a
// view's y axis works as anywhere. Main thread only.
#pragma once

#include "shim/types.h"

// A hosting view under parent at the rectangle: null (nothing can be hosted).
HWND SHIM_CreateCarbonWindowView(HWND parent, const RECT* r, bool composited);
// The window a hosting view holds: null.
void* SHIM_GetWindowFromCarbonWindowView(HWND view);
// Adds a hosted pane to a view: nothing.
void SHIM_AddCarbonPaneToView(void* pane, HWND view);
// A plug-in's editor view, sized into window: null.
HWND SHIM_GetAudioUnitCocoaView(HWND window, void* plugin, const RECT* r);
// Whether a view hosts another toolkit's window: never.
bool SHIM_IsCarbonHostingView(HWND view);
// Sets whether a layer view's y axis grows downward (flipped) or upward.
void SHIM_SetWindowFlip(HWND view, bool flipped);
