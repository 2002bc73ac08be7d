// The control factory: turns the rows of a dialog resource into the layer's
// controls inside a dialog view. SHIM_MakeSetCurParms sets one process-wide set
// of current parameters (scale and offset from dialog units to pixels, the
// owner view, layout switches) that the make operations below read; each makes
// one control, places it in the owner's pixel coordinates, wires it to notify
// the owner's dialog procedure and adds it to the owner, which owns it. Dialogs
// are built one at a time. Main thread only.
#pragma once

#include <string>

#include "shim/window.h"

// Extra style bits the factory honours.
enum : int {
  SHIM_STYLE_HIDDEN = (int)0x80000000u,  // any control: made hidden
  SHIM_SS_NOTIFY = 0x100,                // labels: clicks notify the dialog
  SHIM_BS_IMAGE = 0x80,                  // push buttons: an image cell (the title is kept, never drawn)
  SHIM_GB_CENTER = 0x300,                // group boxes: both bits centre the title
  SHIM_BS_LEFTTEXT = 0x20,               // check boxes: the mark right of the title
  SHIM_BS_OWNERDRAW = 11,                // "Button" class kind: drawn by the dialog (WM_DRAWITEM)
  SHIM_BTN_GROUPBOX = 0x20000000,        // "Button" class: a group box
  SHIM_BTN_DEFPUSH = 0x10000000,         // "Button" class: the default push button
  SHIM_BTN_PUSH = 0x08000000,            // "Button" class: a push button
  SHIM_ES_CENTER = 1,
  SHIM_ES_RIGHT = 2,
  SHIM_ES_PASSWORD = 0x20,
  SHIM_ES_READONLY = 0x800,
  SHIM_ES_MULTILINE = 0x100000,
  SHIM_ES_SCROLLING = 0x200000,
  CBS_DROPDOWNLIST = 3,
};

void SHIM_MakeSetCurParms(float xscale, float yscale, float xoffs, float yoffs, HWND owner, bool auto_right,
                          bool size_to_fit);
// label: a value below 0x10000 stands for a resource id (titled "ICONTEMP").
HWND SHIM_MakeButton(int is_default, const char* label, int id, int x, int y, int w, int h, int style);
// align: -1 left, 0 centred, 1 right. The text wraps when h is greater than 12;
// with SHIM_SS_NOTIFY a click sends WM_COMMAND (code 0, STN_DBLCLK on a double click).
HWND SHIM_MakeLabel(int align, const char* text, int id, int x, int y, int w, int h, int style);
// A one-line field (secure with SHIM_ES_PASSWORD, centred with SHIM_ES_CENTER,
// right-aligned with SHIM_ES_RIGHT; one whose row is taller than 19 units,
// either sign, wraps its text onto further lines, secure fields excepted,
// and still ends its editing on Return), or with SHIM_ES_MULTILINE or
// SHIM_ES_SCROLLING a multi-line text view (taking WM_SETFONT, EM_GETSEL,
// EM_SETSEL and EM_SCROLL), scrolled with SHIM_ES_SCROLLING. Read-only with
// SHIM_ES_READONLY. Taking the focus sends WM_COMMAND with EN_SETFOCUS.
HWND SHIM_MakeEditField(int id, int x, int y, int w, int h, int style);
// Style AND 3 = 3: a pop-up list 18 pixels high; otherwise an editable combo box 22 high. h is not used.
HWND SHIM_MakeCombo(int id, int x, int y, int w, int h, int style);
HWND SHIM_MakeGroupBox(const char* title, int id, int x, int y, int w, int h, int style);
HWND SHIM_MakeCheckBox(const char* caption, int id, int x, int y, int w, int h, int style);
HWND SHIM_MakeListBox(int id, int x, int y, int w, int h, int style);
// By class name ("Button", "Edit", "static", "msctls_trackbar32", ...), or by a
// registered custom creator; null for a class this layer does not make.
HWND SHIM_MakeControl(const char* caption, int id, const char* classname, int style, int x, int y, int w, int h,
                      int exstyle);

// A creator of custom controls: (owner, caption, id, class name, style, x, y, w, h in pixels).
typedef HWND (*SHIM_CustomControlCreator)(HWND owner, const char* caption, int id, const char* classname, int style,
                                          int x, int y, int w, int h);
void SHIM_RegisterCustomControlCreator(SHIM_CustomControlCreator creator);
void SHIM_UnregisterCustomControlCreator(SHIM_CustomControlCreator creator);

void SetAllowNoMiddleManRendering(HWND hwnd, bool allow);

// The caption filter: "&x" gives x ("&&" one "&") for texts shorter than 1024.
std::string SHIM_FilterCaption(const char* text);
// Point size of the text of buttons, labels and edit fields made at an x
// scale: 8 below 1.0, 10 below 1.81, 0 (the desktop's default) from there.
int SHIM_ControlFontPoints(double xscale);

// Where a label's text stands, from its style: the "static" class's style
// AND 0x1F is 1 for centred, 2 for right-aligned, anything else left
// (SHIM_MakeLabel stores its alignment that way): 0 left, 1 centred, 2 right.
int ShimLabel_Alignment(HWND label);

// A push button with an image cell (SHIM_BS_IMAGE): it shows the image set with
// BM_SETIMAGE and never its title, which it keeps (GetWindowText answers it).
bool ShimControl_IsImageButton(HWND c);

// The default button of the frame that view lies in, or null.
HWND ShimDialog_DefaultButton(HWND view);
// A frame is being destroyed: its default button is forgotten, before a new
// frame and button can take their addresses.
void ShimDialog_ForgetDefaultButton(HWND frame);
// Id of the window's default button; 0 if none (or disabled with only_if_enabled).
int SHIM_GetDefaultButtonID(HWND hwnd, bool only_if_enabled);
