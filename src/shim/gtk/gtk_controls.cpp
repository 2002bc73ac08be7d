// The GTK widgets behind the layer's controls. The layer's model holds each
// control's state; code changes are copied into the widget with the layer's
// handlers quiet, user changes are copied into the model and reported.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shim/factory.h"
#include "shim/gdi.h"
#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_internal.h"
#include "shim/lists.h"
#include "shim/messages.h"

namespace {

using shimgtk::Quiet;

bool is_check(HWND c) {
  int k = c->style & 0xF;
  return k == BS_AUTOCHECKBOX || k == BS_AUTO3STATE || k == BS_AUTORADIOBUTTON || c->radioflags;
}

void on_clicked(GtkButton*, gpointer data) {
  if (!shimgtk::syncing) ShimControl_Action((HWND)data, false);
}

void on_toggled(GtkToggleButton* b, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c)) return;
  {
    Quiet q;
    gtk_toggle_button_set_inconsistent(b, FALSE);
  }
  c->check = gtk_toggle_button_get_active(b) ? BST_CHECKED : BST_UNCHECKED;
  ShimControl_Action(c, false);
}

void on_list_changed(GtkComboBox* box, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c)) return;
  int active = gtk_combo_box_get_active(box);
  if (c->kind == ShimKind::PopupList) {
    c->cursel = active;
    ShimControl_Action(c, false);
  } else if (active >= 0 && active < (int)c->items.size()) {
    c->cursel = active;
    c->title = c->items[active].text;
    ShimControl_Notify(c, CBN_SELCHANGE);
  }
}

void on_combo_text(GtkEditable* e, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c)) return;
  const char* text = gtk_entry_get_text(GTK_ENTRY(e));
  int active = gtk_combo_box_get_active(GTK_COMBO_BOX(c->native));
  // Choosing an item also fills the entry: that is no edit.
  if (active >= 0 && active < (int)c->items.size() && c->items[active].text == text) return;
  c->title = text;
  c->cursel = -1;
  ShimControl_Notify(c, CBN_EDITCHANGE);
}

void on_popup_shown(GObject* obj, GParamSpec*, gpointer data) {
  gboolean shown = FALSE;
  g_object_get(obj, "popup-shown", &shown, nullptr);
  ShimControl_Notify((HWND)data, shown ? CBN_DROPDOWN : CBN_CLOSEUP);
}

void on_slider(GtkRange* r, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c)) return;
  c->slider_pos = gtk_range_get_value(r);
  ShimControl_Action(c, false);
}

void on_entry_changed(GtkEditable* e, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || !c->editable) return;
  c->title = gtk_entry_get_text(GTK_ENTRY(e));
  ShimControl_Notify(c, EN_CHANGE);
}

void on_entry_activate(GtkEntry*, gpointer data) { ShimControl_Submit((HWND)data); }

gboolean on_entry_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  ShimControl_Notify((HWND)data, EN_KILLFOCUS);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  ShimControl_Notify((HWND)data, EN_SETFOCUS);
  return FALSE;
}

// The text view inside a control (itself, or the child of its scrolled window), or null.
GtkTextView* text_view_of(GtkWidget* wd) {
  if (wd && GTK_IS_SCROLLED_WINDOW(wd)) wd = gtk_bin_get_child(GTK_BIN(wd));
  return wd && GTK_IS_TEXT_VIEW(wd) ? GTK_TEXT_VIEW(wd) : nullptr;
}

std::string buffer_text(GtkTextBuffer* b) {
  GtkTextIter a, z;
  gtk_text_buffer_get_bounds(b, &a, &z);
  gchar* t = gtk_text_buffer_get_text(b, &a, &z, TRUE);
  std::string out = t ? t : "";
  g_free(t);
  return out;
}

void on_text_changed(GtkTextBuffer* b, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || !c->editable) return;
  c->title = buffer_text(b);
  ShimControl_Notify(c, EN_CHANGE);
}

// Editing of a text view ended: its text, then the end of editing.
gboolean on_text_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  HWND c = (HWND)data;
  if (!ShimWindow_IsLive(c)) return FALSE;
  ShimWindowRef keep(c);
  ShimControl_Notify(c, EN_CHANGE);
  ShimControl_Notify(c, EN_KILLFOCUS);
  return FALSE;
}

// A multi-line text view; with SHIM_ES_SCROLLING inside a scrolled window
// (a horizontal scroller too with SHIM_ES_MULTILINE), else placed directly.
GtkWidget* make_text_view(HWND c) {
  GtkWidget* tv = gtk_text_view_new();
  bool scrolling = c->style & SHIM_ES_SCROLLING;
  bool hscroll = scrolling && (c->style & SHIM_ES_MULTILINE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(tv), hscroll ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
  GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(tv));
  g_signal_connect(b, "changed", G_CALLBACK(on_text_changed), c);
  g_signal_connect(tv, "focus-in-event", G_CALLBACK(on_focus_in), c);
  g_signal_connect(tv, "focus-out-event", G_CALLBACK(on_text_focus_out), c);
  if (!scrolling) return tv;
  GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), hscroll ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(sw), TRUE);
  gtk_container_add(GTK_CONTAINER(sw), tv);
  gtk_widget_show(tv);
  return sw;
}

// A one-line field: secure with SHIM_ES_PASSWORD, centred (bit 1) or right-aligned (bit 2).
GtkWidget* make_entry(HWND c) {
  GtkWidget* wd = gtk_entry_new();
  if (c->style & SHIM_ES_PASSWORD) gtk_entry_set_visibility(GTK_ENTRY(wd), FALSE);
  gtk_entry_set_alignment(GTK_ENTRY(wd), (c->style & SHIM_ES_CENTER) ? 0.5f : (c->style & SHIM_ES_RIGHT) ? 1.0f : 0.0f);
  g_signal_connect(wd, "changed", G_CALLBACK(on_entry_changed), c);
  g_signal_connect(wd, "focus-in-event", G_CALLBACK(on_focus_in), c);
  g_signal_connect(wd, "focus-out-event", G_CALLBACK(on_entry_focus_out), c);
  g_signal_connect(wd, "activate", G_CALLBACK(on_entry_activate), c);
  return wd;
}

// Return in a wrapping one-line field ends its editing as in any one-line field;
// it never starts a new line.
gboolean on_wrapping_key(GtkWidget*, GdkEventKey* e, gpointer data) {
  if (e->keyval != GDK_KEY_Return && e->keyval != GDK_KEY_KP_Enter && e->keyval != GDK_KEY_ISO_Enter) return FALSE;
  ShimControl_Submit((HWND)data);
  return TRUE;
}

// A one-line field whose text wraps onto further lines: a text view that
// notifies as a one-line field does.
GtkWidget* make_wrapping_field(HWND c) {
  GtkWidget* tv = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(tv), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(tv), FALSE);
  GtkJustification j = (c->style & SHIM_ES_CENTER)  ? GTK_JUSTIFY_CENTER
                       : (c->style & SHIM_ES_RIGHT) ? GTK_JUSTIFY_RIGHT
                                                    : GTK_JUSTIFY_LEFT;
  gtk_text_view_set_justification(GTK_TEXT_VIEW(tv), j);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(tv)), "changed", G_CALLBACK(on_text_changed), c);
  g_signal_connect(tv, "key-press-event", G_CALLBACK(on_wrapping_key), c);
  g_signal_connect(tv, "focus-in-event", G_CALLBACK(on_focus_in), c);
  g_signal_connect(tv, "focus-out-event", G_CALLBACK(on_entry_focus_out), c);
  return tv;
}

// A click on a label that notifies: code 0, or STN_DBLCLK for the second click of a double click.
gboolean on_label_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  if (e->type != GDK_BUTTON_PRESS || e->button != 1) return FALSE;
  ShimControl_Action((HWND)data, shimgtk::count_click(e) >= 2);
  return TRUE;
}

// A label; one that notifies (SHIM_SS_NOTIFY) sits in an event box that takes its clicks.
GtkWidget* make_label(HWND c) {
  GtkWidget* label = gtk_label_new(nullptr);
  int align = ShimLabel_Alignment(c);
  float x = align == 2 ? 1.0f : align == 1 ? 0.5f : 0.0f;
  gtk_label_set_xalign(GTK_LABEL(label), x);
  if (!(c->style & SHIM_SS_NOTIFY)) return label;
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_container_add(GTK_CONTAINER(box), label);
  gtk_widget_show(label);
  g_signal_connect(box, "button-press-event", G_CALLBACK(on_label_press), c);
  return box;
}

GtkLabel* label_of(GtkWidget* wd) {
  if (wd && GTK_IS_EVENT_BOX(wd)) wd = gtk_bin_get_child(GTK_BIN(wd));
  return wd && GTK_IS_LABEL(wd) ? GTK_LABEL(wd) : nullptr;
}

// An owner-drawn button is drawn by its dialog (WM_DRAWITEM); without one, as any button.
gboolean on_owner_draw(GtkWidget* wd, cairo_t* cr, gpointer data) {
  HWND c = (HWND)data;
  GtkStateFlags f = gtk_widget_get_state_flags(wd);
  UINT state = 0;
  if (f & GTK_STATE_FLAG_ACTIVE) state |= ODS_SELECTED;
  if (!gtk_widget_is_sensitive(wd)) state |= ODS_DISABLED;
  if (gtk_widget_has_focus(wd)) state |= ODS_FOCUS;
  HDC dc = SHIM_CreateGfxContext(cr);
  bool drawn = dc && ShimControl_DrawItem(c, dc, state);
  SHIM_DeleteGfxContext(dc);
  return drawn ? TRUE : FALSE;
}

// GTK moves the focus among the members of a radio button's GTK group with
// the arrow keys and keeps it on a button alone in its group. The layer keeps
// its radio groups itself: an arrow moves the focus on from a radio button as
// from any other button.
gboolean on_radio_focus(GtkWidget* wd, GtkDirectionType, gpointer) {
  if (!gtk_widget_is_focus(wd)) return FALSE;  // the focus comes in: GTK takes it as for any button
  g_signal_stop_emission_by_name(wd, "focus");
  return FALSE;
}

GtkWidget* make_button(HWND c) {
  GtkWidget* wd;
  if (is_check(c)) {
    // A radio button stands alone in its GTK group (the layer keeps the groups):
    // a click on it when it is on leaves it on, and is reported all the same.
    bool radio = c->radioflags & 1;
    wd = radio ? gtk_radio_button_new_with_label(nullptr, c->title.c_str())
               : gtk_check_button_new_with_label(c->title.c_str());
    // The mark right of the title.
    if (c->style & SHIM_BS_LEFTTEXT) gtk_widget_set_direction(wd, GTK_TEXT_DIR_RTL);
    g_signal_connect(wd, radio ? "clicked" : "toggled", G_CALLBACK(on_toggled), c);
    if (radio) g_signal_connect(wd, "focus", G_CALLBACK(on_radio_focus), c);
    return wd;
  }
  // An image button shows its image alone.
  wd = ShimControl_IsImageButton(c) ? gtk_button_new() : gtk_button_new_with_label(c->title.c_str());
  g_signal_connect(wd, "clicked", G_CALLBACK(on_clicked), c);
  if ((c->style & 0xF) == SHIM_BS_OWNERDRAW) g_signal_connect(wd, "draw", G_CALLBACK(on_owner_draw), c);
  return wd;
}

// Sets a check box's or radio button's mark. A radio button alone in its
// group never turns itself off: a partner joins the group for the moment and
// takes the mark over.
void set_mark(GtkToggleButton* b, bool on) {
  if (on || !GTK_IS_RADIO_BUTTON(b) || !gtk_toggle_button_get_active(b)) {
    gtk_toggle_button_set_active(b, on);
    return;
  }
  auto* partner = (GtkWidget*)g_object_ref_sink(gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(b)));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(partner), TRUE);
  gtk_radio_button_join_group(GTK_RADIO_BUTTON(partner), nullptr);
  gtk_widget_destroy(partner);
  g_object_unref(partner);
}

void fill_list(HWND c, GtkComboBoxText* box) {
  gtk_combo_box_text_remove_all(box);
  for (const ShimComboItem& it : c->items) gtk_combo_box_text_append_text(box, it.text.c_str());
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), c->cursel);
  if (c->kind == ShimKind::ComboBox) gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(box))), c->title.c_str());
}

const char kColourKey[] = "shim-colour-css";
const char kFontKey[] = "shim-font-css";
const char kOwnColourKey[] = "shim-own-colour";

// The style of a text view showing a font object; empty for none.
std::string font_css(HGDIOBJ font) {
  std::string family;
  double px = 0;
  if (!shimFontFamilySize(font, &family, &px)) return std::string();
  char css[320];
  std::snprintf(css, sizeof css, "textview { font-family: \"%.200s\"; font-size: %.1fpx; }", family.c_str(), px);
  return css;
}

// Gives the labels and texts of a widget (itself or inside it) a text colour, or takes it away (colour < 0).
void colour_labels(GtkWidget* wd, int colour) {
  const char* node = GTK_IS_LABEL(wd)       ? "label"
                     : GTK_IS_ENTRY(wd)     ? "entry"
                     : GTK_IS_TEXT_VIEW(wd) ? "textview, textview text"
                                            : nullptr;
  if (node) {
    char css[64];
    std::snprintf(css, sizeof css, "%s { color: #%06x; }", node, (unsigned)colour & 0xFFFFFF);
    shimgtk::set_css(wd, kColourKey, colour >= 0 ? css : "");
    return;
  }
  if (GTK_IS_FRAME(wd)) {
    if (GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(wd))) colour_labels(title, colour);
    return;
  }
  if (GTK_IS_CONTAINER(wd))
    gtk_container_forall(
        GTK_CONTAINER(wd), [](GtkWidget* c, gpointer p) { colour_labels(c, (int)(intptr_t)p); },
        (gpointer)(intptr_t)colour);
}

// A button's own title colour (set by code), or the desktop's once it is taken away.
void sync_button_colour(HWND c, GtkWidget* wd) {
  bool own = g_object_get_data(G_OBJECT(wd), kOwnColourKey) != nullptr;
  if (c->text_colour < 0 && !own) return;
  colour_labels(wd, c->text_colour);
  g_object_set_data(G_OBJECT(wd), kOwnColourKey, c->text_colour >= 0 ? (gpointer)1 : nullptr);
}

}  // namespace

namespace shimgtk {

bool widget_fits(HWND c) {
  GtkWidget* wd = widget(c);
  if (!wd || c->kind != ShimKind::Button) return true;
  bool toggle = GTK_IS_TOGGLE_BUTTON(wd);
  if (toggle != is_check(c)) return false;
  return !toggle || GTK_IS_RADIO_BUTTON(wd) == ((c->radioflags & 1) != 0);
}

GtkWidget* make_control(HWND c) {
  GtkWidget* wd = nullptr;
  switch (c->kind) {
    case ShimKind::Button: wd = make_button(c); break;
    case ShimKind::PopupList:
      wd = gtk_combo_box_text_new();
      g_signal_connect(wd, "changed", G_CALLBACK(on_list_changed), c);
      break;
    case ShimKind::ComboBox:
      wd = gtk_combo_box_text_new_with_entry();
      g_signal_connect(wd, "changed", G_CALLBACK(on_list_changed), c);
      g_signal_connect(gtk_bin_get_child(GTK_BIN(wd)), "changed", G_CALLBACK(on_combo_text), c);
      g_signal_connect(gtk_bin_get_child(GTK_BIN(wd)), "focus-in-event", G_CALLBACK(on_focus_in), c);
      g_signal_connect(wd, "notify::popup-shown", G_CALLBACK(on_popup_shown), c);
      break;
    case ShimKind::Slider:
      wd = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
      gtk_scale_set_draw_value(GTK_SCALE(wd), FALSE);
      g_signal_connect(wd, "value-changed", G_CALLBACK(on_slider), c);
      break;
    case ShimKind::TextField:
      wd = ShimControl_IsTextView(c) ? make_text_view(c) : c->wraps ? make_wrapping_field(c) : make_entry(c);
      break;
    case ShimKind::Label: wd = make_label(c); break;
    case ShimKind::GroupBox: wd = gtk_frame_new(nullptr); break;
    case ShimKind::ListView:
    case ShimKind::TreeView:
    case ShimKind::TabControl:
    case ShimKind::Progress: wd = make_list_control(c); break;
    default: wd = gtk_label_new(nullptr); break;
  }
  c->native = wd;
  set_control_text(c);
  sync_control(c);
  return wd;
}

void sync_control(HWND c) {
  GtkWidget* wd = widget(c);
  if (!wd) return;
  Quiet q;
  switch (c->kind) {
    case ShimKind::Button:
      if (GTK_IS_TOGGLE_BUTTON(wd)) {
        gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(wd), c->check == BST_INDETERMINATE);
        set_mark(GTK_TOGGLE_BUTTON(wd), c->check != BST_UNCHECKED);
      }
      if (auto* image = (cairo_surface_t*)(c->gdi_image ? GetNSImageFromHICON(c->gdi_image) : nullptr)) {
        gtk_button_set_image(GTK_BUTTON(wd), gtk_image_new_from_surface(image));
        gtk_button_set_always_show_image(GTK_BUTTON(wd), TRUE);
      } else if (gtk_button_get_image(GTK_BUTTON(wd))) {
        gtk_button_set_image(GTK_BUTTON(wd), nullptr);
      }
      sync_button_colour(c, wd);
      break;
    case ShimKind::TextField:
      if (GtkTextView* tv = text_view_of(wd)) {
        gtk_text_view_set_editable(tv, c->editable);
        shimgtk::set_css(GTK_WIDGET(tv), kFontKey, font_css(c->font));
      } else {
        gtk_editable_set_editable(GTK_EDITABLE(wd), c->editable);
      }
      break;
    case ShimKind::Label:
      if (GtkLabel* l = label_of(wd)) {
        gtk_label_set_line_wrap(l, c->wraps);
        gtk_label_set_ellipsize(l, c->wraps ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
        gtk_label_set_yalign(l, c->wraps ? 0.0f : 0.5f);
      }
      break;
    case ShimKind::GroupBox: {
      bool centred = (c->style & SHIM_GB_CENTER) == SHIM_GB_CENTER;
      gtk_frame_set_label_align(GTK_FRAME(wd), centred ? 0.5f : 0.0f, 0.5f);
      break;
    }
    case ShimKind::PopupList:
    case ShimKind::ComboBox: fill_list(c, GTK_COMBO_BOX_TEXT(wd)); break;
    case ShimKind::ListView:
    case ShimKind::TreeView:
    case ShimKind::TabControl:
    case ShimKind::Progress: sync_list_control(c); break;
    case ShimKind::Slider:
      gtk_range_set_range(GTK_RANGE(wd), c->slider_min, std::max(c->slider_max, c->slider_min + 1));
      gtk_range_set_value(GTK_RANGE(wd), c->slider_pos);
      break;
    default: break;
  }
}

void set_css(GtkWidget* wd, const char* key, const std::string& css) {
  GtkStyleContext* ctx = gtk_widget_get_style_context(wd);
  if (auto* old = (GtkStyleProvider*)g_object_get_data(G_OBJECT(wd), key)) {
    gtk_style_context_remove_provider(ctx, old);
    g_object_set_data(G_OBJECT(wd), key, nullptr);
  }
  if (css.empty()) return;
  GtkCssProvider* p = gtk_css_provider_new();
  gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(ctx, GTK_STYLE_PROVIDER(p), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_set_data_full(G_OBJECT(wd), key, p, g_object_unref);
}

void set_control_text(HWND c) {
  GtkWidget* wd = widget(c);
  if (!wd) return;
  Quiet q;
  const char* t = c->title.c_str();
  switch (c->kind) {
    case ShimKind::Button:
      if (!ShimControl_IsImageButton(c)) gtk_button_set_label(GTK_BUTTON(wd), t);
      break;
    case ShimKind::TextField:
      if (GtkTextView* tv = text_view_of(wd))
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(tv), t, -1);
      else
        gtk_entry_set_text(GTK_ENTRY(wd), t);
      break;
    case ShimKind::Label:
      if (GtkLabel* l = label_of(wd)) gtk_label_set_text(l, t);
      break;
    case ShimKind::GroupBox: gtk_frame_set_label(GTK_FRAME(wd), *t ? t : nullptr); break;
    case ShimKind::ComboBox: gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(wd))), t); break;
    default: break;
  }
}

}  // namespace shimgtk

// ---- Text fields being edited ---------------------------------------------------------------------

bool ShimGtkPlatform::editing(HWND f) {
  GtkWidget* wd = shimgtk::widget(f);
  return wd && (GTK_IS_ENTRY(wd) || GTK_IS_TEXT_VIEW(wd)) && gtk_widget_has_focus(wd);
}

void ShimGtkPlatform::get_selection(HWND f, int* start, int* end) {
  *start = *end = 0;
  GtkWidget* wd = shimgtk::widget(f);
  if (GtkTextView* tv = text_view_of(wd)) {
    GtkTextIter a, z;
    gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(tv), &a, &z);
    *start = gtk_text_iter_get_offset(&a);
    *end = gtk_text_iter_get_offset(&z);
    return;
  }
  if (wd && GTK_IS_EDITABLE(wd)) {
    gint a = 0, b = 0;
    if (gtk_editable_get_selection_bounds(GTK_EDITABLE(wd), &a, &b)) {
      *start = a;
      *end = b;
    } else {
      *start = *end = gtk_editable_get_position(GTK_EDITABLE(wd));
    }
  }
}

void ShimGtkPlatform::set_selection(HWND f, int start, int end) {
  GtkWidget* wd = shimgtk::widget(f);
  if (GtkTextView* tv = text_view_of(wd)) {
    GtkTextBuffer* b = gtk_text_view_get_buffer(tv);
    GtkTextIter a, z;
    gtk_text_buffer_get_iter_at_offset(b, &a, start);
    gtk_text_buffer_get_iter_at_offset(b, &z, end);
    gtk_text_buffer_select_range(b, &a, &z);
    return;
  }
  if (wd && GTK_IS_EDITABLE(wd)) gtk_editable_select_region(GTK_EDITABLE(wd), start, end);
}

namespace {

// Scrolls an adjustment to its end or its start.
void scroll_adjustment(GtkAdjustment* v, bool to_end) {
  gtk_adjustment_set_value(
      v, to_end ? gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v) : gtk_adjustment_get_lower(v));
}

struct ScrollWish {
  GtkAdjustment* v;
  bool to_end;
};

gboolean scroll_after_layout(gpointer p) {
  auto* w = (ScrollWish*)p;
  scroll_adjustment(w->v, w->to_end);
  g_object_unref(w->v);
  delete w;
  return G_SOURCE_REMOVE;
}

}  // namespace

void ShimGtkPlatform::scroll_text(HWND t, bool to_end) {
  GtkWidget* wd = shimgtk::widget(t);
  if (!wd || !GTK_IS_SCROLLED_WINDOW(wd)) return;  // a text view without scrollers shows what fits
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(wd));
  scroll_adjustment(v, to_end);
  // Text set just before is laid out in an idle of the text view's: scroll again after it.
  g_idle_add_full(GDK_PRIORITY_REDRAW + 10, scroll_after_layout,
                  new ScrollWish{(GtkAdjustment*)g_object_ref(v), to_end}, nullptr);
}

int ShimGtkPlatform::control_text_colour(HWND c) {
  GtkWidget* wd = shimgtk::widget(c);
  if (!wd) return 0;
  if (GTK_IS_BIN(wd) && gtk_bin_get_child(GTK_BIN(wd))) wd = gtk_bin_get_child(GTK_BIN(wd));
  GtkStyleContext* ctx = gtk_widget_get_style_context(wd);
  GdkRGBA rgba;
  gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &rgba);
  auto byte = [](double v) { return (int)std::lround(std::clamp(v, 0.0, 1.0) * 255); };
  return (byte(rgba.red) << 16) | (byte(rgba.green) << 8) | byte(rgba.blue);
}

// ---- Text colours asked of the dialog procedure ---------------------------------------------------

namespace {

constexpr int kNoColour = 0x7F000000;  // never a 0x00RRGGBB colour

// Labels, group boxes and read-only text fields: their text colour comes with WM_CTLCOLORSTATIC.
bool takes_static_colour(HWND c) {
  return c->kind == ShimKind::Label || c->kind == ShimKind::GroupBox ||
         (c->kind == ShimKind::TextField && !c->editable);
}

}  // namespace

void ShimGtkPlatform::dialog_colors(HWND view, bool update) {
  if (!view->dlgproc) return;
  HDC dc = SHIM_CreateMemContext(nullptr, 1, 1);
  if (!dc) return;
  // The procedure is asked once per kind; the colour it sets holds for every control of the kind.
  int button = kNoColour, label = kNoColour;
  bool asked_button = false, asked_label = false;
  // The procedure may destroy controls while it answers: each is kept until
  // the colours are applied, and one no longer in the view is left alone.
  ShimWindowsRef kept(view->children);
  const std::vector<HWND>& kids = kept.list();
  for (HWND c : kids) {
    bool image_button = c->kind == ShimKind::Button && c->gdi_image;
    bool is_label = takes_static_colour(c);
    if (c->parent != view) continue;
    if ((image_button && !asked_button) || (is_label && !asked_label)) {
      SetTextColor(dc, kNoColour);
      view->dlgproc(view, image_button ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)c);
      (image_button ? button : label) = GetTextColor(dc);
      (image_button ? asked_button : asked_label) = true;
      if (!ShimWindow_IsLive(view) || view->destroy_state) break;
    }
  }
  SHIM_DeleteGfxContext(dc);
  for (HWND c : kids) {
    bool image_button = c->kind == ShimKind::Button && c->gdi_image;
    bool is_label = takes_static_colour(c);
    int colour = image_button ? button : label;
    GtkWidget* wd = c->parent == view ? shimgtk::widget(c) : nullptr;
    if ((!image_button && !is_label) || !wd) continue;
    if (colour != kNoColour && colour >= 0)
      colour_labels(wd, colour);
    else if (update)
      colour_labels(wd, -1);
  }
}
