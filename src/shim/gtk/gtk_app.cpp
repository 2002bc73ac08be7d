// Menus, alerts, file panels, the key filter and the application's run on GTK.
#include <poll.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shim/app.h"
#include "shim/dialog.h"
#include "shim/gdi.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/menu.h"
#include "shim/platform.h"
#include "shim/uiplatform.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <gdk/gdkx.h>

namespace {

// Dialog controls are laid out in fixed pixels (pop-up lists 18 high, labels
// 20 high just above them): keep GTK's widgets within those sizes.
const char kDialogCss[] =
    ".zq-dialog button, .zq-dialog combobox button, .zq-dialog entry {"
    "  min-height: 0; padding-top: 0; padding-bottom: 0; font-size: 9pt; }"
    ".zq-dialog button { padding-left: 6px; padding-right: 6px; }"
    ".zq-dialog combobox button { padding-left: 4px; padding-right: 2px; }"
    ".zq-dialog label { font-size: 8pt; }"
    ".zq-dialog checkbutton, .zq-dialog radiobutton { min-height: 0; padding: 0; }"
    ".zq-dialog check, .zq-dialog radio { min-height: 12px; min-width: 12px; margin: 0 4px 0 0; }"
    ".zq-dialog frame > label { font-size: 9pt; }"
    ".zq-dialog menubar { padding: 0; }"
    ".zq-dialog .zq-font-small, .zq-dialog .zq-font-small label { font-size: 7pt; }"
    ".zq-dialog .zq-font-system, .zq-dialog .zq-font-system label { font-size: 10pt; }";

struct Bar {
  GtkWidget* widget = nullptr;  // the GtkMenuBar, owned by the frame's box
  HMENU menu = nullptr;
  unsigned serial = 0;
};
std::map<HWND, Bar> s_bars;
guint s_refresh = 0;
bool s_active = false;  // some frame of the application is active
guint s_active_idle = 0;

// ---- Menus -------------------------------------------------------------------------

// An item's place in the model, for its activation.
struct ItemRef {
  HMENU menu;
  int index;
  UINT tag;       // the item's command when it was shown
  bool deferred;  // menu bars: choose once GTK is done with the menu
};

// The item shown is the item chosen: a model changed under an open menu
// chooses nothing rather than the item that took the row's place.
void choose(const ItemRef* r) {
  if (r->index < (int)r->menu->items.size() && r->menu->items[(size_t)r->index].tag == r->tag)
    ShimMenu_Choose(r->menu, r->index);
}

void free_ref(gpointer data, GClosure*) {
  ItemRef* r = (ItemRef*)data;
  ShimMenu_Release(r->menu);
  delete r;
}

gboolean choose_later(gpointer data) {
  ItemRef* r = (ItemRef*)data;
  choose(r);
  ShimMenu_Release(r->menu);
  delete r;
  return G_SOURCE_REMOVE;
}

void on_item_activate(GtkMenuItem*, gpointer data) {
  ItemRef* r = (ItemRef*)data;
  if (!r->deferred) {
    choose(r);
    return;
  }
  ShimMenu_Retain(r->menu);
  g_idle_add(choose_later, new ItemRef{r->menu, r->index, r->tag, false});
}

guint keyval_of(std::uint32_t ch) {
  if (ch >= SHIM_KEY_F1 && ch < SHIM_KEY_F1 + 24) return GDK_KEY_F1 + (ch - SHIM_KEY_F1);
  switch (ch) {
    case SHIM_KEY_UP: return GDK_KEY_Up;
    case SHIM_KEY_DOWN: return GDK_KEY_Down;
    case SHIM_KEY_LEFT: return GDK_KEY_Left;
    case SHIM_KEY_RIGHT: return GDK_KEY_Right;
    case SHIM_KEY_INSERT: return GDK_KEY_Insert;
    case SHIM_KEY_HOME: return GDK_KEY_Home;
    case SHIM_KEY_END: return GDK_KEY_End;
    case SHIM_KEY_PAGEUP: return GDK_KEY_Page_Up;
    case SHIM_KEY_PAGEDOWN: return GDK_KEY_Page_Down;
    case 8: return GDK_KEY_BackSpace;
    case 0x7F: return GDK_KEY_Delete;
    default: return gdk_unicode_to_keyval(ch);
  }
}

GdkModifierType gdk_mods_of(unsigned mods) {
  unsigned m = 0;
  if (mods & SHIM_MOD_SHIFT) m |= GDK_SHIFT_MASK;
  if (mods & SHIM_MOD_COMMAND) m |= GDK_CONTROL_MASK;
  if (mods & SHIM_MOD_OPTION) m |= GDK_MOD1_MASK;
  if (mods & SHIM_MOD_CONTROL) m |= GDK_SUPER_MASK;
  return (GdkModifierType)m;
}

GtkWidget* build_menu(HMENU menu, bool deferred);

// A submenu's model, for its filling each time it opens.
struct SubRef {
  HMENU menu;
  bool deferred;
};

void free_sub(gpointer data, GClosure*) {
  SubRef* r = (SubRef*)data;
  ShimMenu_Release(r->menu);
  delete r;
}

GtkWidget* build_item(HMENU menu, int i, bool deferred);

// Gives the GTK menu one item per item of the model, in place of what it showed.
void fill_menu(GtkWidget* m, HMENU menu, bool deferred) {
  GList* old = gtk_container_get_children(GTK_CONTAINER(m));
  for (GList* k = old; k; k = k->next) gtk_widget_destroy(GTK_WIDGET(k->data));
  g_list_free(old);
  for (int i = 0; i < (int)menu->items.size(); ++i) {
    GtkWidget* w = build_item(menu, i, deferred);
    gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
    gtk_widget_show_all(w);
  }
}

// A submenu is about to open: its window hears WM_INITMENUPOPUP first, then
// the submenu shows the model as the handler left it.
void on_submenu_show(GtkWidget* m, gpointer data) {
  SubRef* r = (SubRef*)data;
  ShimMenu_Retain(r->menu);
  ShimMenu_WillOpen(r->menu);
  fill_menu(m, r->menu, r->deferred);
  ShimMenu_Release(r->menu);
}

// The GTK item of item i of menu; a bitmap item shows its image.
GtkWidget* build_item(HMENU menu, int i, bool deferred) {
  const ShimMenuItem& it = menu->items[(size_t)i];
  if (it.separator) return gtk_separator_menu_item_new();
  auto* image = (cairo_surface_t*)(it.image ? GetNSImageFromHICON(it.image) : nullptr);
  GtkWidget* w;
  if (image) {
    w = it.checked ? gtk_check_menu_item_new() : gtk_menu_item_new();
    gtk_container_add(GTK_CONTAINER(w), gtk_image_new_from_surface(image));
  } else {
    w = it.checked ? gtk_check_menu_item_new_with_label(it.title.c_str())
                   : gtk_menu_item_new_with_label(it.title.c_str());
  }
  if (it.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
  gtk_widget_set_sensitive(w, it.enabled);
  if (it.key) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
    if (GTK_IS_ACCEL_LABEL(label))
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval_of(it.key), gdk_mods_of(it.key_mods));
  }
  if (it.submenu) {
    // Filled when it opens, after its window has had its say.
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
    ShimMenu_Retain(it.submenu);
    g_signal_connect_data(sub, "show", G_CALLBACK(on_submenu_show), new SubRef{it.submenu, deferred}, free_sub,
                          (GConnectFlags)0);
  } else {
    ShimMenu_Retain(menu);
    g_signal_connect_data(w, "activate", G_CALLBACK(on_item_activate), new ItemRef{menu, i, it.tag, deferred}, free_ref,
                          (GConnectFlags)0);
  }
  return w;
}

GtkWidget* build_menu(HMENU menu, bool deferred) {
  GtkWidget* m = gtk_menu_new();
  fill_menu(m, menu, deferred);
  return m;
}

GtkWidget* frame_box(HWND frame) {
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(frame);
  return win ? GTK_WIDGET(g_object_get_data(G_OBJECT(win), shimgtk::kFrameBoxKey)) : nullptr;
}

// True while one of the bar's menus is open (it must not be rebuilt under the user).
bool bar_open(GtkWidget* bar) {
  bool open = false;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* k = kids; k; k = k->next) {
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(k->data));
    if (sub && gtk_widget_get_visible(sub)) open = true;
  }
  g_list_free(kids);
  return open;
}

gboolean refresh_bars(gpointer);

// A bar's widget went with its window: the frame's entry goes too, before a
// new frame can take the frame's address and with it the freed widget.
void on_bar_destroyed(GtkWidget* widget, gpointer frame) {
  auto it = s_bars.find((HWND)frame);
  if (it != s_bars.end() && it->second.widget == widget) s_bars.erase(it);
}

void schedule_refresh(guint ms) {
  if (s_refresh) return;
  s_refresh = ms ? g_timeout_add(ms, refresh_bars, nullptr) : g_idle_add(refresh_bars, nullptr);
}

// Brings every frame's menu bar in line with its content view's menu.
gboolean refresh_bars(gpointer) {
  s_refresh = 0;
  for (auto it = s_bars.begin(); it != s_bars.end();)
    it = ShimWindow_IsLive(it->first) && it->first->native ? std::next(it) : s_bars.erase(it);
  for (HWND f : ShimFrame_List()) {
    GtkWidget* box = frame_box(f);
    HWND content = ShimFrame_Content(f);
    if (!box || !content) continue;
    HMENU menu = content->destroy_state == 0 ? content->menu : nullptr;
    Bar& bar = s_bars[f];
    if (bar.menu == menu && bar.serial == ShimMenu_Serial() && (menu != nullptr) == (bar.widget != nullptr)) continue;
    if (bar.widget && bar_open(bar.widget)) {
      schedule_refresh(200);
      continue;
    }
    // Cleared first: the widget's destruction then leaves the entry alone.
    GtkWidget* old_widget = bar.widget;
    bar.widget = nullptr;
    if (old_widget) gtk_widget_destroy(old_widget);
    bar.menu = menu;
    bar.serial = ShimMenu_Serial();
    if (menu) {
      bar.widget = gtk_menu_bar_new();
      g_signal_connect(bar.widget, "destroy", G_CALLBACK(on_bar_destroyed), f);
      for (int i = 0; i < (int)menu->items.size(); ++i)
        gtk_menu_shell_append(GTK_MENU_SHELL(bar.widget), build_item(menu, i, true));
      gtk_box_pack_start(GTK_BOX(box), bar.widget, FALSE, FALSE, 0);
      gtk_widget_show_all(bar.widget);
    }
    ShimPlatform_Get()->geometry(f);  // the window grows or shrinks by the bar
  }
  return G_SOURCE_REMOVE;
}

// ---- Frames ------------------------------------------------------------------------

gboolean update_active(gpointer) {
  s_active_idle = 0;
  bool active = false;
  for (HWND f : ShimFrame_List())
    if (GtkWidget* w = (GtkWidget*)ShimGtk_Widget(f)) active = active || gtk_window_is_active(GTK_WINDOW(w));
  if (active != s_active) {
    s_active = active;
    ShimApp_Activation(active);
  }
  return G_SOURCE_REMOVE;
}

void on_active(GObject* obj, GParamSpec*, gpointer data) {
  HWND f = (HWND)data;
  if (!ShimWindow_IsLive(f)) return;
  ShimFrame_KeyChanged(f, gtk_window_is_active(GTK_WINDOW(obj)));
  if (!s_active_idle) s_active_idle = g_idle_add(update_active, nullptr);
}

// Where each dialog frame stood when its content view last heard of it.
std::map<HWND, std::pair<int, int>> s_origins;

// Runs after the backend took the window system's new frame into the model
// (connected later than the backend's handler).
gboolean on_configured(GtkWidget*, GdkEventConfigure*, gpointer data) {
  HWND f = (HWND)data;
  HWND content = ShimFrame_Content(f);
  if (!content || content->destroy_state != 0) return FALSE;
  std::pair<int, int> at{(int)f->x, (int)f->y};
  auto it = s_origins.find(f);
  if (it != s_origins.end() && it->second == at) return FALSE;
  s_origins[f] = at;
  SendMessage(content, WM_MOVE, 0, (LPARAM)(LONG)(((DWORD)at.first & 0xFFFF) | ((DWORD)at.second << 16)));
  return FALSE;
}

// The layer frame whose window an event belongs to, or null (menus, alerts, panels).
HWND layer_frame_of(GdkEvent* e) {
  GtkWidget* w = gtk_get_event_widget(e);
  if (!w) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(w);
  for (HWND f : ShimFrame_List())
    if (f->native == top) return f;
  return nullptr;
}

// Moves what the window system has sent so far into GDK's queue, in order,
// waiting at most until deadline (monotonic microseconds) for something to come.
void fetch_events(GdkDisplay* d, gint64 deadline) {
  if (!GDK_IS_X11_DISPLAY(d)) return;
  Display* x = GDK_DISPLAY_XDISPLAY(d);
  if (!XPending(x)) {
    gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return;
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    timespec ts{0, (long)left * 1000};
    if (ppoll(&p, 1, &ts, nullptr) <= 0 || !XPending(x)) return;
  }
  // GDK fetches from the window system only to hand an event out: take them all and put them back.
  std::vector<GdkEvent*> taken;
  while (GdkEvent* ev = gdk_display_get_event(d)) taken.push_back(ev);
  for (GdkEvent* ev : taken) {
    gdk_display_put_event(d, ev);
    gdk_event_free(ev);
  }
}

// A held key: the next event, already queued or arriving within 3 ms, is a
// press of the same key.
bool repeat_follows(GdkEvent* e) {
  GdkDisplay* d = gdk_window_get_display(e->key.window);
  gint64 deadline = g_get_monotonic_time() + 3000;
  GdkEvent* next = gdk_display_peek_event(d);
  if (!next) {
    fetch_events(d, deadline);
    next = gdk_display_peek_event(d);
  }
  if (!next) return false;
  bool repeat = next->type == GDK_KEY_PRESS && next->key.hardware_keycode == e->key.hardware_keycode;
  gdk_event_free(next);
  return repeat;
}

// The keys (hardware codes) held down whose press reached the layer's windows.
std::set<guint16> s_keys_down;

// Whether a key event of a layer window goes on to the layer and GTK. While
// an alert or a file panel is in front every key does (the layer's modal
// check keeps it from the application, GTK hands it to the alert). Else a
// release goes on only when its press did: one whose press the alert took,
// or another program's window, would reach the application alone.
bool key_let_through(const GdkEventKey& k) {
  bool release = k.type == GDK_KEY_RELEASE;
  bool was_down = release && s_keys_down.erase(k.hardware_keycode) > 0;
  if (ShimDialog_PanelInFront()) return true;
  if (release) return was_down;
  s_keys_down.insert(k.hardware_keycode);
  return true;
}

// Every event of the process passes here before GTK's own handling.
void on_event(GdkEvent* e, gpointer) {
  if ((e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE) && layer_frame_of(e)) {
    if (repeat_follows(e)) return;
    if (!key_let_through(e->key)) return;
    int flags = 0;
    int vk = SHIM_MacKeyToWindowsKey(e, &flags);
    if (ShimApp_KeyEvent(e->type == GDK_KEY_PRESS, vk, flags, e)) return;
  }
  gtk_main_do_event(e);
}

// The index of the panel's chosen type among its own filters, or -1.
int chosen_type(GtkFileChooser* fc, const std::vector<GtkFileFilter*>& filters) {
  GtkFileFilter* chosen = gtk_file_chooser_get_filter(fc);
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i] == chosen) return (int)i;
  return -1;
}

// A save panel's acceptance, checked before the panel closes: the name gets
// its extension in the panel, and a file of the settled name is replaced only
// when the user says so (with the desktop's own question); a refusal keeps
// the panel open.
struct SaveCheck {
  const ShimFilePanel* panel;
  const std::vector<GtkFileFilter*>* filters;
  std::string path;  // the path accepted
};

void settle_save_name(GtkDialog* d, gint response, gpointer data) {
  if (response != GTK_RESPONSE_ACCEPT) return;
  auto* check = (SaveCheck*)data;
  GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
  gchar* typed = gtk_file_chooser_get_filename(fc);
  if (!typed) return;
  std::string path = typed;
  if (check->panel->save_path) path = check->panel->save_path(path, chosen_type(fc, *check->filters));
  // The extension goes after the name as typed (which may hold a folder part).
  gchar* entry = gtk_file_chooser_get_current_name(fc);
  if (entry && path.size() > strlen(typed) && path.compare(0, strlen(typed), typed) == 0)
    gtk_file_chooser_set_current_name(fc, (entry + path.substr(strlen(typed))).c_str());
  g_free(entry);
  g_free(typed);
  gchar* name = g_filename_display_basename(path.c_str());
  gchar* folder = g_path_get_dirname(path.c_str());
  // A folder of that name cannot be replaced by the file: the panel stays.
  // A link is asked about whether or not it leads anywhere (the write would
  // replace the link or make its target).
  bool replace = !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
  if (replace && g_file_test(path.c_str(), GFileTest(G_FILE_TEST_EXISTS | G_FILE_TEST_IS_SYMLINK))) {
    gchar* folder_name = g_filename_display_basename(folder);
    GtkWidget* q = gtk_message_dialog_new(
        GTK_WINDOW(d), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, g_dgettext("gtk30", "A file named “%s” already exists.  Do you want to replace it?"), name);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(q),
        g_dgettext("gtk30", "The file already exists in “%s”.  Replacing it will overwrite its contents."),
        folder_name);
    gtk_dialog_add_button(GTK_DIALOG(q), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
    GtkWidget* yes = gtk_dialog_add_button(GTK_DIALOG(q), g_dgettext("gtk30", "_Replace"), GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(yes), "destructive-action");
    gtk_dialog_set_default_response(GTK_DIALOG(q), GTK_RESPONSE_ACCEPT);
    replace = gtk_dialog_run(GTK_DIALOG(q)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(q);
    g_free(folder_name);
  }
  g_free(name);
  g_free(folder);
  if (replace)
    check->path = path;
  else
    g_signal_stop_emission_by_name(d, "response");
}

GtkWindow* parent_window() {
  HWND key = ShimPlatform_Get()->key_frame();
  GtkWidget* w = key ? (GtkWidget*)ShimGtk_Widget(key) : nullptr;
  return w ? GTK_WINDOW(w) : nullptr;
}

// A case-blind glob for an extension: "*.[wW][aA][vV]".
std::string ext_pattern(const std::string& ext) {
  std::string p = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      p += '[';
      p += g_ascii_tolower(c);
      p += g_ascii_toupper(c);
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

// ---- The desktop -------------------------------------------------------------------

class ShimGtkUi : public ShimUiPlatform {
 public:
  void frame_made(HWND frame) override {
    GtkWidget* win = (GtkWidget*)ShimGtk_Widget(frame);
    if (!win) return;
    g_signal_connect(win, "notify::is-active", G_CALLBACK(on_active), frame);
    for (auto it = s_origins.begin(); it != s_origins.end();)
      it = ShimWindow_IsLive(it->first) ? std::next(it) : s_origins.erase(it);
    s_origins[frame] = {(int)frame->x, (int)frame->y};
    g_signal_connect(win, "configure-event", G_CALLBACK(on_configured), frame);  // after the backend's own
    if (GtkWidget* box = frame_box(frame)) gtk_style_context_add_class(gtk_widget_get_style_context(box), "zq-dialog");
    schedule_refresh(0);
  }

  void menus_changed() override { schedule_refresh(0); }

  void popup_menu(HMENU menu, HWND view, double x, double y) override {
    GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(view);
    GdkWindow* gw = wd ? gtk_widget_get_window(wd) : nullptr;
    if (!gw) return;
    // Both are held until the end: the view may be destroyed while the menu
    // is up (by a timer, by a submenu's WM_INITMENUPOPUP), and the menu then
    // closes with it.
    g_object_ref(wd);
    GtkWidget* m = (GtkWidget*)g_object_ref(build_menu(menu, false));
    gtk_menu_attach_to_widget(GTK_MENU(m), wd, nullptr);
    bool done = false;
    g_signal_connect(m, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer d) { *(bool*)d = true; }), &done);
    gulong gone = g_signal_connect(
        wd, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer menu) { gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu)); }),
        m);
    gtk_widget_show_all(m);
    GdkRectangle r{(int)x, (int)y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(m), gw, &r, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    // A chosen item is activated right after the menu closes, in the same dispatch.
    while (!done && gtk_widget_get_visible(m)) g_main_context_iteration(nullptr, TRUE);
    if (g_signal_handler_is_connected(wd, gone)) g_signal_handler_disconnect(wd, gone);  // destroying drops it
    gtk_widget_destroy(m);
    g_object_unref(m);
    g_object_unref(wd);
  }

  int message_box(const ShimAlert& a) override {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (a.icon) {
      case ShimAlert::Error: type = GTK_MESSAGE_ERROR; break;
      case ShimAlert::Question: type = GTK_MESSAGE_QUESTION; break;
      case ShimAlert::Warning: type = GTK_MESSAGE_WARNING; break;
      case ShimAlert::Info: type = GTK_MESSAGE_INFO; break;
      default: break;
    }
    GtkWidget* d =
        gtk_message_dialog_new(parent_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", a.text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), a.caption.c_str());
    for (size_t i = 0; i < a.buttons.size(); ++i) gtk_dialog_add_button(GTK_DIALOG(d), a.buttons[i].c_str(), (gint)i);
    gtk_dialog_set_default_response(GTK_DIALOG(d), a.default_button);
    gint r = gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    return (r >= 0 && r < (gint)a.buttons.size()) ? r : a.cancel;
  }

  bool file_panel(const ShimFilePanel& p, std::vector<std::string>* paths, int* type) override {
    GtkFileChooserAction action = p.mode == ShimFilePanel::Save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : p.mode == ShimFilePanel::Folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* d =
        gtk_file_chooser_dialog_new(p.title.c_str(), parent_window(), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    p.mode == ShimFilePanel::Save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(fc, TRUE);
    if (p.mode == ShimFilePanel::Open) gtk_file_chooser_set_select_multiple(fc, p.multiple);
    if (p.mode == ShimFilePanel::Folder) gtk_file_chooser_set_create_folders(fc, TRUE);
    if (!p.folder.empty()) gtk_file_chooser_set_current_folder(fc, p.folder.c_str());
    if (p.mode == ShimFilePanel::Save && !p.name.empty()) gtk_file_chooser_set_current_name(fc, p.name.c_str());
    // An open panel starts on the initial file, selected, as a save panel does.
    if (p.mode == ShimFilePanel::Open && !p.name.empty() && !p.folder.empty()) {
      gchar* start = g_build_filename(p.folder.c_str(), p.name.c_str(), nullptr);
      if (g_path_is_absolute(start)) gtk_file_chooser_select_filename(fc, start);
      g_free(start);
    }
    std::vector<GtkFileFilter*> filters;
    if (p.mode != ShimFilePanel::Folder) {
      // An open panel starts with every listed type allowed.
      if (p.mode == ShimFilePanel::Open && p.types.size() > 1) {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "All supported files");
        for (auto& t : p.types)
          for (auto& e : t.second) gtk_file_filter_add_pattern(all, ext_pattern(e).c_str());
        gtk_file_chooser_add_filter(fc, all);
      }
      for (auto& t : p.types) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, t.first.c_str());
        for (auto& e : t.second) gtk_file_filter_add_pattern(f, ext_pattern(e).c_str());
        gtk_file_chooser_add_filter(fc, f);
        filters.push_back(f);
      }
      if (p.mode == ShimFilePanel::Save && p.type >= 0 && p.type < (int)filters.size())
        gtk_file_chooser_set_filter(fc, filters[(size_t)p.type]);
    }
    GtkWidget* extra = (GtkWidget*)ShimGtk_Widget(p.accessory);
    if (extra) {
      // The template moves into the panel for its run and goes back afterwards.
      if (GtkWidget* old = gtk_widget_get_parent(extra)) gtk_container_remove(GTK_CONTAINER(old), extra);
      gtk_widget_show(extra);
      gtk_file_chooser_set_extra_widget(fc, extra);
    }
    SaveCheck check{&p, &filters, std::string()};
    if (p.mode == ShimFilePanel::Save) g_signal_connect(d, "response", G_CALLBACK(settle_save_name), &check);
    bool ok = gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT;
    if (extra && ShimGtk_Widget(p.accessory) == extra) {
      gtk_file_chooser_set_extra_widget(fc, nullptr);
      ShimPlatform_Get()->reparented(p.accessory);
    }
    if (ok && p.mode == ShimFilePanel::Save) {
      if (!check.path.empty()) paths->push_back(check.path);
      *type = chosen_type(fc, filters);
    } else if (ok) {
      GSList* names = gtk_file_chooser_get_filenames(fc);
      for (GSList* n = names; n; n = n->next) {
        paths->push_back((const char*)n->data);
        g_free(n->data);
      }
      g_slist_free(names);
      *type = chosen_type(fc, filters);
    }
    gtk_widget_destroy(d);
    return ok && !paths->empty();
  }

  // 10 points is the compact dialog style's own size; 8 and the desktop's
  // default get classes of their own.
  void control_font(HWND control, int points) override {
    GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(control);
    if (!wd || points == 10) return;
    gtk_style_context_add_class(gtk_widget_get_style_context(wd), points ? "zq-font-small" : "zq-font-system");
  }

  bool natural_size(HWND control, double* w, double* h) override {
    GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(control);
    if (!wd) return false;
    GtkRequisition nat;
    gtk_widget_get_preferred_size(wd, nullptr, &nat);
    *w = nat.width;
    *h = nat.height;
    return nat.width > 0 && nat.height > 0;
  }

  void default_button(HWND frame, HWND button) override {
    GtkWidget* win = (GtkWidget*)ShimGtk_Widget(frame);
    GtkWidget* b = (GtkWidget*)ShimGtk_Widget(button);
    if (!win || !b) return;
    gtk_widget_set_can_default(b, TRUE);
    gtk_window_set_default(GTK_WINDOW(win), b);
  }

  bool open_uri(const std::string& target, const std::string& app) override {
    // The opener is started here, so its absence or a failed start is known:
    // the desktop's application for the type (GIO answers false when there is
    // none), or the program given, looked up on the path.
    if (app.empty()) {
      GFile* file = g_file_new_for_commandline_arg(target.c_str());
      gchar* uri = g_file_get_uri(file);
      bool ok = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
      g_free(uri);
      g_object_unref(file);
      return ok;
    }
    const char* argv[] = {app.c_str(), target.c_str(), nullptr};
    return g_spawn_async(nullptr, (gchar**)argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
  }

  void quit() override {
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void size_limits(HWND frame) override {
    GtkWidget* win = (GtkWidget*)ShimGtk_Widget(frame);
    if (!win) return;
    GdkGeometry g{};
    g.min_width = std::max(1, frame->min_w);
    g.min_height = std::max(1, frame->min_h) + shimgtk::menu_bar_height(frame);
    g.max_width = frame->max_w;
    g.max_height = frame->max_h + shimgtk::menu_bar_height(frame);
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &g,
                                  (GdkWindowHints)(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }

  void window_level(HWND frame, int level) override {
    if (GtkWidget* win = (GtkWidget*)ShimGtk_Widget(frame)) gtk_window_set_keep_above(GTK_WINDOW(win), level > 0);
  }
};

ShimGtkUi s_ui;

struct Launch {
  std::vector<std::string> docs;
};

gboolean launch(gpointer data) {
  Launch* l = (Launch*)data;
  ShimApp_Launched();
  // Started without documents: the application may open an untitled one.
  if (l->docs.empty() && !ShimApp_Terminated() && ShimApp_ShouldOpenUntitled()) ShimApp_NewDocument();
  for (const std::string& d : l->docs) {
    if (ShimApp_Terminated()) break;
    ShimApp_OpenFile(d.c_str());
  }
  delete l;
  return G_SOURCE_REMOVE;
}

}  // namespace

void shimgtk::refresh_menu_bars_now() {
  if (!s_refresh) return;
  g_source_remove(s_refresh);
  refresh_bars(nullptr);
}

int shimgtk::menu_bar_height(HWND frame) {
  auto it = s_bars.find(frame);
  if (it == s_bars.end() || !it->second.widget || !gtk_widget_get_visible(it->second.widget)) return 0;
  int min = 0, nat = 0;
  gtk_widget_get_preferred_height(it->second.widget, &min, &nat);
  return nat;
}

void ShimGtkUi_Install() {
  static bool done = false;
  if (done) return;
  done = true;
  ShimUiPlatform_Set(&s_ui);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kDialogCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gdk_event_handler_set(on_event, nullptr, nullptr);
}

int SHIM_ApplicationMain(int argc, char** argv) {
  // The paths to open, taken before GTK sees (and may change) the arguments.
  auto* l = new Launch;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    if (options && std::strcmp(argv[i], "--") == 0) {
      options = false;
      continue;
    }
    if (options && argv[i][0] == '-') continue;
    gchar* abs = g_canonicalize_filename(argv[i], nullptr);
    l->docs.push_back(abs);
    g_free(abs);
  }
  if (!ShimGtk_Init(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    delete l;
    return 1;
  }
  ShimGtkUi_Install();
  ShimApp_Init();
  g_idle_add(launch, l);
  if (!ShimApp_Terminated()) gtk_main();
  return 0;
}
