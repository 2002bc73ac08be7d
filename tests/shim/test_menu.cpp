// Menus: the model, menu lists and resources, commands and popup menus.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "recorder.h"
#include "shim/app.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/platform.h"
#include "shim/uiplatform.h"

namespace {

// Exercises the menu layer through its Win32-style calls: menus are built from rows or item by
// item, then searched, changed, chosen from and destroyed. Results are read back from the items
// themselves or from the window messages that the shared Recorder logs. The fixture destroys
// leftover frames and clears the log and the popup script after each test, but it knows nothing of
// menus, so the tests must release those themselves. Titles are compared through title_at, which
// reads an item by position and gives "-" for a separator.
std::string title_at(HMENU m, int pos) {
  char buf[64] = "x";
  MENUITEMINFO mi{};
  mi.fMask = MIIM_TYPE;
  mi.dwTypeData = buf;
  mi.cch = sizeof buf;
  EXPECT_TRUE(GetMenuItemInfo(m, (UINT)pos, TRUE, &mi));
  return mi.fType == MFT_SEPARATOR ? "-" : buf;
}

// The host's menu resource rows.
const SHIM_MenuListRow kHostRows[] = {
    {"/.BO^O:&File", 0, 0}, {"Preferences...", 40006, 0}, {"&Quit", 40007, 0}, {"EN%%%^:", 0, 0},
    {"/.BO^O:&Help", 0, 0}, {"&About", 40005, 0},         {"EN%%%^:", 0, 0},
};

class Menus : public ::testing::Test {
 protected:
  // Frames go first, so whatever their destruction logs is wiped by the clear that follows. The
  // script is emptied too, since a leftover choice could answer a popup in a later test.
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
    ShimUiPlatform_Get()->script_popup.clear();
  }
  Recorder& rec = Recorder::get();
};

TEST_F(Menus, ItemTextDropsAcceleratorsAndAmpersands) {
  // A tab ends the text, so "Save\tCtrl+S" gives "Save". A single ampersand is dropped, even as
  // the last character, while a doubled one leaves one literal ampersand. Null gives an empty
  // string.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"&File", "File"}, {"Save\tCtrl+S", "Save"}, {"A&&B", "A&B"}, {"End&", "End"}, {nullptr, ""}};
  for (const Case& c : cases) EXPECT_EQ(SHIM_MenuText(c.in), c.out) << (c.in ? c.in : "null");
  // Long text is cut at 1023 characters rather than refused.
  EXPECT_EQ(SHIM_MenuText(std::string(3000, 'a').c_str()).size(), 1023u);
}

TEST_F(Menus, MenuListBuildsTheTreeAndCountsRows) {
  HMENU bar = CreatePopupMenu();
  // The result counts rows consumed, not items made: two opening rows, three commands and two
  // closing rows make 7, although the bar itself gets only two items.
  EXPECT_EQ(SHIM_GenerateMenuFromList(bar, kHostRows, 7), 7);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(title_at(bar, 0), "File");
  EXPECT_EQ(title_at(bar, 1), "Help");
  EXPECT_EQ(GetMenuItemID(bar, 0), -1) << "an item with a submenu";
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  // The submenu takes its title from the row that opened it, cleaned in the same way as item text.
  EXPECT_EQ(file->title, "File");
  ASSERT_EQ(GetMenuItemCount(file), 2);
  EXPECT_EQ(GetMenuItemID(file, 0), 40006);
  EXPECT_EQ(title_at(file, 1), "Quit");
  EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 1), 0), 40005);
  // An id of 0 is also what a separator gives, so 0 alone does not prove that an item exists; -1
  // marks a submenu.
  EXPECT_EQ(GetMenuItemID(bar, 5), 0) << "past the end";
  DestroyMenu(bar);

  // A submenu without its closing row takes every remaining row; the count
  // never exceeds the rows given.
  const SHIM_MenuListRow open[] = {{"A", 1, 0}, {"/.BO^O:Sub", 0, 0}, {nullptr, 0, 0}, {"Grey", 3, 1}};
  HMENU m = CreatePopupMenu();
  EXPECT_EQ(SHIM_GenerateMenuFromList(m, open, 4), 4);
  // "A" and "Sub" land in m. The row with the null name and "Grey" come after the opening row, so
  // both land in Sub.
  ASSERT_EQ(GetMenuItemCount(m), 2);
  HMENU sub = GetSubMenu(m, 1);
  ASSERT_EQ(GetMenuItemCount(sub), 2);
  EXPECT_EQ(GetMenuItemID(sub, 0), 0) << "a separator";
  EXPECT_EQ(title_at(sub, 0), "-");
  MENUITEMINFO mi{};
  mi.fMask = MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfo(m, 3, FALSE, &mi)) << "found by command inside the submenu";
  // The 1 in the third field of the "Grey" row arrives as the grayed state.
  EXPECT_EQ(mi.fState, (UINT)MFS_GRAYED);
  DestroyMenu(m);
}

TEST_F(Menus, FindDeleteInsertAndStates) {
  // After the setup m holds One (7), Sub and Twin (8), and Sub holds Inner (9) and another Twin
  // (8). The duplicate command 8 shows which item a search by command meets first.
  HMENU m = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "One", 7, 0);
  HMENU sub = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(sub, "Inner", 9, 0);
  SHIM_Menu_AddMenuItem(sub, "Twin", 8, 0);
  // Position -1 appends. With MF_POPUP the id argument carries the submenu's handle instead of a
  // command, hence the cast.
  SHIM_InsertMenu(m, -1, MF_BYPOSITION | MF_POPUP, (UINT_PTR)sub, "&Sub");
  SHIM_Menu_AddMenuItem(m, "Twin", 8, 0);
  EXPECT_EQ(sub->title, "Sub");

  // Command 9 exists only inside sub, so these calls on m must search downwards. Check mark and
  // graying are separate bits and add up in the state read below.
  EXPECT_TRUE(CheckMenuItem(m, 9, MF_CHECKED));
  EXPECT_TRUE(EnableMenuItem(m, 9, MF_GRAYED));
  MENUITEMINFO mi{};
  mi.fMask = MIIM_STATE | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(m, 9, FALSE, &mi));
  EXPECT_EQ(mi.fState, (UINT)(MFS_CHECKED | MFS_GRAYED));
  // This clears the gray bit set above but must not touch the check mark, so checked plus grayed
  // becomes checked alone.
  EXPECT_TRUE(EnableMenuItem(m, 9, 2)) << "2 alone leaves the item enabled";
  ASSERT_TRUE(GetMenuItemInfo(m, 9, FALSE, &mi));
  EXPECT_EQ(mi.fState, (UINT)MFS_CHECKED);
  EXPECT_FALSE(CheckMenuItem(m, 1234, MF_CHECKED)) << "no such command";
  EXPECT_FALSE(CheckMenuItem(nullptr, 9, MF_CHECKED));

  // The menu itself is searched before its submenus.
  EXPECT_TRUE(DeleteMenu(m, 8, MF_BYCOMMAND));
  // Sub stands before m's own Twin, so a plain depth-first walk would have deleted the inner one.
  // Here m shrinks from 3 to 2 while sub keeps both items.
  EXPECT_EQ(GetMenuItemCount(m), 2);
  EXPECT_EQ(GetMenuItemCount(sub), 2);
  EXPECT_TRUE(DeleteMenu(m, 8, MF_BYCOMMAND)) << "then depth first";
  EXPECT_EQ(GetMenuItemCount(sub), 1);
  // Only positions 0 and 1 are left in m, so 5 is refused and nothing is removed.
  EXPECT_FALSE(DeleteMenu(m, 5, MF_BYPOSITION));

  // Inserting before an unknown command appends.
  MENUITEMINFO add{};
  add.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA;
  add.wID = 11;
  add.dwItemData = 0xABC;
  add.dwTypeData = (char*)"Last";
  InsertMenuItem(m, 999, FALSE, &add);
  // No item has command 999, so the new one follows One and Sub, at position 2.
  EXPECT_EQ(GetMenuItemID(m, 2), 11);
  // Only the id changes; item 12 gets the same text and data as item 11.
  add.wID = 12;
  InsertMenuItem(m, 7, FALSE, &add);
  EXPECT_EQ(GetMenuItemID(m, 0), 12) << "before the item with command 7";
  // The structure is reset so that the data checked below can come only from this query.
  mi = MENUITEMINFO{};
  mi.fMask = MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfo(m, 11, FALSE, &mi));
  EXPECT_EQ(mi.dwItemData, 0xABCu);
  EXPECT_TRUE(SetMenuItemText(m, 11, MF_BYCOMMAND, "&Renamed\tF2"));
  // Item 12 went in at the front and pushed item 11 from position 2 to 3. The new text goes
  // through the same cleaning: the ampersand and everything from the tab on are gone.
  EXPECT_EQ(title_at(m, 3), "Renamed");
  DestroyMenu(m);
}

TEST_F(Menus, CommandsReachTheirWindowAndCopiesKeepTheirTargets) {
  HWND dlg = make_recorded_frame();
  HMENU m = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "Open", 100, 0);
  // Order matters for this case: "Open" is already in the menu and gets the destination from this
  // call, while "Save" and "Off" are added later and have to pick it up from the menu.
  SHIM_SetMenuDestination(m, dlg);
  SHIM_Menu_AddMenuItem(m, "Save", 101, 0);  // joins the menu's destination
  SHIM_Menu_AddMenuItem(m, "Off", 102, 1);
  ShimMenu_Choose(m, 1);
  ShimMenu_Choose(m, 2);  // grayed: nothing
  // The copy is given no destination of its own, so the command 100 chosen from it can reach dlg
  // only through the copied target.
  HMENU copy = SHIM_DuplicateMenu(m);
  ShimMenu_Choose(copy, 0);
  auto cmds = rec.of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].wp, 101u);
  EXPECT_EQ(cmds[1].wp, 100u);
  EXPECT_EQ(cmds[0].lp, 0);

  // A window keeps its menu alive; destroying the window lets go of it.
  EXPECT_TRUE(SetMenu(dlg, copy));
  EXPECT_EQ(GetMenu(dlg), copy);
  // One reference belongs to the creator and one to the window. After the window is destroyed the
  // creator's is left, so DestroyMenu is still owed.
  EXPECT_EQ(copy->refs, 2);
  DestroyWindow(dlg);
  EXPECT_EQ(copy->refs, 1);
  ShimMenu_Choose(copy, 0);  // the window is gone: nothing happens
  EXPECT_EQ(rec.of(WM_COMMAND).size(), 2u);
  DestroyMenu(copy);
  DestroyMenu(m);
}

TEST_F(Menus, PopupMenuReturnsOrSendsTheChosenCommand) {
  HWND dlg = make_recorded_frame();
  HMENU m = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "A", 201, 0);
  SHIM_Menu_AddMenuItem(m, "B", 202, 0);
  ShimUiPlatform* ui = ShimUiPlatform_Get();
  // The script stands in for the user: it names the position to pick, so 1 means "B" with command
  // 202, and -1 below means that the menu was dismissed.
  ui->script_popup = {1};
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, dlg, nullptr), 202);
  // With TPM_RETURNCMD the choice comes back only as the result. The window still hears
  // WM_INITMENUPOPUP, with the menu in its first parameter.
  EXPECT_TRUE(rec.of(WM_COMMAND).empty());
  ASSERT_EQ(rec.of(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_EQ((HMENU)rec.of(WM_INITMENUPOPUP)[0].wp, m);

  ui->script_popup = {0};
  // Without the flag the result is just 1 for success, and the command travels as a WM_COMMAND
  // message.
  EXPECT_EQ(TrackPopupMenu(m, 0, 10, 10, 0, dlg, nullptr), 1);
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, 201u);

  ui->script_popup = {-1};
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, dlg, nullptr), 0) << "dismissed";
  EXPECT_EQ(TrackPopupMenu(nullptr, 0, 0, 0, 0, dlg, nullptr), 0);
  DestroyMenu(m);
}

// The window destroys the menu while it hears that the menu opens: the popup
// keeps the menu until it is over, and the choice still reaches the window.
TEST_F(Menus, PopupMenuDestroyedWhileTrackedIsKeptUntilTheEnd) {
  HWND dlg = make_recorded_frame();
  for (DWORD flags : {(DWORD)TPM_RETURNCMD, 0u}) {
    SCOPED_TRACE(flags);
    // Each pass starts with an empty log, so the single WM_COMMAND counted below belongs to this
    // pass.
    rec.clear();
    HMENU m = CreatePopupMenu();
    SHIM_Menu_AddMenuItem(m, "A", 201, 0);
    SHIM_Menu_AddMenuItem(m, "B", 202, 0);
    // The hook gives up the test's own reference while the popup is opening, leaving the menu to
    // whatever reference the popup holds.
    rec.hooks[dlg] = [m](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
      if (msg == WM_INITMENUPOPUP && (HMENU)wp == m) DestroyMenu(m);
      return false;
    };
    ShimUiPlatform_Get()->script_popup = {1};
    // After this call m must not be touched again: the hook has already destroyed it, which is why
    // no DestroyMenu follows.
    int r = TrackPopupMenu(m, flags, 10, 10, 0, dlg, nullptr);
    if (flags == TPM_RETURNCMD) {
      EXPECT_EQ(r, 202);
    } else {
      EXPECT_EQ(r, 1);
      ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
      EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, 202u);
    }
  }
}

SHIM_MenuResourceIndex* g_head = nullptr;
void fill_host_menu(HMENU m) { SHIM_GenerateMenuFromList(m, kHostRows, 7); }

TEST_F(Menus, LoadMenuFindsItsResource) {
  SHIM_MenuResourceIndex other{40003, nullptr, nullptr};
  // The entries form a linked list, with host in front and other behind it, so finding 40003 means
  // walking past the first entry.
  SHIM_MenuResourceIndex host{40004, fill_host_menu, &other};
  g_head = &host;
  HMENU m = SHIM_LoadMenu(g_head, 40004);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  // An entry without a fill function still counts as found and gives an empty menu. Only an
  // unknown id gives null.
  HMENU empty = SHIM_LoadMenu(g_head, 40003);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetMenuItemCount(empty), 0);
  EXPECT_EQ(SHIM_LoadMenu(g_head, 1), nullptr);
  DestroyMenu(m);
  DestroyMenu(empty);
}

// SetMenu makes the view its menu's destination; the menu it had before sends
// nothing any more.
TEST_F(Menus, SetMenuSendsTheMenusCommandsToTheView) {
  HWND v = make_recorded_frame();
  HMENU first = CreatePopupMenu(), second = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(first, "One", 301, 0);
  SHIM_Menu_AddMenuItem(second, "Two", 302, 0);
  ASSERT_TRUE(SetMenu(v, first));
  ShimMenu_Choose(first, 0);
  ASSERT_TRUE(SetMenu(v, second));
  ShimMenu_Choose(first, 0);
  ShimMenu_Choose(second, 0);
  // Three choices give two messages: the second choice from first came after it was replaced, so
  // it is dropped.
  auto cmds = rec.of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].wp, 301u);
  EXPECT_EQ(cmds[1].wp, 302u);
  DestroyMenu(first);
  DestroyMenu(second);
}

// A destroyed view is forgotten by every menu that sent to it, so a window
// made later at the same address hears nothing of them.
TEST_F(Menus, MenusForgetADestroyedView) {
  HWND v = make_recorded_frame();
  HMENU m = CreatePopupMenu(), sub = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(sub, "Deep", 402, 0);
  SHIM_Menu_AddMenuItem(m, "Top", 401, 0);
  SHIM_InsertMenu(m, -1, MF_POPUP, (UINT_PTR)sub, "Sub");
  SHIM_SetMenuDestination(m, v);
  HMENU copy = SHIM_DuplicateMenu(m);  // a copy keeps the targets
  // Kept only to compare addresses later; it must not be used as a window after the next line.
  HWND gone = v;
  DestroyWindow(v);
  for (HMENU menu : {m, copy}) {
    // The view can be remembered in three places: the menu's delegate, its item and the item
    // inside the submenu. All three must be cleared, in the copy as well as in the original.
    EXPECT_EQ(menu->delegate, nullptr);
    EXPECT_EQ(menu->items[0].window, nullptr);
    EXPECT_EQ(GetSubMenu(menu, 1)->items[0].window, nullptr);
  }
  // Windows made now may take the freed address (not under the sanitizers,
  // which keep freed memory aside).
  std::vector<HWND> made;
  for (int i = 0; i < 16; ++i) made.push_back(make_recorded_frame());
  rec.clear();
  for (HMENU menu : {m, copy}) {
    ShimMenu_Choose(menu, 0);
    ShimMenu_Choose(GetSubMenu(menu, 1), 0);
  }
  EXPECT_TRUE(rec.of(WM_COMMAND).empty())
      << (std::find(made.begin(), made.end(), gone) != made.end() ? "address reused" : "");
  DestroyMenu(m);
  DestroyMenu(copy);
}

// A key window's menu is the main menu: SetMenu with null empties it (its key
// equivalents stop), and a view destroyed while its menu is the main menu
// takes the main menu with it.
TEST_F(Menus, KeyWindowMenuIsTheMainMenuUntilNullOrDestroyed) {
  HMENU before = SHIM_GetCurrentMenu();
  // The extra reference keeps the earlier main menu alive while this test replaces it, so it can
  // be put back at the end.
  ShimMenu_Retain(before);
  HWND v = make_recorded_frame();
  ShowWindow(v, SW_SHOW);
  ASSERT_EQ(ShimPlatform_Get()->key_frame(), ShimWindow_Frame(v));
  SetFocus(v);
  HMENU m = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "Keyed", 501, 0);
  // The key and flags here must match those of the key event sent below for the command to fire.
  SetMenuItemModifier(m, 501, MF_BYCOMMAND, 'K', FVIRTKEY | FCONTROL);
  ASSERT_TRUE(SetMenu(v, m));
  EXPECT_EQ(SHIM_GetCurrentMenu(), m);
  EXPECT_TRUE(ShimApp_KeyEvent(true, 'K', FVIRTKEY | FCONTROL, nullptr));
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);

  ASSERT_TRUE(SetMenu(v, nullptr));
  EXPECT_EQ(SHIM_GetCurrentMenu(), nullptr);
  // m still exists and still has its key equivalent, but it is no longer the main menu, so the
  // same key finds nothing.
  EXPECT_FALSE(ShimApp_KeyEvent(true, 'K', FVIRTKEY | FCONTROL, nullptr));
  EXPECT_EQ(rec.of(WM_COMMAND).size(), 1u);

  ASSERT_TRUE(SetMenu(v, m));
  EXPECT_EQ(SHIM_GetCurrentMenu(), m);
  DestroyWindow(v);
  EXPECT_EQ(SHIM_GetCurrentMenu(), nullptr);
  DestroyMenu(m);
  // The old menu is restored before the extra reference is dropped, so it cannot go away in
  // between.
  SHIM_SetCurrentMenu(before);
  ShimMenu_Release(before);
}

}  // namespace
