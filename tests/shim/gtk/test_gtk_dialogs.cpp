// Dialogs, menus, alerts and file panels of the window layer on a real X
// server, driven with real clicks and keys (xdotool).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "display.h"
#include "needs.h"
#include "shim/app.h"
#include "shim/dragdrop.h"
#include "shim/factory.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/menu.h"
#include "shim/msgbox.h"
#include "shim/prefs_dialog.h"
#include "shim/recorder.h"
#include "shim/timers.h"
#include "tempdir.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

std::vector<std::pair<int, INT_PTR>> g_app_calls;

}  // namespace

INT_PTR SHIMAppMain(int msg, INT_PTR p1, INT_PTR) {
  g_app_calls.emplace_back(msg, p1);
  return 0;
}

namespace {

INT_PTR record_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Recorder::get().log.push_back(Msg{h, m, wp, lp});
  return m == WM_INITDIALOG ? 1 : 0;
}

// The X window of a frame once it is mapped, or 0.
long frame_xid(HWND frame) {
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(frame);
  if (!win || !pump_until([&] { return gtk_widget_get_mapped(win); })) return 0;
  return (long)gdk_x11_window_get_xid(gtk_widget_get_window(win));
}

// Sends the window manager's close request (WM_DELETE_WINDOW) to a frame, as its close box does.
void close_box(HWND frame) {
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(frame);
  GdkWindow* gw = gtk_widget_get_window(win);
  Display* dpy = gdk_x11_display_get_xdisplay(gdk_window_get_display(gw));
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = gdk_x11_window_get_xid(gw);
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e);
  XFlush(dpy);
}

class GtkDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_SKIP_UNLESS(display_start(), "no X display, or GTK cannot open it");
    ShimGtkUi_Install();
    ShimApp_Init();
    Recorder::get().clear();
    g_app_calls.clear();
  }
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    SHIM_RunRunLoop(20);
    Recorder::get().clear();
  }
  Recorder& rec = Recorder::get();
};

TEST_F(GtkDialogs, PreferencesDialogShowsItsControlsAndAPopupListTakesARealClick) {
  HWND dlg = SHIM_CreateDialog(&kPrefsRes, 40002, nullptr, record_proc, 0);
  ASSERT_NE(dlg, nullptr);
  for (const char* s : {"Built-in Output", "Speakers", "Headphones"}) SHIM_CB_AddString(dlg, 40010, s);
  SHIM_CB_SetCurSel(dlg, 40010, 0);
  // Away from where other programs of the test run put their windows.
  SetWindowPos(dlg, nullptr, 1550, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dlg, SW_SHOW);
  long xid = frame_xid(ShimWindow_Frame(dlg));
  ASSERT_NE(xid, 0);
  HWND list = GetDlgItem(dlg, 40010);
  GtkWidget* lw = (GtkWidget*)ShimGtk_Widget(list);
  int vx = -1, vy = -1;
  ASSERT_TRUE(pump_until([&] { return widget_origin((GtkWidget*)ShimGtk_Widget(dlg), &vx, &vy); }));
  wait_drawn(lw);

  // Every control lies where its row says, in the layer's rectangles and on screen.
  for (HWND c : dlg->children) {
    GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(c);
    ASSERT_NE(wd, nullptr);
    int cx, cy;
    ASSERT_TRUE(widget_origin(wd, &cx, &cy)) << c->title;
    EXPECT_EQ(cx - vx, c->x) << c->title;
    EXPECT_EQ(cy - vy, c->y) << c->title;
    POINT p{0, 0};
    ClientToScreen(dlg, &p);
    RECT r;
    GetWindowRect(c, &r);
    EXPECT_EQ(r.left - p.x, c->x) << c->title;
  }
  // Their texts are drawn: each label's rectangle holds dark pixels in a screenshot.
  std::string shot = "/tmp/zq_prefs_" + std::to_string(getpid()) + ".png";
  run_pumping("import -window " + std::to_string(xid) + " " + shot);
  int labels = 0;
  for (HWND c : dlg->children)
    if (c->kind == ShimKind::Label) {
      ++labels;
      EXPECT_LT(darkest(shot, (int)c->x, (int)c->y, (int)c->w, (int)c->h), 0.4) << c->title;
    }
  EXPECT_EQ(labels, 14);
  EXPECT_GT(darkest(shot, 125, 128, 181 - 125, 100), 0.0) << "readable";
  std::remove(shot.c_str());

  // A real click opens the list, a real click on an item chooses it.
  rec.clear();
  click_widget(lw);
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(pump_until([&] {
    AtkObject* acc = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(lw));
    menu = acc ? gtk_accessible_get_widget(GTK_ACCESSIBLE(acc)) : nullptr;
    return menu && gtk_widget_get_mapped(menu);
  }));
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(items), 3u);
  GtkWidget* third = GTK_WIDGET(g_list_nth_data(items, 2));
  g_list_free(items);
  SHIM_RunRunLoop(300);  // the menu takes clicks only once it has been up a moment
  click_widget(third);
  pump_until([&] { return !rec.of(WM_COMMAND).empty(); });
  SHIM_RunRunLoop(100);
  auto cmds = rec.of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].wp, (WPARAM)((CBN_SELCHANGE << 16) | 40010));
  EXPECT_EQ((HWND)cmds[0].lp, list);
  EXPECT_EQ(SHIM_CB_GetCurSel(dlg, 40010), 2);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 40023), 0) << "the click did not reach Mono";
}

TEST_F(GtkDialogs, MovingTheWindowTellsTheDialog) {
  HWND dlg = SHIM_CreateDialog(&kPrefsRes, 40001, nullptr, record_proc, 0);
  SetWindowPos(dlg, nullptr, 1000, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dlg, SW_SHOW);
  long xid = frame_xid(ShimWindow_Frame(dlg));
  ASSERT_NE(xid, 0);
  SHIM_RunRunLoop(1200);
  rec.clear();
  run_pumping("xdotool windowmove " + std::to_string(xid) + " 900 100");
  ASSERT_TRUE(pump_until([&] { return !rec.of(WM_MOVE).empty(); }));
  RECT r;
  GetWindowRect(dlg, &r);
  LPARAM lp = rec.of(WM_MOVE).back().lp;
  EXPECT_EQ((short)LOWORD(lp), r.left);
  EXPECT_EQ((short)HIWORD(lp), r.top);
  EXPECT_EQ(r.left, 900);
}

int g_ticks = 0;
bool g_close_box = false;

INT_PTR modal_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Recorder::get().log.push_back(Msg{h, m, wp, lp});
  switch (m) {
    case WM_INITDIALOG: SetTimer(h, 1, 40, nullptr); return 1;
    case WM_TIMER:
      ++g_ticks;
      if (g_ticks == 6) {
        if (g_close_box)
          close_box(ShimWindow_Frame(h));
        else
          EndDialog(h, 7);
      }
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) EndDialog(h, IDCANCEL);
      return 1;
    default: return 0;
  }
}

TEST_F(GtkDialogs, ModalDialogKeepsTimersRunningAndItsCloseBoxCancels) {
  g_ticks = 0;
  g_close_box = false;
  EXPECT_EQ(SHIM_DialogBox(&kPrefsRes, 40002, nullptr, modal_proc, 0), 7);
  EXPECT_EQ(g_ticks, 6);
  EXPECT_TRUE(ShimFrame_List().empty());

  rec.clear();
  g_ticks = 0;
  g_close_box = true;
  EXPECT_EQ(SHIM_DialogBox(&kPrefsRes, 40002, nullptr, modal_proc, 0), IDCANCEL);
  EXPECT_EQ(rec.of(WM_CLOSE).size(), 1u);
  EXPECT_GE(g_ticks, 6);
}

TEST_F(GtkDialogs, StockMenuBarInTheMainWindowDeliversPreferences) {
  HWND main = SHIM_CreateDialog(&kPrefsRes, 40001, nullptr, record_proc, 0);
  HMENU bar = SHIM_DuplicateMenu(SHIM_GetCurrentMenu());
  SetMenu(main, bar);
  SetWindowPos(main, nullptr, 1050, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(main, SW_SHOW);
  ASSERT_NE(frame_xid(ShimWindow_Frame(main)), 0);
  GtkWidget* win = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(main));
  GtkWidget* menubar = nullptr;
  ASSERT_TRUE(pump_until([&] {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(win));
    GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* k = kids; k; k = k->next)
      if (GTK_IS_MENU_BAR(k->data)) menubar = GTK_WIDGET(k->data);
    g_list_free(kids);
    return menubar && gtk_widget_get_mapped(menubar);
  }));
  wait_drawn(win);
  // The content keeps its full size below the bar.
  GtkAllocation ca;
  gtk_widget_get_allocation((GtkWidget*)ShimGtk_Widget(main), &ca);
  EXPECT_EQ(ca.height, 570);
  EXPECT_EQ(ca.width, 820);
  EXPECT_EQ(main->h, 570);

  GList* tops = gtk_container_get_children(GTK_CONTAINER(menubar));
  ASSERT_EQ(g_list_length(tops), 1u);
  GtkWidget* app_item = GTK_WIDGET(tops->data);
  g_list_free(tops);
  click_widget(app_item);
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(app_item));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(sub); }));
  GtkWidget* prefs = nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(sub));
  for (GList* k = items; k; k = k->next)
    if (GTK_IS_MENU_ITEM(k->data) &&
        std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(k->data)) ?: "") == "Preferences...")
      prefs = GTK_WIDGET(k->data);
  g_list_free(items);
  ASSERT_NE(prefs, nullptr);
  SHIM_RunRunLoop(300);
  click_widget(prefs);
  // SetMenu made the window the bar's destination: the command is the window's.
  ASSERT_TRUE(pump_until([&] { return !rec.of(WM_COMMAND).empty(); }));
  std::vector<WPARAM> commands;
  for (const Msg& m : rec.of(WM_COMMAND)) commands.push_back(m.wp);
  EXPECT_EQ(commands, std::vector<WPARAM>{SHIM_CMD_PREFERENCES});
  EXPECT_EQ(rec.of(WM_COMMAND)[0].hwnd, main);
  for (auto& c : g_app_calls) EXPECT_NE(c.first, APPMSG_MENU_COMMAND);
  // The copy is ours; the window held it only while it lived.
  DestroyWindow(main);
  DestroyMenu(bar);
}

// Answers the alert or panel that is up with keys, from the loop it runs.
struct Answer {
  Answer(std::string t, std::string k) : title(std::move(t)), keys(std::move(k)) {}
  std::string title;                     // the window to answer
  std::string keys;                      // xdotool key arguments
  std::string before;                    // shell commands run first, once the window is up
  std::string send = "key --delay 100";  // the xdotool command that sends the keys
  std::string after;                     // shell commands run last
  std::string seen_text, seen_title;
  GThread* thread = nullptr;
};

gboolean answer_tick(gpointer data) {
  Answer* a = (Answer*)data;
  GList* tops = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* t = tops; t; t = t->next)
    if (shown_on_server(GTK_WIDGET(t->data)) && a->title == (gtk_window_get_title(GTK_WINDOW(t->data)) ?: ""))
      found = GTK_WINDOW(t->data);
  g_list_free(tops);
  if (!found) return G_SOURCE_CONTINUE;
  a->seen_title = gtk_window_get_title(found);
  if (GTK_IS_MESSAGE_DIALOG(found)) {
    gchar* text = nullptr;
    g_object_get(found, "text", &text, nullptr);
    a->seen_text = text ? text : "";
    g_free(text);
  }
  long xid = (long)gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(found)));
  a->thread = run_in_thread(a->before + "xdotool windowfocus --sync " + std::to_string(xid) + " " + a->send + " " +
                            a->keys + "; " + a->after);
  return G_SOURCE_REMOVE;
}

void answer_with(Answer* a) { g_timeout_add(50, answer_tick, a); }

void finish(Answer* a) {
  if (a->thread) g_thread_join(a->thread);
}

TEST_F(GtkDialogs, MessageBoxesAnswerRealKeys) {
  Answer yes{"Question", "Return"};
  answer_with(&yes);
  EXPECT_EQ(MessageBox(nullptr, "50% off %d?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
  finish(&yes);
  EXPECT_EQ(yes.seen_text, "50% off %d?");
  EXPECT_EQ(yes.seen_title, "Question");

  Answer esc{"Sure", "Escape"};
  answer_with(&esc);
  EXPECT_EQ(MessageBox(nullptr, "Really?", "Sure", MB_OKCANCEL), IDCANCEL);
  finish(&esc);
  EXPECT_EQ(esc.seen_text, "Really?");
}

// The panels show private folders only: GTK's file list loses the strings
// it kept for a file that leaves a folder while it is shown (as files in
// /tmp come and go), which the leak check would report.
TEST_F(GtkDialogs, SavePanelAnswersRealKeys) {
  zqtest::TempDir dir("zq_panel_");
  ASSERT_EQ(mkdir((dir.Path() + "/sub").c_str(), 0700), 0);
  // A name in a folder below the panel's, typed with real keys.
  Answer save{"Save As", "ctrl+a BackSpace s u b slash t a k e Return"};
  answer_with(&save);
  char out[512] = "untouched";
  EXPECT_TRUE(BrowseForSaveFile("Save As", dir.Path().c_str(), "first.wav", "WAV\0*.wav\0AIFF\0*.aif;*.aiff\0\0", out,
                                sizeof out));
  finish(&save);
  EXPECT_EQ(std::string(out), dir.Path() + "/sub/take.wav");

  Answer cancel{"Open", "Escape"};
  answer_with(&cancel);
  EXPECT_EQ(BrowseForFiles("Open", dir.Path().c_str(), "", true, "WAV\0*.wav\0\0"), nullptr);
  finish(&cancel);
}

// While an alert or a file panel is up it is the modal window: a key pressed
// in another window of the program reaches neither the application nor that
// window's menu there. Once it is gone, the same key does. The Escape that
// closes it is let go in the other window once it is gone, as when the
// program answers before the key comes up: the application, which never saw
// that Escape go down, does not see it come up either.
TEST_F(GtkDialogs, KeysInAnotherWindowDoNothingWhileAnAlertOrAPanelIsUp) {
  HWND main = make_recorded_frame(200, 300, 300, 150);
  HMENU menu = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(menu, "Cut the rest", 91, 0);
  SetMenuItemModifier(menu, 91, MF_BYCOMMAND, 'K', FVIRTKEY | FCONTROL);
  ASSERT_TRUE(SetMenu(main, menu));
  ShowWindow(main, SW_SHOW);
  long main_xid = frame_xid(ShimWindow_Frame(main));
  ASSERT_NE(main_xid, 0);
  std::string to_main = "xdotool windowfocus --sync " + std::to_string(main_xid) + " key ctrl+k; sleep 0.5; ";
  auto& rec = Recorder::get();
  auto menu_commands = [&] {
    int n = 0;
    for (const Msg& m : rec.of(WM_COMMAND)) n += LOWORD(m.wp) == 91;
    return n;
  };
  const struct {
    const char* title;
    std::function<void()> run;
  } modals[] = {
      {"zq alert", [] { EXPECT_EQ(MessageBox(nullptr, "Wait", "zq alert", MB_OK), IDOK); }},
      {"zq save",
       [] {
         char out[512];
         zqtest::TempDir dir;
         EXPECT_FALSE(BrowseForSaveFile("zq save", dir.Path().c_str(), "take.wav", "WAV\0*.wav\0\0", out, sizeof out));
       }},
      // A file dragged out of the program onto a folder that has one of its name.
      {"Copy",
       [] {
         zqtest::TempDir dir;
         std::FILE* f = std::fopen((dir.Path() + "/take.wav").c_str(), "w");
         ASSERT_NE(f, nullptr);
         std::fclose(f);
         ShimPromise_Start("take.wav", [](const char*) { ADD_FAILURE() << "written though the drag was stopped"; });
         EXPECT_EQ(ShimPromise_WriteTo(dir.Path()), "");
       }},
  };
  for (const auto& m : modals) {
    rec.clear();
    g_app_calls.clear();
    Answer a{m.title, "Escape"};
    a.before = to_main;
    a.send = "keydown";
    a.after = "while xdotool search --onlyvisible --name '^" + std::string(m.title) +
              "$' >/dev/null; do sleep 0.1; done; xdotool windowfocus --sync " + std::to_string(main_xid) +
              " keyup Escape";
    answer_with(&a);
    m.run();
    gdk_display_flush(gdk_display_get_default());  // the window goes from the screen
    finish(&a);
    // Everything the keys sent has come; the loop takes it all.
    XSync(gdk_x11_get_default_xdisplay(), False);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    SHIM_RunRunLoop(100);
    EXPECT_EQ(a.seen_title, m.title);
    EXPECT_EQ(menu_commands(), 0) << m.title << ": the menu's Ctrl+K ran";
    for (auto& c : g_app_calls) EXPECT_NE(c.first, APPMSG_KEY_EVENT) << m.title << ": the application saw the key";
  }
  rec.clear();
  run_pumping(to_main);
  EXPECT_TRUE(pump_until([&] { return menu_commands() == 1; })) << "with nothing modal up the key works";
  DestroyMenu(menu);
}

// Radio buttons show as radio buttons; a real click on one that is on leaves
// it on, a click on another moves the mark.
TEST_F(GtkDialogs, RadioButtonsKeepTheirMarkWhenClickedAgainAndDrawAsRadios) {
  HWND v = make_recorded_frame(400, 300, 240, 120);
  HWND a = ShimControl_Create(ShimKind::Button, v, 100, "First", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 150, 24);
  HWND b = ShimControl_Create(ShimKind::Button, v, 101, "Second", BS_AUTORADIOBUTTON, 10, 50, 150, 24);
  for (HWND r : {a, b}) ShowWindow(r, SW_SHOW);
  CheckDlgButton(v, 100, BST_CHECKED);
  ShowWindow(v, SW_SHOW);
  auto widget = [](HWND r) { return (GtkWidget*)ShimGtk_Widget(r); };
  for (HWND r : {a, b}) EXPECT_STREQ(gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(widget(r))), "radiobutton");
  auto& rec = Recorder::get();
  const struct {
    HWND clicked;
    int a, b;
  } clicks[] = {{a, 1, 0}, {b, 0, 1}, {b, 0, 1}, {a, 1, 0}};
  for (const auto& c : clicks) {
    rec.clear();
    click_widget(widget(c.clicked));
    pump_until([&] { return !rec.of(WM_COMMAND).empty(); });
    SHIM_RunRunLoop(50);
    std::string what = c.clicked == a ? "First" : "Second";
    ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u) << what;
    EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)(c.clicked == a ? 100 : 101)) << what << ": BN_CLICKED";
    EXPECT_EQ(IsDlgButtonChecked(v, 100), c.a) << what;
    EXPECT_EQ(IsDlgButtonChecked(v, 101), c.b) << what;
    EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(a))), c.a == 1) << what;
    EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(b))), c.b == 1) << what;
  }
}

// The arrow keys move the focus off a radio button as off a check box: to
// the view around it when that takes the focus, else to the control next to
// it that way.
TEST_F(GtkDialogs, ArrowKeysMoveTheFocusOffARadioButtonAsOffACheckBox) {
  HWND v = make_recorded_frame(400, 300, 240, 140);
  HWND first = ShimControl_Create(ShimKind::Button, v, 100, "First", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 150, 24);
  HWND second = ShimControl_Create(ShimKind::Button, v, 101, "Second", BS_AUTORADIOBUTTON, 10, 50, 150, 24);
  HWND third = ShimControl_Create(ShimKind::Button, v, 102, "Third", BS_AUTOCHECKBOX, 10, 90, 150, 24);
  for (HWND c : {first, second, third}) ShowWindow(c, SW_SHOW);
  ShowWindow(v, SW_SHOW);
  long xid = frame_xid(ShimWindow_Frame(v));
  ASSERT_NE(xid, 0);
  run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
  const struct {
    bool view_takes_focus;
    HWND from;
    const char* key;
    HWND to;
  } moves[] = {
      {true, first, "Down", v},       {true, second, "Up", v},        {true, third, "Up", v},
      {false, first, "Down", second}, {false, second, "Down", third}, {false, second, "Up", first},
      {false, third, "Up", second},
  };
  for (const auto& m : moves) {
    EnableWindow(v, m.view_takes_focus ? 1 : -1000);
    SetFocus(m.from);
    ASSERT_TRUE(pump_until([&] { return GetFocus() == m.from; })) << m.from->title;
    run_pumping(std::string("xdotool key ") + m.key);
    EXPECT_TRUE(pump_until([&] { return GetFocus() == m.to; }))
        << m.key << " from " << m.from->title << (m.view_takes_focus ? ", the view takes the focus" : "");
  }
}

// A button whose style turns it from a radio button into a check box and back
// looks and answers real clicks as its style says: the check box ticks and
// unticks, the radio button stays on.
TEST_F(GtkDialogs, ButtonWhoseStyleChangesBetweenRadioAndCheckBoxAnswersAsItsStyleSays) {
  HWND v = make_recorded_frame(400, 300, 240, 120);
  HWND b = ShimControl_Create(ShimKind::Button, v, 100, "Either", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 150, 24);
  ShowWindow(b, SW_SHOW);
  ShowWindow(v, SW_SHOW);
  const struct {
    LONG_PTR style;
    const char* looks;
    int marks[2];  // after a first and a second click
  } steps[] = {
      {BS_AUTOCHECKBOX, "checkbutton", {1, 0}},
      {BS_AUTORADIOBUTTON, "radiobutton", {1, 1}},
  };
  for (const auto& s : steps) {
    SetWindowLong(b, GWL_STYLE, s.style);
    GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(b);
    ASSERT_NE(wd, nullptr);
    EXPECT_STREQ(gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(wd)), s.looks);
    ASSERT_TRUE(pump_until([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(wd, &a);
      return gtk_widget_get_mapped(wd) && a.width == 150;
    })) << s.looks
        << ": the new widget in its place";
    for (int mark : s.marks) {
      rec.clear();
      click_widget(wd);
      pump_until([&] { return !rec.of(WM_COMMAND).empty(); });
      EXPECT_EQ(rec.of(WM_COMMAND).size(), 1u) << s.looks;
      EXPECT_EQ(IsDlgButtonChecked(v, 100), mark) << s.looks;
      EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(wd)), mark == 1) << s.looks;
    }
  }
}

// A dialog whose resource asks for dropped files takes a real drag of one.
std::string g_dropped;
INT_PTR drop_proc(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m != WM_DROPFILES) return 0;
  char buf[512];
  DragQueryFile((HDROP)wp, 0, buf, sizeof buf);
  g_dropped = buf;
  return 1;
}

TEST_F(GtkDialogs, DialogFromAResourceWithTheDropFlagTakesDroppedFiles) {
  SHIM_DialogResourceIndex res{620, "zq drop dialog", DLGFLAG_FLIPPED | DLGFLAG_DROP_TARGET, nullptr, 300,
                               200, nullptr};
  HWND dlg = SHIM_CreateDialog(&res, 620, nullptr, drop_proc, 0);
  ASSERT_NE(dlg, nullptr);
  SetWindowPos(dlg, nullptr, 500, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dlg, SW_SHOW);
  ASSERT_NE(frame_xid(ShimWindow_Frame(dlg)), 0);
  wait_drawn((GtkWidget*)ShimGtk_Widget(dlg));
  int ox, oy;
  screen_origin(dlg, &ox, &oy);
  g_dropped.clear();
  drag_uri_onto("file:///tmp/zq%20dropped.wav\r\n", ox + 150, oy + 100);
  pump_until([] { return !g_dropped.empty(); });
  EXPECT_EQ(g_dropped, "/tmp/zq dropped.wav");
}

// A template for the file panels: a check box (id 7) under a label.
HWND g_template = nullptr;
INT_PTR template_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) g_template = h;
  if (m == WM_DESTROY && h == g_template) g_template = nullptr;
  return record_proc(h, m, wp, lp);
}
void template_controls(HWND dlg, int) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, false);
  static const SHIM_DialogControlRow rows[] = {
      {"__SHIM_LABEL", -1, "Markers:", -1, 4, 6, 70, 20, 0},
      {"__SHIM_CHECKBOX", 0, "Keep the cue points", 7, 80, 4, 200, 22, 0},
  };
  SHIM_GenerateDialogFromList(rows, 2);
}
SHIM_DialogResourceIndex g_template_res{
    303, nullptr, DLGFLAG_CHILD | DLGFLAG_FLIPPED | DLGFLAG_NO_SIZE_TO_FIT, template_controls, 300, 30, nullptr};

struct TemplateClick {
  std::string shot;  // where the screen is kept while the panel shows the template
  bool clicked = false;
  GThread* thread = nullptr;
};

// Once the panel is up: a real click on the template's check box, a
// screenshot, and Escape.
gboolean template_tick(gpointer data) {
  TemplateClick* t = (TemplateClick*)data;
  HWND box = g_template ? GetDlgItem(g_template, 7) : nullptr;
  GtkWidget* wd = box ? (GtkWidget*)ShimGtk_Widget(box) : nullptr;
  int x, y;
  if (!wd || !widget_origin(wd, &x, &y) || !shown_on_server(wd)) return G_SOURCE_CONTINUE;
  GtkWidget* top = gtk_widget_get_toplevel(wd);
  long xid = (long)gdk_x11_window_get_xid(gtk_widget_get_window(top));
  t->clicked = true;
  t->thread = run_in_thread("xdotool windowfocus --sync " + std::to_string(xid) + " mousemove --sync " +
                            std::to_string(x + 8) + " " + std::to_string(y + 11) +
                            " click 1; sleep 0.3; import -window root '" + t->shot + "'; xdotool key Escape");
  return G_SOURCE_REMOVE;
}

TEST_F(GtkDialogs, SavePanelShowsTheTemplateAndItsControlsWork) {
  zqtest::TempDir dir("zq_template_");
  TemplateClick t;
  t.shot = dir.Path() + "/panel.png";
  g_timeout_add(50, template_tick, &t);
  BrowseFile_SetTemplate(303, template_proc, &g_template_res);
  char out[512] = "untouched";
  EXPECT_FALSE(
      BrowseForSaveFile("Save Take", dir.Path().c_str(), "take.wav", "WAV\0*.wav\0AIFF\0*.aif\0\0", out, sizeof out));
  if (t.thread) g_thread_join(t.thread);
  EXPECT_TRUE(t.clicked) << "the template was shown inside the panel";
  EXPECT_STREQ(out, "untouched") << "Escape cancelled";
  auto& rec = Recorder::get();
  bool heard = false;
  for (const Msg& m : rec.of(WM_COMMAND)) heard |= m.wp == 7;
  EXPECT_TRUE(heard) << "the click on the check box reached the template's procedure";
  EXPECT_EQ(rec.of(WM_DESTROY).size(), 1u) << "the template went with the panel";
  EXPECT_EQ(g_template, nullptr);
  EXPECT_LT(darkest(t.shot, 0, 0, 1920, 1080), 0.3) << "the screenshot was taken";
}

// A dialog with a one-line field (id 7) and a default button.
void field_controls(HWND dlg, int) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, false);
  static const SHIM_DialogControlRow rows[] = {
      {"__SHIM_EDIT", 0, "", 7, 10, 10, 160, 22, 0},
      {"__SHIM_BUTTON", 1, "OK", IDOK, 10, 50, 60, 22, 0},
  };
  SHIM_GenerateDialogFromList(rows, 2);
}
SHIM_DialogResourceIndex g_field_res{
    304, "zq field keys", DLGFLAG_FLIPPED | DLGFLAG_NO_SIZE_TO_FIT, field_controls, 200, 90, nullptr};

TEST_F(GtkDialogs, ShiftEscapeAndReturnInAOneLineFieldWithRealKeys) {
  HWND dlg = SHIM_CreateDialog(&g_field_res, 304, nullptr, record_proc, 0);
  ASSERT_NE(dlg, nullptr);
  SetWindowPos(dlg, nullptr, 1300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dlg, SW_SHOW);
  long xid = frame_xid(ShimWindow_Frame(dlg));
  ASSERT_NE(xid, 0);
  HWND field = GetDlgItem(dlg, 7);
  auto& rec = Recorder::get();
  GtkWindow* win = GTK_WINDOW(ShimGtk_Widget(ShimWindow_Frame(dlg)));
  auto focus_field = [&] {
    run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
    SetFocus(field);
    // The keys go to the field once GTK took the focus the server gave the window.
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(win); }));
    ASSERT_EQ(GetFocus(), field);
    rec.clear();
  };
  focus_field();
  input_pumping("key --delay 50 shift+Escape");
  SHIM_RunRunLoop(100);
  for (const Msg& m : rec.of(WM_COMMAND)) EXPECT_NE(LOWORD(m.wp), IDCANCEL) << "Shift+Escape does not close the dialog";
  EXPECT_EQ(GetFocus(), dlg) << "it leaves the field";
  EXPECT_TRUE(IsWindowVisible(dlg));

  focus_field();
  run_pumping("xdotool type 42; xdotool key Return");
  pump_until([&] { return !rec.of(WM_COMMAND).empty(); });
  SHIM_RunRunLoop(100);
  bool field_action = false, ok = false;
  for (const Msg& m : rec.of(WM_COMMAND)) {
    field_action |= m.wp == 7 && m.lp == (LPARAM)field;
    ok |= LOWORD(m.wp) == IDOK;
  }
  EXPECT_TRUE(field_action) << "Return is the field's own action";
  EXPECT_FALSE(ok) << "not the dialog's OK";
  char typed[16];
  GetDlgItemText(dlg, 7, typed, sizeof typed);
  EXPECT_STREQ(typed, "42");

  focus_field();
  run_pumping("xdotool key Escape");
  auto cancelled = [&] {
    for (const Msg& m : rec.of(WM_COMMAND))
      if (m.wp == (WPARAM)IDCANCEL) return true;
    return false;
  };
  pump_until(cancelled);
  EXPECT_TRUE(cancelled()) << "Escape alone cancels from a one-line field";
}

}  // namespace
