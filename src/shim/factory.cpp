/*
 * Creates dialog controls from rectangles given in dialog units. SHIM_MakeSetCurParms has to run
 * first: it stores the owner, scales and offsets in one shared record that the makers read until
 * the next call replaces it. A maker typically converts its rectangle with make_coords, creates
 * the control, sets its font and lets note_growth record the final width, so that the next control
 * on the row can be shifted. SHIM_MakeControl chooses a maker by class name after the registered
 * creators have had their turn. Default buttons are remembered by frame and checked when they are
 * looked up.
 */
#include "shim/factory.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "shim/events.h"
#include "shim/lists.h"
#include "shim/platform.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"

namespace {

// The current parameters.
struct Params {
  // Offsets are in dialog units: they are added before the scale is applied.
  double xoffs = 0, yoffs = 0, xscale = 1, yscale = 1;
  HWND owner = nullptr;
  double parent_h = 100;
  bool auto_right = false, size_to_fit = false;
  // Planned right edge and middle line of the last control that took part in the row shift, and
  // how far it ended beyond that edge. The middle starts at -100, away from ordinary rows.
  double last_right = 0, last_mid = -100, last_growth = 0;
} s;

// A creator registered several times is held once with a count and goes away only after as many
// calls to unregister it.
struct Creator {
  SHIM_CustomControlCreator fn;
  int count;
};
std::vector<Creator> s_creators;

// Default buttons by frame.
std::map<HWND, HWND> s_default_buttons;

// Height of a check box or radio button when the desktop cannot measure it.
constexpr double kCheckHeight = 18;

struct Box {
  double x, y, w, h;
};

// Dialog units to the owner's pixel coordinates.
Box make_coords(int x, int y, int w, int h, bool want_auto_right, bool keep_height) {
  // Two negative sizes mark a rectangle already in pixels: (-10, -20, -80, -25) stands for x 10, y
  // 20, width 80, height 25. It gets no scale, offset or shift.
  if (w < 0 && h < 0) return Box{(double)-x, (double)-y, (double)-w, (double)-h};
  float hscale = keep_height ? 1.0f : (float)s.yscale;
  Box b;
  // Adding 0.5 before the cut rounds to whole pixels: x 7 at scale 1.5 is 10.5 and becomes 11.
  b.x = (double)(int)((x + s.xoffs) * s.xscale + 0.5);
  b.w = (double)(int)(w * s.xscale + 0.5);
  b.h = (double)(int)(std::fabs(hscale) * h + 0.5);
  if (s.yscale < 0) {
    b.y = (double)(int)(-s.yscale * (y + s.yoffs) + 0.5);
  } else {
    // An owner whose y grows upward: the control's lower edge from the top line.
    double top = (double)(int)(s.yscale * (y + s.yoffs) + 0.5);
    // With an owner 200 high, scale 1.5, y 10 and height 14, the control is 21 high and its top
    // line lies 15 down, so its lower edge is at 200 - 15 - 21 = 164.
    b.y = s.parent_h - top - b.h;
  }
  if (s.auto_right && want_auto_right) {
    double unshifted = b.x;
    // Two things make a neighbour: this control starts less than 32 pixels from the planned right
    // edge of the one before, and that one's middle line falls within its height. If the former
    // was to end at 100 and grew by 12, a control planned at 104 starts at 116.
    if (std::fabs(b.x - s.last_right) < 32 && s.last_mid >= b.y && s.last_mid < b.y + b.h) b.x += s.last_growth;
    // The edge is remembered without the shift. note_growth measures from it, so a shift counts as
    // growth and carries on along the row.
    s.last_right = unshifted + b.w;
    s.last_mid = b.y + b.h / 2;
    // Reset so that a control whose growth is never noted passes no shift on.
    s.last_growth = 0;
  }
  return b;
}

// After a control took its final size: how much wider it became than planned.
void note_growth(HWND c, bool want_auto_right) {
  // last_right must still belong to c, so this has to run before make_coords places the next
  // control in the row.
  if (s.auto_right && want_auto_right) s.last_growth = c->x + c->w - s.last_right;
}

HWND owner() {
  // Checked at each use, because the owner may have been destroyed since the parameters were set.
  HWND o = ShimWindow_Check(s.owner);
  return (o && o->kind == ShimKind::View) ? o : nullptr;
}

// Hides a control made with the hidden style bit.
HWND hide_if(HWND c, int style) {
  // Null passes straight through, so a creation that failed can be wrapped without a test.
  if (c && (style & SHIM_STYLE_HIDDEN)) {
    c->hidden = true;
    ShimPlatform_Get()->visibility(c);
  }
  return c;
}

HWND make(ShimKind kind, int id, const std::string& text, int style, const Box& b) {
  HWND o = owner();
  if (!o) return nullptr;
  return hide_if(ShimControl_Create(kind, o, id, text.c_str(), style, b.x, b.y, b.w, b.h), style);
}

void set_font(HWND c, int points) { ShimUiPlatform_Get()->control_font(c, points); }

void resize(HWND c, double w, double h) { ShimWindow_SetRect(c, c->x, c->y, w, h); }

void size_to_fit(HWND c) {
  double w, h;
  // If the desktop cannot measure the control, it keeps its planned size.
  if (ShimUiPlatform_Get()->natural_size(c, &w, &h)) resize(c, w, h);
}

// A label; its text wraps onto further lines when its row is taller than 12.
HWND make_label(int id, const char* text, int style, const Box& b, bool wraps) {
  HWND c = make(ShimKind::Label, id, SHIM_FilterCaption(text), style, b);
  if (!c) return nullptr;
  set_font(c, SHIM_ControlFontPoints(s.xscale));
  // The control exists before this field is set, so the platform has to be told of its state
  // afterwards.
  c->wraps = wraps;
  ShimPlatform_Get()->control_state(c);
  return c;
}

// A check box, three-state box, radio button or push button of the "Button" class.
HWND make_button_kind(const char* caption, int id, int style, int x, int y, int w, int h) {
  Box b = make_coords(x, y, w, h, true, false);
  HWND c = make(ShimKind::Button, id, SHIM_FilterCaption(caption), style, b);
  if (!c) return nullptr;
  set_font(c, SHIM_ControlFontPoints(s.xscale));
  int kind = style & 0xF;
  bool check_like = kind == BS_AUTOCHECKBOX || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON;
  // Fitting applies to the other kinds only: an owner-drawn button keeps the rectangle it was
  // given.
  if (s.size_to_fit && kind != SHIM_BS_OWNERDRAW) {
    size_to_fit(c);
  } else if (check_like) {
    // A check box keeps its row, but only its natural height of it, centred
    // there: a tall row frame would otherwise cover (and take the clicks of)
    // the controls beside it.
    double nw, nh;
    if (!ShimUiPlatform_Get()->natural_size(c, &nw, &nh)) nh = kCheckHeight;
    if (nh < c->h) {
      // In a row 30 high at y 40, a natural height of 18 puts the control at y 46. Rounding down
      // keeps the shift in whole pixels.
      double y0 = c->y + std::floor((c->h - nh) / 2);
      ShimWindow_SetRect(c, c->x, y0, c->w, nh);
    }
  }
  note_growth(c, true);
  return c;
}

}  // namespace

// Takes out the shortcut marks: "&File" gives "File", "A && B" gives "A & B", and a single mark at
// the very end is dropped. Null gives an empty string. Text of 1024 bytes or more is returned
// whole, marks included.
std::string SHIM_FilterCaption(const char* text) {
  if (!text) return std::string();
  size_t len = strnlen(text, 1024);
  if (len >= 1024 || !std::memchr(text, '&', len)) return std::string(text, len < 1024 ? len : std::strlen(text));
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '&') {
      if (++i >= len) break;
    }
    out += text[i];
  }
  return out;
}

int SHIM_ControlFontPoints(double xscale) {
  if (xscale < 1.0) return 8;
  if (xscale < 1.81) return 10;
  return 0;
}

void SHIM_MakeSetCurParms(float xscale, float yscale, float xoffs, float yoffs, HWND owner_handle, bool auto_right,
                          bool size_to_fit) {
  s.size_to_fit = size_to_fit;
  s.auto_right = auto_right;
  // The row memory is cleared so that the first control of a new set is not shifted by the last
  // one of the set before.
  s.last_right = 0;
  s.last_mid = -100;
  s.last_growth = 0;
  s.xoffs = xoffs;
  s.yoffs = yoffs;
  s.xscale = xscale;
  s.yscale = yscale;
  HWND h = ShimWindow_Check(owner_handle);
  s.owner = ShimWindow_ViewOf(h);
  // 100 stays only when no owner was given; a handle that leads to no view gives 0.
  s.parent_h = 100;
  if (s.owner)
    s.parent_h = s.owner->h;
  else if (owner_handle)
    s.parent_h = 0;
  // A flipped owner (y downward) is marked by a negative y scale.
  if (s.yscale > 0 && s.owner && (s.owner->kind != ShimKind::View || s.owner->flip)) s.yscale = -s.yscale;
}

HWND SHIM_MakeButton(int is_default, const char* label, int id, int x, int y, int w, int h, int style) {
  Box b = make_coords(x, y, w, h, true, false);
  // A value below 0x10000 is a resource number in place of a pointer, as is usual in the Windows
  // API, and must not be read as text. Null falls in that range too.
  std::string title = ((uintptr_t)label < 0x10000) ? std::string("ICONTEMP") : SHIM_FilterCaption(label);
  // The low four bits hold the button kind; clearing them keeps a kind passed by the caller, such
  // as a check box, from reaching the control.
  HWND c = make(ShimKind::Button, id, title, style & ~0xF, b);
  if (!c) return nullptr;
  set_font(c, SHIM_ControlFontPoints(s.xscale));
  note_growth(c, true);
  if (is_default) {
    HWND frame = ShimWindow_Frame(c);
    if (frame) {
      // A later default button in the same frame replaces the earlier one.
      s_default_buttons[frame] = c;
      ShimUiPlatform_Get()->default_button(frame, c);
    }
  }
  return c;
}

HWND SHIM_MakeLabel(int align, const char* text, int id, int x, int y, int w, int h, int style) {
  Box b = make_coords(x, y, w, h, true, false);
  // The alignment travels in the low style bits as for "static" controls: 1 centred, 2 right.
  int st = (style & ~0x1F) | (align == 0 ? 1 : align > 0 ? 2 : 0);
  HWND c = make_label(id, text, st, b, h > 12);
  if (!c) return nullptr;
  // A title of one character or none keeps the planned box, so a label that gets its text later
  // still has its room.
  if (s.size_to_fit && c->title.size() > 1) size_to_fit(c);
  note_growth(c, true);
  return c;
}

HWND SHIM_MakeEditField(int id, int x, int y, int w, int h, int style) {
  Box b = make_coords(x, y, w, h, true, false);
  HWND c = make(ShimKind::TextField, id, "", style, b);
  // A one-line field taller than 19 units wraps: the desktop shows it with a
  // widget of another kind, made anew now that it knows.
  bool one_line = !(style & (SHIM_ES_MULTILINE | SHIM_ES_SCROLLING | SHIM_ES_PASSWORD));
  // The absolute value lets a pixel rectangle, whose height is negative, pass the same test.
  if (c && one_line && std::abs(h) > 19) {
    c->wraps = true;
    ShimPlatform_Get()->destroying(c);
    ShimPlatform_Get()->created(c);
  }
  if (c && (style & SHIM_ES_READONLY)) {
    c->editable = false;
    ShimPlatform_Get()->control_state(c);
  }
  // Set after the widget may have been made anew, so the font goes to the one that stays.
  if (c) set_font(c, SHIM_ControlFontPoints(s.xscale));
  if (c) note_growth(c, true);
  return c;
}

HWND SHIM_MakeCombo(int id, int x, int y, int w, int, int style) {
  bool popup = (style & 3) == CBS_DROPDOWNLIST;
  // The caller's height is not used. The fixed 18 or 22 escapes the vertical scale through
  // keep_height, while the position is still scaled.
  Box b = popup ? make_coords(x, y, w, 18, true, true) : make_coords(x, y - 1, w, 22, true, true);
  HWND c = make(popup ? ShimKind::PopupList : ShimKind::ComboBox, id, "", style, b);
  if (!c) return nullptr;
  set_font(c, 10);
  note_growth(c, true);
  return c;
}

HWND SHIM_MakeGroupBox(const char* title, int id, int x, int y, int w, int h, int style) {
  // The frame starts one unit higher and is three taller, so it reaches two units below the
  // rectangle asked for. It takes no part in the row shift, so its far right edge is not mistaken
  // for that of a neighbour.
  Box b = make_coords(x, y - 1, w, h + 3, false, false);
  HWND c = make(ShimKind::GroupBox, id, SHIM_FilterCaption(title), style, b);
  if (!c) return nullptr;
  // Behind every control the owner already has.
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return c;
}

HWND SHIM_MakeCheckBox(const char* caption, int id, int x, int y, int w, int h, int style) {
  // Going through SHIM_MakeControl offers the check box to the registered creators as well.
  return SHIM_MakeControl(caption, id, "Button", style | 3, x, y, w, h, 0);
}

HWND SHIM_MakeListBox(int id, int x, int y, int w, int h, int style) {
  return SHIM_MakeControl("", id, "SysListView32_LB", style, x, y, w, h, 0);
}

HWND SHIM_MakeControl(const char* caption, int id, const char* classname, int style, int x, int y, int w, int h,
                      int exstyle) {
  if (!s_creators.empty()) {
    Box b = make_coords(x, y, w, h, false, false);
    // The walk uses a copy, since a creator may register or unregister others while it runs, which
    // would invalidate iterators into the list. Null passes the request on to the next creator.
    for (const Creator& cr : std::vector<Creator>(s_creators)) {
      HWND c = cr.fn(owner(), caption, id, classname, style, (int)b.x, (int)b.y, (int)b.w, (int)b.h);
      if (!c) continue;
      if (exstyle) SetWindowLong(c, GWL_EXSTYLE, exstyle);
      return c;
    }
  }
  // Creators may be asked with a null class name, but the comparisons below need a string.
  if (!classname) return nullptr;
  if (!strcasecmp(classname, "Edit")) return SHIM_MakeEditField(id, x, y, w, h, style);
  if (!strcasecmp(classname, "static")) {
    Box b = make_coords(x, y, w, h, true, false);
    HWND c = make_label(id, caption, style | ((style & 0x1F) == 4 ? SHIM_STYLE_HIDDEN : 0), b,
                        h > 12 && (style & 0x1F) != 12);
    if (c) note_growth(c, true);
    return c;
  }
  if (!strcasecmp(classname, "msctls_trackbar32")) {
    Box b = make_coords(x, y, w, h, false, false);
    HWND c = make(ShimKind::Slider, id, "", style, b);
    if (c) {
      c->slider_min = 0;
      c->slider_max = 1000;
      ShimPlatform_Get()->control_state(c);
    }
    return c;
  }
  if (!strcasecmp(classname, "Button")) {
    // The group box bit is tested before the push bits, so it wins when several are set. Each bit
    // is removed before the style is passed on.
    if (style & SHIM_BTN_GROUPBOX) return SHIM_MakeGroupBox(caption, id, x, y, w, h, style & ~SHIM_BTN_GROUPBOX);
    if (style & SHIM_BTN_DEFPUSH)
      return SHIM_MakeButton(1, caption ? caption : "", id, x, y, w, h, style & ~SHIM_BTN_DEFPUSH);
    if (style & SHIM_BTN_PUSH)
      return SHIM_MakeButton(0, caption ? caption : "", id, x, y, w, h, style & ~SHIM_BTN_PUSH);
    return make_button_kind(caption, id, style, x, y, w, h);
  }
  // List views, list boxes, tree views, tab controls and progress bars; a tab
  // row stands a pixel higher and its frame reaches 6 pixels below its row.
  HWND o = owner();
  // ShimLists_Make is called directly and not through make, so the owner has to be tested here.
  if (!o) return nullptr;
  bool tab = !strcasecmp(classname, "SysTabControl32");
  Box b = make_coords(x, tab ? y - 1 : y, w, tab ? h + 6 : h, false, false);
  return hide_if(ShimLists_Make(o, classname, id, style, b.x, b.y, b.w, b.h), style);
}

void SHIM_RegisterCustomControlCreator(SHIM_CustomControlCreator creator) {
  if (!creator) return;
  for (Creator& c : s_creators)
    if (c.fn == creator) {
      ++c.count;
      return;
    }
  s_creators.push_back(Creator{creator, 1});
}

void SHIM_UnregisterCustomControlCreator(SHIM_CustomControlCreator creator) {
  for (auto it = s_creators.begin(); it != s_creators.end(); ++it)
    if (it->fn == creator) {
      // The erase invalidates the iterator, so the function must leave the loop at once.
      if (--it->count <= 0) s_creators.erase(it);
      return;
    }
}

void SetAllowNoMiddleManRendering(HWND hwnd, bool allow) {
  HWND v = ShimWindow_Check(hwnd);
  if (v && v->kind == ShimKind::View) v->allow_nomiddleman = allow;
}

int ShimLabel_Alignment(HWND label) {
  // Values other than 1 and 2, and a null label, all count as 0.
  int a = label ? label->style & 0x1F : 0;
  return (a == 1 || a == 2) ? a : 0;
}

bool ShimControl_IsImageButton(HWND c) {
  if (!c || c->kind != ShimKind::Button || !(c->style & SHIM_BS_IMAGE) || c->radioflags) return false;
  int kind = c->style & 0xF;
  return kind != BS_AUTOCHECKBOX && kind != BS_AUTO3STATE && kind != BS_AUTORADIOBUTTON && kind != SHIM_BS_OWNERDRAW;
}

HWND ShimDialog_DefaultButton(HWND view) {
  HWND frame = ShimWindow_Frame(ShimWindow_Check(view));
  auto it = s_default_buttons.find(frame);
  if (it == s_default_buttons.end()) return nullptr;
  HWND b = it->second;
  // The button may have been destroyed or moved to another frame since it was stored, so liveness
  // is tested before its frame is asked for. A stale entry is removed and does not come up again.
  if (!ShimWindow_IsLive(b) || ShimWindow_Frame(b) != frame) {
    s_default_buttons.erase(it);
    return nullptr;
  }
  return b;
}

// Erasing a frame that has no entry does nothing.
void ShimDialog_ForgetDefaultButton(HWND frame) { s_default_buttons.erase(frame); }

int SHIM_GetDefaultButtonID(HWND hwnd, bool only_if_enabled) {
  HWND b = ShimDialog_DefaultButton(hwnd);
  // 0 stands for no default button, and also for a disabled one when only an enabled one will do.
  if (!b || (only_if_enabled && b->enabled == 0)) return 0;
  return (int)b->tag;
}
