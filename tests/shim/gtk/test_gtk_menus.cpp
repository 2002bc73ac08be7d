// Menus of the window layer on a real X server: what a submenu shows once its
// window has heard WM_INITMENUPOPUP, and bitmap items, chosen with real clicks.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display.h"
#include "shim/app.h"
#include "shim/gdi.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/recorder.h"
#include "shim/timers.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <gdk/gdkx.h>

namespace {

using GtkMenus = AppDisplayTest;

// The mapped popup menu attached to widget (to any widget for null), or null.
GtkWidget* open_menu_of(GtkWidget* attached) {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child) &&
        (!attached || gtk_menu_get_attach_widget(GTK_MENU(child)) == attached))
      found = child;
  }
  g_list_free(tops);
  return found;
}

std::string label_of(GtkWidget* item) {
  const char* l = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
  return l ? l : "";
}

std::vector<GtkWidget*> items_of(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* k = kids; k; k = k->next) out.push_back(GTK_WIDGET(k->data));
  g_list_free(kids);
  return out;
}

// What the test saw of the open menus, and where it clicked.
struct Seen {
  GtkWidget* view = nullptr;
  std::vector<std::string> sub_rows;
  bool a_checked = false;
  bool image_shown = false;
  unsigned image_pixel = 0;
  bool clicked = false;
};

// Runs inside the popup's loop: opens the submenu with a click, then clicks
// the row that shows "A".
gboolean drive_popup(gpointer data) {
  Seen* s = (Seen*)data;
  GtkWidget* top = nullptr;
  if (!pump_until([&] { return (top = open_menu_of(s->view)) != nullptr; })) return G_SOURCE_REMOVE;
  SHIM_RunRunLoop(300);  // a menu takes clicks once it has been up a moment
  GtkWidget* sub_item = nullptr;
  for (GtkWidget* it : items_of(top)) {
    if (label_of(it) == "Sub") sub_item = it;
    GtkWidget* child = GTK_IS_BIN(it) ? gtk_bin_get_child(GTK_BIN(it)) : nullptr;
    int x, y;
    if (child && GTK_IS_IMAGE(child) && widget_origin(child, &x, &y)) {
      s->image_shown = true;
      GtkAllocation a;
      gtk_widget_get_allocation(child, &a);
      GdkPixbuf* pb =
          gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + a.width / 2, y + a.height / 2, 1, 1);
      if (pb) {
        const guchar* p = gdk_pixbuf_get_pixels(pb);
        s->image_pixel = (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
        g_object_unref(pb);
      }
    }
  }
  if (!sub_item) return G_SOURCE_REMOVE;
  click_widget(sub_item);
  GtkWidget* sub = nullptr;
  if (!pump_until([&] { return (sub = open_menu_of(sub_item)) != nullptr; })) return G_SOURCE_REMOVE;
  SHIM_RunRunLoop(300);
  GtkWidget* a_row = nullptr;
  for (GtkWidget* it : items_of(sub)) {
    s->sub_rows.push_back(label_of(it));
    if (label_of(it) == "A") a_row = it;
  }
  if (!a_row) return G_SOURCE_REMOVE;
  s->a_checked = GTK_IS_CHECK_MENU_ITEM(a_row) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(a_row));
  click_widget(a_row);
  s->clicked = true;
  return G_SOURCE_REMOVE;
}

// Pops menu up over the shown view v with flags while real clicks open "Sub"
// and choose its row "A"; what TrackPopupMenu answers.
int track_choosing_a(HMENU menu, UINT flags, HWND v, Seen* seen) {
  seen->view = (GtkWidget*)ShimGtk_Widget(v);
  g_timeout_add(50, drive_popup, seen);
  POINT p{20, 20};
  ClientToScreen(v, &p);
  return TrackPopupMenu(menu, flags, p.x, p.y, 0, v, nullptr);
}

// Gives the frame of view v a menu bar with a "File" menu of one item and
// shows it; the bar, or null when the frame did not take it.
HMENU show_with_file_menu(HWND v) {
  HMENU bar = CreatePopupMenu();
  HMENU items = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(items, "Item", 100, 0);
  SHIM_InsertMenu(bar, -1, MF_POPUP, (UINT_PTR)items, "File");
  if (!SetMenu(v, bar)) {
    DestroyMenu(bar);
    return nullptr;
  }
  ShowWindow(v, SW_SHOW);
  return bar;
}

// A frame shown just after it got its menu shows its bar from the first
// moment (a program that draws slowly runs no idle before the window is up):
// the window is the full content plus the bar, from the X server's answer.
TEST_F(GtkMenus, AFrameShownRightAfterItGotItsMenuMapsWithTheBarAboveItsWholeContent) {
  HWND v = make_recorded_frame(500, 400, 300, 120);
  HMENU bar = show_with_file_menu(v);
  ASSERT_TRUE(bar);
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(v));
  ASSERT_TRUE(win);
  GtkWidget* shown = nullptr;
  for (GtkWidget* child : items_of(gtk_bin_get_child(GTK_BIN(win))))
    if (GTK_IS_MENU_BAR(child) && gtk_widget_get_visible(child)) shown = child;
  ASSERT_TRUE(shown) << "no menu bar as the window is shown";
  int barHeight = 0;
  gtk_widget_get_preferred_height(shown, nullptr, &barHeight);
  const int content = (int)v->h;
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(win); }));
  wait_drawn(win);
  std::string xid = std::to_string((long)gdk_x11_window_get_xid(gtk_widget_get_window(win)));
  std::string g = run_pumping("xdotool getwindowgeometry --shell " + xid);
  size_t at = g.find("HEIGHT=");
  ASSERT_NE(at, std::string::npos) << g;
  int height = std::atoi(g.c_str() + at + 7);
  EXPECT_GT(barHeight, 0);
  EXPECT_EQ(height, content + barHeight) << "the content was squeezed under the bar";
  EXPECT_EQ((int)v->h, content);
  DestroyMenu(bar);
}

// Counts the toolkit's complaints (criticals and warnings, as for a freed
// widget handed to it) while it lives.
class ToolkitComplaints {
 public:
  ToolkitComplaints() {
    for (const char* domain : kDomains)
      ids_.push_back(
          g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), count_one, &count_));
  }
  ~ToolkitComplaints() {
    for (size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  int count() const { return count_; }

 private:
  static constexpr const char* kDomains[] = {"Gtk", "GLib-GObject"};
  static void count_one(const gchar*, GLogLevelFlags, const gchar*, gpointer n) { ++*(int*)n; }
  int count_ = 0;
  std::vector<guint> ids_;
};

// A window with a menu bar is closed, and a new window without a menu takes
// its address (not under the sanitizers, which keep freed memory aside): the
// new window gets no bar, and nothing of the old bar is read.
TEST_F(GtkMenus, NewWindowAtAClosedWindowsAddressHasNoMenuBar) {
  ToolkitComplaints complaints;
  HWND v = make_recorded_frame(500, 400, 300, 120);
  HMENU bar = show_with_file_menu(v);
  ASSERT_TRUE(bar);
  HWND old = ShimWindow_Frame(v);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped((GtkWidget*)ShimGtk_Widget(old)); }));
  ASSERT_GT(shimgtk::menu_bar_height(old), 0);
  DestroyWindow(old);
  DestroyMenu(bar);
  HWND reused = nullptr;
  for (int i = 0; i < 32 && !reused; ++i) {
    HWND w = ShimWindow_Frame(make_recorded_frame(100, 100, 200, 100));
    if (w == old) reused = w;
  }
  if (!reused) GTEST_SKIP() << "the allocator gave no frame the freed address";
  EXPECT_EQ(shimgtk::menu_bar_height(reused), 0);
  ShowWindow(reused, SW_SHOW);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped((GtkWidget*)ShimGtk_Widget(reused)); }));
  wait_drawn((GtkWidget*)ShimGtk_Widget(reused));
  SHIM_RunRunLoop(100);
  EXPECT_EQ(shimgtk::menu_bar_height(reused), 0);
  EXPECT_EQ(complaints.count(), 0) << "the old bar's freed widget was handed to the toolkit";
}

namespace {

// A recorded frame shown and mapped on the screen; null when it never maps.
HWND shown_frame() {
  HWND v = make_recorded_frame(300, 300, 300, 200);
  ShowWindow(v, SW_SHOW);
  GtkWidget* w = (GtkWidget*)ShimGtk_Widget(v);
  return pump_until([&] { return w && gtk_widget_get_mapped(w); }) ? v : nullptr;
}

}  // namespace

// A submenu shows what its window made of it in WM_INITMENUPOPUP (an item
// inserted above, a check mark), so the row shown as "A" chooses A; a
// bitmap item shows its image.
TEST_F(GtkMenus, SubmenuShowsTheModelAfterItsWindowWasAskedAndBitmapItemsShowTheirImage) {
  HWND v = shown_frame();
  ASSERT_NE(v, nullptr);

  HMENU sub = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(sub, "A", 5, 0);
  HMENU menu = CreatePopupMenu();
  SHIM_InsertMenu(menu, -1, MF_POPUP, (UINT_PTR)sub, "Sub");
  std::vector<unsigned char> red;  // alpha, red, green, blue bytes
  for (int i = 0; i < 24 * 16; ++i) red.insert(red.end(), {0xFF, 0xFF, 0x00, 0x00});
  HGDIOBJ bitmap = CreateBitmap(24, 16, 1, 32, red.data());
  ASSERT_NE(bitmap, nullptr);
  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_TYPE | MIIM_ID;
  mi.fType = MFT_BITMAP;
  mi.wID = 9;
  mi.dwTypeData = (char*)bitmap;
  InsertMenuItem(menu, 1, TRUE, &mi);

  Recorder::get().hooks[v] = [sub](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_INITMENUPOPUP || (HMENU)wp != sub) return false;
    if (GetMenuItemCount(sub) == 1) SHIM_InsertMenu(sub, 0, MF_BYPOSITION, 7, "New");
    CheckMenuItem(sub, 5, MF_BYCOMMAND | MF_CHECKED);
    *r = 0;
    return true;
  };
  Seen seen;
  int chosen = track_choosing_a(menu, TPM_RETURNCMD, v, &seen);

  EXPECT_TRUE(seen.image_shown) << "the bitmap item shows no image";
  EXPECT_EQ(seen.image_pixel, 0xFF0000u);
  ASSERT_TRUE(seen.clicked) << "no row shown as A";
  EXPECT_EQ(seen.sub_rows, (std::vector<std::string>{"New", "A"}));
  EXPECT_TRUE(seen.a_checked);
  EXPECT_EQ(chosen, 5);
  DestroyMenu(menu);
  DeleteObject(bitmap);
}

// A submenu its window fills as it opens (a "Recent" list, empty until then):
// the row chosen is the command of the popup, returned or sent to the window.
TEST_F(GtkMenus, ItemPutIntoASubmenuAsItOpensIsThePopupsChoice) {
  HWND v = shown_frame();
  ASSERT_NE(v, nullptr);
  struct Case {
    UINT flags;
    int result;  // what TrackPopupMenu answers
    bool sends;  // the window hears WM_COMMAND with the item's id
  } cases[] = {{TPM_RETURNCMD, 5, false}, {0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HMENU sub = CreatePopupMenu();
    HMENU menu = CreatePopupMenu();
    SHIM_Menu_AddMenuItem(menu, "Open", 3, 0);
    SHIM_InsertMenu(menu, -1, MF_POPUP, (UINT_PTR)sub, "Sub");
    Recorder& rec = Recorder::get();
    rec.log.clear();
    rec.hooks[v] = [sub](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
      if (m != WM_INITMENUPOPUP || (HMENU)wp != sub) return false;
      if (GetMenuItemCount(sub) == 0) SHIM_Menu_AddMenuItem(sub, "A", 5, 0);
      *r = 0;
      return true;
    };
    Seen seen;
    int result = track_choosing_a(menu, c.flags, v, &seen);
    ASSERT_TRUE(seen.clicked) << "no row shown as A";
    EXPECT_EQ(result, c.result);
    std::vector<WPARAM> commands;
    for (const Msg& m : rec.of(WM_COMMAND)) commands.push_back(m.wp);
    EXPECT_EQ(commands, c.sends ? std::vector<WPARAM>{5} : std::vector<WPARAM>{});
    rec.hooks.erase(v);
    DestroyMenu(menu);
  }
}

// The window goes while its popup menu is up (a timer of the program closes
// it): the menu closes with it, chooses nothing, and nothing freed is handed
// to the toolkit.
TEST_F(GtkMenus, PopupOfAWindowClosedWhileTheMenuIsUpClosesWithIt) {
  HWND v = shown_frame();
  ASSERT_NE(v, nullptr);
  GtkWidget* vw = (GtkWidget*)ShimGtk_Widget(v);
  HMENU menu = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(menu, "Open", 3, 0);
  ToolkitComplaints complaints;
  struct Closing {
    GtkWidget* view;
    HWND frame;
    const ToolkitComplaints* complaints;
    int before = -1;      // complaints before the window went (popping up without a click warns)
    bool stayed = false;  // the menu stayed up after its window went (the test closes it)
  } closing{vw, ShimWindow_Frame(v), &complaints};
  g_timeout_add(
      50,
      [](gpointer p) -> gboolean {
        auto* c = (Closing*)p;
        if (!pump_until([&] { return open_menu_of(c->view) != nullptr; })) return G_SOURCE_REMOVE;
        SHIM_RunRunLoop(300);
        c->before = c->complaints->count();
        DestroyWindow(c->frame);
        c->stayed = !pump_until([] { return open_menu_of(nullptr) == nullptr; });
        if (GtkWidget* m = open_menu_of(nullptr)) gtk_menu_shell_deactivate(GTK_MENU_SHELL(m));
        return G_SOURCE_REMOVE;
      },
      &closing);
  POINT p{20, 20};
  ClientToScreen(v, &p);
  int result = TrackPopupMenu(menu, TPM_RETURNCMD, p.x, p.y, 0, v, nullptr);
  ASSERT_GE(closing.before, 0) << "the menu did not open";
  EXPECT_FALSE(closing.stayed) << "the menu stayed up for a window that is gone";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(complaints.count(), closing.before) << "the closed window's menu was handed to the toolkit";
  DestroyMenu(menu);
}

// Key equivalents of the window's menu, pressed as real keys: those of keys
// that type no character fire their items as letters and function keys do,
// with Shift telling two items of one key apart.
TEST_F(GtkMenus, KeyEquivalentsOfKeysThatTypeNoCharacterFireTheirItems) {
  struct Case {
    UINT key;
    UINT flags;
    const char* keys;  // xdotool's name of the combination
  } cases[] = {
      {VK_LEFT, FCONTROL | FSHIFT, "ctrl+shift+Left"},
      {VK_LEFT, FCONTROL, "ctrl+Left"},
      {VK_RIGHT, FCONTROL, "ctrl+Right"},
      {VK_UP, FALT, "alt+Up"},
      {VK_DOWN, FCONTROL, "ctrl+Down"},
      {VK_PRIOR, FCONTROL, "ctrl+Prior"},
      {VK_NEXT, FCONTROL, "ctrl+Next"},
      {VK_HOME, FCONTROL, "ctrl+Home"},
      {VK_END, FCONTROL, "ctrl+End"},
      {VK_INSERT, FCONTROL, "ctrl+Insert"},
      {VK_DELETE, FCONTROL, "ctrl+Delete"},
      {VK_BACK, FCONTROL, "ctrl+BackSpace"},
      {VK_F1 + 4, FCONTROL, "ctrl+F5"},
      {VK_F1 + 4, FCONTROL | FSHIFT, "ctrl+shift+F5"},
      {'K', FCONTROL, "ctrl+k"},
      {VK_SUBTRACT, FCONTROL, "ctrl+KP_Subtract"},
  };
  HWND v = make_recorded_frame(500, 400, 300, 120);
  HMENU bar = CreatePopupMenu();
  HMENU items = CreatePopupMenu();
  const UINT first = 100;
  for (UINT i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SHIM_Menu_AddMenuItem(items, cases[i].keys, (int)(first + i), 0);
    ASSERT_TRUE(SetMenuItemModifier(items, first + i, MF_BYCOMMAND, cases[i].key, FVIRTKEY | cases[i].flags));
  }
  SHIM_InsertMenu(bar, -1, MF_POPUP, (UINT_PTR)items, "Keys");
  ASSERT_TRUE(SetMenu(v, bar));
  ShowWindow(v, SW_SHOW);
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(v));
  ASSERT_TRUE(pump_until([&] { return win && gtk_widget_get_mapped(win); }));
  run_pumping("xdotool windowfocus --sync " + std::to_string((long)gdk_x11_window_get_xid(gtk_widget_get_window(win))));
  SetFocus(v);
  // The keys go to the window once GTK took the focus the server gave it.
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(win)); }));
  Recorder& rec = Recorder::get();
  for (UINT i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    rec.log.clear();
    run_pumping(std::string("xdotool key ") + cases[i].keys);
    pump_until([&] { return !rec.of(WM_COMMAND).empty(); });
    std::vector<WPARAM> commands;
    for (const Msg& m : rec.of(WM_COMMAND)) commands.push_back(m.wp);
    EXPECT_EQ(commands, std::vector<WPARAM>{first + i}) << cases[i].keys;
  }
  DestroyMenu(bar);
}

}  // namespace
