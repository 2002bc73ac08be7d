// List views, list boxes, tree views, tab controls and progress bars, made by
// the control factory and driven headless: their messages, models, sorting and
// the notifications their dialog gets.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "base/heapbuf.h"
#include "dialog_test.h"
#include "shim/factory.h"
#include "shim/hostview.h"
#include "shim/lists.h"
#include "shim/platform.h"

namespace {

// Drives list views, list boxes, trees, tabs and progress bars through messages and simulated user
// input, and checks both what they store and what they tell their dialog. The fixture makes each
// control as a child of the recorded dialog. The dialog's hook copies WM_NOTIFY records into seen,
// from which notes() picks those of one code; other messages are read back from the recorder's
// log. The hook has to be installed before the action under test, because seen stays empty until
// then, and installing another replaces it. The row set behind large selections is also tested
// alone, against a plain std::set.
class Lists : public RecordedDialog {
 protected:
  HWND make(const char* cls, int id, int style, int x = 10, int y = 20, int w = 200, int h = 100) {
    return SHIM_MakeControl("", id, cls, style, x, y, w, h, 0);
  }
  // The WM_NOTIFY records of one code, copied while they were delivered.
  std::vector<NMLISTVIEW> notes(int code) {
    std::vector<NMLISTVIEW> out;
    for (const NMLISTVIEW& n : seen)
      if (n.hdr.code == code) out.push_back(n);
    return out;
  }
  // Copies every WM_NOTIFY record the dialog gets (the records live on the sender's stack).
  void watch_notifications(std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> also = nullptr) {
    // The record is copied before also() runs, so the copy shows what the control sent and not
    // what the dialog filled in.
    rec.hooks[dlg] = [this, also](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
      if (m == WM_NOTIFY) {
        NMLISTVIEW n{};
        // A tab control sends a bare NMHDR, and copying a whole NMLISTVIEW from it would read past
        // the sender's record. The rest of n then stays zero. Tree and display-info records are
        // also read through this type, so for those the tests use the header alone.
        std::memcpy(&n, (const void*)lp, ((NMHDR*)lp)->code == TCN_SELCHANGE ? sizeof(NMHDR) : sizeof n);
        seen.push_back(n);
      }
      // The answer of also() is passed on as the hook's own; without one the hook returns false,
      // so that recording a message does not change how it is handled.
      return also ? also(h, m, wp, lp, r) : false;
    };
  }
  std::vector<NMLISTVIEW> seen;
};

// The cast drops const only because pszText serves for reading and writing alike; an insert takes
// the text as input. Both mask bits are set, so param is stored even when it is 0.
LVITEM item(int index, const char* text, LPARAM param = 0) {
  LVITEM it{};
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.iItem = index;
  it.pszText = (char*)text;
  it.lParam = param;
  return it;
}

// buf is not cleared first, so the empty string expected for a bad row depends on
// ListView_GetItemText writing the terminator. Texts beyond 63 characters would be cut.
std::string text_of(HWND lv, int row, int col) {
  char buf[64];
  ListView_GetItemText(lv, row, col, buf, sizeof buf);
  return buf;
}

// Sorting applies to LB_ADDSTRING alone: "apple" goes in front of "pear" and returns 0, while
// LB_INSERTSTRING puts "fig" after "zucchini". The rows are then apple, pear, zucchini, fig.
TEST_F(Lists, ListBoxAnswersItsMessages) {
  HWND lb = make("SysListView32_LB", 5, LBS_SORT);
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(SendMessage(lb, LB_ADDSTRING, 0, (LPARAM) "pear"), 0);
  EXPECT_EQ(SendMessage(lb, LB_ADDSTRING, 0, (LPARAM) "apple"), 0) << "a sorted list box adds in order";
  EXPECT_EQ(SendMessage(lb, LB_ADDSTRING, 0, (LPARAM) "zucchini"), 2);
  EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, 99, (LPARAM) "fig"), 3) << "an insert beyond the end goes to the end";
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(lb, LB_GETSEL, 1, 0), 1);
  EXPECT_EQ(SendMessage(lb, LB_GETSEL, 0, 0), 0);
  EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 9, 0), -1);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), -1) << "a row beyond the end clears the selection";
  char buf[32];
  EXPECT_EQ(SendMessage(lb, LB_GETTEXTLEN, 2, 0), 8);
  EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 2, (LPARAM)buf), 8);
  EXPECT_STREQ(buf, "zucchini");
  EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 4, (LPARAM)buf), -1);
  EXPECT_EQ(SendMessage(lb, LB_GETTEXTLEN, -1, 0), -1);
  // The data belongs to "apple" in row 0, so it must survive the deletion of "pear" in row 1.
  // Three rows are left, which makes index 3 the first one past the end in the loop below.
  SendMessage(lb, LB_SETITEMDATA, 0, 1234);
  EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 1, 0), 3) << "the rows left";
  for (WPARAM bad : {(WPARAM)-1, (WPARAM)3, (WPARAM)INT_MAX})
    EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, bad, 0), LB_ERR) << (INT_PTR)bad;
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 0, 0), 1234);
  EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 7, 0), 0);
  SendMessage(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(rec.of(WM_COMMAND).empty() && rec.of(WM_NOTIFY).empty()) << "changes made by code notify nothing";
}

// Item indexes no int holds, which a narrowing would take for item 0, item 1,
// -1 ("none" or "all") and the largest index: each is a bad index to every
// message of pop-up lists, combo boxes and list boxes that takes one (in
// wParam, or lParam for LB_SETSEL), answered with the error value and
// changing nothing.
// An index no int holds is answered as an index outside the items on the
// same side (past the end, or before the first), never as the item its low
// 32 bits would name.
TEST_F(Lists, ItemIndexesBeyondAnIntAreOutsideTheItems) {
  // With three items, 1000 and -1000 are ordinary ints outside the list. The answer to each wide
  // index is compared with the answer to its neighbour here, so the test needs no table of error
  // values for each message.
  const struct {
    INT_PTR wide, outside;
  } indexes[] = {{(INT_PTR)1 << 32, 1000},
                 {((INT_PTR)1 << 32) + 1, 1000},
                 {(INT_PTR)0xFFFFFFFFu, 1000},
                 {(INT_PTR)INT_MIN - 1, -1000}};
  char buf[64];
  struct Case {
    UINT msg;
    WPARAM wp;  // LB_SETSEL: select or not (its index goes in lParam); others: unused
    LPARAM lp;
  };
  // The wp of 0 in these cases is a placeholder that outcome() replaces with the index under test.
  const std::vector<Case> popup_cases = {
      {CB_INSERTSTRING, 0, (LPARAM) "new"},
      {CB_DELETESTRING, 0, 0},
      {CB_GETLBTEXT, 0, (LPARAM)buf},
      {CB_GETLBTEXTLEN, 0, 0},
      {CB_FINDSTRING, 0, (LPARAM) "b"},
      {CB_FINDSTRINGEXACT, 0, (LPARAM) "b"},
      {CB_SETCURSEL, 0, 0},
      {CB_GETITEMDATA, 0, 0},
      {CB_SETITEMDATA, 0, 99},
  };
  // LB_SETSEL is listed twice, to select and to deselect. The item selected at the start makes a
  // wrong deselection show up in the result.
  const std::vector<Case> listbox_cases = {
      {LB_INSERTSTRING, 0, (LPARAM) "new"},
      {LB_DELETESTRING, 0, 0},
      {LB_GETTEXT, 0, (LPARAM)buf},
      {LB_SETCURSEL, 0, 0},
      {LB_GETSEL, 0, 0},
      {LB_GETTEXTLEN, 0, 0},
      {LB_GETITEMDATA, 0, 0},
      {LB_SETITEMDATA, 0, 99},
      {LB_SETSEL, 1, 0},
      {LB_SETSEL, 0, 0},
  };
  // The messages of a kind of list: adding an item, its data and text, the
  // count, the selection (and how many are selected), one selection to start from.
  struct Family {
    const char* what;
    std::function<HWND()> make;
    UINT add, set_data, get_data, get_text, count, cursel, selcount;
    Case select;
    // A reference, so the case tables must outlive the families; both are declared earlier in the
    // same test.
    const std::vector<Case>& cases;
  };
  // Combo messages offer no count of selected items, so CB_GETCOUNT fills the selcount slot and
  // the outcome string keeps one shape for all families.
  auto popup = [&](const char* what, ShimKind kind) {
    return Family{what,           [this, kind] { return ShimControl_Create(kind, dlg, 40, "", 0, 0, 0, 100, 20); },
                  CB_ADDSTRING,   CB_SETITEMDATA,
                  CB_GETITEMDATA, CB_GETLBTEXT,
                  CB_GETCOUNT,    CB_GETCURSEL,
                  CB_GETCOUNT,    {CB_SETCURSEL, 2, 0},
                  popup_cases};
  };
  // LB_SETSEL starts the selection because it works for both styles; the index 2 stands in its
  // lParam.
  auto listbox = [&](const char* what, int style) {
    return Family{what,           [this, style] { return make("SysListView32_LB", 6, style); },
                  LB_ADDSTRING,   LB_SETITEMDATA,
                  LB_GETITEMDATA, LB_GETTEXT,
                  LB_GETCOUNT,    LB_GETCURSEL,
                  LB_GETSELCOUNT, {LB_SETSEL, 1, 2},
                  listbox_cases};
  };
  const Family families[] = {popup("pop-up list", ShimKind::PopupList), popup("combo box", ShimKind::ComboBox),
                             listbox("list box", 0), listbox("extended list box", LBS_EXTENDEDSEL)};
  for (const Family& f : families) {
    SCOPED_TRACE(f.what);
    // A list of items a, b, c with their data and the last selected, as the
    // message given index leaves it: its answer, then each item's text and
    // data, the count and the selection, as one string.
    auto outcome = [&f](const Case& c, INT_PTR index) {
      // A new list for each message keeps one case from leaving items or a selection behind for
      // the next.
      HWND list = f.make();
      for (const char* s : {"a", "b", "c"}) SendMessage(list, f.add, 0, (LPARAM)s);
      for (int i = 0; i < 3; ++i) SendMessage(list, f.set_data, i, 10 + i);
      SendMessage(list, f.select.msg, f.select.wp, f.select.lp);
      // LB_SETSEL keeps its select flag in wParam and takes the index in lParam; the other
      // messages take the index in wParam and keep their own lParam.
      bool in_lp = c.msg == LB_SETSEL;
      LRESULT r = SendMessage(list, c.msg, in_lp ? c.wp : (WPARAM)index, in_lp ? (LPARAM)index : c.lp);
      // A refused delete on the plain list box reads "-1: 2/1 a=10 b=11 c=12": the answer, the
      // selected row, the number selected, then the untouched items.
      std::string s = std::to_string(r) + ": " + std::to_string(SendMessage(list, f.cursel, 0, 0)) + "/" +
                      std::to_string(SendMessage(list, f.selcount, 0, 0));
      // The count is asked for again on each pass because the message may have added or removed an
      // item.
      for (int i = 0; i < SendMessage(list, f.count, 0, 0); ++i) {
        char text[64];
        SendMessage(list, f.get_text, i, (LPARAM)text);
        s += std::string(" ") + text + "=" + std::to_string(SendMessage(list, f.get_data, i, 0));
      }
      DestroyWindow(list);
      return s;
    };
    for (const Case& c : f.cases)
      for (const auto& i : indexes)
        EXPECT_EQ(outcome(c, i.wide), outcome(c, i.outside)) << std::hex << c.msg << " " << i.wide;
  }
}

TEST_F(Lists, OwnerDrawnListBoxAsksItsDialogToDrawEachRow) {
  HWND lb = make("SysListView32_LB", 4, LBS_OWNERDRAWFIXED);
  HWND plain = make("SysListView32_LB", 3, 0);
  for (HWND l : {lb, plain}) SendMessage(l, LB_ADDSTRING, 0, (LPARAM) "row");
  SendMessage(lb, LB_SETITEMDATA, 0, 77);
  DRAWITEMSTRUCT got{};
  rec.hooks[dlg] = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    // The structure is copied during the message, as its sender need not keep it once the call
    // returns.
    if (m == WM_DRAWITEM) got = *(DRAWITEMSTRUCT*)lp;
    return false;
  };
  HDC dc = (HDC)&got;  // handed through untouched
  // The expected edges are the rounded origin plus the rounded size: 2.4 and 3.6 become 2 and 4,
  // 10.5 and 17.4 become 11 and 17, so right is 13 and bottom is 21.
  ASSERT_TRUE(ShimList_DrawItem(lb, 0, dc, 2.4, 3.6, 10.5, 17.4));
  EXPECT_EQ(got.CtlType, ODT_LISTBOX);
  EXPECT_EQ(got.CtlID, 4u);
  EXPECT_EQ(got.itemID, 0u);
  EXPECT_EQ(got.hwndItem, lb);
  EXPECT_EQ(got.hDC, dc);
  EXPECT_EQ(got.itemData, 77);
  EXPECT_EQ(got.rcItem.left, 2);
  EXPECT_EQ(got.rcItem.top, 4);
  EXPECT_EQ(got.rcItem.right, 2 + 11);
  EXPECT_EQ(got.rcItem.bottom, 4 + 17);
  // A false return also means that no WM_DRAWITEM was sent, which the count of one at the end
  // confirms for both refusals.
  EXPECT_FALSE(ShimList_DrawItem(lb, 1, dc, 0, 0, 10, 10)) << "no such row";
  EXPECT_FALSE(ShimList_DrawItem(plain, 0, dc, 0, 0, 10, 10)) << "a plain list box draws itself";
  EXPECT_EQ(rec.of(WM_DRAWITEM).size(), 1u);
}

TEST_F(Lists, ListBoxSelectsOneRowUnlessExtended) {
  for (int style : {0, (int)LBS_EXTENDEDSEL}) {
    HWND lb = make("SysListView32_LB", 6, style);
    for (const char* s : {"a", "b", "c"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
    // Rows 0 and 2 are selected in turn: the extended list box holds both, the plain one drops row
    // 0 when row 2 is chosen.
    SendMessage(lb, LB_SETSEL, 1, 0);
    SendMessage(lb, LB_SETSEL, 1, 2);
    EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0), style ? 2 : 1);
    SendMessage(lb, LB_SETSEL, 0, 2);
    EXPECT_EQ(SendMessage(lb, LB_GETSEL, 2, 0), 0);
    // The user's choice is told as LBN_SELCHANGE, once.
    ShimList_UserSelect(lb, {1});
    // Choosing the row that is already selected is no change, so the count below stays at one. The
    // earlier LB_SETSEL calls add nothing to it either, being changes made by code.
    ShimList_UserSelect(lb, {1});
    auto cmds = rec.of(WM_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].wp, (WPARAM)((LBN_SELCHANGE << 16) | 6));
    // The log is shared by both passes of the loop; without clearing it the second style would
    // count the first one's command too.
    rec.log.clear();
    DestroyWindow(lb);
  }
}

// Rows carry a pointer to their own record; the comparison reads column 1 of it.
struct Rec {
  const char* texts[3];
};
// A nonzero user value reverses the order by negating the result. Equal kinds still give 0, so a
// stable sort keeps their order in both directions.
int by_second_column(LPARAM a, LPARAM b, LPARAM user) {
  int c = std::strcmp(((const Rec*)a)->texts[1], ((const Rec*)b)->texts[1]);
  return user ? -c : c;
}

TEST_F(Lists, SortIsStableByAColumnAndRowsKeepTheirParameters) {
  HWND lv = make("SysListView32", 7, LVS_REPORT);
  for (const char* t : {"Name", "Kind", "Size"}) {
    LVCOLUMN c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = (char*)t;
    c.cx = 60;
    ListView_InsertColumn(lv, 0, &c);
  }
  // The rows store pointers to these records as their parameters, so the records must stay put for
  // as long as the list can hand them to the comparison.
  static const Rec recs[] = {
      {{"d", "wav", "4"}}, {{"a", "flac", "1"}}, {{"c", "wav", "3"}}, {{"b", "aiff", "2"}}, {{"e", "flac", "5"}}};
  for (const Rec& r : recs) {
    // Index 1000 lies past the end, so each row is appended; the returned index is the real one
    // and is what the sub-item texts must use.
    LVITEM it = item(1000, r.texts[0], (LPARAM)&r);
    int at = ListView_InsertItem(lv, &it);
    ListView_SetItemText(lv, at, 1, r.texts[1]);
    ListView_SetItemText(lv, at, 2, r.texts[2]);
  }
  ListView_SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);  // "c"
  ASSERT_TRUE(ListView_SortItems(lv, by_second_column, 0));
  // Independent answer: by kind, equal kinds in their first order.
  const char* want[] = {"b", "a", "e", "d", "c"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(text_of(lv, i, 0), want[i]) << i;
    LVITEM got{};
    got.mask = LVIF_PARAM;
    got.iItem = i;
    ASSERT_TRUE(ListView_GetItem(lv, &got));
    const Rec* r = (const Rec*)got.lParam;
    EXPECT_STREQ(r->texts[0], want[i]) << "the parameter stays with its row";
    EXPECT_EQ(text_of(lv, i, 1), r->texts[1]);
    EXPECT_EQ(text_of(lv, i, 2), r->texts[2]);
  }
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 4) << "the selected row stays selected";
  ASSERT_TRUE(ListView_SortItems(lv, by_second_column, 1));
  EXPECT_EQ(text_of(lv, 0, 0), "d") << "descending keeps equal kinds in order too";
  EXPECT_EQ(text_of(lv, 1, 0), "c");
  // A comparison that contradicts itself leaves every row in place, once.
  ListView_SortItems(
      lv, [](LPARAM, LPARAM, LPARAM) { return 1; }, 0);
  // The letters are sorted before they are compared, so this checks that no row was lost or
  // doubled, whatever order the contradictory comparison produced.
  std::string all;
  for (int i = 0; i < ListView_GetItemCount(lv); ++i) all += text_of(lv, i, 0);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, "abcde");
  HWND lb = make("SysListView32_LB", 8, 0);
  EXPECT_FALSE(ListView_SortItems(lb, by_second_column, 0)) << "list boxes do not sort this way";
}

// A comparison that destroys the list (and perhaps makes another, which the
// allocator may place where the old one was) ends the sort without touching
// either list.
TEST_F(Lists, SortSurvivesAComparisonThatDestroysTheList) {
  // The comparison is passed as a plain function pointer and can capture nothing, so it reaches
  // the list through statics, which are reset on each pass.
  static HWND s_list, s_made;
  static int s_calls;
  for (bool make_another : {false, true}) {
    s_list = make("SysListView32", 7, LVS_REPORT);
    s_made = nullptr;
    s_calls = 0;
    LVCOLUMN c{};
    ListView_InsertColumn(s_list, 0, &c);
    for (int i = 0; i < 4; ++i) {
      // The parameters run 3, 2, 1, 0, the reverse of sorted order, so the comparison has real
      // work left after its first call.
      LVITEM it = item(i, "row", 3 - i);
      ListView_InsertItem(s_list, &it);
    }
    auto destroying = [](LPARAM a, LPARAM b, LPARAM another) -> int {
      // Destruction happens on the first call alone; later calls just compare the two parameters,
      // which stay valid because they are plain numbers and not pointers into the list.
      if (s_calls++ == 0) {
        DestroyWindow(s_list);
        if (another) s_made = SHIM_MakeControl("", 8, "SysListView32", LVS_REPORT, 10, 20, 200, 100, 0);
      }
      return (int)(a - b);
    };
    // The sort returns false because its list is gone by the time the rows would be put back.
    EXPECT_FALSE(ListView_SortItems(s_list, destroying, make_another)) << make_another;
    EXPECT_GT(s_calls, 1) << "the sort runs to its end on its own copy";
    // The old handle may name a live window if the new list was given the same address, so a live
    // handle is accepted only when it is the new list's.
    EXPECT_FALSE(IsWindow(s_list) && s_list != s_made);
    if (make_another) {
      ASSERT_NE(s_made, nullptr);
      EXPECT_EQ(ListView_GetItemCount(s_made), 0) << "the new list keeps its own (empty) rows";
      DestroyWindow(s_made);
    }
  }
}

TEST_F(Lists, OwnerDataAsksTheDialogForEveryText) {
  HWND lv = make("SysListView32", 9, LVS_REPORT | LVS_OWNERDATA);
  // The dialog writes straight into the buffer the control offers and must keep to cchTextMax. lp
  // is used as a display-info record only after the message is known to be WM_NOTIFY with that
  // code.
  watch_notifications([](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    auto* di = (NMLVDISPINFO*)lp;
    if (m == WM_NOTIFY && di->hdr.code == LVN_GETDISPINFO)
      std::snprintf(di->item.pszText, di->item.cchTextMax, "r%dc%d", di->item.iItem, di->item.iSubItem);
    return false;
  });
  LVITEM it = item(0, "x");
  EXPECT_EQ(ListView_InsertItem(lv, &it), -1) << "owner-data rows are not stored";
  ListView_SetItemCount(lv, 3);
  EXPECT_EQ(ListView_GetItemCount(lv), 3);
  EXPECT_EQ(text_of(lv, 2, 1), "r2c1");
  EXPECT_EQ(text_of(lv, 0, 0), "r0c0");
  // Two texts were read and two requests arrived, so nothing is cached between reads; the
  // out-of-range read below leaves the count at two.
  EXPECT_EQ(notes(LVN_GETDISPINFO).size(), 2u) << "asked each time";
  EXPECT_EQ(notes(LVN_GETDISPINFO)[0].hdr.hwndFrom, lv);
  EXPECT_EQ(text_of(lv, 3, 0), "") << "no row 3: nothing asked";
  EXPECT_EQ(notes(LVN_GETDISPINFO).size(), 2u);
  // The dialog's answer is "r1c0"; three bytes leave room for "r1" and the terminator.
  char small[3];
  ListView_GetItemText(lv, 1, 0, small, sizeof small);
  EXPECT_STREQ(small, "r1") << "cut to the caller's buffer and terminated";
}

// The selected rows, walked from the first.
std::vector<int> selected_rows(HWND lv) {
  std::vector<int> rows;
  for (int i = ListView_GetNextItem(lv, -1, LVNI_SELECTED); i >= 0 && rows.size() < 8;
       i = ListView_GetNextItem(lv, i, LVNI_SELECTED))
    rows.push_back(i);
  return rows;
}

// The value is the process's high-water mark, in KiB on Linux. It does not fall when memory is
// freed, so a difference between two readings also catches growth that was given back in between.
long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// An owner-data list of the largest count keeps only what is selected: rows
// at both ends are selected, walked and deselected, every row at once too, a
// Control-drag adds to a selection of nearly every row, the user's ranges
// span them, and the process never grows by anything near a byte per row.
TEST_F(Lists, OwnerDataListOfTheLargestCountSelectsWithoutAByteARow) {
  constexpr int kLast = INT_MAX - 1, kMid = INT_MAX / 2;
  const long peak_before = peak_kib();
  // Row -1 addresses every row at once. The mask limits the change to the selected bit, whichever
  // way it is switched.
  auto select = [](HWND lv, int row, bool on) {
    ListView_SetItemState(lv, row, on ? (UINT)LVIS_SELECTED : 0u, LVIS_SELECTED);
  };
  struct Case {
    const char* what;
    int style;
    std::vector<int> both, all;  // after selecting the last row then the first; after selecting every row
    int dragged;                 // the rows selected after a Control-drag of the middle row
    std::vector<int> ranged;     // after the user's ranges
  } cases[] = {
      {"one row at a time", LVS_REPORT | LVS_OWNERDATA, {0}, {kLast}, 1, {kLast}},
      {"many rows",
       LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
       {0, kLast},
       {0, 1, 2, 3, 4, 5, 6, 7},
       INT_MAX,
       {0, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND lv = make("SysListView32", 14, c.style);
    ListView_SetItemCount(lv, INT_MAX);
    select(lv, kLast, true);
    EXPECT_EQ(selected_rows(lv), std::vector<int>{kLast});
    EXPECT_EQ(ListView_GetSelectionMark(lv), kLast);
    select(lv, 0, true);
    EXPECT_EQ(selected_rows(lv), c.both);
    EXPECT_EQ(ListView_GetSelectedCount(lv), (int)c.both.size());
    select(lv, kLast, false);
    select(lv, 0, false);
    EXPECT_EQ(selected_rows(lv), std::vector<int>{});
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), -1);

    select(lv, -1, true);
    EXPECT_EQ(selected_rows(lv), c.all);
    EXPECT_EQ(ListView_GetSelectedCount(lv), c.all.size() == 1 ? 1 : INT_MAX);
    // Clearing the middle row splits one run covering the whole list in two. A search started at
    // kMid - 1 must then step over kMid to kMid + 1.
    select(lv, kMid, false);
    EXPECT_EQ(ListView_GetItemState(lv, kMid, LVIS_SELECTED), 0u);
    EXPECT_EQ(ListView_GetItemState(lv, kLast, LVIS_SELECTED), (UINT)LVIS_SELECTED);
    if (c.all.size() > 1) {
      EXPECT_EQ(ListView_GetNextItem(lv, kMid - 2, LVNI_SELECTED), kMid - 1);
      EXPECT_EQ(ListView_GetNextItem(lv, kMid - 1, LVNI_SELECTED), kMid + 1) << "the deselected row is passed";
      EXPECT_EQ(ListView_GetSelectedCount(lv), INT_MAX - 1);
    }
    // The row has to be scrolled into view first, so that its rectangle gives window coordinates a
    // mouse can reach.
    ListView_EnsureVisible(lv, kMid, FALSE);
    RECT mid;
    ASSERT_TRUE(ListView_GetItemRect(lv, kMid, &mid, LVIR_BOUNDS));
    // SHIM_MOD_COMMAND is the Control key here. The drag selects the middle row again: with many
    // rows the total returns to INT_MAX, and in the one-row style this row is the only one.
    ShimList_MouseDown(lv, 1, 20, mid.top + 2, SHIM_MOD_COMMAND);
    for (int i = 0; i < 4; ++i) ShimList_MouseDrag(lv, 20 + i, mid.top + 2 + i, SHIM_MOD_COMMAND);
    ShimList_MouseUp(lv, 1, 24, mid.top + 6, SHIM_MOD_COMMAND);
    EXPECT_EQ(ListView_GetItemState(lv, kMid, LVIS_SELECTED), (UINT)LVIS_SELECTED);
    EXPECT_EQ(ListView_GetSelectedCount(lv), c.dragged);
    // The first range is given backwards and clears rows 1 to the last, leaving row 0 at most. The
    // second adds rows 2 to the last, so the many-row walk reads 0, 2, 3 and on up to 8; the
    // one-row style ends with the last row.
    ShimList_UserSelectRange(lv, kLast, 1, false, true);
    ShimList_UserSelectRange(lv, 2, kLast, true, true);
    EXPECT_EQ(selected_rows(lv), c.ranged);
    // The user's choice is a complete new set: it replaces the ranges, is taken as given in both
    // styles, and is walked in ascending order although 3 was named second.
    ShimList_UserSelect(lv, {kLast, 3});
    EXPECT_EQ(selected_rows(lv), (std::vector<int>{3, kLast}));
    select(lv, -1, false);
    EXPECT_EQ(ListView_GetSelectedCount(lv), 0);

    DestroyWindow(lv);

    // No room to note a selected row: the choice changes nothing and tells nothing.
    lv = make("SysListView32", 15, c.style);
    ListView_SetItemCount(lv, INT_MAX);
    seen.clear();
    watch_notifications();
    // Allocations start to fail only once the list and its row count exist, and are allowed again
    // before the results are read, so the four selection calls alone run without memory.
    BASE_FailHeapAllocationsAfter(0);
    select(lv, 3, true);
    select(lv, -1, true);
    ShimList_UserSelect(lv, {1, 5});
    ShimList_UserSelectRange(lv, 1, 5, true, true);
    BASE_FailHeapAllocationsAfter(-1);
    EXPECT_EQ(selected_rows(lv), std::vector<int>{});
    EXPECT_EQ(ListView_GetSelectionMark(lv), -1);
    EXPECT_TRUE(notes(LVN_ITEMCHANGED).empty());
    DestroyWindow(lv);
  }
  // The limit is 256 MiB, while one byte for each of INT_MAX rows would take about 2 GiB.
  EXPECT_LT(peak_kib() - peak_before, 256 * 1024) << "KiB the selections took at their peak";
}

// A row set follows a plain set of rows through additions and removals at
// the first rows, in the middle and at the last rows an int allows: runs
// split, join and shrink at either end, and every answer agrees.
TEST(RowSet, AgreesWithAPlainSetAtBothEndsAndBetween) {
  // Each base opens a window of 24 rows. The last window ends at row INT_MAX - 1, the highest
  // index a count of INT_MAX allows. The fixed seed makes every run repeat the same steps.
  const int bases[] = {0, INT_MAX / 2, INT_MAX - 24};
  std::mt19937 random(7);
  for (int base : bases) {
    SCOPED_TRACE(base);
    ShimRowSet set;
    std::set<int> plain;
    // The plain set holds rows of the window only. After SetAll(base + 5) the real set also holds
    // all rows before base, so they are counted here instead of being inserted one by one.
    int below = 0;  // rows below base in the set
    for (int step = 0; step < 4000; ++step) {
      int row = base + (int)(random() % 24);
      bool on = random() % 3 != 0;
      // SetAll(row) selects the rows before row, not row itself. Step 0 comes here too, so each
      // base starts from a known set.
      if (step % 997 == 0) {
        ASSERT_TRUE(set.SetAll(row));
        plain.clear();
        for (int r = base; r < row; ++r) plain.insert(r);
        below = std::min(row, base);
      } else if (step % 331 == 0) {
        // KeepOnly does not add the row: if it was not in the set, the set ends up empty.
        set.KeepOnly(row);
        bool had = plain.count(row) != 0;
        plain.clear();
        if (had) plain.insert(row);
        below = 0;
      } else if (step % 3 == 0) {
        // end is exclusive and is clipped to the window, so it does not pass INT_MAX even at the
        // last base. It may equal row; such an empty range is accepted and changes nothing.
        int end = row + (int)std::min<long>(random() % 6, base + 24 - row);
        ASSERT_TRUE(set.SetRange(row, end, on));
        for (int r = row; r < end; ++r)
          if (on)
            plain.insert(r);
          else
            plain.erase(r);
      } else {
        ASSERT_TRUE(set.Set(row, on));
        if (on)
          plain.insert(row);
        else
          plain.erase(row);
      }
      int count = below;
      for (int r = base; r < base + 24; ++r) {
        ASSERT_EQ(set.Has(r), plain.count(r) != 0) << "row " << r << " step " << step;
        // Next(r) includes r itself, unlike ListView_GetNextItem, which starts after the row it is
        // given. Nothing found is -1.
        auto next = plain.lower_bound(r);
        ASSERT_EQ(set.Next(r), next == plain.end() ? -1 : *next) << "from " << r << " step " << step;
        count += set.Has(r);
      }
      ASSERT_EQ(set.Count(), count) << "step " << step;
    }
  }
  // The limits of the set: INT_MAX and -1 are no rows and a reversed range is refused, but a range
  // over every valid row fits. Taking away all rows except INT_MAX - 1 leaves a single row at the
  // very end, and setting that row again must not count it twice.
  ShimRowSet ends;
  EXPECT_FALSE(ends.Set(INT_MAX, true)) << "no row INT_MAX";
  EXPECT_FALSE(ends.SetRange(5, 4, true));
  ASSERT_TRUE(ends.SetRange(0, INT_MAX, true));
  EXPECT_EQ(ends.Count(), INT_MAX);
  ASSERT_TRUE(ends.SetRange(0, INT_MAX - 1, false));
  EXPECT_FALSE(ends.Set(-1, true));
  ASSERT_TRUE(ends.Set(INT_MAX - 1, true));
  EXPECT_EQ(ends.Next(0), INT_MAX - 1);
  EXPECT_EQ(ends.Next(INT_MAX - 1), INT_MAX - 1);
  EXPECT_EQ(ends.Count(), 1);
}

// An owner-data list as long as its count allows, scrolled to its last row:
// the row is placed and hit where it shows, and a place beyond what an int
// holds is answered at the end of its range.
TEST_F(Lists, OwnerDataListOfTheLargestCountPlacesAndHitsItsLastRow) {
  HWND lv = make("SysListView32", 13, LVS_REPORT | LVS_OWNERDATA, 0, 0, 200, 100);
  LVCOLUMN col{};
  col.mask = LVCF_WIDTH;
  col.cx = 100;
  ListView_InsertColumn(lv, 0, &col);
  ListView_SetItemCount(lv, INT_MAX);
  const int last = INT_MAX - 1, rh = kShimListRowHeight;
  // Scrolling to this row brings the list to its end, so the row's lower edge meets the window's
  // lower edge at 100.
  ASSERT_TRUE(ListView_EnsureVisible(lv, last, FALSE));
  RECT r;
  ASSERT_TRUE(ListView_GetItemRect(lv, last, &r, LVIR_BOUNDS));
  EXPECT_EQ(r.bottom, 100) << "the last row ends at the window's lower edge";
  EXPECT_EQ(r.top, 100 - rh);
  ASSERT_TRUE(ListView_GetSubItemRect(lv, last, 0, LVIR_BOUNDS, &r));
  EXPECT_EQ(r.top, 100 - rh);
  LVHITTESTINFO hit{};
  hit.pt = {10, 100 - 1};
  EXPECT_EQ(ListView_HitTest(lv, &hit), last);
  EXPECT_EQ(hit.flags, (UINT)LVHT_ONITEMLABEL);
  // Row 0 is now about INT_MAX * rh pixels above the window, which no int holds. Both edges stop
  // at INT_MIN instead of wrapping round to a place that looks visible; the scroll position below
  // stops at INT_MAX in the same way.
  ASSERT_TRUE(ListView_GetItemRect(lv, 0, &r, LVIR_BOUNDS));
  EXPECT_EQ(r.top, INT_MIN) << "the first row lies far above";
  EXPECT_EQ(r.bottom, INT_MIN);
  POINT p;
  ListView_GetScroll(lv, &p);
  EXPECT_EQ(p.y, INT_MAX);
  // Fewer rows at once: the list stands at its new last row, or at its first
  // when they fit, for the very next question.
  const int hh = SHIM_GetListViewHeaderHeight(lv);
  struct Shrink {
    int count, row, top;  // the row at place top
  } shrinks[] = {{1000, 999, 100 - rh}, {3, 0, hh}, {0, -1, 0}};
  for (const Shrink& k : shrinks) {
    SCOPED_TRACE(k.count);
    ListView_SetItemCount(lv, k.count);
    // The largest scroll position is the height of all rows less the space under the header, and 0
    // when they fit. A position left over from the longer list would point past the new end.
    const int want_y = std::max(0, k.count * rh - (100 - hh));
    ListView_GetScroll(lv, &p);
    EXPECT_EQ(p.y, want_y);
    EXPECT_EQ(ListView_GetTopIndex(lv), want_y / rh);
    // One pixel inside the row, as its top edge is shared with the row before it or the header. An
    // empty list answers -1.
    hit.pt = {10, k.top + 1};
    EXPECT_EQ(ListView_HitTest(lv, &hit), k.row);
    if (k.row >= 0) {
      ASSERT_TRUE(ListView_GetItemRect(lv, k.row, &r, LVIR_BOUNDS));
      EXPECT_EQ(r.top, k.top);
    }
  }
}

TEST_F(Lists, RowsIndicesAndStates) {
  HWND lv = make("SysListView32", 10, LVS_REPORT);
  LVCOLUMN c{};
  ListView_InsertColumn(lv, 0, &c);
  // Indexes outside the rows are pulled to the nearest end: 5 in an empty list gives 0, -3 gives 0
  // and 99 gives 2. Then "c" at 2 pushes "d" down, and the rows read a, b, c, d.
  struct Case {
    int index;
    const char* text;
    int want;
  } cases[] = {{5, "b", 0}, {-3, "a", 0}, {99, "d", 2}, {2, "c", 2}};
  for (const Case& k : cases) {
    LVITEM it = item(k.index, k.text);
    EXPECT_EQ(ListView_InsertItem(lv, &it), k.want) << k.text;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text_of(lv, i, 0), std::string(1, (char)('a' + i)));
  LVITEM sub = item(0, "x");
  sub.iSubItem = 1;
  // The answer 0 could also be the index of a new first row, so the count is what shows that
  // nothing was added.
  EXPECT_EQ(ListView_InsertItem(lv, &sub), 0) << "a sub-item cannot be inserted";
  EXPECT_EQ(ListView_GetItemCount(lv), 4);
  EXPECT_EQ(text_of(lv, 9, 0), "") << "a bad row copies nothing";
  EXPECT_FALSE(ListView_DeleteItem(lv, 4));

  watch_notifications();
  ListView_SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
  ASSERT_EQ(notes(LVN_ITEMCHANGED).size(), 1u);
  EXPECT_EQ(notes(LVN_ITEMCHANGED)[0].iItem, 2);
  EXPECT_EQ(notes(LVN_ITEMCHANGED)[0].hdr.idFrom, 10u);
  ListView_SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(notes(LVN_ITEMCHANGED).size(), 1u) << "no change, no notification";
  ListView_SetItemState(lv, -1, 0, LVIS_SELECTED);
  EXPECT_EQ(notes(LVN_ITEMCHANGED).size(), 1u) << "setting every row notifies nothing";
  EXPECT_EQ(ListView_GetSelectedCount(lv), 0);
  // Selecting a row also gives it the focus, so reading with a full mask returns LVIS_FOCUSED
  // although the call did not set it. The state image is stored along with both.
  ListView_SetItemState(lv, 1, LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(2), LVIS_SELECTED | LVIS_STATEIMAGEMASK);
  EXPECT_EQ(ListView_GetItemState(lv, 1, 0xFFFFFFFF), LVIS_SELECTED | LVIS_FOCUSED | INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 1);
  EXPECT_EQ(ListView_GetNextItem(lv, 1, LVNI_SELECTED), -1);
  // Starting at the last row or beyond finds nothing. INT_MAX is included because the search
  // begins one row further on, which an int could not hold.
  for (int start : {3, 4, INT_MAX}) EXPECT_EQ(ListView_GetNextItem(lv, start, LVNI_SELECTED), -1) << start;
  EXPECT_EQ(ListView_GetNextItem(lv, 0, LVNI_FOCUSED), 1);
  EXPECT_EQ(ListView_GetNextItem(lv, 0, 8), -1);
  LVITEM ins = item(0, "first");
  ListView_InsertItem(lv, &ins);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 2) << "the selection moves with its row";
  // A handle of another kind answers nothing and changes nothing.
  HWND tree = make("SysTreeView32", 11, 0);
  EXPECT_EQ(ListView_GetItemCount(tree), 0);
  EXPECT_EQ(ListView_InsertItem(tree, &ins), -1);
  EXPECT_EQ(ListView_GetNextItem(tree, -1, LVNI_SELECTED), -1);
  EXPECT_EQ(ListView_GetItemCount(nullptr), 0);
}

TEST_F(Lists, ColumnsGeometryAndHitTests) {
  HWND lv = make("SysListView32", 12, LVS_REPORT, 0, 0, 200, 100);
  for (int w : {50, 70}) {
    LVCOLUMN c{};
    c.mask = LVCF_WIDTH;
    c.cx = w;
    // Both columns ask for index 0, yet the second lands after the first: column 1 is expected
    // below from 50 to 120, which is the width 70 behind the width 50.
    ListView_InsertColumn(lv, 0, &c);
  }
  for (int i = 0; i < 10; ++i) {
    LVITEM it = item(i, "row");
    ListView_InsertItem(lv, &it);
  }
  const int hh = SHIM_GetListViewHeaderHeight(lv), rh = kShimListRowHeight;
  EXPECT_GT(hh, 0);
  RECT r;
  ASSERT_TRUE(ListView_GetSubItemRect(lv, 2, 1, LVIR_BOUNDS, &r));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(r.top, hh + 2 * rh);
  EXPECT_EQ(r.bottom, hh + 3 * rh);
  // The points just outside the 200 by 100 window each have their own flag: y -1 is above, y 100
  // below, x 200 to the right and x -4 to the left. The header at y 5 is inside the window but
  // belongs to no row.
  struct Case {
    int x, y;
    int item, sub;
    UINT flags;
  } cases[] = {
      {10, hh + 1, 0, 0, LVHT_ONITEMLABEL}, {60, hh + rh + 2, 1, 1, LVHT_ONITEMLABEL},
      {10, 5, -1, -1, LVHT_NOWHERE},        {10, -1, -1, -1, LVHT_ABOVE},
      {10, 100, -1, -1, LVHT_BELOW},        {200, 30, -1, -1, LVHT_TORIGHT},
      {-4, 30, -1, -1, LVHT_TOLEFT},
  };
  for (const Case& k : cases) {
    LVHITTESTINFO ht{};
    ht.pt = POINT{k.x, k.y};
    EXPECT_EQ(ListView_SubItemHitTest(lv, &ht), k.item) << k.x << "," << k.y;
    EXPECT_EQ(ht.iSubItem, k.sub) << k.x << "," << k.y;
    EXPECT_EQ(ht.flags, k.flags) << k.x << "," << k.y;
  }
  // With state images the first column starts with one: a hit there is on the state image.
  int images = 0;
  ListView_SetImageList(lv, (HIMAGELIST)&images, LVSIL_STATE);
  LVHITTESTINFO on_image{};
  on_image.pt = POINT{3, hh + 2};
  EXPECT_EQ(ListView_HitTest(lv, &on_image), 0);
  EXPECT_EQ(on_image.flags, LVHT_ONITEMSTATEICON);
  ListView_SetImageList(lv, nullptr, LVSIL_STATE);
  // A hidden column takes no room, so column 1 moves from 50 to 0.
  ListView_SetColumnWidth(lv, 0, 0);
  EXPECT_FALSE(ListView_GetSubItemRect(lv, 0, 0, LVIR_BOUNDS, &r)) << "width 0 hides the column";
  ASSERT_TRUE(ListView_GetSubItemRect(lv, 0, 1, LVIR_BOUNDS, &r));
  EXPECT_EQ(r.left, 0);
  int order[2];
  EXPECT_FALSE(ListView_GetColumnOrderArray(lv, 3, order));
  // An order must name each column once: 1, 1 is refused, and so is asking for three entries when
  // there are two columns.
  int swapped[] = {1, 0}, bad[] = {1, 1};
  EXPECT_FALSE(ListView_SetColumnOrderArray(lv, 2, bad));
  ASSERT_TRUE(ListView_SetColumnOrderArray(lv, 2, swapped));
  ASSERT_TRUE(ListView_GetColumnOrderArray(lv, 2, order));
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(ListView_GetCountPerPage(lv), (100 - hh) / rh);
  // Row 50 does not exist, so the list scrolls to row 9. The top index is the scroll position
  // divided by the row height and rounded down, because the first visible row may be partly cut
  // off.
  ListView_EnsureVisible(lv, 50, FALSE);
  EXPECT_EQ(ListView_GetTopIndex(lv), (10 * rh - (100 - hh)) / rh)
      << "clamped to the last row, whose bottom is the view's bottom";
  ASSERT_TRUE(ListView_DeleteItem(lv, 9));
  EXPECT_EQ(ListView_GetTopIndex(lv), (9 * rh - (100 - hh)) / rh) << "the new last row's bottom at once";
  HDITEM hd{};
  hd.mask = HDI_FORMAT;
  hd.fmt = HDF_SORTUP;
  ASSERT_TRUE(Header_SetItem(ListView_GetHeader(lv), 1, &hd));
  // fmt is cleared so that the sort flag read back must come from the header. The header calls
  // accept the list itself as well as the handle from ListView_GetHeader.
  hd.fmt = 0;
  ASSERT_TRUE(Header_GetItem(lv, 1, &hd));
  EXPECT_EQ(hd.fmt & HDF_SORTUP, HDF_SORTUP);
  EXPECT_EQ(Header_GetItemCount(lv), 2);
}

TEST_F(Lists, MouseOnAListNotifiesItsDialog) {
  HWND lv = make("SysListView32", 13, LVS_REPORT, 0, 0, 200, 200);
  LVCOLUMN c{};
  c.mask = LVCF_WIDTH;
  c.cx = 100;
  ListView_InsertColumn(lv, 0, &c);
  ListView_InsertColumn(lv, 1, &c);
  for (int i = 0; i < 3; ++i) {
    LVITEM it = item(i, "r", 100 + i);
    ListView_InsertItem(lv, &it);
  }
  // Watching starts after the rows are in, so seen holds what the mouse caused and nothing from
  // the setup.
  watch_notifications();
  int y1 = SHIM_GetListViewHeaderHeight(lv) + kShimListRowHeight + 3;  // row 1
  ShimList_MouseDown(lv, 1, 20, y1, 0);
  ShimList_MouseUp(lv, 1, 20, y1, 0);
  ASSERT_EQ(notes(NM_CLICK).size(), 1u);
  EXPECT_EQ(notes(NM_CLICK)[0].iItem, 1);
  EXPECT_EQ(notes(NM_CLICK)[0].lParam, 101);
  // A drag: the fourth move begins it (selecting the row), later moves and the release go to the dialog.
  ShimList_MouseDown(lv, 1, 20, y1, 0);
  // Of the six moves the fourth starts the drag, so the dialog gets the fifth and sixth as
  // WM_MOUSEMOVE, which is the count of two below.
  for (int i = 0; i < 6; ++i) ShimList_MouseDrag(lv, 20 + i, y1 + i, 0);
  ShimList_MouseUp(lv, 1, 30, y1 + 9, 0);
  EXPECT_EQ(notes(LVN_BEGINDRAG).size(), 1u);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 1);
  // The count covers the click as well as the drag: over the whole sequence the row changes its
  // state once.
  EXPECT_EQ(notes(LVN_ITEMCHANGED).size(), 1u);
  EXPECT_EQ(rec.of(WM_MOUSEMOVE).size(), 2u);
  auto ups = rec.of(WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(SHIM_PointY(ups[0].lp), y1 + 9);
  EXPECT_EQ(notes(NM_CLICK).size(), 1u) << "a drag is no click";
  // The right button: NM_RCLICK, and the context menu when the dialog leaves it.
  ShimList_MouseDown(lv, 2, 20, y1, 0);
  ShimList_MouseUp(lv, 2, 20, y1, 0);
  EXPECT_EQ(notes(NM_RCLICK).size(), 1u);
  EXPECT_EQ(rec.of(WM_CONTEXTMENU).size(), 1u);
  // A fast-click column notifies at the press, once.
  SHIM_SetListViewFastClickMask(lv, 2);
  ShimList_MouseDown(lv, 1, 150, y1, 0);
  EXPECT_EQ(notes(NM_CLICK).size(), 2u);
  ShimList_MouseUp(lv, 1, 150, y1, 0);
  EXPECT_EQ(notes(NM_CLICK).size(), 2u);
  ShimList_ColumnClick(lv, 1);
  ASSERT_EQ(notes(LVN_COLUMNCLICK).size(), 1u);
  EXPECT_EQ(notes(LVN_COLUMNCLICK)[0].iSubItem, 1);
  EXPECT_EQ(notes(LVN_COLUMNCLICK)[0].iItem, -1);
}

TEST_F(Lists, NothingIsDeliveredWhileTheDialogIsDestroyed) {
  HWND lv = make("SysListView32", 14, LVS_REPORT);
  HWND tree = make("SysTreeView32", 15, 0);
  LVITEM it = item(0, "a");
  ListView_InsertItem(lv, &it);
  TVINSERTSTRUCT ins{};
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = (char*)"t";
  HTREEITEM t = TreeView_InsertItem(tree, &ins);
  // Without this flag the empty log at the end would also pass if the hook had not run at all.
  bool tried = false;
  rec.hooks[dlg] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    // Both changes would notify the dialog at any other time; here the dialog is already on its
    // way out, so they must stay silent.
    if (m == WM_DESTROY) {
      ListView_SetItemState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
      TreeView_SelectItem(tree, t);
      tried = true;
    }
    return false;
  };
  DestroyWindow(ShimWindow_Frame(dlg));
  EXPECT_TRUE(tried);
  EXPECT_TRUE(rec.of(WM_NOTIFY).empty());
}

TEST_F(Lists, TreeExpandsSelectsAndNotifies) {
  HWND tree = make("SysTreeView32", 16, 0);
  auto add = [&](HTREEITEM parent, HTREEITEM after, const char* text, LPARAM p) {
    TVINSERTSTRUCT ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = (char*)text;
    ins.item.lParam = p;
    return TreeView_InsertItem(tree, &ins);
  };
  // A null parent means the root just as TVI_ROOT does. "a" is put first and "c" after b, so the
  // top level reads a, b, c although b was added first.
  HTREEITEM b = add(TVI_ROOT, TVI_LAST, "b", 2);
  HTREEITEM a = add(nullptr, TVI_FIRST, "a", 1);
  HTREEITEM c = add(nullptr, b, "c", 3);
  HTREEITEM b1 = add(b, TVI_LAST, "b1", 21);
  HTREEITEM b2 = add(b, TVI_SORT, "b2", 22);
  EXPECT_EQ(TreeView_GetRoot(tree), a);
  EXPECT_EQ(TreeView_GetNextSibling(tree, a), b);
  EXPECT_EQ(TreeView_GetNextSibling(tree, b), c);
  EXPECT_EQ(TreeView_GetNextSibling(tree, c), nullptr);
  EXPECT_EQ(TreeView_GetChild(tree, b), b1);
  EXPECT_EQ(TreeView_GetNextSibling(tree, b1), b2);
  EXPECT_EQ(ShimTree_VisibleItems(tree).size(), 3u);
  // The result tells whether the call changed anything: collapsing a collapsed item or expanding
  // an expanded one gives 0. Item a has no children and stays unexpanded. The steps leave b open,
  // so its two children bring the visible items from three to five.
  struct Step {
    HTREEITEM item;
    UINT action;
    BOOL result;
    bool expanded;
  } steps[] = {{b, TVE_COLLAPSE, 0, false}, {b, TVE_EXPAND, 1, true}, {b, TVE_EXPAND, 0, true},
               {b, TVE_TOGGLE, 1, false},   {b, TVE_TOGGLE, 1, true}, {a, TVE_EXPAND, 0, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(TreeView_Expand(tree, s.item, s.action), s.result);
    TVITEM got{};
    got.mask = TVIF_HANDLE;
    got.hItem = s.item;
    ASSERT_TRUE(TreeView_GetItem(tree, &got));
    EXPECT_EQ((got.state & TVIS_EXPANDED) != 0, s.expanded);
  }
  EXPECT_EQ(ShimTree_VisibleItems(tree).size(), 5u);

  // The counter makes the hook select a on the first notification alone, so the later selection of
  // b2 through TreeView_SetItem is left standing.
  int reentered = 0;
  watch_notifications([&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    if (m == WM_NOTIFY && ((NMHDR*)lp)->code == TVN_SELCHANGED && !reentered++) TreeView_SelectItem(tree, a);
    return false;
  });
  ASSERT_TRUE(TreeView_SelectItem(tree, b2));
  ASSERT_EQ(notes(TVN_SELCHANGED).size(), 1u) << "a selection made inside the notification is not told again";
  EXPECT_EQ(notes(TVN_SELCHANGED)[0].hdr.idFrom, 16u);
  EXPECT_EQ(TreeView_GetSelection(tree), a);
  TVITEM set{};
  // The mask names the handle and the text only, yet the state is applied through stateMask and
  // moves the selection. Reading works alike: lParam and the state come back without being asked
  // for.
  set.mask = TVIF_HANDLE | TVIF_TEXT;
  set.hItem = b2;
  set.pszText = (char*)"renamed";
  set.state = set.stateMask = TVIS_SELECTED;
  ASSERT_TRUE(TreeView_SetItem(tree, &set));
  EXPECT_EQ(TreeView_GetSelection(tree), b2);
  EXPECT_EQ(notes(TVN_SELCHANGED).size(), 2u);
  // Five bytes hold "rena" and the terminator, so "renamed" must be cut and not overrun the
  // buffer.
  char buf[5];
  TVITEM got{};
  got.mask = TVIF_HANDLE | TVIF_TEXT;
  got.hItem = b2;
  got.pszText = buf;
  got.cchTextMax = sizeof buf;
  ASSERT_TRUE(TreeView_GetItem(tree, &got));
  EXPECT_STREQ(buf, "rena");
  EXPECT_EQ(got.lParam, 22);
  EXPECT_EQ(got.state & TVIS_SELECTED, TVIS_SELECTED);
  got.mask = TVIF_TEXT;
  EXPECT_FALSE(TreeView_GetItem(tree, &got)) << "the handle flag is needed";
  // Deleting a parent takes its children and the selection with it; their handles are then refused.
  ASSERT_TRUE(TreeView_DeleteItem(tree, b));
  EXPECT_EQ(TreeView_GetSelection(tree), nullptr);
  EXPECT_EQ(TreeView_GetNextSibling(tree, a), c);
  EXPECT_FALSE(TreeView_DeleteItem(tree, b2));
  EXPECT_FALSE(TreeView_SelectItem(tree, b1));
  EXPECT_EQ(add(b, TVI_LAST, "orphan", 0), nullptr);
  // With b and its children gone, c is the second visible row, so a point two pixels into that row
  // and past the indent falls on its label.
  TVHITTESTINFO ht{};
  ht.pt = POINT{kShimTreeIndent + 4, kShimListRowHeight + 2};
  EXPECT_EQ(TreeView_HitTest(tree, &ht), c);
  EXPECT_EQ(ht.flags, TVHT_ONITEMLABEL);
}

TEST_F(Lists, TabsAndProgressBars) {
  HWND tab = make("SysTabControl32", 17, 0, 10, 20, 200, 100);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->y, 19) << "a tab row stands a pixel higher";
  EXPECT_EQ(tab->h, 106);
  RECT r{0, 0, 200, 100};
  // FALSE turns the outer rectangle into the page inside it, taking 7 from the left and right, 26
  // from the top and 3 from the bottom. TRUE does the reverse, so applying both returns 0, 0, 200,
  // 100.
  TabCtrl_AdjustRect(tab, FALSE, &r);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right, 193);
  EXPECT_EQ(r.bottom, 97);
  TabCtrl_AdjustRect(tab, TRUE, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 100);
  TCITEM ti{};
  ti.mask = TCIF_TEXT;
  EXPECT_EQ(TabCtrl_InsertItem(tab, 0, &ti), -1) << "a tab needs a text";
  for (const char* t : {"One", "Two", "Three"}) {
    ti.pszText = (char*)t;
    EXPECT_GE(TabCtrl_InsertItem(tab, 99, &ti), 0);
  }
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 3);
  // TabCtrl_SetCurSel returns the tab selected before the call: 0 here. Tab 7 does not exist, so
  // the next call returns the current 2 and leaves it selected.
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 2), 0);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 7), 2);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
  EXPECT_FALSE(TabCtrl_DeleteItem(tab, 3));
  // Deleting tab 0 moves the selected tab from index 2 to 1; the index changes but the tab does
  // not, so no notification is due.
  EXPECT_TRUE(TabCtrl_DeleteItem(tab, 0));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1) << "the selected tab stays selected";
  EXPECT_EQ(TabCtrl_SetCurSel(dlg, 0), -1);
  EXPECT_EQ(rec.of(WM_NOTIFY).size(), 1u) << "TabCtrl_SetCurSel tells the dialog, deleting another tab does not";
  watch_notifications();
  ShimTab_UserSelect(tab, 0);
  ASSERT_EQ(notes(TCN_SELCHANGE).size(), 1u);
  EXPECT_EQ(notes(TCN_SELCHANGE)[0].hdr.hwndFrom, tab);

  HWND bar = make("msctls_progress32", 18, 0);
  ASSERT_NE(bar, nullptr);
  // The low word is the lower end of the range and the high word the upper.
  EXPECT_EQ(SendMessage(bar, PBM_SETRANGE, 0, MAKELONG(10, 50)), 0);
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 20, 0), 0);
  EXPECT_EQ(SendMessage(bar, PBM_DELTAPOS, 5, 0), 0);
  ShimProgressData* p = ShimProgress_Of(bar);
  EXPECT_EQ(p->lo, 10);
  EXPECT_EQ(p->hi, 50);
  EXPECT_EQ(p->pos, 25);
  // A position or step past the ends of the position's type stops at the
  // end (wrapped, 2^32 would be 0).
  const long long k2To32 = 1LL << 32;
  const struct {
    long long from, delta;
    // Position and step are each brought into the range of an int before they are added, and the
    // sum is limited again. So 2^32 + 5 becomes INT_MAX and the step -5 gives INT_MAX - 5, while
    // INT_MAX plus INT_MIN is simply -1. The range 10 to 50 set above does not limit the position.
    int want;
  } steps[] = {{INT_MAX - 1, 10, INT_MAX}, {INT_MIN + 1, -10, INT_MIN}, {INT_MAX, INT_MIN, -1},
               {k2To32, 0, INT_MAX},       {-k2To32, 0, INT_MIN},       {k2To32 + 5, -5, INT_MAX - 5},
               {0, k2To32, INT_MAX},       {7, -k2To32, INT_MIN + 7},   {-3, k2To32 + 1, INT_MAX - 3}};
  for (const auto& s : steps) {
    // The cast through INT_PTR keeps the sign and all 64 bits of the value on its way into wParam.
    SendMessage(bar, PBM_SETPOS, (WPARAM)(INT_PTR)s.from, 0);
    SendMessage(bar, PBM_DELTAPOS, (WPARAM)(INT_PTR)s.delta, 0);
    EXPECT_EQ(p->pos, s.want) << s.from << " + " << s.delta;
  }
}

TEST_F(Lists, FactoryPlacesEveryClassAtItsRow) {
  // Class names are matched without regard to case, and the list box class gives the same kind of
  // control as a list view.
  struct Case {
    const char* cls;
    ShimKind kind;
  } cases[] = {{"syslistview32", ShimKind::ListView},
               {"SysListView32_LB", ShimKind::ListView},
               {"SysTreeView32", ShimKind::TreeView},
               {"MSCTLS_PROGRESS32", ShimKind::Progress}};
  for (const Case& k : cases) {
    HWND c = make(k.cls, 20, 0, 30, 40, 120, 60);
    ASSERT_NE(c, nullptr) << k.cls;
    EXPECT_EQ(c->kind, k.kind);
    EXPECT_EQ(c->x, 30);
    EXPECT_EQ(c->y, 40);
    EXPECT_EQ(c->w, 120);
    EXPECT_EQ(c->h, 60);
    EXPECT_EQ(c->parent, dlg);
    EXPECT_EQ(GetDlgItem(dlg, 20), c);
    // Each pass reuses the id 20, so the control goes before the next one is made and GetDlgItem
    // can find only the new one.
    DestroyWindow(c);
  }
  EXPECT_TRUE(make("SysListView32", 21, SHIM_STYLE_HIDDEN)->hidden);
  EXPECT_EQ(make("SysHeader32", 22, 0), nullptr);
}

TEST_F(Lists, NoViewHostsAnotherToolkit) {
  RECT r{0, 0, 100, 100};
  EXPECT_EQ(SHIM_CreateCarbonWindowView(dlg, &r, true), nullptr);
  EXPECT_EQ(SHIM_GetWindowFromCarbonWindowView(dlg), nullptr);
  EXPECT_EQ(SHIM_GetAudioUnitCocoaView(dlg, nullptr, &r), nullptr);
  SHIM_AddCarbonPaneToView(nullptr, dlg);
  EXPECT_FALSE(SHIM_IsCarbonHostingView(dlg));
  // The refused calls must not leave a half-made child behind in the dialog.
  EXPECT_EQ(dlg->children.size(), 0u);
  HWND v = make_recorded_child(dlg, 0, 0, 100, 80);
  SHIM_SetWindowFlip(v, false);
  EXPECT_FALSE(v->flip);
  SHIM_SetWindowFlip(v, true);
  EXPECT_TRUE(v->flip);
}

}  // namespace
