// The flat Win32-style functions over windows: lookup, window longs and text,
// showing, destruction, geometry and placement, focus, enabling, painting,
// capture, the default window procedure, window search, dropped files, the
// clipboard and window properties. Every function accepts null and foreign
// handles and then answers 0, false or null. Screen coordinates grow upward
// from the main screen's lower edge. Main thread only.
#pragma once

#include "shim/window.h"

enum : int { SW_HIDE = 0, SW_SHOWNA = 1, SW_SHOW = 2, SW_SHOWMINIMIZED = 3 };
enum : UINT { SWP_NOMOVE = 1, SWP_NOSIZE = 2, SWP_NOZORDER = 4 };
enum : int {
  GWL_WNDPROC = -4,
  DWL_DLGPROC = -8,
  GWL_ID = -12,
  GWL_STYLE = -16,
  GWL_EXSTYLE = -20,
  GWL_USERDATA = -21,
};
enum : UINT { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };
#define HWND_BOTTOM ((HWND)(intptr_t)1)
enum : LONG {
  WS_CHILD = 0x40000000,
  WS_CAPTION = 0xC00000,
  WS_THICKFRAME = 0x40000,
  WS_GROUP = 0x20000,
  WS_EX_ACCEPTFILES = 0x10,
};
enum : int { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  void* lppos;
};

// The drop record handed to WM_DROPFILES: a 16-byte header {offset of the file
// list (16), x, y of the drop point in view coordinates, non-client flag 0}
// followed by NUL-terminated paths and one more NUL. Freed by the layer after
// WM_DROPFILES returns.
typedef void* HDROP;
// The longest dropped path (in bytes) that is taken; longer ones refuse the drop.
constexpr size_t kShimMaxDropPath = 4095;

// Clipboard format name that stands for the desktop's plain text.
constexpr const char* kShimClipboardText = "SHIM__CF_TEXT";

typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

// Lookup and hierarchy.
HWND GetDlgItem(HWND hwnd, int id);
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT cmd);
BOOL IsChild(HWND parent, HWND child);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnumWindows(WNDENUMPROC cb, LPARAM lp);
HWND FindWindowEx(HWND parent, HWND after, const char* cls, const char* title);
// True when a and b show the same text: the same window, or a text field and
// the editor working inside it (here every field edits its own text).
BOOL IsEquivalentTextView(HWND a, HWND b);
// The view at a screen point in the frontmost visible window holding it (the
// key window first), or that window's content view; null outside every window.
HWND WindowFromPoint(POINT pt);
HWND GetForegroundWindow();
HWND GetFocus();
BOOL EnumChildWindows(HWND parent, WNDENUMPROC cb, LPARAM lp);

// Window longs and text. GWL_USERDATA of a multi-line text view reads
// kShimTextViewUserData, whatever was stored.
constexpr LONG_PTR kShimTextViewUserData = 0xdeadf00b;
LONG_PTR GetWindowLong(HWND hwnd, int index);
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value);
BOOL GetDlgItemText(HWND hwnd, int id, char* buf, int size);
BOOL SetDlgItemText(HWND hwnd, int id, const char* text);
BOOL SetDlgItemInt(HWND hwnd, int id, int value, BOOL is_signed);
int GetDlgItemInt(HWND hwnd, int id, BOOL* ok, BOOL is_signed);
void CheckDlgButton(HWND hwnd, int id, int state);
int IsDlgButtonChecked(HWND hwnd, int id);

// Showing, focus, enabling, modal sessions.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL DestroyWindow(HWND hwnd);
void SHIM_CloseWindow(HWND hwnd);
// Minimises every window of the application.
void SHIM_HideApp();
HWND SetFocus(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, int enable);
typedef HWND SHIM_ModalSession;  // the frame run modally
SHIM_ModalSession SHIM_ModalWindowStart(HWND hwnd);
int SHIM_ModalWindowRun(SHIM_ModalSession session, int* result);
void SHIM_ModalWindowEnd(SHIM_ModalSession session);
// Stops a modal session with a result (the dialog layer's EndDialog uses it).
void SHIM_ModalWindowStop(SHIM_ModalSession session, int result);
// Runs the event loop until the session stops (timers keep firing) and ends
// the session; returns the result it stopped with.
int SHIM_ModalWindowRunToEnd(SHIM_ModalSession session);

// Geometry.
BOOL GetWindowRect(HWND hwnd, RECT* r);
BOOL GetWindowContentViewRect(HWND hwnd, RECT* r);
BOOL GetClientRect(HWND hwnd, RECT* r);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// The screen holding the centre of src ((0, 0) without src; the main screen
// when none holds it): its whole rectangle, or with work_area the part free of
// panels, in screen coordinates. {0, 0, 1600, 1200} without screens.
void SHIM_GetViewPort(RECT* result, const RECT* src, bool work_area);
int GetSystemMetrics(int index);
HWND SetParent(HWND hwnd, HWND parent);

// The record of a WM_GESTURE message (lParam), 56 bytes: begin (flags 1) and
// end (flags 4) of a magnify, rotate or swipe gesture with its argument.
struct GESTUREINFO {
  UINT cbSize;
  DWORD dwFlags;
  DWORD dwID;
  HWND hwndTarget;
  short x, y;  // screen point
  DWORD dwInstanceID;
  DWORD dwSequenceID;
  std::uint64_t ullArguments;
  UINT cbExtraArgs;
};
// Copies the gesture record of a WM_GESTURE message into info; 0 when either is null.
BOOL SHIM_GetGestureInfo(LPARAM lparam, GESTUREINFO* info);

// Painting and capture.
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
void UpdateWindow(HWND hwnd);
// Pushes the window's finished drawing to the screen now.
void SHIM_FlushWindow(HWND hwnd);
// The window that stands for a view in geometry calls (a frame stands for its
// content view; the layer makes no scroll views, so a view stands for itself).
HWND SHIM_NavigateUpScrollClipViews(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HWND SetCapture(HWND hwnd);
LRESULT ReleaseCapture();
HWND GetCapture();

// Messages.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
int SHIM_BroadcastMessage(UINT msg, WPARAM wp, LPARAM lp);

// Dropped files.
UINT DragQueryFile(HDROP drop, UINT index, char* buf, UINT size);
BOOL DragQueryPoint(HDROP drop, POINT* pt);
void DragFinish(HDROP drop);

// Clipboard. Blocks are global memory (shim/sysutil.h): GetClipboardData hands
// out blocks that stay valid until CloseClipboard (their size is GlobalSize);
// SetClipboardData copies the bytes of the caller's block, which stays the
// caller's. Text is 8-bit text, its size up to the first NUL.
UINT RegisterClipboardFormat(const char* name);
BOOL OpenClipboard(HWND hwnd);
UINT EnumClipboardFormats(UINT format);
HANDLE GetClipboardData(UINT format);
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE mem);
BOOL CloseClipboard();

// Properties.
BOOL SetProp(HWND hwnd, const char* name, HANDLE value);
HANDLE GetProp(HWND hwnd, const char* name);
HANDLE RemoveProp(HWND hwnd, const char* name);
int EnumPropsEx(HWND hwnd, PROPENUMPROCEX cb, LPARAM lp);
