/*
 * Builds dialogs from a linked list of resources, as child views, modeless frames or modal boxes,
 * and tracks which modal window is innermost. Creation makes the window, runs the resource's
 * control builder and WM_INITDIALOG, then asks for size limits; since that runs dialog code, the
 * window is checked again after it. A modal call registers a result record before this set-up,
 * EndDialog fills it in and stops the loop, and the modal call then reads it and destroys the
 * frame. The modal stack is shared by dialogs and desktop panels and steers the keyboard.
 */
#include "shim/dialog.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "shim/app.h"
#include "shim/factory.h"
#include "shim/menu.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"

SHIM_DialogResourceIndex* SHIM_curmodule_dialogresource_head = nullptr;
int SHIM_owned_windows_levelincrease = 0;

namespace {

// Each of these two slots owns a reference to its menu, taken and given up in replace_menu.
HMENU s_default_menu = nullptr;
HMENU s_default_modal_menu = nullptr;
HWND s_last_key = nullptr;  // the content view of the frame that was key last

// A modal dialog's frame and its result.
struct DialogBox {
  HWND frame;
  int rv = 0;
  // Needed because 0 is a valid result: only this flag shows that EndDialog was called.
  bool hasrv = false;
};
// The records live on the stack of SHIM_DialogBox, which has to take its entry out before it
// returns.
std::vector<DialogBox*> s_boxes;  // every modal dialog that exists
// The modal windows up, innermost last: the frames whose modal loop runs, and
// a null for each alert or file panel of the desktop. The innermost decides
// where keys go.
std::vector<HWND> s_modal;

DialogBox* box_of(HWND frame) {
  for (DialogBox* b : s_boxes)
    if (b->frame == frame) return b;
  return nullptr;
}

SHIM_DialogResourceIndex* find_resource(SHIM_DialogResourceIndex* list, INT_PTR id) {
  // With duplicate ids the first entry in the list wins.
  for (SHIM_DialogResourceIndex* r = list; r; r = r->_next)
    if (r->resid == id) return r;
  return nullptr;
}

void replace_menu(HMENU* slot, HMENU menu) {
  // Setting the menu already held leaves its reference count alone.
  if (*slot == menu) return;
  ShimMenu_Retain(menu);
  ShimMenu_Release(*slot);
  *slot = menu;
}

// Sets up a dialog view from its resource, builds its controls and runs WM_INITDIALOG.
void build_view(HWND view, const SHIM_DialogResourceIndex* res, DLGPROC proc, LPARAM param) {
  view->flip = (res->windowTypeFlags & DLGFLAG_FLIPPED) != 0;
  view->isopaque = (res->windowTypeFlags & DLGFLAG_OPAQUE) != 0;
  view->supports_ddrop = (res->windowTypeFlags & DLGFLAG_DROP_TARGET) != 0;
  ShimPlatform_Get()->enabled(view);
  ShimPlatform_Get()->accepts_drops(view);
  // The controls must exist before the next call, so that WM_INITDIALOG can find and fill them. A
  // resource without this function gets an empty view.
  if (res->createFunc) res->createFunc(view, res->windowTypeFlags);
  ShimView_InitDialog(view, proc, param);
}

// Lower-left content corner of a frame of w x h content centred over the parent's frame, or the screen.
void centred_pos(HWND parent, int w, int h, int* x, int* y) {
  // For a parent from 100 to 900 across and content 400 wide, x is 100 + (800 - 400) / 2 = 300.
  // The height counts the title bar, so the whole frame is centred and not just its content.
  RECT r;
  HWND pf = ShimWindow_Frame(ShimWindow_Check(parent));
  if (!pf || !GetWindowRect(pf, &r)) SHIM_GetViewPort(&r, nullptr, true);
  *x = (int)(r.left + (r.right - r.left - w) / 2);
  *y = (int)((r.top + r.bottom) / 2 - (h + kShimTitleBarHeight) / 2);
}

// Asks a dialog for the size limits of its resizable frame: the desktop's own
// limits are offered and taken back as the dialog leaves them; a maximum above
// 999999 keeps the desktop's.
void ask_size_limits(HWND frame) {
  HWND view = ShimFrame_Content(frame);
  if (!view || !(frame->frame_kind & SHIM_FRAME_RESIZABLE) || view->destroy_state != 0) return;
  constexpr int kDesktopMax = 1 << 20;
  MINMAXINFO mm{};
  mm.ptMinTrackSize = POINT{frame->min_w, frame->min_h};
  // An unlimited maximum of 1 << 20 is offered as 1000000. If the dialog leaves it alone it comes
  // back above 999999 and is turned into the desktop's maximum again.
  mm.ptMaxTrackSize = POINT{std::clamp(frame->max_w, 1, 1000000), std::clamp(frame->max_h, 1, 1000000)};
  SendMessage(view, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
  frame->min_w = std::max(0, (int)mm.ptMinTrackSize.x);
  frame->min_h = std::max(0, (int)mm.ptMinTrackSize.y);
  // The maximum never falls below the minimum: a dialog that answers 300 and 200 gets 300 for
  // both.
  frame->max_w = mm.ptMaxTrackSize.x > 999999 ? kDesktopMax : std::max(frame->min_w, (int)mm.ptMaxTrackSize.x);
  frame->max_h = mm.ptMaxTrackSize.y > 999999 ? kDesktopMax : std::max(frame->min_h, (int)mm.ptMaxTrackSize.y);
  ShimUiPlatform_Get()->size_limits(frame);
}

}  // namespace

void GetInitialWndPos(HWND parent, int height, int* x, int* y) {
  RECT r;
  HWND p = ShimWindow_Check(parent);
  // Without a usable parent the screen serves instead. With left 100, bottom 900 and height 300
  // the result is x 150 and y 500 less the title bar.
  if (!p || !GetWindowRect(p, &r)) SHIM_GetViewPort(&r, nullptr, true);
  *x = r.left + 50;
  *y = r.bottom - height - kShimTitleBarHeight - 100;
}

HWND SHIM_CreateDialog(SHIM_DialogResourceIndex* list, INT_PTR resid, HWND parent, DLGPROC proc, LPARAM param) {
  int forced = 0;
  INT_PTR lookup = resid;
  // These ids carry frame options in their low four bits. Bits 4 and 2 take away closing and
  // minimizing, and bit 1 adds resizing: 0x400005 gives a resizable frame that can be minimized
  // but not closed.
  bool frameless_id = resid >= 0x400000 && resid <= 0x40000F;
  if (frameless_id) {
    int n = (int)(resid & 0xF);
    lookup = 0;
    forced = SHIM_FRAME_TITLED;
    if (!(n & 4)) forced |= SHIM_FRAME_CLOSABLE;
    if (!(n & 2)) forced |= SHIM_FRAME_MINIATURIZABLE;
    if (n & 1) forced |= SHIM_FRAME_RESIZABLE;
  }
  SHIM_DialogResourceIndex* res = find_resource(list, lookup);
  // A missing resource is an error only for a nonzero look-up; for 0 it means a bare view driven
  // by proc alone.
  if (!res && lookup != 0) return nullptr;
  parent = ShimWindow_Check(parent);
  HWND parent_view = parent ? ShimWindow_ViewOf(parent) : nullptr;

  // A resource needs both the child flag and a parent view to become a child. Without a resource a
  // parent view is enough, except for 0x400001 to 0x40000F, which still get their own frame.
  bool child = (res && (res->windowTypeFlags & DLGFLAG_CHILD) && parent_view) ||
               (!res && parent_view && !(resid >= 0x400001 && resid <= 0x40000F));
  if (child) {
    if (!res) {
      // Without a resource proc is installed as a plain window procedure, not as a dialog
      // procedure.
      HWND v = ShimView_Create(parent_view, (WNDPROC)proc, param);
      v->create_windowflags = 15;
      return v;
    }
    ShimViewInit init;
    init.w = res->width;
    init.h = res->height;
    HWND v = ShimView_Make(parent_view, init);
    // Set-up runs the dialog's code, which may destroy the view; the reference keeps it readable
    // for the check at the end.
    ShimWindowRef keep(v);
    v->create_windowflags = 15;
    build_view(v, res, proc, param);
    return ShimWindow_IsLive(v) ? v : nullptr;
  }

  int w = res ? res->width : 10, h = res ? res->height : 10;
  int style = forced;
  if (res) {
    style |= SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE | SHIM_FRAME_MINIATURIZABLE;
    if (res->windowTypeFlags & DLGFLAG_RESIZABLE) style |= SHIM_FRAME_RESIZABLE;
  }
  int x, y;
  GetInitialWndPos(parent, h, &x, &y);
  // The last argument is true when the content view is needed at once; otherwise the view created
  // below goes into the frame.
  HWND frame = ShimFrame_Create(x, y, w, h, style, parent, res != nullptr);
  ShimWindowRef keep(frame);
  ShimUiPlatform_Get()->frame_made(frame);
  HWND view;
  if (res) {
    view = ShimFrame_Content(frame);
    view->create_windowflags = style;
    if (res->title) SetDlgItemText(view, 0, res->title);
    build_view(view, res, proc, param);
  } else {
    view = ShimView_Create(frame, (WNDPROC)proc, param);
    view->create_windowflags = style;
  }
  if (ShimWindow_IsLive(frame)) ask_size_limits(frame);
  return ShimWindow_IsLive(view) && view->destroy_state == 0 ? view : nullptr;
}

int SHIM_DialogBox(SHIM_DialogResourceIndex* list, INT_PTR resid, HWND parent, DLGPROC proc, LPARAM param) {
  SHIM_DialogResourceIndex* res = find_resource(list, resid);
  // A child resource cannot run modally, so it fails like an unknown id.
  if (!res || (res->windowTypeFlags & DLGFLAG_CHILD)) return -1;
  int style = SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE;
  if (res->windowTypeFlags & DLGFLAG_RESIZABLE) style |= SHIM_FRAME_RESIZABLE;
  int x, y;
  centred_pos(parent, res->width, res->height, &x, &y);
  HWND frame = ShimFrame_Create(x, y, res->width, res->height, style, ShimWindow_Check(parent), true);
  ShimWindowRef keep(frame);
  DialogBox box{frame};
  // Registered before the set-up, so that EndDialog called from WM_INITDIALOG finds the record.
  s_boxes.push_back(&box);
  ShimUiPlatform_Get()->frame_made(frame);
  HWND view = ShimFrame_Content(frame);
  ShimWindowRef keep_view(view);
  view->create_windowflags = style;
  if (res->title) SetDlgItemText(view, 0, res->title);
  build_view(view, res, proc, param);
  if (ShimWindow_IsLive(frame)) ask_size_limits(frame);

  int result = 0;
  if (box.hasrv || !ShimWindow_IsLive(frame) || view->destroy_state != 0) {
    // Ended while it was being set up: no loop.
    result = box.rv;
    // EndDialog sends WM_DESTROY only while the loop runs, so a dialog ended early gets it here.
    ShimView_Message(view, WM_DESTROY, 0, 0);
  } else {
    SHIM_ModalWindowStart(frame);
    ShowWindow(frame, SW_SHOW);
    SHIM_ModalWindowRunToEnd(frame);
    // Stays 0 when the loop ended without EndDialog.
    result = box.rv;
  }
  s_boxes.erase(std::remove(s_boxes.begin(), s_boxes.end(), &box), s_boxes.end());
  // EndDialog only hides the frame; it is destroyed here, after the loop has returned.
  if (ShimWindow_IsLive(frame) && ShimFrame_Content(frame)) DestroyWindow(frame);
  return result;
}

void EndDialog(HWND hwnd, int result) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return;
  // Any window inside the dialog will do, since the frame is looked up from it.
  HWND frame = ShimWindow_Frame(w);
  if (!frame) return;
  ShimWindowRef keep(frame);
  DialogBox* box = box_of(frame);
  if (box) {
    box->rv = result;
    box->hasrv = true;
  }
  // The result is already stored, but only the innermost modal frame with a running loop is closed
  // here. A call during set-up stops at this point, and SHIM_DialogBox then sees hasrv.
  if (ShimDialog_CurrentModal() != frame || frame->modal != ShimModalState::Running) return;
  if (HWND view = ShimFrame_Content(frame)) {
    ShimWindowRef keep_view(view);
    ShimView_Message(view, WM_DESTROY, 0, 0);
  }
  // The WM_DESTROY handler may have destroyed the frame itself.
  if (!ShimWindow_IsLive(frame)) return;
  SHIM_ModalWindowStop(frame, result);
  if (ShimWindow_IsLive(frame) && ShimFrame_Content(frame)) ShowWindow(frame, SW_HIDE);
}

void ShimDialog_FrameDestroyed(HWND frame) {
  HWND content = ShimFrame_Content(frame);
  if (s_last_key == content) s_last_key = nullptr;
  HWND owner = ShimWindow_Check(frame->owner);
  // Focus returns to the owner only if the dying frame had the keys and the owner is visible, so
  // closing a background window takes no focus away.
  if (owner && ShimPlatform_Get()->key_frame() == frame && ShimPlatform_Get()->frame_visible(owner))
    if (HWND oc = ShimFrame_Content(owner)) ShimPlatform_Get()->focus(oc);
  ShimDialog_ModalEnded(frame);
  ShimDialog_ForgetDefaultButton(frame);
  ShimApp_FrameDestroyed(frame);
}

HWND ShimDialog_CurrentModal() {
  // Panel entries are skipped: with A and then a null on the stack the answer is A, while
  // ShimDialog_PanelInFront is true.
  auto it = std::find_if(s_modal.rbegin(), s_modal.rend(), [](HWND f) { return f != nullptr; });
  return it == s_modal.rend() ? nullptr : *it;
}

void ShimDialog_ModalBegan(HWND frame) {
  // Removing it first keeps a frame on the stack once; beginning again makes it the innermost.
  ShimDialog_ModalEnded(frame);
  s_modal.push_back(frame);
}

void ShimDialog_ModalEnded(HWND frame) {
  // A null frame must be ignored, as it would match and remove the entries of open panels.
  if (frame) s_modal.erase(std::remove(s_modal.begin(), s_modal.end(), frame), s_modal.end());
}

ShimDialog_PanelRun::ShimDialog_PanelRun() { s_modal.push_back(nullptr); }

ShimDialog_PanelRun::~ShimDialog_PanelRun() {
  auto it = std::find(s_modal.rbegin(), s_modal.rend(), nullptr);
  // Removes the innermost null, even with a frame above it: A, null, B becomes A, B. The base of a
  // reverse iterator points one past its element, hence the step.
  if (it != s_modal.rend()) s_modal.erase(std::next(it).base());
}

bool ShimDialog_PanelInFront() { return !s_modal.empty() && s_modal.back() == nullptr; }

void SHIM_GenerateDialogFromList(const void* rows_in, int count) {
  const SHIM_DialogControlRow* rows = (const SHIM_DialogControlRow*)rows_in;
  if (!rows) return;
  for (int i = 0; i < count; ++i) {
    const SHIM_DialogControlRow& r = rows[i];
    // The keyword decides which columns count and where they start: a button reads from p2, an
    // edit field from p4. Without a known keyword the row is a general control with its class name
    // in p3, and is skipped when that is empty.
    const char* k = r.p1 ? r.p1 : "";
    if (!std::strcmp(k, "__SHIM_BUTTON"))
      SHIM_MakeButton(r.p2, r.p3, r.p4, r.p5, r.p6, r.p7, r.p8, r.p9);
    else if (!std::strcmp(k, "__SHIM_EDIT"))
      SHIM_MakeEditField(r.p4, r.p5, r.p6, r.p7, r.p8, r.p9);
    else if (!std::strcmp(k, "__SHIM_COMBO"))
      SHIM_MakeCombo(r.p4, r.p5, r.p6, r.p7, r.p8, r.p9);
    else if (!std::strcmp(k, "__SHIM_LISTBOX"))
      SHIM_MakeControl("", r.p4, "SysListView32_LB", r.p9, r.p5, r.p6, r.p7, r.p8, 0);
    else if (!std::strcmp(k, "__SHIM_GROUP"))
      SHIM_MakeGroupBox(r.p3, r.p4, r.p5, r.p6, r.p7, r.p8, r.p9);
    else if (!std::strcmp(k, "__SHIM_CHECKBOX"))
      SHIM_MakeControl(r.p3, r.p4, "Button", r.p9 | 3, r.p5, r.p6, r.p7, r.p8, 0);
    else if (!std::strcmp(k, "__SHIM_LABEL"))
      SHIM_MakeLabel(r.p2, r.p3, r.p4, r.p5, r.p6, r.p7, r.p8, r.p9);
    else if (r.p3 && *r.p3)
      SHIM_MakeControl(r.p1, r.p2, r.p3, r.p4, r.p5, r.p6, r.p7, r.p8, r.p9);
  }
}

HWND SHIM_CreateModelessFrameForWindow(HWND view, HWND owner, unsigned style_mask) {
  HWND v = ShimWindow_Check(view);
  if (!v || v->kind == ShimKind::Frame) return nullptr;
  int x, y;
  GetInitialWndPos(owner, (int)v->h, &x, &y);
  // Made without content of its own, because the existing view is put in next.
  HWND frame = ShimFrame_Create(x, y, v->w, v->h, (int)style_mask, ShimWindow_Check(owner), false);
  ShimFrame_SetContent(frame, v);
  ShimUiPlatform_Get()->frame_made(frame);
  return frame;
}

HMENU SHIM_GetDefaultWindowMenu() { return s_default_menu; }
void SHIM_SetDefaultWindowMenu(HMENU menu) { replace_menu(&s_default_menu, menu); }
HMENU SHIM_GetDefaultModalWindowMenu() { return s_default_modal_menu; }
void SHIM_SetDefaultModalWindowMenu(HMENU menu) { replace_menu(&s_default_modal_menu, menu); }

void ShimFrame_KeyChanged(HWND frame, bool key) {
  frame = ShimWindow_Check(frame);
  HWND view = ShimFrame_Content(frame);
  if (!view || view->destroy_state != 0) return;
  ShimWindowRef keep(view);
  if (!key) {
    SendMessage(view, WM_ACTIVATE, 0, 0);
    // Recorded after the message, so the next window to gain the keys can name this one as the one
    // it took over from.
    s_last_key = view;
    return;
  }
  if (g_shim_terminating) return;
  // The view's own menu goes before the default; with neither, the current menu stays.
  HMENU menu = view->menu ? view->menu : s_default_menu;
  if (menu && menu != SHIM_GetCurrentMenu()) SHIM_SetCurrentMenu(menu);
  // The remembered view may be gone or going by now, so it is passed on only while it is live.
  HWND prev =
      (ShimWindow_IsLive(s_last_key) && s_last_key != view && s_last_key->destroy_state == 0) ? s_last_key : nullptr;
  SendMessage(view, WM_ACTIVATE, 1, (LPARAM)prev);
  // Checked again because the activation handler may have destroyed the view.
  if (view->destroy_state == 0) SendMessage(view, WM_MOUSEACTIVATE, 0, 0);
}
