// Dialog resources and dialog windows. The application compiles one resource
// record per dialog (identifier, title, window-type flags, size, and a create
// function that adds the controls, normally through the control factory and
// SHIM_GenerateDialogFromList) and links them into a list. From a record the
// layer makes a modeless top-level window, a child view inside a parent view,
// or a modal dialog that runs its own event loop (timers and posted messages
// keep running) until EndDialog. The dialog handle the procedure receives is
// always the layer view; a top-level dialog is that view as the content of a
// frame. Main thread only.
#pragma once

#include "shim/window.h"

enum : UINT { WM_MOVE = 3, WM_ACTIVATE = 6, WM_GETMINMAXINFO = 0x24 };

// The size limits a resizable dialog may set in WM_GETMINMAXINFO (content pixels).
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// Window-type flags of a resource.
enum : int {
  DLGFLAG_CHILD = 1,
  DLGFLAG_RESIZABLE = 2,
  DLGFLAG_FLIPPED = 4,
  DLGFLAG_NO_SIZE_TO_FIT = 8,
  DLGFLAG_OPAQUE = 0x10,
  DLGFLAG_DROP_TARGET = 0x20,
};

typedef void (*SHIM_DialogCreateFunc)(HWND dialog, int window_type_flags);

struct SHIM_DialogResourceIndex {
  INT_PTR resid;
  const char* title;  // or null
  int windowTypeFlags;
  SHIM_DialogCreateFunc createFunc;
  int width, height;  // pixels
  SHIM_DialogResourceIndex* _next;
};
extern SHIM_DialogResourceIndex* SHIM_curmodule_dialogresource_head;

// One row of a dialog's control list. Keyword rows ("__SHIM_BUTTON",
// "__SHIM_EDIT", "__SHIM_COMBO", "__SHIM_LISTBOX", "__SHIM_GROUP",
// "__SHIM_CHECKBOX", "__SHIM_LABEL") hold {keyword, flag, text, id, x, y, w, h,
// style}; class rows {caption, id, class name, style, x, y, w, h, extended style}.
struct SHIM_DialogControlRow {
  const char* p1;
  int p2;
  const char* p3;
  int p4, p5, p6, p7, p8, p9;
};

// Identifiers 0x400000..0x40000F make a resource-less window whose low four
// bits choose its frame (see dialog.cpp); 0 makes one without a resource.
HWND SHIM_CreateDialog(SHIM_DialogResourceIndex* list, INT_PTR resid, HWND parent, DLGPROC proc, LPARAM param);
// Runs a dialog modally; the EndDialog result, or -1 (no such resource, a child resource).
int SHIM_DialogBox(SHIM_DialogResourceIndex* list, INT_PTR resid, HWND parent, DLGPROC proc, LPARAM param);
void EndDialog(HWND hwnd, int result);
void SHIM_GenerateDialogFromList(const void* rows, int count);
// Wraps an existing view as the content of a new modeless frame.
HWND SHIM_CreateModelessFrameForWindow(HWND view, HWND owner, unsigned style_mask);
// Where a new top-level window of the given content height starts: 50 pixels
// right of the reference's left edge, its top 100 pixels below the reference's
// top (the parent's window, or the screen's work area).
void GetInitialWndPos(HWND parent, int height, int* x, int* y);

HMENU SHIM_GetDefaultWindowMenu();
void SHIM_SetDefaultWindowMenu(HMENU menu);
HMENU SHIM_GetDefaultModalWindowMenu();
void SHIM_SetDefaultModalWindowMenu(HMENU menu);

// Not 0: owned windows are lifted above their owner (kept for callers; the
// desktop keeps owned windows above their owner in any case).
extern int SHIM_owned_windows_levelincrease;

// The desktop reports that a frame became key (or stopped being key): the
// frame's menu (or the default window menu) becomes the main menu and its
// content view hears WM_ACTIVATE.
void ShimFrame_KeyChanged(HWND frame, bool key);
// The layer keeps one stack of the modal windows up: its modal dialogs and
// the desktop's alerts and file panels, in the order they came.
// The modal dialog running innermost, or null (alerts and panels aside).
HWND ShimDialog_CurrentModal();
// A modal session of a frame began or ended (SHIM_ModalWindowStart and its
// ends): EndDialog ends the innermost one.
void ShimDialog_ModalBegan(HWND frame);
void ShimDialog_ModalEnded(HWND frame);
// An alert or a file panel of the desktop runs modally for the scope of one
// of these (ShimUiPlatform::alert and panel hold one).
class ShimDialog_PanelRun {
 public:
  ShimDialog_PanelRun();
  ~ShimDialog_PanelRun();
  ShimDialog_PanelRun(const ShimDialog_PanelRun&) = delete;
  ShimDialog_PanelRun& operator=(const ShimDialog_PanelRun&) = delete;
};
// The innermost modal window is an alert or a file panel: keys in the layer's
// windows do nothing there (a modal dialog opened over it takes its own keys).
bool ShimDialog_PanelInFront();
// A frame is being destroyed, after its content view got WM_DESTROY: the
// dialog side's own work (key status, the owner gets the focus back, the
// application may quit).
void ShimDialog_FrameDestroyed(HWND frame);
