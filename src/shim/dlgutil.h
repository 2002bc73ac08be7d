// Window utilities beside the dialogs: control-kind tests, natural control
// sizes, opacity, window level, represented file, and opening files, folders
// and addresses with the desktop (ShellExecute). Focus, coordinate and child
// enumeration queries live with the window functions (shim/winapi.h).
// Main thread only.
#pragma once

#include "shim/window.h"

// 1 when the handle is a group box, a button (of any kind), a text field
// (labels and edit fields alike); else 0.
int SHIM_IsGroupBox(HWND hwnd);
int SHIM_IsButton(HWND hwnd);
int SHIM_IsStaticText(HWND hwnd);
// The natural size of a control as a rectangle at (0, 0); untouched for other handles.
void SHIM_GetDesiredControlSize(HWND hwnd, RECT* r);
// How many levels an owned window sits above its owner (read and set);
// setting a new amount while the application is active moves the window's
// level by the difference.
int SHIM_GetWindowWantRaiseAmt(HWND hwnd);
void SHIM_SetWindowWantRaiseAmt(HWND hwnd, int amount);
// Sets the window's level (above 0: kept above other windows); the previous level.
int SHIM_SetWindowLevel(HWND hwnd, int level);
void SetOpaque(HWND hwnd, bool opaque);
// A see-through window: the view (a frame's content view) stops painting its
// background and its frame shows what lies behind wherever the content draws
// nothing (under a compositing desktop; elsewhere such parts show black).
void SetTransparent(HWND hwnd);
// The represented file and the edited mark: shown in the title bar as
// "name - title" with a leading "*" while edited (unless the content view
// has the property "SHIM_DisableWindowRepre").
void SHIM_SetWindowRepre(HWND hwnd, const char* file, bool edited);
// X11 has no standard request for a window's shadow: nothing to do.
void SHIM_SetWindowShadow(HWND hwnd, bool shadow);
// There is no dock or global menu bar to hide: does nothing, false.
bool SHIM_SetAppAutoHideMenuAndDock(int mode);
// Opens a file, folder or "http://" address with the desktop, a document with
// a given application, launches a program, or reveals a path
// ("/select,\"path\"" opens its folder). True on success: false for a file,
// document or revealed path that does not exist, and when the desktop has no
// opener for it or the opener cannot be started.
BOOL ShellExecute(HWND hwnd, const char* verb, const char* file, const char* params, const char* dir, int show);

// The title colour of a button (0x00RRGGBB): the one set, or the desktop's
// control text colour (also while the title is empty). Setting -1 gives the
// desktop's colour back.
int SHIM_GetButtonTextColor(HWND hwnd);
void SHIM_SetButtonTextColor(HWND hwnd, int colour);

// A focus rectangle: a half-transparent grey window that mouse events pass
// through, kept in *focus_window. With r (client coordinates of hwnd, or layer
// screen coordinates without hwnd) it is made when missing (a child window of
// hwnd's window, above that window only and moving with it; without hwnd
// above every window) and moved there; a focus window of another
// window is removed first. Without r it is removed and *focus_window cleared.
void SHIM_DrawFocusRect(HWND hwnd, const RECT* r, HWND* focus_window);

// For an application's own event loop (backend): a native mouse event (a
// GdkEvent*) over a frame of the layer goes to the view that claims its point
// as non-client (ShimWindow_RouteNonClient). True when it was delivered here;
// false leaves it to normal delivery.
bool SHIM_HandleMouseEvent(void* event);
