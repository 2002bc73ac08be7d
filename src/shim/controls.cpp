// SendMessage and the messages that drive the layer's controls, and the
// notifications the controls send their dialog.
#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "shim/factory.h"
#include "shim/lists.h"
#include "shim/messages.h"
#include "shim/platform.h"
#include "shim/winapi.h"

namespace {

constexpr size_t kMaxItemText = 0x100000;  // longest item text copied by CB_GETLBTEXT
constexpr size_t kCompareLimit = 4095;     // item texts are compared up to this many bytes

bool is_list(HWND w) { return w && (w->kind == ShimKind::PopupList || w->kind == ShimKind::ComboBox); }

// The list cases of SendMessage pass the list itself with id 0, so these look-ups serve both a
// dialog with a control id and a list already in hand. A control of another kind counts as not
// found.
HWND find_list(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return is_list(c) ? c : nullptr;
}

// Packs the notification code in the high word and the low 16 bits of the id in the low word: code
// 1 and id 1000 (0x3E8) give 0x103E8. An id above 65535 is cut, so such a control is told apart
// only by the handle in lParam.
WPARAM command_wparam(int code, LONG_PTR id) { return (WPARAM)(((DWORD)code << 16) | ((DWORD)id & 0xFFFF)); }

// The dialog that hears from a control: its parent view, while alive and not being destroyed.
HWND dialog_of(HWND control) {
  // Only the direct parent is considered. A control that sits in anything but a view with a window
  // procedure reports to nobody.
  HWND p = control->parent;
  if (!p || p->kind != ShimKind::View || !p->wndproc || p->destroy_state != 0) return nullptr;
  return p;
}

// Call this after the fields are written: it passes only the window, so the new state has to be in
// place already.
void changed(HWND w) { ShimPlatform_Get()->control_state(w); }

LRESULT button_message(HWND b, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  switch (msg) {
    // With wParam 3 both bits are set and the mixed bit is tested first, so the button turns mixed
    // where that is allowed and on elsewhere.
    case BM_SETCHECK:
      // The check-state values: 2 mixed (on where mixed is not allowed), 1 on, else off.
      b->check = (wp & 2) ? (b->allow_mixed ? BST_INDETERMINATE : BST_CHECKED) : ((wp & 1) ? BST_CHECKED : 0);
      changed(b);
      return 0;
    case BM_GETCHECK: return b->check;
    case BM_GETIMAGE:
    case BM_SETIMAGE: {
      // Any image type above 1 is turned away before the stored image is read or replaced.
      if (wp > 1) return 0;
      // Taken before the replacement, so that BM_SETIMAGE can answer the previous image. Nothing
      // here releases it.
      HGDIOBJ old = b->gdi_image;
      if (msg == BM_SETIMAGE) {
        HGDIOBJ img = (HGDIOBJ)lp;
        // An object that is not a bitmap clears the image just as null does; the old image is not
        // kept.
        bool ok = img && ShimPlatform_Get()->is_bitmap_object(img);
        b->gdi_image = ok ? img : nullptr;
        changed(b);
      }
      return (LRESULT)old;
    }
    default: *handled = false; return 0;
  }
}

LRESULT list_message(HWND c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  int index = SHIM_MessageInt((INT_PTR)wp);
  switch (msg) {
    // The index -1000 asks for the automatic place: the end, or the sorted position in a list with
    // CBS_SORT.
    case CB_ADDSTRING: return SHIM_CB_InsertString(c, 0, -1000, (const char*)lp);
    // A negative index becomes 0, so this message can never reach the -1000 case and sort by
    // accident.
    case CB_INSERTSTRING: return SHIM_CB_InsertString(c, 0, index < 0 ? 0 : index, (const char*)lp);
    case CB_DELETESTRING: SHIM_CB_DeleteString(c, 0, index); return 1;
    case CB_GETCOUNT: return (LRESULT)c->items.size();
    case CB_GETCURSEL: return c->cursel;
    case CB_GETLBTEXT: {
      // The caller's buffer must hold the text: CB_GETLBTEXTLEN gives a size that does.
      char* buf = (char*)lp;
      if (index < 0 || index >= (int)c->items.size()) {
        if (buf) buf[0] = 0;
        return CB_ERR;
      }
      if (!buf) return CB_ERR;
      const std::string& t = c->items[index].text;
      // Longer text is cut at the limit; the ending zero comes on top of it, so the copy writes up
      // to kMaxItemText + 1 bytes.
      size_t n = std::min(t.size(), kMaxItemText);
      std::memcpy(buf, t.data(), n);
      buf[n] = 0;
      return 1;
    }
    case CB_GETLBTEXTLEN:
      if (index < 0 || index >= (int)c->items.size()) return CB_ERR;
      // Deliberately larger than the text: 10 bytes answer 74, which leaves room for the ending
      // zero. Don't use it as the exact length.
      return (LRESULT)c->items[index].text.size() + 64;
    case CB_RESETCONTENT: SHIM_CB_Empty(c, 0); return 0;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT: return SHIM_CB_FindString(c, 0, index, (const char*)lp, msg == CB_FINDSTRINGEXACT);
    case CB_SETCURSEL: SHIM_CB_SetCurSel(c, 0, index); return 0;
    case CB_GETITEMDATA: return SHIM_CB_GetItemData(c, 0, index);
    case CB_SETITEMDATA: SHIM_CB_SetItemData(c, 0, index, lp); return 0;
    default:
      // The rest of the combo box range counts as handled with answer 0.
      if (msg >= CB_ADDSTRING && msg <= CB_MSGMAX) return 0;
      *handled = false;
      return 0;
  }
}

LRESULT slider_message(HWND s, UINT msg, LPARAM lp, bool* handled) {
  *handled = true;
  switch (msg) {
    // The position is kept as a fraction and rounded only when asked for: 2.5 answers 3.
    case TBM_GETPOS: return (LRESULT)std::lround(s->slider_pos);
    case TBM_SETPOS:
      s->slider_pos = std::clamp<double>((double)lp, s->slider_min, s->slider_max);
      changed(s);
      return 1;
    case TBM_SETRANGE:
      // The range comes packed in lParam, minimum in the low word and maximum in the high word:
      // 0x00640000 means 0 to 100.
      s->slider_min = LOWORD(lp);
      s->slider_max = HIWORD(lp);
      // A position outside the new range moves to its nearest end: 150 becomes 100 for a range of
      // 0 to 100. The inner max keeps the bounds in order, as std::clamp requires.
      s->slider_pos = std::clamp(s->slider_pos, s->slider_min, std::max(s->slider_min, s->slider_max));
      changed(s);
      return 1;
    case TBM_SETTIC: return 1;
    default:
      if (msg >= TBM_GETPOS && msg <= TBM_SETRANGE) return 0;
      *handled = false;
      return 0;
  }
}

// EM_SETSEL for a text field or text view: from wParam to lParam, in either
// order; a start of -1 selects nothing at 0.
void select_range(HWND text, WPARAM wp, LPARAM lp) {
  // The title is a byte string, so this length counts bytes, not characters.
  int len = (int)text->title.size();
  int a = 0, b = 0;
  if ((INT_PTR)wp != -1) {
    a = SHIM_MessagePosition((INT_PTR)wp, len);
    b = SHIM_MessagePosition(lp, len);
  }
  ShimPlatform_Get()->set_selection(text, std::min(a, b), std::max(a, b));
}

LRESULT edit_message(HWND f, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  ShimPlatform* pf = ShimPlatform_Get();
  switch (msg) {
    case EM_GETSEL: {
      int a = 0, b = 0;
      // A one-line field has a selection only while it is being edited; otherwise both ends are
      // reported as 0. Either result pointer may be null.
      if (pf->editing(f)) pf->get_selection(f, &a, &b);
      if (wp) *(int*)wp = a;
      if (lp) *(int*)lp = b;
      return 0;
    }
    case EM_SETSEL:
      // Ignored when the field is not being edited, so give it the focus before selecting.
      if (pf->editing(f)) select_range(f, wp, lp);
      return 0;
    case EM_SETPASSWORDCHAR: return 0;
    default: *handled = false; return 0;
  }
}

// The messages of a multi-line text view; every other message answers 0.
LRESULT textview_message(HWND t, UINT msg, WPARAM wp, LPARAM lp) {
  ShimPlatform* pf = ShimPlatform_Get();
  switch (msg) {
    case WM_SETFONT:
      t->font = (HGDIOBJ)wp;
      changed(t);
      return 0;
    case EM_GETSEL: {
      int a = 0, b = 0;
      // Unlike a one-line field, a text view is asked for its selection whether or not it is being
      // edited.
      pf->get_selection(t, &a, &b);
      if (wp) *(int*)wp = a;
      if (lp) *(int*)lp = b;
      return 0;
    }
    case EM_SETSEL: select_range(t, wp, lp); return 0;
    case EM_SCROLL:
      if (wp == SB_TOP || wp == SB_BOTTOM) pf->scroll_text(t, wp == SB_BOTTOM);
      return 0;
    default: return 0;
  }
}

}  // namespace

// Either style bit is enough. The answer decides which of the two text handlers SendMessage uses.
bool ShimControl_IsTextView(HWND control) {
  return control && control->kind == ShimKind::TextField && (control->style & (SHIM_ES_MULTILINE | SHIM_ES_SCROLLING));
}

// Every message passes the handle check first, then goes to the handler for the window's kind. The
// call is direct: the receiver has finished when it returns, and may have destroyed windows
// meanwhile, so callers hold a ShimWindowRef where they go on using one.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HWND w = ShimWindow_Check(hwnd);
  if (!w) return 0;
  if (w->kind == ShimKind::View) return ShimView_Message(w, msg, wp, lp);
  bool handled = false;
  LRESULT r = 0;
  switch (w->kind) {
    case ShimKind::Button: r = button_message(w, msg, wp, lp, &handled); break;
    case ShimKind::PopupList:
    case ShimKind::ComboBox: r = list_message(w, msg, wp, lp, &handled); break;
    case ShimKind::Slider: r = slider_message(w, msg, lp, &handled); break;
    case ShimKind::TextField:
      // Returns at once, because the text view handler answers everything itself and has no
      // handled flag.
      if (ShimControl_IsTextView(w)) return textview_message(w, msg, wp, lp);
      r = edit_message(w, msg, wp, lp, &handled);
      break;
    case ShimKind::ListView:
    case ShimKind::Progress: r = ShimLists_Message(w, msg, wp, lp, &handled); break;
    case ShimKind::Frame: {
      // A message to a frame is meant for its content view; without one that takes messages the
      // answer is 0.
      HWND content = ShimFrame_Content(w);
      return ShimWindow_TakesMessages(content) ? ShimView_Message(content, msg, wp, lp) : 0;
    }
    default: break;
  }
  return handled ? r : 0;
}

// ---- Pop-up lists and combo boxes ----------------------------------------------------

int SHIM_CB_InsertString(HWND dlg, int id, int index, const char* text) {
  HWND c = find_list(dlg, id);
  if (!c) return CB_ERR;
  std::string t = text ? text : "";
  int count = (int)c->items.size();
  int at;
  if (index == -1000) {
    at = count;
    // The binary search relies on the items already being in strcmp order, which is
    // case-sensitive; an insertion at an explicit index can break that order. Adding "d" to a, c,
    // e looks at c, then e, and ends at index 2.
    if (c->style & CBS_SORT) {
      int lo = 0, hi = count;
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        int cmp = std::strcmp(c->items[mid].text.c_str(), t.c_str());
        // An equal text goes in ahead of the item the search landed on, which need not be the
        // first of several duplicates.
        if (cmp == 0) {
          lo = hi = mid;
          break;
        }
        if (cmp < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      at = lo;
    }
  } else {
    at = std::clamp(index, 0, count);
  }
  // The text and its data entry go in at the same index.
  c->items.insert(c->items.begin() + at, ShimComboItem{t, 0});
  // Keeps the same item selected: selection 2 becomes 3 after an insertion at 1 or 2. No selection
  // (-1) is below every index and stays.
  if (c->cursel >= at) ++c->cursel;
  changed(c);
  return at;
}

int SHIM_CB_AddString(HWND dlg, int id, const char* text) { return SHIM_CB_InsertString(dlg, id, -1000, text); }

void SHIM_CB_DeleteString(HWND dlg, int id, int index) {
  HWND c = find_list(dlg, id);
  if (!c || index < 0 || index >= (int)c->items.size()) return;
  c->items.erase(c->items.begin() + index);
  // Deleting the selected item leaves nothing selected, while deleting one before it moves the
  // index down: selection 2 becomes 1 when item 0 goes.
  if (c->cursel == index)
    c->cursel = -1;
  else if (c->cursel > index)
    --c->cursel;
  changed(c);
}

int SHIM_CB_GetNumItems(HWND dlg, int id) {
  HWND c = find_list(dlg, id);
  return c ? (int)c->items.size() : 0;
}

int SHIM_CB_GetCurSel(HWND dlg, int id) {
  HWND c = find_list(dlg, id);
  return c ? c->cursel : CB_ERR;
}

int SHIM_CB_GetItemText(HWND dlg, int id, int index, char* buf, int size) {
  // Emptied before any check, so a failed look-up leaves an empty string and not old bytes.
  if (buf && size > 0) buf[0] = 0;
  HWND c = find_list(dlg, id);
  if (!c || index < 0 || index >= (int)c->items.size()) return CB_ERR;
  const std::string& t = c->items[index].text;
  // A null buffer asks for a size, with the same surplus of 64 as CB_GETLBTEXTLEN.
  if (!buf) return (int)t.size() + 64;
  if (size <= 0) return 1;
  // One byte is reserved for the zero: size 8 takes at most 7 bytes of text. A cut copy still
  // answers 1.
  size_t n = std::min(t.size(), (size_t)size - 1);
  std::memcpy(buf, t.data(), n);
  buf[n] = 0;
  return 1;
}

void SHIM_CB_Empty(HWND dlg, int id) {
  HWND c = find_list(dlg, id);
  if (!c) return;
  c->items.clear();
  c->cursel = -1;
  changed(c);
}

void SHIM_CB_SetCurSel(HWND dlg, int id, int index) {
  HWND c = find_list(dlg, id);
  if (!c) return;
  // An index outside the list clears the selection.
  c->cursel = (index >= 0 && index < (int)c->items.size()) ? index : -1;
  // Choosing an item also puts its text in the combo box's edit part; clearing the selection
  // leaves the text there as it was.
  if (c->kind == ShimKind::ComboBox && c->cursel >= 0) c->title = c->items[c->cursel].text;
  changed(c);
}

LPARAM SHIM_CB_GetItemData(HWND dlg, int id, int index) {
  HWND c = find_list(dlg, id);
  // A failed look-up answers 0, the same as an item whose data was never set.
  if (!c || index < 0 || index >= (int)c->items.size()) return 0;
  return c->items[index].data;
}

void SHIM_CB_SetItemData(HWND dlg, int id, int index, LPARAM data) {
  HWND c = find_list(dlg, id);
  if (!c || index < 0 || index >= (int)c->items.size()) return;
  c->items[index].data = data;
}

int SHIM_CB_FindString(HWND dlg, int id, int start, const char* text, bool exact) {
  HWND c = find_list(dlg, id);
  if (!c || !text) return CB_ERR;
  size_t tl = strnlen(text, kCompareLimit);
  // The search starts after start: one at or past the last item finds nothing.
  if (start >= (int)c->items.size()) return CB_ERR;
  // A start of -1 looks from item 0 and a start of 2 from item 3, without wrapping round to the
  // top. The check above also keeps start + 1 from overflowing.
  for (int i = start < 0 ? 0 : start + 1; i < (int)c->items.size(); ++i) {
    const std::string& it = c->items[i].text;
    size_t il = std::min(it.size(), kCompareLimit);
    // Case is ignored. "foo" finds "Foobar" as a prefix but not as an exact match, where the
    // lengths must agree; an empty prefix matches the first item looked at.
    if (exact ? (il == tl && strncasecmp(it.c_str(), text, tl) == 0)
              : (il >= tl && strncasecmp(it.c_str(), text, tl) == 0))
      return i;
  }
  return CB_ERR;
}

// ---- Sliders -------------------------------------------------------------------------------

namespace {
HWND find_slider(HWND dlg, int id, bool* is_view) {
  HWND c = GetDlgItem(dlg, id);
  *is_view = ShimWindow_TakesMessages(c) && id != 0;
  // A view that takes messages is accepted as a custom slider, but only under a real id: id 0
  // stands for dlg itself, which would otherwise pass as the slider.
  return (c && (c->kind == ShimKind::Slider || *is_view)) ? c : nullptr;
}
}  // namespace

int SHIM_TB_GetPos(HWND dlg, int id) {
  bool view;
  HWND s = find_slider(dlg, id, &view);
  return s ? (int)SendMessage(s, TBM_GETPOS, 0, 0) : 0;
}

void SHIM_TB_SetPos(HWND dlg, int id, int pos) {
  bool view;
  // A custom slider view gets wParam 1, the redraw flag of the Windows message; the layer's own
  // slider never looks at wParam.
  if (HWND s = find_slider(dlg, id, &view)) SendMessage(s, TBM_SETPOS, view ? 1 : 0, pos);
}

void SHIM_TB_SetRange(HWND dlg, int id, int lo, int hi) {
  bool view;
  // Both ends travel as 16-bit words, so they have to lie within 0 to 65535: 70000 would arrive as
  // 4464.
  if (HWND s = find_slider(dlg, id, &view)) SendMessage(s, TBM_SETRANGE, view ? 1 : 0, MAKELONG(lo, hi));
}

void SHIM_TB_SetTic(HWND dlg, int id, int pos) {
  bool view;
  if (HWND s = find_slider(dlg, id, &view)) SendMessage(s, TBM_SETTIC, 0, pos);
}

// ---- Reports from controls ----------------------------------------------------------------

namespace {

// Bit 1 of radioflags marks a radio button and bit 2 the first button of a group.
bool is_radio(HWND w) { return w->kind == ShimKind::Button && (w->radioflags & 1); }

// Turns off the other radio buttons of b's group, up to the group bounds on both sides.
void clear_radio_group(HWND b) {
  // Take siblings A (flags 3), B (1), C (1) and D (3), with C clicked: going back clears B and A
  // and stops at A, going forward stops at D. C itself is never touched.
  HWND p = b->parent;
  if (!p) return;
  auto& sib = p->children;
  auto at = std::find(sib.begin(), sib.end(), b);
  if (at == sib.end()) return;
  auto turn_off = [](HWND w) {
    if (is_radio(w) && w->check) {
      w->check = 0;
      changed(w);
    }
  };
  if (!(b->radioflags & 2))
    for (auto it = at; it != sib.begin();) {
      HWND w = *--it;
      // A sibling that is not a button ends the group on either side. A button that is no radio
      // button is passed over without ending it.
      if (w->kind != ShimKind::Button) break;
      turn_off(w);
      // Tested after clearing, because the button that starts the group still belongs to it.
      if (w->radioflags & 2) break;
    }
  for (auto it = at + 1; it != sib.end(); ++it) {
    HWND w = *it;
    // Going forward the test comes first: a button with bit 2 starts the next group and must keep
    // its state.
    if (w->kind != ShimKind::Button || (w->radioflags & 2)) break;
    turn_off(w);
  }
}

}  // namespace

void ShimControl_Action(HWND control, bool double_click) {
  if (!ShimWindow_IsLive(control)) return;
  // The dialog's handler may destroy the control, so the reference keeps the record readable until
  // this returns.
  ShimWindowRef keep(control);
  HWND dlg = dialog_of(control);
  if (control->kind == ShimKind::Button && control->radioflags) {
    // A click on a radio button turns it on, also one that was on already.
    if (is_radio(control) && control->check != BST_CHECKED) {
      // The state changes before the dialog is told, so a handler that asks for the check state
      // sees the result of the click.
      control->check = BST_CHECKED;
      changed(control);
    }
    clear_radio_group(control);
  }
  // Placed after the radio update, so a group works even without a dialog to report to.
  if (!dlg) return;
  switch (control->kind) {
    // No position is sent along; the handler has to ask the slider in lParam for it with
    // TBM_GETPOS.
    case ShimKind::Slider: SendMessage(dlg, WM_HSCROLL, 0, (LPARAM)control); break;
    // An action reports nothing for a combo box; its codes can be sent through ShimControl_Notify.
    case ShimKind::ComboBox: break;
    case ShimKind::PopupList:
      SendMessage(dlg, WM_COMMAND, command_wparam(CBN_SELCHANGE, control->tag), (LPARAM)control);
      break;
    case ShimKind::Button:
      SendMessage(dlg, WM_COMMAND, command_wparam(BN_CLICKED, control->tag), (LPARAM)control);
      break;
    default:
      SendMessage(dlg, WM_COMMAND, command_wparam(double_click ? STN_DBLCLK : 0, control->tag), (LPARAM)control);
      break;
  }
}

void ShimControl_Submit(HWND control) {
  if (!ShimWindow_IsLive(control)) return;
  ShimWindowRef keep(control);
  HWND dlg = dialog_of(control);
  if (!dlg) return;
  // A dialog's field reports its own action; a field in a plain view (the GUI
  // core's in-place entry) ends its editing as a dialog's OK would.
  if (dlg->dlgproc)
    ShimControl_Action(control, false);
  else
    SendMessage(dlg, WM_COMMAND, command_wparam(BN_CLICKED, IDOK), (LPARAM)control);
}

void ShimControl_Notify(HWND control, int code) {
  if (!ShimWindow_IsLive(control)) return;
  ShimWindowRef keep(control);
  // Sends the code as given and changes no control state, unlike ShimControl_Action.
  if (HWND dlg = dialog_of(control)) SendMessage(dlg, WM_COMMAND, command_wparam(code, control->tag), (LPARAM)control);
}

// True means that a dialog was asked to draw, not that it drew anything.
bool ShimControl_DrawItem(HWND button, HDC dc, UINT state) {
  if (!ShimWindow_IsLive(button) || button->kind != ShimKind::Button) return false;
  ShimWindowRef keep(button);
  HWND dlg = dialog_of(button);
  if (!dlg) return false;
  // The record lives on the stack, so the handler must not keep its address after the message.
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = (UINT)button->tag;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hwndItem = button;
  dis.hDC = dc;
  // The rectangle is in the button's own coordinates, starting at 0, with fractional sizes
  // rounded: a width of 80.5 gives 81.
  dis.rcItem = RECT{0, 0, (LONG)std::lround(button->w), (LONG)std::lround(button->h)};
  SendMessage(dlg, WM_DRAWITEM, (WPARAM)button->tag, (LPARAM)&dis);
  return true;
}
