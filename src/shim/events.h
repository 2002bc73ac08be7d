// Entry points through which a platform hands its events to the window layer:
// mouse, wheel, keys, painting, dropped files, frame changes made by the user
// or the window manager, and showing. Each turns the event into the window
// messages of the layer view it reached. Positions are pixels from the view's
// top-left corner, whatever the view's own orientation. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "shim/window.h"

struct ShimMouseEvent {
  enum Type { Press, Release, Move, Wheel } type = Move;
  int button = 1;       // 1 left, 2 middle, 3 right
  int clicks = 1;       // click count of a press or release
  double x = 0, y = 0;  // from the view's top-left corner
  // Wheel: deltas in lines, dy > 0 away from the user, dx > 0 to the right.
  // Move in relative mode (shim/keys.h): the pointer's delta in pixels, dx to
  // the right, dy downward; x and y are then ignored.
  double dx = 0, dy = 0;
  unsigned mods = 0;  // SHIM_MOD_ bits
};

// A mouse event over view. Answers the result of the last message, -1 when none was sent.
LRESULT ShimView_Mouse(HWND view, const ShimMouseEvent& e);
// A mouse event of an application's own event loop in the frame whose content
// view is content (x, y from its top-left corner): the views from the one
// under the point up to content are asked WM_NCHITTEST; the outermost that
// answers neither HTNOWHERE nor HTCLIENT gets the event (as non-client
// mouse messages). Only presses and releases of the left and right buttons and
// moves with no button or one of them held; nothing while a view holds the
// capture. True when a view took it.
bool ShimWindow_RouteNonClient(HWND content, const ShimMouseEvent& e);
// The accessibility object the window procedure of view offers for it (asked
// with WM_GETOBJECT, wParam SHIM_OBJID_VIEW, lParam the address of a pointer to
// fill), or null; the procedure keeps it. The desktop's accessibility tree
// lists it after the view's own children.
constexpr WPARAM SHIM_OBJID_VIEW = 0x1001;
void* ShimView_AccessibleObject(HWND view);
// A key event that reached view, translated (shim/keys.h). True when the
// window procedure handled it; false lets the platform handle it.
bool ShimView_Key(HWND view, bool down, int vk, int flags);
// Paints view: rectangle (x, y, w, h) from its top-left corner, into dc; when
// WM_NCCALCSIZE answers a smaller client rectangle, WM_PAINT is clipped to it.
void ShimView_Paint(HWND view, HDC dc, double x, double y, double w, double h);
// Files dropped on view at (x, y): offered to the view under the point and its
// ancestors up to view. True when one of them took them. source: the view the
// drag started from when it is this program's, else null; when it lies in
// view's window, the window's content view has the property
// "SHIM_DisableWindowRepre" set to 1 while the drop is handed over.
bool ShimView_Drop(HWND view, const std::vector<std::string>& paths, double x, double y, HWND source = nullptr);
// A touch gesture over view, sent as a pair of WM_GESTURE messages (begin,
// then end; wParam the argument, lParam a GESTUREINFO). The screen point
// (sx, sy) is in the layer's screen coordinates (y upward).
//   Magnify (id 3): amount is the change of scale (0.1 = 10 % larger); the
//     argument goes from 1024 to 1024 + 1024 x amount, at least 1 away from
//     1024 in the gesture's direction, within 512..2048.
//   Rotate (id 5): amount in degrees, counter-clockwise positive; the argument
//     goes from 0 to 0x7FFF + 0x7FFF x amount / 60, at least 1 away from 0x7FFF
//     in the gesture's direction, within 0..0xFFFF.
//   Swipe (id 4): dx > 0 to the right, dy > 0 downward; the end point moves
//     with the swipe by the view's width, or without a horizontal part by its
//     height (screen coordinates: y grows upward); the argument stays 0.
enum : DWORD { SHIM_GID_ZOOM = 3, SHIM_GID_SWIPE = 4, SHIM_GID_ROTATE = 5 };
enum : DWORD { SHIM_GF_BEGIN = 1, SHIM_GF_END = 4 };
void ShimView_Gesture(HWND view, DWORD id, double amount, double dx, double dy, int sx, int sy);
// The platform moved or sized w: x, y, w, h in the layer's terms (a frame's
// screen rectangle with the title allowance, a view's parent coordinates).
void ShimWindow_PlatformFrame(HWND w, double x, double y, double width, double height);
// The platform hid or showed a view: WM_SHOWWINDOW.
void ShimView_PlatformShown(HWND view, bool shown);
// A view became the first responder: WM_MOUSEACTIVATE. False when it refuses focus.
bool ShimView_BecomeFocus(HWND view);
// The user closed a frame from its title bar.
void ShimFrame_PlatformClose(HWND frame);

// Sets a window's rectangle in the layer's terms, tells the platform, and
// sends WM_SIZE to the layer views whose size or place changed.
void ShimWindow_SetRect(HWND w, double x, double y, double width, double height);

// Where w's top-left corner lies in its root's content (frame content view,
// or the outermost parent), in pixels from that content's top-left corner.
void ShimWindow_OriginInRoot(HWND w, double* x, double* y);
// The window at a point of view given from view's top-left: the deepest
// visible descendant containing it, or view itself.
HWND ShimWindow_HitTest(HWND view, double x, double y);

// Builds a drop record (see HDROP in shim/winapi.h) of paths at (x, y); null
// when there is no path or one is longer than kShimMaxDropPath. A global memory
// block: free it with GlobalFree.
void* ShimDrop_MakeRecord(const std::vector<std::string>& paths, int x, int y);

// An optional drop handler for a view that takes dropped files its own way
// (answers true when it took them); x, y from the view's top-left corner.
typedef bool (*ShimDropHandler)(HWND view, const std::vector<std::string>& paths, int x, int y);
void ShimView_SetDropHandler(HWND view, ShimDropHandler handler);

// How the view's key messages translate keys (SHIM_TranslateKey's modes, 0 by
// default). In mode 2 the view also gets WM_KEYDOWN and WM_KEYUP for each
// press and release of a modifier (VK_SHIFT, VK_CONTROL for Command, VK_MENU
// for Option, VK_LWIN for Control) with the flags as they are after the change.
void ShimView_SetKeyMode(HWND view, int mode);
