// List views, tree views, tab controls and progress bars of a dialog on a
// real X server: where they show, and what real clicks tell the dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display.h"
#include "needs.h"
#include "shim/dialog.h"
#include "shim/factory.h"
#include "shim/gdi.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/lists.h"
#include "shim/recorder.h"
#include "shim/timers.h"
#include "shim/winapi.h"

// X11 last: its macros would clash with the layer's names.
#include <gdk/gdkx.h>

namespace {

enum { kList = 100, kTree = 101, kTab = 102, kBar = 103, kDrawn = 104, kOwner = 105 };

const SHIM_DialogControlRow kRows[] = {
    {"", kList, "SysListView32", LVS_REPORT, 10, 10, 260, 150, 0},
    {"", kTree, "SysTreeView32", 0, 280, 10, 200, 150, 0},
    {"", kTab, "SysTabControl32", 0, 10, 175, 470, 100, 0},
    {"", kBar, "msctls_progress32", 0, 10, 295, 470, 16, 0},
    {"__SHIM_LISTBOX", 0, "", kDrawn, 10, 320, 200, 60, LBS_OWNERDRAWFIXED},
    {"", kOwner, "SysListView32", LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_OWNERDATA, 10, 390, 470, 150, 0},
};

void make_controls(HWND dlg, int) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, false);
  SHIM_GenerateDialogFromList(kRows, 6);
}

SHIM_DialogResourceIndex kRes{500, "Lists", 0x2C, make_controls, 490, 550, nullptr};

// The owner-drawn list box's rows: red, then blue.
const int kRowColours[] = {0xDC0000, 0x0000DC};

// The codes of the WM_NOTIFY records the dialog got, with their items.
std::vector<std::pair<int, int>> g_notes;
// The column (sub-item) of the last NM_CLICK.
int g_click_column = -1;
// The rows the owner-data list asked for (LVN_GETDISPINFO), and what its
// texts start with.
std::vector<int> g_asked;
std::string g_lead;

void fill(HWND dlg) {
  HWND lv = GetDlgItem(dlg, kList);
  const char* titles[] = {"Name", "Kind", "Size"};
  for (const char* t : titles) {
    LVCOLUMN c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = (char*)t;
    c.cx = 80;
    ListView_InsertColumn(lv, 9, &c);
  }
  const char* rows[][3] = {{"kick", "wav", "12"}, {"snare", "flac", "8"}, {"voice", "aiff", "31"}, {"pad", "wav", "5"}};
  for (int i = 0; i < 4; ++i) {
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = (char*)rows[i][0];
    it.lParam = 100 + i;
    ListView_InsertItem(lv, &it);
    ListView_SetItemText(lv, i, 1, rows[i][1]);
    ListView_SetItemText(lv, i, 2, rows[i][2]);
  }
  HWND tree = GetDlgItem(dlg, kTree);
  TVINSERTSTRUCT ins{};
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = (char*)"Sounds";
  HTREEITEM top = TreeView_InsertItem(tree, &ins);
  ins.hParent = top;
  for (const char* t : {"Drums", "Voices"}) {
    ins.item.pszText = (char*)t;
    TreeView_InsertItem(tree, &ins);
  }
  TreeView_Expand(tree, top, TVE_EXPAND);
  HWND tab = GetDlgItem(dlg, kTab);
  TCITEM ti{};
  ti.mask = TCIF_TEXT;
  for (const char* t : {"General", "Colours", "Files"}) {
    ti.pszText = (char*)t;
    TabCtrl_InsertItem(tab, 99, &ti);
  }
  HWND bar = GetDlgItem(dlg, kBar);
  SendMessage(bar, PBM_SETRANGE, 0, MAKELONG(0, 100));
  SendMessage(bar, PBM_SETPOS, 60, 0);
  HWND drawn = GetDlgItem(dlg, kDrawn);
  for (const char* t : {"red", "blue"}) SendMessage(drawn, LB_ADDSTRING, 0, (LPARAM)t);
}

INT_PTR proc(HWND h, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    fill(h);
    return 1;
  }
  if (m == WM_DRAWITEM) {
    auto* dis = (DRAWITEMSTRUCT*)lp;
    HGDIOBJ brush = CreateSolidBrush(kRowColours[dis->itemID & 1]);
    SHIM_FillRect(dis->hDC, &dis->rcItem, brush);
    DeleteObject(brush);
    return 1;
  }
  if (m == WM_NOTIFY && ((NMHDR*)lp)->code == LVN_GETDISPINFO) {
    auto* info = (NMLVDISPINFO*)lp;
    g_asked.push_back(info->item.iItem);
    std::snprintf(info->item.pszText, info->item.cchTextMax, "%srow %d", g_lead.c_str(), info->item.iItem);
    return 0;
  }
  if (m == WM_NOTIFY) {
    auto* n = (NMLISTVIEW*)lp;
    g_notes.emplace_back(n->hdr.code, n->hdr.code == TCN_SELCHANGE ? -1 : n->iItem);
    if (n->hdr.code == NM_CLICK) g_click_column = n->iSubItem;
  }
  return 0;
}

// The process's resident memory, KiB.
long resident_kb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int count(int code) {
  int n = 0;
  for (auto& p : g_notes) n += p.first == code;
  return n;
}

class GtkLists : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_SKIP_UNLESS(display_start(), "no X display, or GTK cannot open it");
    ShimGtkUi_Install();
    g_notes.clear();
    g_click_column = -1;
    g_asked.clear();
    g_lead.clear();
    dlg = SHIM_CreateDialog(&kRes, 500, nullptr, proc, 0);
    ASSERT_NE(dlg, nullptr);
    SetWindowPos(dlg, nullptr, 1300, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dlg, SW_SHOW);
    GtkWidget* win = (GtkWidget*)ShimGtk_Widget(ShimWindow_Frame(dlg));
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(win); }));
    xid = (long)gdk_x11_window_get_xid(gtk_widget_get_window(win));
    ASSERT_TRUE(pump_until([&] { return widget_origin((GtkWidget*)ShimGtk_Widget(dlg), &vx, &vy); }));
    wait_drawn(win);
  }
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    SHIM_RunRunLoop(20);
  }
  // A real click at a point of the dialog; true once GTK handed its release on.
  bool click_at(int x, int y) { return click_at_root(vx + x, vy + y); }
  // The path ("2", "0:1") of the row a list or tree control shows at a point
  // of the dialog, or "" where it shows none (yet: the rows come in an idle).
  std::string row_at(HWND c, int x, int y) {
    GtkWidget* tvw = gtk_bin_get_child(GTK_BIN(ShimGtk_Widget(c)));
    int ox, oy, bx, by;
    GtkTreePath* path = nullptr;
    if (!widget_origin(tvw, &ox, &oy)) return "";
    gtk_tree_view_convert_widget_to_bin_window_coords(GTK_TREE_VIEW(tvw), vx + x - ox, vy + y - oy, &bx, &by);
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(tvw), bx, by, &path, nullptr, nullptr, nullptr)) return "";
    gchar* text = gtk_tree_path_to_string(path);
    std::string got = text;
    g_free(text);
    gtk_tree_path_free(path);
    return got;
  }
  HWND dlg = nullptr;
  long xid = 0;
  int vx = 0, vy = 0;
};

TEST_F(GtkLists, ControlsShowAtTheirRows) {
  struct Want {
    int id, x, y, w, h;
  } wants[] = {
      {kList, 10, 10, 260, 150}, {kTree, 280, 10, 200, 150}, {kTab, 10, 174, 470, 106}, {kBar, 10, 295, 470, 16}};
  // Where each control lies once laid out (a loaded machine lays out late).
  auto place = [&](const Want& w, int* x, int* y, GtkAllocation* a) {
    HWND c = GetDlgItem(dlg, w.id);
    if (!c) return false;
    GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(c);
    gtk_widget_get_allocation(wd, a);
    return widget_origin(wd, x, y);
  };
  auto placed = [&] {
    for (const Want& w : wants) {
      int x, y;
      GtkAllocation a;
      if (!place(w, &x, &y, &a) || x - vx != w.x || y - vy != w.y || a.width != w.w || a.height != w.h) return false;
    }
    return true;
  };
  pump_until(placed);
  for (const Want& w : wants) {
    ASSERT_NE(GetDlgItem(dlg, w.id), nullptr) << w.id;
    int cx, cy;
    GtkAllocation a;
    ASSERT_TRUE(place(w, &cx, &cy, &a)) << w.id;
    EXPECT_EQ(cx - vx, w.x) << w.id;
    EXPECT_EQ(cy - vy, w.y) << w.id;
    EXPECT_EQ(a.width, w.w) << w.id;
    EXPECT_EQ(a.height, w.h) << w.id;
  }
  HWND lv = GetDlgItem(dlg, kList);
  HWND drawn = GetDlgItem(dlg, kDrawn);
  RECT r, rows[2];
  bool rects = false;
  // What a shot of the window shows, at the rows' places as the lists know
  // them then; the window draws its rows, tabs and bar when its event loop
  // comes to them (the rows in an idle of low priority).
  std::string shot = "/tmp/zq_lists_" + std::to_string(getpid()) + ".png";
  double row_ink = 1, tree_ink = 1, tab_ink = 1;
  std::string left, right, colours[2];
  const char* want_colours[2] = {"srgb(220,0,0)", "srgb(0,0,220)"};
  auto look = [&] {
    run_pumping("import -window " + std::to_string(xid) + " " + shot);
    rects = ListView_GetSubItemRect(lv, 0, 0, LVIR_BOUNDS, &r) &&
            ListView_GetItemRect(drawn, 0, &rows[0], LVIR_BOUNDS) &&
            ListView_GetItemRect(drawn, 1, &rows[1], LVIR_BOUNDS);
    if (!rects) return false;
    row_ink = darkest(shot, 10 + r.left + 2, 10 + r.top + 2, 60, r.bottom - r.top - 4);
    tree_ink = darkest(shot, 285, 12, 120, 16);
    tab_ink = darkest(shot, 14, 178, 60, 20);
    left = run("convert " + shot + " -crop 100x16+20+295 +repage -resize 1x1 -format '%[pixel:p{0,0}]' info:");
    right = run("convert " + shot + " -crop 100x16+360+295 +repage -resize 1x1 -format '%[pixel:p{0,0}]' info:");
    for (int row = 0; row < 2; ++row) {
      char px[64];
      std::snprintf(px, sizeof px, "%d,%d", 10 + 40, 320 + (rows[row].top + rows[row].bottom) / 2);
      colours[row] = run("convert " + shot + " -format '%[pixel:p{" + px + "}]' info:");
    }
    return row_ink < 0.5 && tree_ink < 0.5 && tab_ink < 0.5 && left != right && colours[0] == want_colours[0] &&
           colours[1] == want_colours[1];
  };
  // A shot a second until it shows them (the limit only bounds a hang).
  for (const gint64 end = g_get_monotonic_time() + (gint64)kHangMs * 1000; !look() && g_get_monotonic_time() < end;)
    SHIM_RunRunLoop(1000);
  ASSERT_TRUE(rects);
  // Text shows in the list's first row, in the tree's first row, on the first tab.
  EXPECT_LT(row_ink, 0.5) << "the first row's text";
  EXPECT_LT(tree_ink, 0.5) << "the tree's first item";
  EXPECT_LT(tab_ink, 0.5) << "a tab's label";
  // The bar is filled to 60 %: its left part and its right part differ.
  EXPECT_NE(left, right);
  // The owner-drawn rows are as the dialog drew them.
  for (int row = 0; row < 2; ++row) EXPECT_EQ(colours[row], want_colours[row]) << row;
  if (!std::getenv("ZQ_KEEP_SHOTS")) std::remove(shot.c_str());
}

TEST_F(GtkLists, ARealClickOnARowSelectsItAndNotifiesOnce) {
  HWND lv = GetDlgItem(dlg, kList);
  // Where the list puts the row once it has measured its header and rows, and GTK shows it there.
  const int x = 10 + 30;
  int y = -1;
  auto shown = [&] {
    RECT r;
    if (!ListView_GetItemRect(lv, 2, &r, LVIR_BOUNDS)) return false;
    y = 10 + (r.top + r.bottom) / 2;
    return row_at(lv, x, y) == "2";
  };
  ASSERT_TRUE(pump_until(shown)) << "the row shows where the list says it is";
  ASSERT_TRUE(click_at(x, y));
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 2);
  EXPECT_EQ(ListView_GetSelectedCount(lv), 1);
  EXPECT_EQ(count(LVN_ITEMCHANGED), 1);
  EXPECT_EQ(count(NM_CLICK), 1);
  EXPECT_EQ(GetFocus(), lv) << "the clicked list has the keyboard";
  HWND tree = GetDlgItem(dlg, kTree);
  SetFocus(tree);
  EXPECT_EQ(GetFocus(), tree);
  for (auto& p : g_notes) {
    if (p.first == LVN_ITEMCHANGED || p.first == NM_CLICK) {
      EXPECT_EQ(p.second, 2);
    }
  }
}

TEST_F(GtkLists, ARowMadeVisibleByCodeIsShown) {
  HWND lv = GetDlgItem(dlg, kList);
  // Rows from..39 with text, at the end of the list.
  auto fill = [&](int from, const char* text) {
    for (int i = from; i < 40; ++i) {
      LVITEM it{};
      it.mask = LVIF_TEXT;
      it.iItem = i;
      it.pszText = (char*)text;
      ListView_InsertItem(lv, &it);
    }
  };
  fill(4, "more");
  ListView_EnsureVisible(lv, 39, FALSE);
  GtkTreeView* tv = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(ShimGtk_Widget(lv))));
  GtkTreePath *first = nullptr, *last = nullptr;
  // Shown once the list has taken its rows and scrolled, in an idle of its own.
  auto range = [&] {
    if (first) gtk_tree_path_free(first);
    if (last) gtk_tree_path_free(last);
    first = last = nullptr;
    return gtk_tree_view_get_visible_range(tv, &first, &last);
  };
  // How far the last row shown reaches past the bottom of the rows area (0: whole).
  auto cut = [&] {
    GdkRectangle row, view;
    gtk_tree_view_get_background_area(tv, last, nullptr, &row);
    gtk_tree_view_get_visible_rect(tv, &view);
    return std::max(0, row.y + row.height - view.height);
  };
  pump_until([&] { return range() && gtk_tree_path_get_indices(last)[0] == 39 && cut() == 0; });
  int top = ListView_GetTopIndex(lv);
  EXPECT_GT(top, 30);
  ASSERT_TRUE(range());
  EXPECT_EQ(gtk_tree_path_get_indices(last)[0], 39) << "the last row shows";
  EXPECT_EQ(cut(), 0) << "whole";
  EXPECT_EQ(gtk_tree_path_get_indices(first)[0], top);

  // A row asked for just before the list is emptied goes with the rows: the
  // list filled again shows its first rows, at the top.
  ListView_EnsureVisible(lv, 39, FALSE);
  ListView_DeleteAllItems(lv);
  fill(0, "again");
  pump_until([&] { return range() && gtk_tree_path_get_indices(first)[0] == 0; });
  // Laid out and drawn twice with its new rows: a second try would have come.
  wait_drawn((GtkWidget*)ShimGtk_Widget(lv));
  wait_drawn((GtkWidget*)ShimGtk_Widget(lv));
  EXPECT_EQ(ListView_GetTopIndex(lv), 0);
  ASSERT_TRUE(range());
  EXPECT_EQ(gtk_tree_path_get_indices(first)[0], 0) << "the list filled again starts at its top";
  gtk_tree_path_free(first);
  gtk_tree_path_free(last);
}

TEST_F(GtkLists, ARealClickOnATabNotifiesOnce) {
  HWND tab = GetDlgItem(dlg, kTab);
  GtkNotebook* nb = GTK_NOTEBOOK(ShimGtk_Widget(tab));
  // The notebook takes the tabs when the event loop comes to it.
  GtkWidget* label = nullptr;
  ASSERT_TRUE(pump_until([&] {
    GtkWidget* page = gtk_notebook_get_nth_page(nb, 1);
    return page && (label = gtk_notebook_get_tab_label(nb, page));
  }));
  ASSERT_TRUE(click_widget(label));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  EXPECT_EQ(count(TCN_SELCHANGE), 1);
  // A click on the selected tab changes nothing.
  ASSERT_TRUE(click_widget(label));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  EXPECT_EQ(count(TCN_SELCHANGE), 1);
}

TEST_F(GtkLists, ARealClickOnATreeItemSelectsIt) {
  HWND tree = GetDlgItem(dlg, kTree);
  TVHITTESTINFO ht{};
  ht.pt = POINT{60, ShimTree_Of(tree)->row_px * 2 + ShimTree_Of(tree)->row_px / 2};
  HTREEITEM second_child = TreeView_HitTest(tree, &ht);
  ASSERT_NE(second_child, nullptr);
  ASSERT_TRUE(pump_until([&] { return row_at(tree, 280 + 60, 10 + ht.pt.y) == "0:1"; }))
      << "the item shows where it is clicked";
  ASSERT_TRUE(click_at(280 + 60, 10 + ht.pt.y));
  EXPECT_EQ(TreeView_GetSelection(tree), second_child);
  EXPECT_EQ(count(TVN_SELCHANGED), 1);
  EXPECT_EQ(second_child->text, "Voices");
}

// With header drag-and-drop on, a column the user drags to another place by
// its header stays there: the order array, hit tests and the sub-item of a
// click follow it, and the list keeps it when it builds its columns anew.
TEST_F(GtkLists, AColumnDraggedByItsHeaderIsTakenIntoTheList) {
  HWND lv = GetDlgItem(dlg, kList);
  ListView_SetExtendedListViewStyleEx(lv, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
  GtkTreeView* tv = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(ShimGtk_Widget(lv))));
  // The header takes the drag once its columns are built movable and laid out.
  ASSERT_TRUE(pump_until([&] {
    GtkTreeViewColumn* name = gtk_tree_view_get_column(tv, 0);
    if (!name || !gtk_tree_view_column_get_reorderable(name)) return false;
    GtkWidget* button = gtk_tree_view_column_get_button(name);
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    return gtk_widget_get_mapped(button) && a.width >= 80;
  }));
  int order[3] = {-1, -1, -1};
  auto order_is = [&](std::vector<int> want) {
    return ListView_GetColumnOrderArray(lv, 3, order) && std::vector<int>(order, order + 3) == want;
  };
  ASSERT_TRUE(order_is({0, 1, 2}));
  // "Name" (the first 80 pixels) dragged by its header past the right end of "Size".
  int y = vy + 10 + SHIM_GetListViewHeaderHeight(lv) / 2, x = vx + 10 + 40;
  std::string cmd = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1";
  for (int dx : {6, 12, 40, 80, 120, 160, 190, 200})
    cmd += " sleep 0.05 mousemove --sync " + std::to_string(x + dx) + " " + std::to_string(y);
  cmd += " sleep 0.2 mouseup 1";
  run_pumping(cmd);
  EXPECT_TRUE(pump_until([&] { return order_is({1, 2, 0}); })) << order[0] << order[1] << order[2];
  // The first 80 pixels are "Kind" now.
  LVHITTESTINFO ht{};
  ht.pt = POINT{30, SHIM_GetListViewHeaderHeight(lv) + 3};
  EXPECT_EQ(ListView_SubItemHitTest(lv, &ht), 0);
  EXPECT_EQ(ht.iSubItem, 1);
  RECT r;
  ASSERT_TRUE(ListView_GetItemRect(lv, 1, &r, LVIR_BOUNDS));
  ASSERT_TRUE(click_at(10 + 30, 10 + (r.top + r.bottom) / 2));
  pump_until([&] { return g_click_column != -1; });
  EXPECT_EQ(g_click_column, 1) << "a click on the first column shown";
  // The columns built anew (a width changed, "Size" shown second) keep the order.
  ListView_SetColumnWidth(lv, 2, 90);
  EXPECT_TRUE(pump_until([&] { return gtk_tree_view_column_get_fixed_width(gtk_tree_view_get_column(tv, 1)) == 90; }));
  EXPECT_TRUE(order_is({1, 2, 0}));
  EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(tv, 0)), "Kind");
  EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(tv, 2)), "Name");
  // Clicked again where the pointer still is.
  g_click_column = -1;
  run_pumping("xdotool click 1");
  pump_until([&] { return g_click_column != -1; });
  EXPECT_EQ(g_click_column, 1);
}

// An owner-data list of the largest count holds what one view of rows needs:
// it asks for the rows shown, at either end, and real clicks, Shift-clicks,
// the wheel and keys scroll and select there without visiting the rows between.
TEST_F(GtkLists, AnOwnerDataListOfTheLargestCountAsksForTheRowsShown) {
  HWND lv = GetDlgItem(dlg, kOwner);
  LVCOLUMN col{};
  col.mask = LVCF_WIDTH;
  col.cx = 200;
  ListView_InsertColumn(lv, 0, &col);
  // Shown once with a few rows first: what drawing a list costs is not counted.
  ListView_SetItemCount(lv, 100);
  ASSERT_TRUE(pump_until([&] { return !g_asked.empty(); }));
  wait_drawn((GtkWidget*)ShimGtk_Widget(lv));
  long before = resident_kb();
  g_asked.clear();
  ListView_SetItemCount(lv, INT_MAX);
  int page = ListView_GetCountPerPage(lv);
  ASSERT_GT(page, 3);
  ASSERT_TRUE(pump_until([&] { return !g_asked.empty(); }));
  wait_drawn((GtkWidget*)ShimGtk_Widget(lv));
  SHIM_RunRunLoop(200);
  for (int row : g_asked) ASSERT_LE(row, page + 1) << "a row below the view";
  EXPECT_LT(resident_kb() - before, 32 * 1024) << "KiB grown with the count: " << resident_kb() - before;
  // A turn of the wheel over the list scrolls it.
  run_pumping("xdotool mousemove --sync " + std::to_string(vx + 200) + " " + std::to_string(vy + 470) + " click 5");
  EXPECT_TRUE(pump_until([&] { return ListView_GetTopIndex(lv) > 0; }));
  // The last row made visible is asked for and shows in its place.
  ListView_EnsureVisible(lv, INT_MAX - 1, FALSE);
  g_asked.clear();
  ASSERT_TRUE(pump_until([&] { return std::count(g_asked.begin(), g_asked.end(), INT_MAX - 1) > 0; }));
  int top = ListView_GetTopIndex(lv);
  EXPECT_GE(top, INT_MAX - 1 - page);
  wait_drawn((GtkWidget*)ShimGtk_Widget(lv));
  SHIM_RunRunLoop(200);
  for (int row : g_asked) ASSERT_GE(row, top - 1) << "a row above the view";
  RECT r, third;
  ASSERT_TRUE(ListView_GetItemRect(lv, INT_MAX - 1, &r, LVIR_BOUNDS));
  ASSERT_TRUE(ListView_GetItemRect(lv, INT_MAX - 3, &third, LVIR_BOUNDS));
  ASSERT_GT(third.top, SHIM_GetListViewHeaderHeight(lv));
  ASSERT_LE(r.bottom, 150) << "the last row lies in the list";
  std::string shot = "/tmp/zq_ownerlist_" + std::to_string(getpid()) + ".png";
  run_pumping("import -window " + std::to_string(xid) + " " + shot);
  EXPECT_LT(darkest(shot, 10 + 2, 390 + r.top + 2, 80, r.bottom - r.top - 4), 0.5) << "the last row's text";
  // The right half of the column, where the text of the last row does not reach.
  auto right_half_inked = [&] {
    run_pumping("import -window " + std::to_string(xid) + " " + shot);
    return darkest(shot, 10 + 130, 390 + r.top + 2, 60, r.bottom - r.top - 4) < 0.5;
  };
  EXPECT_FALSE(right_half_inked());
  // The owner's texts changed: the rows shown are asked for again when redrawn, and show it.
  g_lead = "MMMMMMMMMMMMMMMMMMMMMMMMMMMM ";
  g_asked.clear();
  ListView_RedrawItems(lv, top, INT_MAX - 1);
  EXPECT_TRUE(pump_until([&] {
    for (int row = top; row < INT_MAX; ++row)
      if (!std::count(g_asked.begin(), g_asked.end(), row)) return false;
    return true;
  })) << "rows asked for: "
      << g_asked.size();
  bool inked = right_half_inked();
  for (const gint64 end = g_get_monotonic_time() + (gint64)kHangMs * 1000; !inked && g_get_monotonic_time() < end;) {
    SHIM_RunRunLoop(100);
    inked = right_half_inked();
  }
  EXPECT_TRUE(inked) << "the last row's new text";
  g_lead.clear();
  if (!std::getenv("ZQ_KEEP_SHOTS")) std::remove(shot.c_str());
  // A click on the last row selects it; a Shift-click two rows above takes the three.
  click_at(10 + 30, 390 + (r.top + r.bottom) / 2);
  EXPECT_TRUE(pump_until([&] { return ListView_GetNextItem(lv, -1, LVNI_SELECTED) == INT_MAX - 1; }));
  EXPECT_EQ(ListView_GetItemState(lv, INT_MAX - 1, LVIS_SELECTED), (UINT)LVIS_SELECTED);
  run_pumping("xdotool mousemove --sync " + std::to_string(vx + 40) + " " +
              std::to_string(vy + 390 + (third.top + third.bottom) / 2) + " keydown shift click 1 keyup shift");
  EXPECT_TRUE(pump_until([&] { return ListView_GetSelectedCount(lv) == 3; })) << ListView_GetSelectedCount(lv);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), INT_MAX - 3);
  EXPECT_EQ(ListView_GetNextItem(lv, INT_MAX - 2, LVNI_SELECTED), INT_MAX - 1);
  GtkTreeView* tv = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(ShimGtk_Widget(lv))));
  EXPECT_TRUE(pump_until([&] { return gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(tv)) == 3; }))
      << "the three show selected";
  // Shift+Home selects from the anchor, the last row, to the first: every row.
  run_pumping("xdotool key shift+Home");
  EXPECT_TRUE(pump_until([&] { return ListView_GetSelectedCount(lv) == INT_MAX; }));
  EXPECT_TRUE(pump_until([&] { return ListView_GetTopIndex(lv) == 0; }));
  EXPECT_LT(resident_kb() - before, 32 * 1024) << "KiB grown with the count: " << resident_kb() - before;
  // A click on a row half scrolled out at the top selects it alone and brings it whole into view.
  const int rh = ShimList_Of(lv)->row_px, half = 5 * rh + rh / 2;
  ListView_Scroll(lv, 0, half);
  GtkAdjustment* bar = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(ShimGtk_Widget(lv)));
  ASSERT_TRUE(pump_until([&] { return gtk_adjustment_get_value(bar) == half; }));
  click_at(10 + 30, 390 + SHIM_GetListViewHeaderHeight(lv) + 2);
  EXPECT_TRUE(pump_until([&] { return ListView_GetSelectedCount(lv) == 1; }));
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 5);
  RECT fifth{};
  auto whole_at_top = [&] {
    GtkTreePath* path = nullptr;
    GdkRectangle shown{-1, -1, 0, 0};
    if (gtk_tree_view_get_path_at_pos(tv, 30, 0, &path, nullptr, nullptr, nullptr)) {
      gtk_tree_view_get_background_area(tv, path, nullptr, &shown);
      gtk_tree_path_free(path);
    }
    return ListView_GetItemRect(lv, 5, &fifth, LVIR_BOUNDS) && fifth.top == SHIM_GetListViewHeaderHeight(lv) &&
           shown.y == 0;
  };
  EXPECT_TRUE(pump_until(whole_at_top)) << "the row's top at " << fifth.top << ", the header's bottom at "
                                        << SHIM_GetListViewHeaderHeight(lv);
}

}  // namespace
