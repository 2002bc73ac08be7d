// Ctrl+C in a read-only text field copies its selection with real keys, ahead
// of the window menu's own Ctrl+C.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "display.h"
#include "shim/app.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/platform.h"
#include "shim/recorder.h"
#include "shim/timers.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <gdk/gdkx.h>

namespace {

using GtkCopyKeys = AppDisplayTest;

TEST_F(GtkCopyKeys, CtrlCInAReadOnlyFieldCopiesItsText) {
  HWND v = make_recorded_frame(500, 400, 300, 120);
  HMENU menu = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(menu, "Copy", 77, 0);
  SetMenuItemModifier(menu, 77, MF_BYCOMMAND, 'C', FVIRTKEY | FCONTROL);
  ASSERT_TRUE(SetMenu(v, menu));
  HWND field = ShimControl_Create(ShimKind::TextField, v, 5, "copy me", 0, 10, 10, 200, 24);
  field->editable = false;
  ShimPlatform_Get()->control_state(field);
  ShowWindow(field, SW_SHOW);
  ShowWindow(v, SW_SHOW);
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(v));
  ASSERT_TRUE(pump_until([&] { return win && gtk_widget_get_mapped(win); }));
  long xid = (long)gdk_x11_window_get_xid(gtk_widget_get_window(win));
  run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
  SetFocus(field);
  SendMessage(field, EM_SETSEL, 0, -1);
  GtkClipboard* clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clip, "before", -1);
  // The key goes to the field once GTK took the focus, and the clipboard is ours on the server.
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(win)); }));
  ASSERT_TRUE(pump_until([&] {
    gchar* t = gtk_clipboard_wait_for_text(clip);
    bool ours = t && std::string(t) == "before";
    g_free(t);
    return ours;
  }));
  Recorder::get().clear();
  run_pumping("xdotool key ctrl+c");
  std::string text;
  EXPECT_TRUE(pump_until([&] {
    gchar* t = gtk_clipboard_wait_for_text(clip);
    text = t ? t : "";
    g_free(t);
    return text == "copy me";
  })) << text;
  EXPECT_TRUE(Recorder::get().of(WM_COMMAND).empty()) << "the menu took Ctrl+C";
  DestroyMenu(menu);
}

}  // namespace
