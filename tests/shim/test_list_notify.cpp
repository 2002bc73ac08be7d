// What list views, tree views and tab controls tell their dialog, and what
// they do when the dialog destroys them while it hears of a change: the
// selection changes by code and by the user, the columns the user reorders.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_test.h"
#include "shim/factory.h"
#include "shim/lists.h"
#include "shim/platform.h"

namespace {

// A desktop that reads each control it is told has changed, as a real one does.
struct ReadingPlatform : ShimPlatform {
  void control_state(HWND w) override { kinds.push_back(w->kind); }
  std::vector<ShimKind> kinds;
};

class ListNotify : public RecordedDialog {
 protected:
  void SetUp() override {
    ShimPlatform_Set(&pf);
    RecordedDialog::SetUp();
  }
  void TearDown() override {
    RecordedDialog::TearDown();
    ShimPlatform_Set(nullptr);
  }
  HWND make(const char* cls, int id, int style) { return SHIM_MakeControl("", id, cls, style, 0, 0, 200, 200, 0); }
  // Records each WM_NOTIFY code (the records live on the sender's stack) and
  // runs also() on it.
  void watch(std::function<void(const NMHDR*)> also = nullptr) {
    rec.hooks[dlg] = [this, also](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
      if (m == WM_NOTIFY) {
        codes.push_back(((const NMHDR*)lp)->code);
        if (also) also((const NMHDR*)lp);
      }
      return false;
    };
  }
  ReadingPlatform pf;
  std::vector<int> codes;
};

// Three columns of 60 pixels and four rows.
HWND report_list(HWND lv) {
  LVCOLUMN c{};
  c.mask = LVCF_WIDTH;
  c.cx = 60;
  for (int i = 0; i < 3; ++i) ListView_InsertColumn(lv, i, &c);
  for (int i = 0; i < 4; ++i) {
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = (char*)"row";
    it.lParam = 100 + i;
    ListView_InsertItem(lv, &it);
  }
  return lv;
}

// A click with a button (1 left, 2 right) on the first row of a list.
void click_first_row(HWND lv, int button) {
  int y = SHIM_GetListViewHeaderHeight(lv) + 3;
  ShimList_MouseDown(lv, button, 20, y, 0);
  ShimList_MouseUp(lv, button, 20, y, 0);
}

// A tree "top" with two children, expanded, the second child selected.
void small_tree(HWND tree) {
  TVINSERTSTRUCT ins{};
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = (char*)"top";
  HTREEITEM top = TreeView_InsertItem(tree, &ins);
  ins.hParent = top;
  TreeView_InsertItem(tree, &ins);
  HTREEITEM child = TreeView_InsertItem(tree, &ins);
  TreeView_Expand(tree, top, TVE_EXPAND);
  TreeView_SelectItem(tree, child);
}

void three_tabs(HWND tab) {
  TCITEM ti{};
  ti.mask = TCIF_TEXT;
  ti.pszText = (char*)"tab";
  for (int i = 0; i < 3; ++i) TabCtrl_InsertItem(tab, i, &ti);
}

// The dialog destroys the control as it hears of the change; the control
// stops there: nothing more reaches the dialog, nothing reads the freed
// control (the sanitizer run watches that), and the dialog lives on.
TEST_F(ListNotify, AControlDestroyedByItsDialogInANotificationStopsThere) {
  struct Case {
    const char* what;
    const char* cls;
    int style;
    std::function<void(HWND)> prepare, act;
    int destroy_on;
  } cases[] = {
      {"a drag from an unselected row", "SysListView32", LVS_REPORT, report_list,
       [](HWND lv) {
         int y = SHIM_GetListViewHeaderHeight(lv) + kShimListRowHeight + 3;
         ShimList_MouseDown(lv, 1, 20, y, 0);
         for (int i = 0; i < 6; ++i) ShimList_MouseDrag(lv, 20 + i, y + i, 0);
         ShimList_MouseUp(lv, 1, 26, y + 6, 0);
       },
       LVN_ITEMCHANGED},
      {"a click on a row", "SysListView32", LVS_REPORT, report_list, [](HWND lv) { click_first_row(lv, 1); }, NM_CLICK},
      {"a right click on a row", "SysListView32", LVS_REPORT, report_list, [](HWND lv) { click_first_row(lv, 2); },
       NM_RCLICK},
      {"a collapse that moves the selection up", "SysTreeView32", 0, small_tree,
       [](HWND tree) { TreeView_Expand(tree, TreeView_GetRoot(tree), TVE_COLLAPSE); }, TVN_SELCHANGED},
      {"an item set selected and collapsed", "SysTreeView32", 0, small_tree,
       [](HWND tree) {
         TVITEM set{};
         set.mask = TVIF_HANDLE;
         set.hItem = TreeView_GetRoot(tree);
         set.state = TVIS_SELECTED;
         set.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
         TreeView_SetItem(tree, &set);
       },
       TVN_SELCHANGED},
      {"a row set selected by code", "SysListView32", LVS_REPORT, report_list,
       [](HWND lv) {
         LVITEM set{};
         set.mask = LVIF_STATE;
         set.iItem = 1;
         set.state = LVIS_SELECTED;
         set.stateMask = LVIS_SELECTED;
         ListView_SetItem(lv, &set);
       },
       LVN_ITEMCHANGED},
      {"a tab selected by code", "SysTabControl32", 0, three_tabs, [](HWND tab) { TabCtrl_SetCurSel(tab, 2); },
       TCN_SELCHANGE},
      {"an owner-data row read", "SysListView32", LVS_REPORT | LVS_OWNERDATA,
       [](HWND lv) { ListView_SetItemCount(lv, 3); },
       [](HWND lv) {
         char buf[16];
         LVITEM it{};
         it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
         it.iItem = 1;
         it.pszText = buf;
         it.cchTextMax = sizeof buf;
         it.stateMask = LVIS_SELECTED;
         ListView_GetItem(lv, &it);
       },
       LVN_GETDISPINFO},
  };
  for (const Case& k : cases) {
    HWND c = make(k.cls, 30, k.style);
    ASSERT_NE(c, nullptr) << k.what;
    watch();
    k.prepare(c);
    codes.clear();
    int destroyed = 0;
    watch([&](const NMHDR* n) {
      if (n->code == k.destroy_on && n->hwndFrom == c && !destroyed++) DestroyWindow(c);
    });
    rec.log.clear();
    k.act(c);
    EXPECT_EQ(destroyed, 1) << k.what;
    EXPECT_FALSE(IsWindow(c)) << k.what;
    ASSERT_FALSE(codes.empty()) << k.what;
    EXPECT_EQ(codes.back(), k.destroy_on) << k.what << ": nothing after the notification that destroyed it";
    EXPECT_TRUE(rec.of(WM_MOUSEMOVE).empty()) << k.what;
    EXPECT_TRUE(rec.of(WM_LBUTTONUP).empty()) << k.what;
    EXPECT_TRUE(rec.of(WM_CONTEXTMENU).empty()) << k.what;
    EXPECT_TRUE(IsWindow(dlg)) << k.what;
  }
}

// Every change of the selected tab tells the notification window, whether
// the user or code made it; only an inserted tab is taken silently.
TEST_F(ListNotify, TabsTellEveryChangeOfTheSelectedTab) {
  HWND tab = make("SysTabControl32", 31, 0);
  int told = 0;
  watch([&](const NMHDR* n) {
    if (n->code == TCN_SELCHANGE && n->hwndFrom == tab) ++told;
  });
  TCITEM ti{};
  ti.mask = TCIF_TEXT;
  ti.pszText = (char*)"tab";
  struct Step {
    const char* what;
    std::function<void()> act;
    int told, cursel;
  } steps[] = {
      {"four tabs inserted",
       [&] {
         for (int i = 0; i < 4; ++i) TabCtrl_InsertItem(tab, i, &ti);
       },
       0, 0},
      {"TabCtrl_SetCurSel", [&] { TabCtrl_SetCurSel(tab, 2); }, 1, 2},
      {"the same tab again", [&] { TabCtrl_SetCurSel(tab, 2); }, 0, 2},
      {"a tab that does not exist", [&] { TabCtrl_SetCurSel(tab, 9); }, 0, 2},
      {"an insert before the selected tab", [&] { TabCtrl_InsertItem(tab, 0, &ti); }, 0, 3},
      {"a delete before the selected tab", [&] { TabCtrl_DeleteItem(tab, 0); }, 0, 2},
      {"the selected tab deleted: its neighbour", [&] { TabCtrl_DeleteItem(tab, 2); }, 1, 2},
      {"the selected last tab deleted", [&] { TabCtrl_DeleteItem(tab, 2); }, 1, 1},
      {"the user picks a tab", [&] { ShimTab_UserSelect(tab, 0); }, 1, 0},
      {"every tab deleted",
       [&] {
         TabCtrl_DeleteItem(tab, 1);
         TabCtrl_DeleteItem(tab, 0);
       },
       0, 0},
  };
  for (const Step& s : steps) {
    told = 0;
    s.act();
    EXPECT_EQ(told, s.told) << s.what;
    EXPECT_EQ(TabCtrl_GetCurSel(tab), s.cursel) << s.what;
  }
  // A selection made while the dialog hears of one is not told again.
  for (int i = 0; i < 3; ++i) TabCtrl_InsertItem(tab, i, &ti);
  told = 0;
  watch([&](const NMHDR* n) {
    if (n->code == TCN_SELCHANGE && ++told == 1) TabCtrl_SetCurSel(tab, 2);
  });
  TabCtrl_SetCurSel(tab, 1);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
}

// A column order the user made by dragging a header is the model's: the order
// array, hit tests and the sub-item of a click follow it. Taken only with
// header drag-and-drop on, and only as a whole order of the columns.
TEST_F(ListNotify, TheUsersColumnOrderIsTakenWithHeaderDragAndDropOn) {
  struct Case {
    const char* what;
    bool drag_drop;
    std::vector<int> dragged, order;
  } cases[] = {
      {"drag-and-drop on", true, {2, 0, 1}, {2, 0, 1}},
      {"drag-and-drop off", false, {2, 0, 1}, {0, 1, 2}},
      {"not an order", true, {2, 2, 1}, {0, 1, 2}},
      {"too few columns", true, {1, 0}, {0, 1, 2}},
  };
  for (const Case& k : cases) {
    HWND lv = report_list(make("SysListView32", 32, LVS_REPORT));
    ListView_SetExtendedListViewStyleEx(lv, LVS_EX_HEADERDRAGDROP, k.drag_drop ? (DWORD)LVS_EX_HEADERDRAGDROP : 0u);
    ShimList_UserOrderColumns(lv, k.dragged);
    std::vector<int> order(3);
    ASSERT_TRUE(ListView_GetColumnOrderArray(lv, 3, order.data()));
    EXPECT_EQ(order, k.order) << k.what;
    // The leftmost 60 pixels show the first column of the order.
    int y = SHIM_GetListViewHeaderHeight(lv) + 3;
    LVHITTESTINFO ht{};
    ht.pt = POINT{10, y};
    EXPECT_EQ(ListView_SubItemHitTest(lv, &ht), 0) << k.what;
    EXPECT_EQ(ht.iSubItem, k.order[0]) << k.what;
    codes.clear();
    int clicked = -1;
    watch([&](const NMHDR* n) {
      if (n->code == NM_CLICK) clicked = ((const NMLISTVIEW*)n)->iSubItem;
    });
    ShimList_MouseDown(lv, 1, 70, y, 0);
    ShimList_MouseUp(lv, 1, 70, y, 0);
    EXPECT_EQ(clicked, k.order[1]) << k.what;
    DestroyWindow(lv);
  }
}

}  // namespace
