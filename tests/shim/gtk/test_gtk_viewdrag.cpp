// The window view on a real X server: paints clipped to the client area,
// drawing into a view outside its paint, drags of promised files between
// windows with real pointer moves, the focus rectangle and non-client mouse
// events of an application's own event loop.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "display.h"
#include "needs.h"
#include "shim/dlgutil.h"
#include "shim/dragdrop.h"
#include "shim/events.h"
#include "shim/gdi.h"
#include "shim/glview.h"
#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/handles.h"
#include "shim/recorder.h"
#include "shim/threads.h"
#include "shim/timers.h"
#include "shim/uiplatform.h"
#include "tempdir.h"
#include "textio.h"

// Xlib last: its macros (None, Bool) would clash with the layer's names.
#include <gdk/gdkx.h>

namespace {

class GtkView : public DisplayTest {
 protected:
  // A shown frame titled title with content at layer screen (x, y), w x h.
  HWND show_frame(const std::string& title, int x, int y, int w = 300, int h = 200) {
    HWND v = make_recorded_frame(x, y, w, h);
    SetDlgItemText(v, 0, title.c_str());
    ShowWindow(v, SW_SHOW);
    EXPECT_NE(window_id(title), 0) << "the window did not appear";
    int ox, oy;
    pump_until([&] { return widget_origin((GtkWidget*)ShimGtk_Widget(v), &ox, &oy); });
    wait_drawn((GtkWidget*)ShimGtk_Widget(v));
    return v;
  }
  // A window that takes dropped files, right of where the drag sources stand.
  HWND show_drop_target(const std::string& title) {
    HWND v = show_frame(title, 600, 500);
    SetWindowLong(v, GWL_EXSTYLE, WS_EX_ACCEPTFILES);
    return v;
  }
  // Where a point of a view lies on the X root window.
  static std::string root_point(HWND v, int x, int y) {
    int ox, oy;
    screen_origin(v, &ox, &oy);
    return std::to_string(ox + x) + " " + std::to_string(oy + y);
  }
  // Drags with real pointer moves from the middle of view src (whose press
  // starts a drag) onto view dst, and lets go once the drag has seen dst
  // accept it: GTK drops only then, and else cancels.
  static void drag(HWND src, HWND dst) {
    GtkWidget* from = (GtkWidget*)ShimGtk_Widget(src);
    GdkDragContext* ctx = nullptr;
    gulong begun = g_signal_connect(from, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gpointer p) {
                                      *(GdkDragContext**)p = (GdkDragContext*)g_object_ref(c);
                                    }),
                                    &ctx);
    int sx, sy, tx, ty;
    screen_origin(src, &sx, &sy);
    screen_origin(dst, &tx, &ty);
    run_pumping("xdotool mousemove --sync " + std::to_string(sx + 50) + " " + std::to_string(sy + 50) + " mousedown 1");
    if (pump_until([&] { return ctx != nullptr; })) {
      std::string cmd = "xdotool";
      for (int i = 1; i <= 10; ++i)
        cmd += " mousemove --sync " + std::to_string(sx + 50 + (tx - sx) * i / 10) + " " +
               std::to_string(sy + 50 + (ty - sy) * i / 10);
      run_pumping(cmd);
      // Each move over dst is one more question to it; nudge until it answered.
      GdkWindow* to = gtk_widget_get_window(gtk_widget_get_toplevel((GtkWidget*)ShimGtk_Widget(dst)));
      auto accepted = [&] {
        return gdk_drag_context_get_dest_window(ctx) == to && gdk_drag_context_get_selected_action(ctx) != 0;
      };
      const gint64 end = g_get_monotonic_time() + (gint64)kHangMs * 1000;
      for (int i = 0; g_get_monotonic_time() < end && !pump_until(accepted, 200); ++i)
        run_pumping("xdotool mousemove --sync " + root_point(dst, 60 + i % 2, 50));
    }
    run_pumping("xdotool mouseup 1");
    g_signal_handler_disconnect(from, begun);
    if (ctx) g_object_unref(ctx);
  }
  // The same from the root-window point (sx, sy) of another program's window
  // xid, which marks that window as its drag begins (xds_source.cpp). That program
  // drops only once dst's answer to the drag came before the button was let
  // go, and else cancels; dst answers a position when its event loop gets to
  // it, and the other program sends the next one only then, both late on a
  // loaded machine: the button is let go once dst has answered the drag.
  static void drag_from(long xid, int sx, int sy, HWND dst) {
    GtkWidget* to = (GtkWidget*)ShimGtk_Widget(dst);
    std::pair<GtkWidget*, int> answers{to, 0};
    gulong hook = g_signal_add_emission_hook(
        g_signal_lookup("drag-motion", GTK_TYPE_WIDGET), 0,
        +[](GSignalInvocationHint*, guint, const GValue* params, gpointer p) -> gboolean {
          auto* a = (std::pair<GtkWidget*, int>*)p;
          if (g_value_get_object(&params[0]) == a->first) ++a->second;
          return TRUE;
        },
        &answers, nullptr);
    // Our window's mark as a drop target is on the server before the drag looks for it.
    gdk_display_sync(gdk_display_get_default());
    run_pumping("xdotool mousemove --sync " + std::to_string(sx) + " " + std::to_string(sy) +
                " mousedown 1 mousemove --sync " + std::to_string(sx + 20) + " " + std::to_string(sy + 20));
    if (!pump_until([&] { return drag_begun(xid); })) ADD_FAILURE() << "the other program's drag never began";
    int tx, ty;
    screen_origin(dst, &tx, &ty);
    std::string cmd = "xdotool";
    for (int i = 1; i <= 10; ++i)
      cmd += " mousemove --sync " + std::to_string(sx + (tx + 50 - sx) * i / 10) + " " +
             std::to_string(sy + (ty + 50 - sy) * i / 10);
    run_pumping(cmd + " mousemove --sync " + root_point(dst, 60, 50));
    // A move while the other program waits for an answer is sent on only with
    // the next one: nudge until dst answered.
    const gint64 end = g_get_monotonic_time() + (gint64)kHangMs * 1000;
    for (int i = 0; g_get_monotonic_time() < end && !pump_until([&] { return answers.second > 0; }, 200); ++i)
      run_pumping("xdotool mousemove --sync " + root_point(dst, 61 - i % 2, 50));
    EXPECT_GT(answers.second, 0) << "the drag never reached the drop target";
    g_signal_remove_emission_hook(g_signal_lookup("drag-motion", GTK_TYPE_WIDGET), hook);
    // The answer reaches the other program ahead of the button let go.
    gdk_display_sync(gdk_display_get_default());
    run_pumping("xdotool mouseup 1");
  }
  // True once the X window xid is marked: its drag began.
  static bool drag_begun(long xid) {
    GdkDisplay* display = gdk_display_get_default();
    // A window gone meanwhile is not marked (its X error is not fatal).
    gdk_x11_display_error_trap_push(display);
    GdkWindow* w = gdk_x11_window_foreign_new_for_display(display, (Window)xid);
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    bool begun = w &&
                 gdk_property_get(w, gdk_atom_intern_static_string("ZQ_DRAG_BEGUN"), GDK_NONE, 0, 16, FALSE, &type,
                                  &format, &length, &data) &&
                 length > 0;
    g_free(data);
    if (w) g_object_unref(w);
    gdk_x11_display_error_trap_pop_ignored(display);
    return begun;
  }
  static void fill(HDC dc, RECT r, int colour) {
    HGDIOBJ b = CreateSolidBrush(colour);
    SHIM_FillRect(dc, &r, b);
    DeleteObject(b);
  }
  Recorder& rec = Recorder::get();
};

TEST_F(GtkView, PaintStaysInTheClientAreaAndGetDCDrawsBetweenPaints) {
  HWND dlg = show_frame("zq paint", 200, 300);
  HWND v = make_recorded_child(dlg, 20, 30, 200, 100);
  rec.hooks[v] = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
    if (m == WM_NCCALCSIZE) {
      ((NCCALCSIZE_PARAMS*)lp)->rgrc[0].top += 20;  // a 20-pixel strip on top is not client area
      *r = 0;
      return true;
    }
    if (m != WM_PAINT) return false;
    fill((HDC)wp, RECT{0, 0, 200, 100}, 0x0000FF);  // the whole view, blue
    *r = 0;
    return true;
  };
  InvalidateRect(v, nullptr, 0);
  ASSERT_TRUE(pump_until([&] { return screen_pixel(v, 100, 50) == 0x0000FFu; }));
  EXPECT_NE(screen_pixel(v, 100, 10), 0x0000FFu) << "nothing painted above the client area";
  EXPECT_EQ(screen_pixel(v, 100, 21), 0x0000FFu);
  // A point off the screen fails the check; the X server's refusal would end the program.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(screen_pixel(v, 5000, 50), kNoPixel), "off the screen");

  // Outside a paint: drawing goes to the view's surface and shows at its next frame.
  HDC dc = GetDC(v);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->glContext, nullptr);
  EXPECT_EQ(dc->glview, nullptr);
  fill(dc, RECT{150, 60, 190, 90}, 0x00FF00);
  ReleaseDC(v, dc);
  EXPECT_TRUE(pump_until([&] { return screen_pixel(v, 170, 75) == 0x00FF00u; }));
  EXPECT_EQ(screen_pixel(v, 100, 50), 0x0000FFu) << "the paint itself still shows";
  InvalidateRect(v, nullptr, 0);
  EXPECT_TRUE(pump_until([&] { return screen_pixel(v, 170, 75) == 0x0000FFu; }))
      << "the next paint draws over it, as any paint does";

  HWND hidden = ShimView_Create(dlg, Recorder::proc, 0);
  EXPECT_EQ(GetDC(hidden), nullptr) << "a view that is not shown cannot be drawn into";
  // The context of a view with an OpenGL context carries it.
  ASSERT_TRUE(SHIM_SetViewGL(v, true));
  wait_drawn((GtkWidget*)ShimGtk_Widget(v));
  dc = GetDC(v);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->glContext, v->glctx);
  EXPECT_NE(dc->glContext, nullptr);
  EXPECT_EQ(dc->glview, v) << "blits into it go through its OpenGL context";
  ReleaseDC(v, dc);
}

std::string g_target;
void target_folder(const char*, char* folder, int size) { snprintf(folder, (size_t)size, "%s", g_target.c_str()); }
void write_take(const char* path) { std::ofstream(path) << "take one"; }

TEST_F(GtkView, PromisedFileDraggedToAnotherWindowIsWrittenWhereItAsks) {
  zqtest::TempDir dir("zq-drag-");
  g_target = dir.Path();
  SHIM_PromiseTargetPathHook = target_folder;
  HWND src = show_frame("zq drag source", 100, 500);
  HWND dst = show_drop_target("zq drag target");
  bool started = false;
  rec.hooks[src] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONDOWN) return false;
    RECT r{10, 10, 42, 42};
    started = SHIM_InitiateDragDrop(h, &r, "/elsewhere/take.txt", write_take);
    return true;
  };
  std::string dropped;
  rec.hooks[dst] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_DROPFILES) return false;
    char buf[512];
    DragQueryFile((HDROP)wp, 0, buf, sizeof buf);
    dropped = buf;
    return true;
  };
  drag(src, dst);
  pump_until([&] { return !dropped.empty(); });
  SHIM_PromiseTargetPathHook = nullptr;
  EXPECT_TRUE(started);
  EXPECT_EQ(dropped, dir.Path() + "/take.txt");
  EXPECT_EQ(zqtest::ReadFile(dir.Path() + "/take.txt"), "take one");
  EXPECT_FALSE(ShimPromise_Pending(nullptr)) << "the promise is kept once";
  EXPECT_FALSE(SHIM_InitiateDragDrop(src, nullptr, "x.txt", write_take)) << "no button is down";
  EXPECT_FALSE(ShimPromise_Pending(nullptr));
}

TEST_F(GtkView, FileAnotherProgramSavesItselfIsWrittenWhereTheHookAsks) {
  zqtest::TempDir dir("zq-direct-save-");
  ASSERT_FALSE(dir.Path().empty());
  g_target = dir.Path();
  HWND dst = show_drop_target("zq direct target");
  std::vector<std::string> dropped;
  rec.hooks[dst] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_DROPFILES) return false;
    char buf[512];
    DragQueryFile((HDROP)wp, 0, buf, sizeof buf);
    dropped.push_back(buf);
    return true;
  };
  // A file of the name already there is replaced only when the user says so
  // (the alert is answered by the headless stand-in).
  ShimUiPlatform* ui = ShimUiPlatform_Get();
  ShimUiPlatform_Set(nullptr);
  enum { kKeepBoth = 0, kStop = 1, kReplace = 2, kNotAsked = -1 };
  const struct {
    const char* name;
    bool hook;
    int answer;         // the answer to "Copy" about a file of the name there, kNotAsked: none is there
    const char* saved;  // the file the drop gets, "" when it is refused
  } cases[] = {
      {"take 1.wav", true, kNotAsked, "take 1.wav"},
      {"../escape.wav", true, kNotAsked, ""},  // a name reaching out of the folder
      {"no hook.wav", false, kNotAsked, ""},
      {"take 2.wav", true, kStop, ""},
      {"take 3.wav", true, kKeepBoth, "take 004.wav"},
      {"take 5.wav", true, kReplace, "take 5.wav"},
  };
  for (const auto& c : cases) {
    dropped.clear();
    const std::string there = dir.Path() + "/" + c.name;
    if (c.answer != kNotAsked) std::ofstream(there) << "the user's own";
    ShimUiPlatform_Get()->script_buttons = {c.answer};
    ShimUiPlatform_Get()->last_alert = ShimAlert();
    SHIM_PromiseTargetPathHook = c.hook ? target_folder : nullptr;
    const char* args[] = {c.name, "saved by the other program"};
    HANDLE other = SHIM_CreateProcessIO(XDS_SOURCE, 2, args, true);
    ASSERT_NE(other, nullptr);
    const long xid = window_id("zq direct save");
    ASSERT_NE(xid, 0) << "the other program's window did not appear";
    drag_from(xid, 200, 200, dst);
    pump_until([&] { return SHIM_GetProcessExitCode(other) != -3; });
    SHIM_PromiseTargetPathHook = nullptr;
    char out[1024] = {};
    SHIM_ReadWriteProcessIO(other, 1, out, sizeof out - 1);
    EXPECT_EQ(SHIM_GetProcessExitCode(other), 0) << c.name;
    CloseHandle(other);
    const std::string want = *c.saved ? dir.Path() + "/" + c.saved : "";
    EXPECT_EQ(std::string(out), *c.saved ? "saved " + want + "\n" : "") << c.name;
    EXPECT_EQ(dropped, *c.saved ? std::vector<std::string>{want} : std::vector<std::string>{}) << c.name;
    if (*c.saved) {
      EXPECT_EQ(zqtest::ReadFile(want), "saved by the other program");
    }
    EXPECT_EQ(ShimUiPlatform_Get()->last_alert.caption, c.answer != kNotAsked ? "Copy" : "") << c.name;
    if (c.answer == kStop || c.answer == kKeepBoth) {
      EXPECT_EQ(zqtest::ReadFile(there), "the user's own") << c.name;
    }
  }
  ShimUiPlatform_Get()->script_buttons.clear();
  ShimUiPlatform_Set(ui);
}

int g_writes = 0;
void count_write(const char*) { ++g_writes; }

TEST_F(GtkView, PromiseDroppedOnOurWindowWithoutTheTargetPathHookIsRefused) {
  g_writes = 0;
  HWND src = show_frame("zq refused source", 100, 500);
  HWND dst = show_drop_target("zq refused target");
  bool started = false;
  rec.hooks[src] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONDOWN) return false;
    started = SHIM_InitiateDragDrop(h, nullptr, "take.txt", count_write);
    return true;
  };
  drag(src, dst);
  pump_until([&] { return started && !ShimPromise_Pending(nullptr); });
  SHIM_RunRunLoop(300);
  EXPECT_TRUE(started);
  EXPECT_EQ(g_writes, 0) << "nothing is written without a folder from the hook";
  EXPECT_TRUE(rec.of(WM_DROPFILES).empty()) << "the drop is refused";
}

TEST_F(GtkView, FileListDragCarriesEveryPathAndItsEnterHookSeesThem) {
  HWND src = show_frame("zq list source", 100, 500);
  HWND dst = show_drop_target("zq list target");
  static const char* const kPaths[] = {"/tmp/zq a.wav", "/tmp/zq b.flac"};
  rec.hooks[src] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONDOWN) return false;
    RECT r{10, 10, 42, 42};
    const unsigned char px[16] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};  // green
    HGDIOBJ icon = CreateBitmap(2, 2, 1, 32, px);
    SHIM_InitiateDragDropOfFileList(h, &r, kPaths, 2, icon);
    DeleteObject(icon);
    return true;
  };
  std::vector<std::string> dropped;
  rec.hooks[dst] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_DROPFILES) return false;
    char buf[512];
    for (UINT i = 0; i < DragQueryFile((HDROP)wp, 0xFFFFFFFF, nullptr, 0); ++i) {
      DragQueryFile((HDROP)wp, i, buf, sizeof buf);
      dropped.push_back(buf);
    }
    return true;
  };
  static std::string entered;
  entered.clear();
  SHIM_DragEnterHook = [](void* rec, POINT) { entered = (const char*)rec + 16; };
  drag(src, dst);
  pump_until([&] { return !dropped.empty(); });
  SHIM_DragEnterHook = nullptr;
  EXPECT_EQ(dropped, (std::vector<std::string>{kPaths[0], kPaths[1]}));
  EXPECT_EQ(entered, kPaths[0]) << "the enter hook got the drop record";
}

TEST_F(GtkView, ViewOffersItsProceduresAccessibleObjectAndButtonsTakeATextColour) {
  HWND dlg = show_frame("zq access", 300, 300);
  AtkObject* acc = gtk_widget_get_accessible((GtkWidget*)ShimGtk_Widget(dlg));
  ASSERT_NE(acc, nullptr);
  gint before = atk_object_get_n_accessible_children(acc);
  AtkObject* offered = (AtkObject*)g_object_new(ATK_TYPE_OBJECT, nullptr);
  WPARAM asked = 0;
  rec.hooks[dlg] = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
    if (m != WM_GETOBJECT) return false;
    asked = wp;
    *(AtkObject**)lp = offered;
    *r = 1;
    return true;
  };
  EXPECT_EQ(atk_object_get_n_accessible_children(acc), before + 1);
  EXPECT_EQ(asked, SHIM_OBJID_VIEW);
  AtkObject* last = atk_object_ref_accessible_child(acc, before);
  EXPECT_EQ(last, offered);
  if (last) g_object_unref(last);
  rec.hooks.erase(dlg);
  EXPECT_EQ(atk_object_get_n_accessible_children(acc), before) << "without an object the platform answers";
  g_object_unref(offered);

  HWND b = ShimControl_Create(ShimKind::Button, dlg, 7, "Render", BS_PUSHBUTTON, 20, 20, 100, 26);
  int desktop = SHIM_GetButtonTextColor(b);
  SHIM_SetButtonTextColor(b, 0xFF0000);
  EXPECT_EQ(SHIM_GetButtonTextColor(b), 0xFF0000);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(ShimGtk_Widget(b)));
  GdkRGBA c;
  gtk_style_context_get_color(gtk_widget_get_style_context(label), gtk_widget_get_state_flags(label), &c);
  EXPECT_DOUBLE_EQ(c.red, 1.0);
  EXPECT_DOUBLE_EQ(c.green, 0.0);
  SetDlgItemText(dlg, 7, "");
  EXPECT_EQ(SHIM_GetButtonTextColor(b), desktop) << "an empty title answers the desktop's colour";
  SHIM_SetButtonTextColor(b, -1);
  SetDlgItemText(dlg, 7, "Render");
  EXPECT_EQ(SHIM_GetButtonTextColor(b), desktop);
  EXPECT_EQ(SHIM_GetButtonTextColor(dlg), 0) << "not a button";
}

TEST_F(GtkView, FocusRectangleIsGreyAndClicksPassThroughIt) {
  HWND dlg = show_frame("zq focus rect", 300, 300);
  unsigned background = screen_pixel(dlg, 90, 70);
  HWND focus = nullptr;
  RECT r{40, 40, 140, 100};
  SHIM_DrawFocusRect(dlg, &r, &focus);
  ASSERT_NE(focus, nullptr);
  unsigned grey = 0;
  EXPECT_TRUE(pump_until([&] {
    grey = screen_pixel(dlg, 90, 70);
    return grey != background;
  }));
  int red = (int)(grey >> 16), green = (int)((grey >> 8) & 255), blue = (int)(grey & 255);
  EXPECT_TRUE(red == green && green == blue && red >= 0x60 && red <= 0xC8) << std::hex << grey;
  EXPECT_EQ(screen_pixel(dlg, 20, 20), background) << "only the rectangle";
  if (std::getenv("ZQ_KEEP_SHOTS")) run_pumping("import -window root -crop 500x400+250+250 /tmp/zq_focus_rect.png");
  rec.log.clear();
  run_pumping("xdotool mousemove --sync " + root_point(dlg, 90, 70) + " click 1");
  pump_until([&] { return !rec.of(WM_LBUTTONDOWN).empty(); });
  auto downs = rec.of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u) << "the click reaches the window below";
  EXPECT_EQ(downs[0].hwnd, dlg);
  SHIM_DrawFocusRect(dlg, nullptr, &focus);
  EXPECT_EQ(focus, nullptr);
  EXPECT_TRUE(pump_until([&] { return screen_pixel(dlg, 90, 70) == background; }));
}

void gtk_loop(GdkEvent* e, gpointer) { gtk_main_do_event(e); }

void own_loop(GdkEvent* e, gpointer) {
  if (!SHIM_HandleMouseEvent(e)) gtk_main_do_event(e);
}

TEST_F(GtkView, OwnEventLoopHandsNonClientClicksToTheViewClaimingThem) {
  HWND dlg = show_frame("zq own loop", 300, 300);
  HWND bar = make_recorded_child(dlg, 20, 30, 200, 100);
  rec.hooks[bar] = caption_strip(20);
  wait_drawn((GtkWidget*)ShimGtk_Widget(bar));
  gdk_event_handler_set(own_loop, nullptr, nullptr);
  run_pumping("xdotool mousemove --sync " + root_point(bar, 50, 10) + " click 1");
  pump_until([&] { return !rec.of(WM_NCLBUTTONDOWN).empty(); });
  run_pumping("xdotool mousemove --sync " + root_point(bar, 50, 60) + " click 1");
  pump_until([&] { return !rec.of(WM_LBUTTONDOWN).empty(); });
  gdk_event_handler_set(gtk_loop, nullptr, nullptr);
  auto nc = rec.of(WM_NCLBUTTONDOWN);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].hwnd, bar);
  EXPECT_EQ(nc[0].wp, (WPARAM)HTCAPTION);
  auto down = rec.of(WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u) << "a client click goes its normal way";
  EXPECT_EQ(down[0].hwnd, bar);
  EXPECT_EQ(SHIM_PointY(down[0].lp), 60);
}

}  // namespace
