// The GTK widgets behind the layer's controls. The layer's model holds each
// control's state; code changes are copied into the widget with the layer's
// handlers quiet, user changes are copied into the model and reported.
#include <cstdio>
#include <cstring>
#include <vector>

#include "shim/gdi.h"
#include "shim/gtk/gtk_internal.h"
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
  if (shimgtk::syncing || !ShimWindow_IsLive(c)) return;
  c->title = gtk_entry_get_text(GTK_ENTRY(e));
  ShimControl_Notify(c, EN_CHANGE);
}

void on_entry_activate(GtkEntry*, gpointer data) { ShimControl_Submit((HWND)data); }

gboolean on_entry_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  ShimControl_Notify((HWND)data, EN_KILLFOCUS);
  return FALSE;
}

void fill_list(HWND c, GtkComboBoxText* box) {
  gtk_combo_box_text_remove_all(box);
  for (const ShimComboItem& it : c->items) gtk_combo_box_text_append_text(box, it.text.c_str());
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), c->cursel);
  if (c->kind == ShimKind::ComboBox) gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(box))), c->title.c_str());
}

}  // namespace

namespace shimgtk {

GtkWidget* make_control(HWND c) {
  GtkWidget* wd = nullptr;
  switch (c->kind) {
    case ShimKind::Button:
      if (is_check(c)) {
        wd = gtk_check_button_new_with_label(c->title.c_str());
        g_signal_connect(wd, "toggled", G_CALLBACK(on_toggled), c);
      } else {
        wd = gtk_button_new_with_label(c->title.c_str());
        g_signal_connect(wd, "clicked", G_CALLBACK(on_clicked), c);
      }
      break;
    case ShimKind::PopupList:
      wd = gtk_combo_box_text_new();
      g_signal_connect(wd, "changed", G_CALLBACK(on_list_changed), c);
      break;
    case ShimKind::ComboBox:
      wd = gtk_combo_box_text_new_with_entry();
      g_signal_connect(wd, "changed", G_CALLBACK(on_list_changed), c);
      g_signal_connect(gtk_bin_get_child(GTK_BIN(wd)), "changed", G_CALLBACK(on_combo_text), c);
      g_signal_connect(wd, "notify::popup-shown", G_CALLBACK(on_popup_shown), c);
      break;
    case ShimKind::Slider:
      wd = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
      gtk_scale_set_draw_value(GTK_SCALE(wd), FALSE);
      g_signal_connect(wd, "value-changed", G_CALLBACK(on_slider), c);
      break;
    case ShimKind::TextField:
      wd = gtk_entry_new();
      g_signal_connect(wd, "changed", G_CALLBACK(on_entry_changed), c);
      g_signal_connect(wd, "focus-out-event", G_CALLBACK(on_entry_focus_out), c);
      g_signal_connect(wd, "activate", G_CALLBACK(on_entry_activate), c);
      break;
    case ShimKind::Label: {
      wd = gtk_label_new(nullptr);
      // Alignment: 1 centred, 2 right, otherwise left.
      float x = (c->style & 2) ? 1.0f : ((c->style & 1) ? 0.5f : 0.0f);
      gtk_label_set_xalign(GTK_LABEL(wd), x);
      gtk_label_set_ellipsize(GTK_LABEL(wd), PANGO_ELLIPSIZE_END);
      break;
    }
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
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wd), c->check != BST_UNCHECKED);
      }
      if (auto* image = (cairo_surface_t*)(c->gdi_image ? GetNSImageFromHICON(c->gdi_image) : nullptr)) {
        gtk_button_set_image(GTK_BUTTON(wd), gtk_image_new_from_surface(image));
        gtk_button_set_always_show_image(GTK_BUTTON(wd), TRUE);
      } else if (gtk_button_get_image(GTK_BUTTON(wd))) {
        gtk_button_set_image(GTK_BUTTON(wd), nullptr);
      }
      break;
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

void set_control_text(HWND c) {
  GtkWidget* wd = widget(c);
  if (!wd) return;
  Quiet q;
  const char* t = c->title.c_str();
  switch (c->kind) {
    case ShimKind::Button: gtk_button_set_label(GTK_BUTTON(wd), t); break;
    case ShimKind::TextField: gtk_entry_set_text(GTK_ENTRY(wd), t); break;
    case ShimKind::Label: gtk_label_set_text(GTK_LABEL(wd), t); break;
    case ShimKind::GroupBox: gtk_frame_set_label(GTK_FRAME(wd), *t ? t : nullptr); break;
    case ShimKind::ComboBox: gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(wd))), t); break;
    default: break;
  }
}

}  // namespace shimgtk

// ---- Text fields being edited ---------------------------------------------------------------------

bool ShimGtkPlatform::editing(HWND f) {
  GtkWidget* wd = shimgtk::widget(f);
  return wd && GTK_IS_ENTRY(wd) && gtk_widget_has_focus(wd);
}

void ShimGtkPlatform::get_selection(HWND f, int* start, int* end) {
  *start = *end = 0;
  GtkWidget* wd = shimgtk::widget(f);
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
  if (wd && GTK_IS_EDITABLE(wd)) gtk_editable_select_region(GTK_EDITABLE(wd), start, end);
}

// ---- Text colours asked of the dialog procedure ---------------------------------------------------

namespace {

constexpr int kNoColour = 0x7F000000;  // never a 0x00RRGGBB colour
const char kColourKey[] = "shim-colour-css";

// Gives the labels of a widget (itself or inside it) a text colour, or takes it away (colour < 0).
void colour_labels(GtkWidget* wd, int colour) {
  if (GTK_IS_LABEL(wd)) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(wd);
    if (auto* old = (GtkStyleProvider*)g_object_get_data(G_OBJECT(wd), kColourKey)) {
      gtk_style_context_remove_provider(ctx, old);
      g_object_set_data(G_OBJECT(wd), kColourKey, nullptr);
    }
    if (colour >= 0) {
      char css[64];
      std::snprintf(css, sizeof css, "label { color: #%06x; }", (unsigned)colour & 0xFFFFFF);
      GtkCssProvider* p = gtk_css_provider_new();
      gtk_css_provider_load_from_data(p, css, -1, nullptr);
      gtk_style_context_add_provider(ctx, GTK_STYLE_PROVIDER(p), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
      g_object_set_data_full(G_OBJECT(wd), kColourKey, p, g_object_unref);
    }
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

}  // namespace

void ShimGtkPlatform::dialog_colors(HWND view, bool update) {
  if (!view->dlgproc) return;
  HDC dc = SHIM_CreateMemContext(nullptr, 1, 1);
  if (!dc) return;
  // The procedure is asked once per kind; the colour it sets holds for every control of the kind.
  int button = kNoColour, label = kNoColour;
  bool asked_button = false, asked_label = false;
  std::vector<HWND> kids = view->children;
  for (HWND c : kids) {
    bool image_button = c->kind == ShimKind::Button && c->gdi_image;
    bool is_label = c->kind == ShimKind::Label || c->kind == ShimKind::GroupBox;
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
    bool is_label = c->kind == ShimKind::Label || c->kind == ShimKind::GroupBox;
    if (!image_button && !is_label) continue;
    int colour = image_button ? button : label;
    GtkWidget* wd = shimgtk::widget(c);
    if (!wd) continue;
    if (colour != kNoColour && colour >= 0)
      colour_labels(wd, colour);
    else if (update)
      colour_labels(wd, -1);
  }
}
