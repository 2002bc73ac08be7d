// Window messages of the window layer and the synchronous way to deliver them:
// SendMessage reaches a layer view's procedure, and drives the layer's controls
// directly (check state, items of pop-up lists and combo boxes, slider range
// and position, text selection). The SHIM_CB_ and SHIM_TB_ functions find a
// control by id in a dialog. Values are Win32's, except the edit-field messages
// (Win32's plus 0xF000). Main thread only.
#pragma once

#include <climits>

#include "shim/types.h"

enum : UINT {
  WM_CREATE = 0x1,
  WM_DESTROY = 0x2,
  WM_SIZE = 0x5,
  WM_PAINT = 0xF,
  WM_CLOSE = 0x10,
  WM_ERASEBKGND = 0x14,
  WM_SHOWWINDOW = 0x18,
  WM_ACTIVATEAPP = 0x1C,
  WM_SETCURSOR = 0x20,
  WM_MOUSEACTIVATE = 0x21,
  WM_DRAWITEM = 0x2B,
  WM_SETFONT = 0x30,
  WM_GETOBJECT = 0x3D,
  WM_NOTIFY = 0x4E,
  WM_CONTEXTMENU = 0x7B,
  WM_DISPLAYCHANGE = 0x7E,
  WM_NCCALCSIZE = 0x83,
  WM_NCHITTEST = 0x84,
  WM_NCPAINT = 0x85,
  WM_NCMOUSEMOVE = 0xA0,
  WM_NCLBUTTONDOWN = 0xA1,
  WM_NCRBUTTONUP = 0xA5,
  WM_NCMBUTTONDBLCLK = 0xA9,
  WM_KEYDOWN = 0x100,
  WM_KEYUP = 0x101,
  WM_INITDIALOG = 0x110,
  WM_COMMAND = 0x111,
  WM_TIMER = 0x113,
  WM_HSCROLL = 0x114,
  WM_INITMENUPOPUP = 0x117,
  WM_GESTURE = 0x119,
  WM_CTLCOLORBTN = 0x135,
  WM_CTLCOLORDLG = 0x136,
  WM_CTLCOLORSTATIC = 0x138,
  WM_MOUSEMOVE = 0x200,
  WM_LBUTTONDOWN = 0x201,
  WM_LBUTTONUP = 0x202,
  WM_LBUTTONDBLCLK = 0x203,
  WM_RBUTTONDOWN = 0x204,
  WM_RBUTTONUP = 0x205,
  WM_RBUTTONDBLCLK = 0x206,
  WM_MBUTTONDOWN = 0x207,
  WM_MBUTTONUP = 0x208,
  WM_MBUTTONDBLCLK = 0x209,
  WM_MOUSEWHEEL = 0x20A,
  WM_MOUSEHWHEEL = 0x20E,
  WM_CAPTURECHANGED = 0x215,
  WM_MOUSELEAVE = 0x2A3,  // the pointer left the view (not for one of its own subwindows)
  WM_DROPFILES = 0x233,
  WM_USER = 0x400,
};

// Hit-test codes.
enum : int { HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2 };

// A key message's answer that lets the key go on to the platform.
constexpr LRESULT SHIM_KEY_NOT_HANDLED = 69;
// A WM_INITDIALOG answer that puts the focus on the dialog view itself.
constexpr INT_PTR SHIM_INITDIALOG_FOCUS_SELF = 0xBEEF;

// Control messages.
enum : UINT {
  BM_GETCHECK = 0xF0,
  BM_SETCHECK = 0xF1,
  BM_GETIMAGE = 0xF6,
  BM_SETIMAGE = 0xF7,
  CB_ADDSTRING = 0x143,
  CB_DELETESTRING = 0x144,
  CB_GETCOUNT = 0x146,
  CB_GETCURSEL = 0x147,
  CB_GETLBTEXT = 0x148,
  CB_GETLBTEXTLEN = 0x149,
  CB_INSERTSTRING = 0x14A,
  CB_RESETCONTENT = 0x14B,
  CB_FINDSTRING = 0x14C,
  CB_SETCURSEL = 0x14E,
  CB_GETITEMDATA = 0x150,
  CB_SETITEMDATA = 0x151,
  CB_FINDSTRINGEXACT = 0x158,
  CB_MSGMAX = 0x161,
  TBM_GETPOS = 0x400,
  TBM_SETTIC = 0x404,
  TBM_SETPOS = 0x405,
  TBM_SETRANGE = 0x406,
  EM_GETSEL = 0xF0B0,
  EM_SETSEL = 0xF0B1,
  EM_SCROLL = 0xF0B5,  // text views: wParam SB_TOP scrolls to the start, SB_BOTTOM to the end
  EM_SETPASSWORDCHAR = 0xF0CC,
};

enum : int { SB_TOP = 6, SB_BOTTOM = 7 };
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
enum : int { CB_ERR = -1 };
// The combo-box style bit that keeps items sorted.
constexpr int CBS_SORT = 0x100;

// Notification codes (high 16 bits of WM_COMMAND's wParam).
enum : int {
  BN_CLICKED = 0,
  STN_DBLCLK = 1,
  CBN_SELCHANGE = 1,
  CBN_EDITCHANGE = 5,
  CBN_DROPDOWN = 7,
  CBN_CLOSEUP = 8,
  EN_SETFOCUS = 0x100,  // a text field, text view or combo box took the keyboard focus
  EN_KILLFOCUS = 0x200,
  EN_CHANGE = 0x300,
};

enum : int { IDOK = 1, IDCANCEL = 2 };

// Packs a client position as (y << 16) | (x & 0xFFFF) through unsigned arithmetic.
inline LPARAM SHIM_PackPoint(int x, int y) { return (LPARAM)(LONG)(((DWORD)y << 16) | ((DWORD)x & 0xFFFF)); }

// A number a control message carries in wParam or lParam, held to an int:
// a value beyond an int stops at the int's nearer end. An item index beyond
// an int so lies past every item at its end (or before the first) and meets
// the message's answer for an index outside the items, never the item a
// narrowed value would name; a progress bar's position or step stops at the
// end of the range.
inline int SHIM_MessageInt(INT_PTR value) { return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : (int)value; }

// A position in a text of length characters that a control message carries:
// -1 and any value past the text (beyond an int too) mean its end, other
// negative ones its start.
inline int SHIM_MessagePosition(INT_PTR value, int length) {
  if (value == -1 || value > length) return length;
  return value < 0 ? 0 : (int)value;
}

// The signed x and y of a packed position.
inline int SHIM_PointX(LPARAM lp) { return (short)LOWORD(lp); }
inline int SHIM_PointY(LPARAM lp) { return (short)HIWORD(lp); }

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

int SHIM_CB_AddString(HWND dlg, int id, const char* text);
int SHIM_CB_InsertString(HWND dlg, int id, int index, const char* text);
void SHIM_CB_DeleteString(HWND dlg, int id, int index);
int SHIM_CB_GetNumItems(HWND dlg, int id);
int SHIM_CB_GetCurSel(HWND dlg, int id);
// Clears buf; -1 for a missing item; without a buffer the length plus 64;
// else the text cut to size - 1 bytes and 1.
int SHIM_CB_GetItemText(HWND dlg, int id, int index, char* buf, int size);
// Removes every item with its data; a combo box keeps the text in its field
// (what the user is typing).
void SHIM_CB_Empty(HWND dlg, int id);
void SHIM_CB_SetCurSel(HWND dlg, int id, int index);
LPARAM SHIM_CB_GetItemData(HWND dlg, int id, int index);
void SHIM_CB_SetItemData(HWND dlg, int id, int index, LPARAM data);
int SHIM_CB_FindString(HWND dlg, int id, int start, const char* text, bool exact);

int SHIM_TB_GetPos(HWND dlg, int id);
void SHIM_TB_SetPos(HWND dlg, int id, int pos);
void SHIM_TB_SetRange(HWND dlg, int id, int lo, int hi);
void SHIM_TB_SetTic(HWND dlg, int id, int pos);

// ---- Reports from controls (called by the platform side on user actions) --

// The user acted on a control: the control's model already holds the new
// state. Notifies the dialog (WM_COMMAND, WM_HSCROLL) as the control kind says.
// double_click: the action came from a press or release with a click count of 2 or more.
void ShimControl_Action(HWND control, bool double_click);
// A notification of a control's delegate: code is CBN_DROPDOWN, CBN_CLOSEUP,
// CBN_SELCHANGE, CBN_EDITCHANGE, EN_CHANGE, EN_SETFOCUS or EN_KILLFOCUS.
void ShimControl_Notify(HWND control, int code);
// Return was pressed in a one-line text field: in a dialog (a view with a
// dialog procedure) the field's own action, WM_COMMAND with its id and code 0;
// in a plain view WM_COMMAND IDOK (lParam the field), which ends an in-place entry.
void ShimControl_Submit(HWND control);
// An owner-drawn button (style kind 11) is drawn: its dialog gets WM_DRAWITEM
// with a DRAWITEMSTRUCT (shim/lists.h) of type ODT_BUTTON over dc, the
// button's rectangle from (0, 0) and state (ODS_ bits). False when no dialog drew it.
bool ShimControl_DrawItem(HWND button, HDC dc, UINT state);
// A text field made as a multi-line text view (SHIM_ES_MULTILINE or SHIM_ES_SCROLLING).
bool ShimControl_IsTextView(HWND control);
