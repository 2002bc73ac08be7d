// Messages to the layer's controls and their notifications to the dialog.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "recorder.h"

namespace {

// Sends messages and simulated user actions to controls of one dialog and checks both the
// controls' state and what the dialog hears. SetUp empties the shared Recorder and makes a fresh
// recorded frame, control() hangs controls on it, and the frame's messages land in the Recorder,
// from which rec.of() picks them by number. Changes made by message should leave no notification
// there, while ShimControl_Action, which stands for the user's act, should. TearDown destroys the
// frames before it clears the Recorder, since destruction is logged as well.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::get().clear();
    dlg = make_recorded_frame();
  }
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
  }
  HWND control(ShimKind kind, int id, int style = 0) {
    return ShimControl_Create(kind, dlg, id, "", style, 0, 0, 100, 20);
  }
  Recorder& rec = Recorder::get();
  HWND dlg = nullptr;
};

// Both kinds go through the same steps, as they must answer these messages alike. The list is
// destroyed at the end of each round because the next one uses id 40008 again, and
// SHIM_CB_GetCurSel finds its control by id.
TEST_F(Controls, PopupListEmulation) {
  for (ShimKind kind : {ShimKind::PopupList, ShimKind::ComboBox}) {
    HWND list = control(kind, 40008);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), -1);
    for (const char* s : {"a", "b", "c"}) SendMessage(list, CB_ADDSTRING, 0, (LPARAM)s);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), -1) << "adding selects nothing";
    EXPECT_EQ(SendMessage(list, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "b"), 1);
    EXPECT_EQ(SendMessage(list, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "x"), -1);
    EXPECT_EQ(SendMessage(list, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "A"), 0) << "case does not matter";
    // After item 0 only "b" and "c" are looked at; the search does not go round to the start
    // again.
    EXPECT_EQ(SendMessage(list, CB_FINDSTRINGEXACT, 0, (LPARAM) "a"), -1) << "the search starts after wParam";
    EXPECT_EQ(SendMessage(list, CB_FINDSTRINGEXACT, (WPARAM)-1, 0), -1);
    SendMessage(list, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SHIM_CB_GetCurSel(dlg, 40008), 2);
    // CB_GETLBTEXT takes no buffer size, so the buffer gets its length from this answer, which
    // must leave room for "c" and its terminator.
    LRESULT len = SendMessage(list, CB_GETLBTEXTLEN, 2, 0);
    ASSERT_GE(len, 2);
    std::vector<char> buf((size_t)len, 'x');
    EXPECT_EQ(SendMessage(list, CB_GETLBTEXT, 2, (LPARAM)buf.data()), 1);
    EXPECT_STREQ(buf.data(), "c");
    // With three items index 3 is the first missing one; the call fails and also empties the
    // buffer, so the "c" from before does not linger.
    EXPECT_EQ(SendMessage(list, CB_GETLBTEXT, 3, (LPARAM)buf.data()), -1);
    EXPECT_STREQ(buf.data(), "");
    // Below, just past and far past the valid indexes 0 to 2: the answer is 1 even though the
    // count stays 3 and item 2 stays selected.
    for (WPARAM bad : {(WPARAM)-1, (WPARAM)3, (WPARAM)INT_MAX})
      EXPECT_EQ(SendMessage(list, CB_DELETESTRING, bad, 0), 1) << (INT_PTR)bad;
    EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 3) << "a missing item's removal removes nothing";
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 2);
    SendMessage(list, CB_SETCURSEL, (WPARAM)-1, 0);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), -1);
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessage(list, CB_GETLBTEXTLEN, 0, 0), -1);
    DestroyWindow(list);
  }
  EXPECT_TRUE(rec.of(WM_COMMAND).empty()) << "changes made by code notify nothing";
}

TEST_F(Controls, ItemTextIsCutToTheGivenSizeAndDataFollowsItsItem) {
  HWND list = control(ShimKind::ComboBox, 7);
  SHIM_CB_AddString(dlg, 7, "first");
  SHIM_CB_AddString(dlg, 7, "third");
  SHIM_CB_SetItemData(dlg, 7, 0, 100);
  SHIM_CB_SetItemData(dlg, 7, 1, 300);
  SHIM_CB_SetCurSel(dlg, 7, 1);
  // Inserting at 1 moves "third" from index 1 to 2, and its data 300 and the selection go along,
  // which leaves the data 100, 0, 300.
  EXPECT_EQ(SendMessage(list, CB_INSERTSTRING, 1, (LPARAM) "second"), 1);
  EXPECT_EQ(SHIM_CB_GetItemData(dlg, 7, 0), 100);
  EXPECT_EQ(SHIM_CB_GetItemData(dlg, 7, 1), 0) << "the new item's data is at its own index";
  EXPECT_EQ(SHIM_CB_GetItemData(dlg, 7, 2), 300);
  EXPECT_EQ(SHIM_CB_GetCurSel(dlg, 7), 2) << "the selection stays on its item";
  char small[4] = "zzz";
  EXPECT_EQ(SHIM_CB_GetItemText(dlg, 7, 1, small, sizeof small), 1);
  EXPECT_STREQ(small, "sec");
  // Without a buffer the call answers how much room to reserve: the 6 letters of "second" plus 64,
  // so 70.
  EXPECT_EQ(SHIM_CB_GetItemText(dlg, 7, 1, nullptr, 0), 6 + 64);
  EXPECT_EQ(SHIM_CB_GetItemText(dlg, 7, 9, small, sizeof small), -1);
  EXPECT_EQ(SHIM_CB_GetItemText(dlg, 99, 0, small, sizeof small), -1);
  SendMessage(list, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(SHIM_CB_GetItemData(dlg, 7, 1), 300);
  // Not an exact search: "THI" matches the start of "third", which stands at 1 since "first" was
  // deleted.
  EXPECT_EQ(SHIM_CB_FindString(dlg, 7, -1, "THI", false), 1);
}

TEST_F(Controls, SortedListsInsertAtTheirPlace) {
  HWND list = control(ShimKind::PopupList, 8, CBS_SORT);
  for (const char* s : {"m", "c", "x", "a", "m"}) SendMessage(list, CB_ADDSTRING, 0, (LPARAM)s);
  std::string order;
  for (const ShimComboItem& it : list->items) order += it.text;
  EXPECT_EQ(order, "acmmx");
}

TEST_F(Controls, ButtonsAndCheckBoxesNotifyTheirDialogOnlyWhenTheUserActs) {
  HWND ok = control(ShimKind::Button, IDOK, BS_PUSHBUTTON);
  HWND box = control(ShimKind::Button, 40020, BS_AUTOCHECKBOX);
  HWND tri = control(ShimKind::Button, 40021, BS_AUTO3STATE);
  SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), 1);
  SendMessage(box, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), 1) << "a two-state box shows mixed as on";
  SendMessage(tri, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 40021), 2);
  CheckDlgButton(dlg, 40021, BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 40021), 0);
  EXPECT_TRUE(rec.of(WM_COMMAND).empty());

  box->check = 0;  // the platform reports the user's click with the new state in place
  ShimControl_Action(box, false);
  ShimControl_Action(ok, false);
  auto cmds = rec.of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 2u);
  // The high word holds the code and the low word the id; BN_CLICKED is 0, so the value is just
  // 40020.
  EXPECT_EQ(cmds[0].wp, (WPARAM)((BN_CLICKED << 16) | 40020));
  EXPECT_EQ(cmds[0].lp, (LPARAM)box);
  EXPECT_EQ(cmds[1].wp, (WPARAM)IDOK);
  EXPECT_EQ(GetWindowLong(box, GWL_STYLE), BS_AUTOCHECKBOX | WS_CHILD);
  EXPECT_EQ(GetWindowLong(tri, GWL_STYLE), BS_AUTO3STATE | WS_CHILD);
}

TEST_F(Controls, OtherControlsReportTheirOwnCodes) {
  HWND list = control(ShimKind::PopupList, 40009);
  HWND slider = control(ShimKind::Slider, 40030);
  HWND label = control(ShimKind::Label, 40031);
  HWND combo = control(ShimKind::ComboBox, 40032);
  ShimControl_Action(list, false);
  ShimControl_Action(slider, false);
  ShimControl_Action(label, true);
  ShimControl_Action(combo, false);
  ShimControl_Notify(combo, CBN_EDITCHANGE);
  auto cmds = rec.of(WM_COMMAND);
  // Five calls give three commands: the slider speaks through WM_HSCROLL instead, and the two
  // calls on the combo box add one between them.
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(HIWORD(cmds[0].wp), CBN_SELCHANGE);
  EXPECT_EQ(LOWORD(cmds[0].wp), 40009);
  EXPECT_EQ(HIWORD(cmds[1].wp), STN_DBLCLK);
  EXPECT_EQ(HIWORD(cmds[2].wp), CBN_EDITCHANGE);
  ASSERT_EQ(rec.of(WM_HSCROLL).size(), 1u);
  EXPECT_EQ(rec.of(WM_HSCROLL)[0].lp, (LPARAM)slider);
}

TEST_F(Controls, RadioButtonsClearTheirGroupUpToItsBounds) {
  HWND r[5];
  int styles[5] = {BS_AUTORADIOBUTTON | WS_GROUP, BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON | WS_GROUP,
                   BS_AUTORADIOBUTTON};
  for (int i = 0; i < 5; ++i) {
    r[i] = control(ShimKind::Button, 100 + i, styles[i]);
    // BM_SETCHECK leaves the neighbours alone, so all five are on before the click.
    SendMessage(r[i], BM_SETCHECK, BST_CHECKED, 0);
  }
  // The click on the second clears back to the WS_GROUP of r[0] and forward to just before that of
  // r[3], so 1 1 1 1 1 becomes 0 1 0 1 1.
  ShimControl_Action(r[1], false);
  int checks[5];
  for (int i = 0; i < 5; ++i) checks[i] = (int)SendMessage(r[i], BM_GETCHECK, 0, 0);
  EXPECT_EQ(std::vector<int>(checks, checks + 5), (std::vector<int>{0, 1, 0, 1, 1}));
  EXPECT_EQ(GetWindowLong(r[0], GWL_STYLE), BS_AUTORADIOBUTTON | WS_GROUP | WS_CHILD);
}

TEST_F(Controls, SearchesThatStartAtOrPastTheLastItemFindNothing) {
  for (ShimKind kind : {ShimKind::PopupList, ShimKind::ComboBox}) {
    HWND list = control(kind, 40008);
    for (const char* s : {"a", "b"}) SendMessage(list, CB_ADDSTRING, 0, (LPARAM)s);
    // The items are 0 and 1, so a search after 1 has nothing left. With INT_MAX the next index
    // would not fit an int, so it must not be worked out by plain addition.
    for (WPARAM start : {(WPARAM)1, (WPARAM)2, (WPARAM)INT_MAX}) {
      // An empty text matches any item, so only the start can make this search fail.
      EXPECT_EQ(SendMessage(list, CB_FINDSTRING, start, (LPARAM) ""), CB_ERR) << start;
      EXPECT_EQ(SendMessage(list, CB_FINDSTRINGEXACT, start, (LPARAM) "a"), CB_ERR) << start;
      EXPECT_EQ(SHIM_CB_FindString(dlg, 40008, (int)start, "b", true), CB_ERR) << start;
    }
    EXPECT_EQ(SendMessage(list, CB_FINDSTRING, 0, (LPARAM) ""), 1) << "a search from the first item still goes on";
    DestroyWindow(list);
  }
}

// A click on a radio button leaves it on, also when it was on already, and
// turns off the others of its group.
TEST_F(Controls, ClickedRadioButtonIsOnWhateverItWasBefore) {
  const struct {
    int before[2];                             // the marks as the click on the first reports it
  } cases[] = {{{1, 0}}, {{0, 1}}, {{0, 0}}};  // {0, 0}: the click took the mark of a radio that was on
  for (const auto& c : cases) {
    HWND a = control(ShimKind::Button, 100, BS_AUTORADIOBUTTON | WS_GROUP);
    HWND b = control(ShimKind::Button, 101, BS_AUTORADIOBUTTON);
    SendMessage(a, BM_SETCHECK, c.before[0], 0);
    SendMessage(b, BM_SETCHECK, c.before[1], 0);
    // Drops what creation and the two settings logged, so that the one WM_COMMAND below must come
    // from the click.
    rec.clear();
    ShimControl_Action(a, false);
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_CHECKED) << c.before[0] << c.before[1];
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_UNCHECKED) << c.before[0] << c.before[1];
    ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)100) << "BN_CLICKED (0) from id 100";
    DestroyWindow(a);
    DestroyWindow(b);
  }
}

TEST_F(Controls, SlidersAndRanges) {
  HWND s = control(ShimKind::Slider, 50);
  // MAKELONG packs the lowest value, 0, in the low word and the highest, 100, in the high word.
  EXPECT_EQ(SendMessage(s, TBM_SETRANGE, 1, MAKELONG(0, 100)), 1);
  EXPECT_EQ(s->slider_max, 100);
  SHIM_TB_SetPos(dlg, 50, 42);
  EXPECT_EQ(SHIM_TB_GetPos(dlg, 50), 42);
  EXPECT_EQ(SendMessage(s, 0x401, 0, 0), 0);
  EXPECT_EQ(SendMessage(s, CB_GETCOUNT, 0, 0), 0) << "a message of the wrong kind answers 0";
  EXPECT_TRUE(rec.of(WM_HSCROLL).empty());
}

}  // namespace
