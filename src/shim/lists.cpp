// List views and list boxes: rows, columns, selection, sorting, geometry, the
// list-box messages and the notifications to the dialog.
#include "shim/lists.h"

#include <strings.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shim/keys.h"
#include "shim/lists_internal.h"
#include "shim/messages.h"
#include "shim/platform.h"
#include "shim/sysutil.h"
#include "shim/winapi.h"

// ---- Shared helpers ---------------------------------------------------------------------------

namespace shimlists {

// Yields the parent only while the control is live and still referenced and the parent is a view
// with a window procedure that has not begun its destruction. Senders look it up again for each
// message, so a list whose dialog has gone falls silent instead of reaching a dead window.
HWND dialog_of(HWND control) {
  if (!ShimWindow_IsLive(control) || control->refs <= 0) return nullptr;
  HWND p = control->parent;
  if (!p || p->kind != ShimKind::View || !p->wndproc || p->destroy_state != 0) return nullptr;
  return p;
}

// Sends a WM_NOTIFY and returns the dialog's answer, or 0 when nobody can hear it. Since hdr heads
// a larger record, the dialog can also answer by writing into it, as ShimList_CellText relies on.
// An explicit dest must be able to take messages, and the control must still have a live dialog of
// its own as well.
LRESULT notify(HWND control, NMHDR* hdr, int code, HWND dest) {
  HWND to = dest ? dest : dialog_of(control);
  if (dest && (!ShimWindow_CanPostMessage(dest) || !dialog_of(control))) to = nullptr;
  if (!to) return 0;
  // Holds the control while the dialog's handler runs, which may destroy it.
  ShimWindowRef keep(control);
  hdr->hwndFrom = control;
  hdr->idFrom = (UINT_PTR)control->tag;
  hdr->code = code;
  return SendMessage(to, WM_NOTIFY, (WPARAM)control->tag, (LPARAM)hdr);
}

// Packs the code into the high word and the control's tag into the low one: code 2 from tag 1000
// (0x3E8) gives 0x203E8. A tag wider than 16 bits loses its upper part here, while notify passes
// it whole.
void command(HWND control, int code) {
  HWND dlg = dialog_of(control);
  if (!dlg) return;
  ShimWindowRef keep(control);
  WPARAM wp = (WPARAM)(((DWORD)code << 16) | ((DWORD)control->tag & 0xFFFF));
  SendMessage(dlg, WM_COMMAND, wp, (LPARAM)control);
}

// Hands the control to the platform once its model has changed. The setters below call it after
// their last write, so the platform sees a finished state; those that also notify the dialog do
// that afterwards.
void changed(HWND control) { ShimPlatform_Get()->control_state(control); }

// Null becomes the empty string, and text is cut at 0x100000 (1048576) bytes, so the scan for its
// end is bounded.
std::string text_of(const char* text) { return text ? std::string(text, strnlen(text, 0x100000)) : std::string(); }

}  // namespace shimlists

using namespace shimlists;

namespace {

// The kind test is what makes the cast valid: creation pairs each kind with one data type. A dead
// handle or another kind gives null, which the entry points test before they touch the model.
template <class T>
T* data_of(HWND h, ShimKind kind) {
  HWND w = ShimWindow_Check(h);
  return (w && w->kind == kind) ? static_cast<T*>(w->data.get()) : nullptr;
}

// An owner-data list stores no rows, only the number its owner gave. A valid row number is
// therefore no licence to index rows; check owner_data first.
int count_of(const ShimListData* d) { return d->owner_data ? d->owner_count : (int)d->rows.size(); }

bool valid_row(const ShimListData* d, int row) { return row >= 0 && row < count_of(d); }

// Selects or deselects a row; false (nothing changed) when an owner-data
// list's selection could not grow.
bool set_selected(ShimListData* d, int row, bool on) {
  // Only the owner-data path checks the row's range. For stored rows the caller must have done so,
  // since the index below is used as it comes.
  if (d->owner_data) return valid_row(d, row) && d->owner_sel.Set(row, on);
  d->rows[row].selected = on;
  return true;
}

// Deselects every row but row (-1: every row).
void select_only(ShimListData* d, int row) {
  // This only takes selection away: a row that was not selected before stays unselected. Callers
  // that want it selected do that separately.
  if (d->owner_data) {
    d->owner_sel.KeepOnly(row);
    return;
  }
  for (int i = 0; i < (int)d->rows.size(); ++i)
    if (i != row) d->rows[i].selected = false;
}

// Selects every row; false (nothing changed) when the selection could not grow.
bool select_all(ShimListData* d) {
  if (d->owner_data) return d->owner_sel.SetAll(d->owner_count);
  for (ShimListRow& r : d->rows) r.selected = true;
  return true;
}

// Answers the first selected row at or after from, or -1. Calling it again with the last answer
// plus one walks the whole selection, as the drag code does.
int first_selected(const ShimListData* d, int from = 0) {
  from = std::max(from, 0);
  if (d->owner_data) return from < d->owner_count ? d->owner_sel.Next(from) : -1;
  for (int i = from; i < count_of(d); ++i)
    if (d->rows[i].selected) return i;
  return -1;
}

// The selection changed by code or by the user: item changed (or the list
// box's selection change), once, never from inside itself.
// The dialog may destroy the list meanwhile: the reference keeps its model.
void selection_notify(HWND h, ShimListData* d) {
  // A dialog that changes the selection while hearing of a change comes back here and is turned
  // away, which stops an endless exchange of notifications.
  if (d->notifying) return;
  ShimWindowRef keep(h);
  ++d->notifying;
  if (d->lb_mode) {
    command(h, LBN_SELCHANGE);
  } else {
    NMLISTVIEW rec{};
    // The record names the first selected row, not the row that changed; it is -1 when the
    // selection is now empty.
    rec.iItem = first_selected(d);
    notify(h, &rec.hdr, LVN_ITEMCHANGED);
  }
  --d->notifying;
}

// Pixel left edge of each column (-1 for a hidden column), in display order.
std::vector<int> column_lefts(const ShimListData* d) {
  // The result is indexed by column number although the walk follows the display order. Widths 50,
  // 0 and 80 shown in the order 2, 1, 0 give left edges 80, -1 and 0.
  std::vector<int> left(d->cols.size(), -1);
  int x = 0;
  for (int c : d->order) {
    if (c < 0 || c >= (int)d->cols.size() || d->cols[c].width <= 0) continue;
    left[c] = x;
    x += d->cols[c].width;
  }
  return left;
}

int header_px(HWND h, const ShimListData* d) { return d->header ? SHIM_GetListViewHeaderHeight(h) : 0; }

// The top of row index in the list's window, in 64 bits: rows times their
// height passes the range of an int in a long owner-data list.
std::int64_t row_top(HWND h, const ShimListData* d, int index) {
  // For example, a 20 pixel header, rows of 16 pixels and a scroll of 40 put row 10 at 20 + 160 -
  // 40 = 140. A row scrolled out above gets a smaller or negative top.
  return header_px(h, d) + (std::int64_t)index * d->row_px - (std::int64_t)d->scroll_y;
}

// A place as answered: the nearest an int holds.
LONG to_long(std::int64_t v) { return (LONG)std::clamp<std::int64_t>(v, INT_MIN, INT_MAX); }

// The farthest the rows scroll down: the last row's bottom at the view's bottom.
double max_scroll_y(HWND h, const ShimListData* d) {
  // With 100 rows of 16 pixels and 200 pixels of view the limit is 1400. Rows that all fit give 0,
  // so the result can serve as the upper bound of a clamp.
  double view = std::max(0.0, h->h - header_px(h, d));
  return std::max(0.0, (double)count_of(d) * d->row_px - view);
}

// After rows went: the view keeps within them.
void keep_scroll_in_rows(HWND h, ShimListData* d) { d->scroll_y = std::min(d->scroll_y, max_scroll_y(h, d)); }

// Counts whole rows only: 215 pixels hold 13 rows of 16. The row height is a divisor here and must
// not be zero.
int page_rows(HWND h, const ShimListData* d) {
  int avail = (int)h->h - header_px(h, d);
  return std::max(0, avail / d->row_px);
}

// Rows hold texts only up to the last column that was set, so a writer has to grow the row first.
// Readers take a missing entry as empty text.
void ensure_column(ShimListRow& r, int col) {
  if ((int)r.texts.size() <= col) r.texts.resize(col + 1);
}

// Binary search for the place after all rows whose first text is equal, so equal texts keep the
// order they were added in. Adding "b" to a, b, b, c gives 3. The rows must already be sorted in
// the same direction; the comparison is by bytes, so upper and lower case differ.
int binary_place(const ShimListData* d, const std::string& t, bool descending) {
  int lo = 0, hi = (int)d->rows.size();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    // The conditional produces a temporary string in both cases, and binding it to the reference
    // keeps it alive for the rest of the loop body.
    const std::string& m = d->rows[mid].texts.empty() ? std::string() : d->rows[mid].texts[0];
    int cmp = std::strcmp(m.c_str(), t.c_str());
    // Turning the sign lets one search serve both directions, with equal texts still passed over.
    if (descending) cmp = -cmp;
    if (cmp <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Stable merge sort; a comparison of 0 or less keeps a before b. Any answer
// of the comparison is safe: the merge never reads past either run.
void merge_sort(std::vector<ShimListRow>& rows, PFNLVCOMPARE compare, LPARAM user) {
  // Runs of width rows are merged pairwise from rows into buf, and the width doubles until one run
  // covers everything. The comparison sees only the rows' param values, never their positions or
  // texts.
  size_t n = rows.size();
  std::vector<ShimListRow> buf(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds stop at n, so a short or absent second run is harmless: with 5 rows, the pass
      // of width 4 merges rows 0 to 3 with row 4 alone.
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi)
        buf[out++] = std::move(compare(rows[a].param, rows[b].param, user) <= 0 ? rows[a++] : rows[b++]);
      while (a < mid) buf[out++] = std::move(rows[a++]);
      while (b < hi) buf[out++] = std::move(rows[b++]);
    }
    // Each pass has moved every row into buf, leftovers included, so the swap makes buf the
    // current order and turns the moved-from rows into scratch space for the next pass.
    rows.swap(buf);
  }
}

// Builds the model from the style bits before handing it to the window, so the platform is first
// told of the list when its mode, columns and flags are set.
HWND make_list(HWND owner, bool lb, int id, int style, double x, double y, double w, double h) {
  HWND c = ShimControl_Create(ShimKind::ListView, owner, id, "", style, x, y, w, h);
  auto d = std::make_unique<ShimListData>();
  d->lb_mode = lb;
  d->owner_data = !lb && (style & LVS_OWNERDATA);
  // A list box allows several selected rows only with LBS_EXTENDEDSEL. A list view is
  // single-select exactly when, of the two styles tested, just the LVS_REPORT bits are present.
  d->multi_select = lb ? (style & LBS_EXTENDEDSEL) != 0 : (style & (LVS_NOCOLUMNHEADER | LVS_REPORT)) != LVS_REPORT;
  d->header = !lb && (style & LVS_REPORT) && !(style & LVS_NOHEADER_BIT);
  d->owner_drawn = lb && (style & LBS_OWNERDRAWFIXED);
  // A list box or a list view without the report style gets one untitled column, because geometry,
  // hit tests and item rectangles all work through columns. It is at least 300 pixels wide: a list
  // of 200 gets 300, one of 450 gets 450.
  if (lb || !(style & LVS_REPORT)) {
    ShimListColumn col;
    col.title.clear();
    col.width = col.shown_width = std::max(300, (int)w);
    d->cols.push_back(col);
    d->order.push_back(0);
  }
  c->data = std::move(d);
  changed(c);
  return c;
}

}  // namespace

ShimListData* ShimList_Of(HWND h) { return data_of<ShimListData>(h, ShimKind::ListView); }
ShimTreeData* ShimTree_Of(HWND h) { return data_of<ShimTreeData>(h, ShimKind::TreeView); }
ShimTabData* ShimTab_Of(HWND h) { return data_of<ShimTabData>(h, ShimKind::TabControl); }
ShimProgressData* ShimProgress_Of(HWND h) { return data_of<ShimProgressData>(h, ShimKind::Progress); }

int ShimList_RowCount(const ShimListData* d) { return count_of(d); }

// A row out of range counts as not selected, so callers may pass -1 or a stale row without
// checking.
bool ShimList_IsSelected(const ShimListData* d, int row) {
  if (!valid_row(d, row)) return false;
  if (d->owner_data) return d->owner_sel.Has(row);
  return d->rows[row].selected;
}

// ---- Row sets -----------------------------------------------------------------------------------

int ShimRowSet::RunAfter(int row) const {
  // Runs are half-open, sorted and neither overlap nor touch, so their ends ascend and can be
  // searched. The answer is the first run that ends after row, or the number of runs. With runs
  // 2..5 and 8..9 (ends excluded), row 3 gives run 0 and row 5 gives run 1.
  const Run* r = runs_.Get();
  int lo = 0, hi = runs_.GetSize();
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (r[mid].end <= row)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The run found ends after row, so the row is in it if the run also starts at or before it;
// otherwise the row lies in the gap in front.
bool ShimRowSet::Has(int row) const {
  int i = RunAfter(row);
  return i < runs_.GetSize() && runs_.Get()[i].first <= row;
}

// With runs 2..5 and 8..9, ends excluded, from 3 gives 3 itself, from 6 gives 8, and from 9 gives
// -1.
int ShimRowSet::Next(int from) const {
  int i = RunAfter(from);
  return i < runs_.GetSize() ? std::max(from, runs_.Get()[i].first) : -1;
}

// The cost grows with the number of runs, not of rows, so selecting a whole long list stays cheap
// to count.
int ShimRowSet::Count() const {
  std::int64_t n = 0;
  for (int i = 0; i < runs_.GetSize(); ++i) n += runs_.Get()[i].end - runs_.Get()[i].first;
  return (int)std::min<std::int64_t>(n, INT_MAX);
}

// INT_MAX is refused because row + 1, the excluded end of the run, would overflow.
bool ShimRowSet::Set(int row, bool on) { return row >= 0 && row < INT_MAX && SetRange(row, row + 1, on); }

// Marks or clears the rows first .. end - 1. An empty range succeeds without effect. False means a
// bad range or no memory for one more run, and then the set is as it was.
bool ShimRowSet::SetRange(int first, int end, bool on) {
  if (first < 0 || end < first) return false;
  if (first == end) return true;
  int n = runs_.GetSize();
  Run* r = runs_.Get();
  if (on) {
    // The runs that overlap or touch the rows merge with them into one.
    int i = RunAfter(first - 1), j = i;
    while (j < n && r[j].first <= end) ++j;
    // Nothing to merge with, so a new run goes in at i, which keeps the order. This is the only
    // way that selecting rows needs more memory.
    if (i == j) return runs_.Insert(Run{first, end}, i) != nullptr;
    // With runs 2..5 and 8..9, ends excluded, selecting 5 to 7 touches both: i is 0, j is 2, and
    // run 0 becomes 2..9. Taking in touching runs keeps one row set from having two forms, on
    // which the comparison depends.
    r[i] = Run{std::min(first, r[i].first), std::max(end, r[j - 1].end)};
    Drop(i + 1, j);
    return true;
  }
  // Here the bounds are strict, unlike above: a run that only touches the cleared rows loses
  // nothing and is left out.
  int i = RunAfter(first), j = i;
  while (j < n && r[j].first < end) ++j;
  if (i == j) return true;
  // What remains on either side is read before the runs are overwritten. Clearing 4 and 5 from the
  // run 2..9 leaves 2..4 and 6..9, ends excluded; a piece whose first is not below its end is
  // empty and dropped.
  Run left{r[i].first, first}, right{end, r[j - 1].end};
  bool keep_left = left.first < left.end, keep_right = right.first < right.end;
  // One run turning into two is the only clearing that needs room for another run, hence the only
  // one that can fail for lack of memory.
  if (keep_left && keep_right && j - i == 1) {
    // Split in two: the second half is added first, so a failure leaves the run whole.
    if (!runs_.Insert(right, j)) return false;
    // The array is fetched again because the insertion may have moved it, which leaves r pointing
    // at the old place.
    runs_.Get()[i] = left;
    return true;
  }
  // The remaining pieces never outnumber the affected runs here, so they fit into the slots from i
  // on, and the unused slots up to j are removed.
  int k = i;
  if (keep_left) r[k++] = left;
  if (keep_right) r[k++] = right;
  Drop(k, j);
  return true;
}

// Removes the runs from .. to - 1 by closing the gap. The two areas can overlap, which is why it
// is memmove, and why a Run must stay a plain pair of numbers.
void ShimRowSet::Drop(int from, int to) {
  int n = runs_.GetSize();
  if (to <= from) return;
  Run* r = runs_.Get();
  std::memmove(r + from, r + to, sizeof(Run) * (size_t)(n - to));
  runs_.Truncate(n - (to - from), false);
}

// Whatever the count, everything selected is a single run. Memory is needed only when the set was
// empty, and the resize comes before any change, so a failure leaves it empty.
bool ShimRowSet::SetAll(int count) {
  if (count <= 0) {
    runs_.Clear(false);
    return true;
  }
  if (runs_.GetSize() == 0 && !runs_.Resize(1)) return false;
  runs_.Truncate(1, false);
  runs_.Get()[0] = Run{0, count};
  return true;
}

// Passing -1, or a row not in the set, empties it, since no run holds that row. Otherwise at least
// one run exists and its slot is reused, so this needs no memory and cannot fail.
void ShimRowSet::KeepOnly(int row) {
  if (!Has(row)) {
    runs_.Clear(false);
    return;
  }
  runs_.Get()[0] = Run{row, row + 1};
  runs_.Truncate(1, false);
}

// Comparing run by run is enough because equal sets have equal runs: they are sorted, and touching
// ones are merged on insertion.
bool ShimRowSet::operator==(const ShimRowSet& other) const {
  int n = runs_.GetSize();
  if (n != other.runs_.GetSize()) return false;
  for (int i = 0; i < n; ++i)
    if (runs_.Get()[i].first != other.runs_.Get()[i].first || runs_.Get()[i].end != other.runs_.Get()[i].end)
      return false;
  return true;
}

// ---- Creation -----------------------------------------------------------------------------------

HWND ShimLists_Make(HWND owner, const char* classname, int id, int style, double x, double y, double w, double h) {
  // Class names are compared without regard to case. An unknown class, a null name or a dead owner
  // gives null, so a caller can try other makers of controls.
  if (!classname || !ShimWindow_Check(owner)) return nullptr;
  HWND c = nullptr;
  if (!strcasecmp(classname, "SysListView32") || !strcasecmp(classname, "SysListView32_LB")) {
    // The two list classes share one model; the _LB name switches on lb_mode, which turns
    // selection changes and double clicks into WM_COMMAND codes instead of WM_NOTIFY records.
    c = make_list(owner, !strcasecmp(classname, "SysListView32_LB"), id, style, x, y, w, h);
  } else if (!strcasecmp(classname, "SysTreeView32")) {
    c = ShimControl_Create(ShimKind::TreeView, owner, id, "", style, x, y, w, h);
    c->data = std::make_unique<ShimTreeData>();
  } else if (!strcasecmp(classname, "SysTabControl32")) {
    c = ShimControl_Create(ShimKind::TabControl, owner, id, "", style, x, y, w, h);
    auto d = std::make_unique<ShimTabData>();
    // Stores the owner as the tab control's destination, which then differs from a list's habit of
    // finding its dialog anew for each message.
    d->dest = owner;
    c->data = std::move(d);
    owner->allow_nomiddleman = false;
  } else if (!strcasecmp(classname, "msctls_progress32")) {
    c = ShimControl_Create(ShimKind::Progress, owner, id, "", style, x, y, w, h);
    c->data = std::make_unique<ShimProgressData>();
  }
  if (c) changed(c);
  return c;
}

// ---- List-box and progress-bar messages ---------------------------------------------------------

namespace {

// Answers the list-box messages for any list view, not just those in lb_mode. Messages it knows
// return with handled true even when they fail; only the default case clears it. The count is
// taken before the message acts.
LRESULT listbox_message(HWND c, ShimListData* d, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  int index = SHIM_MessageInt((INT_PTR)wp);
  int count = count_of(d);
  switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // Rows of an owner-data list exist only as a number, so there is nothing to insert a text
      // into.
      if (d->owner_data) return LB_ERR;
      std::string t = text_of((const char*)lp);
      int at = count;
      if (msg == LB_INSERTSTRING)
        at = std::clamp(index, 0, count);
      else if (d->lb_mode && (c->style & LBS_SORT))
        at = binary_place(d, t, false);
      ShimListRow row;
      row.texts.push_back(t);
      d->rows.insert(d->rows.begin() + at, std::move(row));
      changed(c);
      return at;
    }
    // The count is asked for again after the deletion, because the one taken above is a row too
    // high by then.
    case LB_DELETESTRING: return ListView_DeleteItem(c, index) ? count_of(d) : LB_ERR;
    case LB_GETTEXT: {
      if (!valid_row(d, index)) return LB_ERR;
      // The text is copied out first, since for an owner-data list this asks the dialog. The
      // return value leaves out the terminating zero that is copied: "abc" writes 4 bytes and
      // returns 3.
      std::string t = ShimList_CellText(c, index, 0);
      // The caller's buffer must hold the text: LB_GETTEXTLEN says how much that is.
      if (lp) std::memcpy((char*)lp, t.c_str(), t.size() + 1);
      return (LRESULT)t.size();
    }
    case LB_RESETCONTENT: ListView_DeleteAllItems(c); return 0;
    case LB_SETSEL: {
      int row = SHIM_MessageInt(lp);
      // In this message the row travels in lp and the new state in wp. Row -1 means all rows and
      // goes through ListView_SetItemState, which sends no notification for that case.
      if (row == -1) {
        ListView_SetItemState(c, -1, wp ? (UINT)LVIS_SELECTED : 0u, LVIS_SELECTED);
      } else if (valid_row(d, row)) {
        // In a single-select list the old selection goes first, so the new row ends up alone.
        if (wp && !d->multi_select) select_only(d, -1);
        set_selected(d, row, wp != 0);
        changed(c);
      } else {
        return LB_ERR;
      }
      return 0;
    }
    case LB_SETCURSEL:
      // The old selection is cleared even when the index is no row, so index -1 serves to deselect
      // everything, and the answer is then LB_ERR. The program's own choice sends no
      // LBN_SELCHANGE.
      select_only(d, -1);
      if (valid_row(d, index)) {
        set_selected(d, index, true);
        ListView_EnsureVisible(c, index, FALSE);
      }
      changed(c);
      return valid_row(d, index) ? index : LB_ERR;
    case LB_GETSEL: return ShimList_IsSelected(d, index) ? 1 : 0;
    case LB_GETCURSEL: return first_selected(d);
    case LB_GETTEXTLEN: return valid_row(d, index) ? (LRESULT)ShimList_CellText(c, index, 0).size() : (LRESULT)LB_ERR;
    case LB_GETCOUNT: return count;
    case LB_GETSELCOUNT: return ListView_GetSelectedCount(c);
    // A row that does not exist and a row whose value is 0 both answer 0; only LB_SETITEMDATA
    // reports a bad row.
    case LB_GETITEMDATA: return (!d->owner_data && valid_row(d, index)) ? d->rows[index].param : 0;
    case LB_SETITEMDATA:
      if (d->owner_data || !valid_row(d, index)) return LB_ERR;
      d->rows[index].param = lp;
      return 0;
    default: *handled = false; return 0;
  }
}

// Changes the model and tells the platform once at the end; an unknown message returns before that
// and leaves the bar alone.
LRESULT progress_message(HWND c, ShimProgressData* d, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  switch (msg) {
    case PBM_SETRANGE:
      // Both ends come packed in one value of 16 bits each: 0 to 100 arrives as 0x00640000.
      d->lo = LOWORD(lp);
      d->hi = HIWORD(lp);
      break;
    case PBM_SETPOS: d->pos = SHIM_MessageInt((INT_PTR)wp); break;
    // A step past the ends of the position's type stops there.
    case PBM_DELTAPOS: d->pos = SHIM_MessageInt((INT_PTR)d->pos + SHIM_MessageInt((INT_PTR)wp)); break;
    default: *handled = false; return 0;
  }
  changed(c);
  return 0;
}

}  // namespace

// The control's kind picks the handler. Trees, tabs and other windows leave handled false, so the
// caller goes on with its own treatment of the message.
LRESULT ShimLists_Message(HWND c, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = false;
  if (ShimListData* d = ShimList_Of(c)) return listbox_message(c, d, msg, wp, lp, handled);
  if (ShimProgressData* d = ShimProgress_Of(c)) return progress_message(c, d, msg, wp, lp, handled);
  return 0;
}

// ---- Columns ------------------------------------------------------------------------------------

int ListView_InsertColumn(HWND h, int, const LVCOLUMN* col) {
  ShimListData* d = ShimList_Of(h);
  // The unnamed position argument is ignored: a new column goes last in storage and on display.
  // Column numbers already in use, and the rows' texts stored under them, therefore stay right.
  if (!d || !col) return -1;
  ShimListColumn c;
  if (col->mask & LVCF_FMT) c.fmt = (col->fmt == LVCFMT_RIGHT || col->fmt == LVCFMT_CENTER) ? col->fmt : LVCFMT_LEFT;
  if ((col->mask & LVCF_TEXT) && !d->lb_mode && !(h->style & LVS_NOCOLUMNHEADER)) c.title = text_of(col->pszText);
  // Width 0 means hidden, while shown_width remembers the last visible width, so that a hidden
  // column has a width to come back to.
  if (col->mask & LVCF_WIDTH) c.width = c.shown_width = std::max(0, col->cx);
  // A column hidden from the start has no earlier width, so 100 pixels stand in.
  if (c.shown_width == 0) c.shown_width = 100;
  d->cols.push_back(c);
  d->order.push_back((int)d->cols.size() - 1);
  changed(h);
  return (int)d->cols.size() - 1;
}

// Changes only what the mask names. The width goes through ListView_SetColumnWidth, which also
// looks after the remembered visible width.
BOOL ListView_SetColumn(HWND h, int index, const LVCOLUMN* col) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !col || index < 0 || index >= (int)d->cols.size()) return FALSE;
  ShimListColumn& c = d->cols[index];
  if (col->mask & LVCF_FMT) c.fmt = (col->fmt == LVCFMT_RIGHT || col->fmt == LVCFMT_CENTER) ? col->fmt : LVCFMT_LEFT;
  if (col->mask & LVCF_WIDTH) ListView_SetColumnWidth(h, index, col->cx);
  if (col->mask & LVCF_TEXT) c.title = text_of(col->pszText);
  changed(h);
  return TRUE;
}

BOOL ListView_DeleteColumn(HWND h, int index) {
  ShimListData* d = ShimList_Of(h);
  if (!d || index < 0 || index >= (int)d->cols.size()) return FALSE;
  d->cols.erase(d->cols.begin() + index);
  // The order holds column numbers, so the deleted one is taken out and those above it move down
  // by one. Deleting column 0 from the order 2, 0, 1 leaves 2, 1, which becomes 1, 0.
  d->order.erase(std::remove(d->order.begin(), d->order.end(), index), d->order.end());
  for (int& o : d->order)
    if (o > index) --o;
  // The texts shift along with the column numbers. Rows that never got a text that far have
  // nothing to remove.
  for (ShimListRow& r : d->rows)
    if ((int)r.texts.size() > index) r.texts.erase(r.texts.begin() + index);
  changed(h);
  return TRUE;
}

// A hidden column and a column that does not exist both answer 0.
int ListView_GetColumnWidth(HWND h, int index) {
  ShimListData* d = ShimList_Of(h);
  if (!d || index < 0 || index >= (int)d->cols.size()) return 0;
  return d->cols[index].width;
}

BOOL ListView_SetColumnWidth(HWND h, int index, int width) {
  ShimListData* d = ShimList_Of(h);
  if (!d || index < 0 || index >= (int)d->cols.size()) return FALSE;
  ShimListColumn& c = d->cols[index];
  // Negative widths count as 0, which hides the column; the line below then keeps the last visible
  // width untouched.
  c.width = std::max(0, width);
  if (c.width > 0) c.shown_width = c.width;
  changed(h);
  return TRUE;
}

BOOL ListView_GetColumnOrderArray(HWND h, int count, int* order) {
  ShimListData* d = ShimList_Of(h);
  // The count must match exactly, since the whole order is written to the caller's array.
  if (!d || !order || count != (int)d->cols.size()) return FALSE;
  std::copy(d->order.begin(), d->order.end(), order);
  return TRUE;
}

BOOL ListView_SetColumnOrderArray(HWND h, int count, const int* order) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !order || count != (int)d->cols.size()) return FALSE;
  // Each column once: anything else is not an order and changes nothing.
  std::vector<int> o(order, order + count), sorted = o;
  // Sorted, a valid order reads 0, 1, 2 and so on. With three columns, 2, 0, 1 passes, while 0, 0,
  // 2 fails at position 1.
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < count; ++i)
    if (sorted[i] != i) return FALSE;
  d->order = o;
  changed(h);
  return TRUE;
}

// ---- Rows ---------------------------------------------------------------------------------------

int ListView_InsertItem(HWND h, const LVITEM* item) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !item) return -1;
  // Only column 0 creates a row. Texts of further columns are set afterwards with
  // ListView_SetItemText.
  if (item->iSubItem != 0) return 0;
  if (d->owner_data) return -1;
  std::string t = (item->mask & LVIF_TEXT) ? text_of(item->pszText) : std::string();
  int count = (int)d->rows.size();
  int at = std::clamp(item->iItem, 0, count);
  // In a sorted list view the text decides the place and iItem is ignored; with both sort bits
  // set, ascending wins. The lb_mode test comes first because a list box's style holds LBS_ bits,
  // which must not be read as these.
  if (!d->lb_mode && (h->style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && (item->mask & LVIF_TEXT) && item->pszText)
    at = binary_place(d, t, !(h->style & LVS_SORTASCENDING));
  ShimListRow row;
  row.texts.push_back(t);
  if (item->mask & LVIF_PARAM) row.param = item->lParam;
  if (item->mask & LVIF_STATE) {
    // The state image number sits in bits 16 to 23 of the state: 0x20000 is image 2.
    if (item->stateMask & LVIS_STATEIMAGEMASK) row.state_image = (int)((item->state >> 16) & 0xFF);
    if ((item->stateMask & LVIS_SELECTED) && (item->state & LVIS_SELECTED)) {
      // A single-select list drops its old selection before the new row enters selected. No
      // notification goes out for it.
      if (!d->multi_select)
        for (ShimListRow& r : d->rows) r.selected = false;
      row.selected = true;
    }
  }
  d->rows.insert(d->rows.begin() + at, std::move(row));
  // Stored row numbers at or after the new row move down with their rows; -1, meaning none, is
  // below every place and stays.
  if (d->selection_mark >= at) ++d->selection_mark;
  if (d->ensure_row >= at) ++d->ensure_row;
  changed(h);
  return at;
}

BOOL ListView_DeleteItem(HWND h, int index) {
  ShimListData* d = ShimList_Of(h);
  if (!d || d->owner_data || !valid_row(d, index)) return FALSE;
  // Goes before the scroll correction below, which works from the row count and needs the new one.
  d->rows.erase(d->rows.begin() + index);
  if (d->selection_mark == index)
    d->selection_mark = -1;
  else if (d->selection_mark > index)
    --d->selection_mark;
  // A row still to be made visible goes with its row, or moves up with it.
  if (d->ensure_row == index)
    d->ensure_row = -1;
  else if (d->ensure_row > index)
    --d->ensure_row;
  // With fewer rows the old scroll position may lie past the last row, which would show an empty
  // view.
  keep_scroll_in_rows(h, d);
  changed(h);
  return TRUE;
}

BOOL ListView_DeleteAllItems(HWND h) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return FALSE;
  // The count and the selection of an owner-data list are left alone: its count is set through
  // ListView_SetItemCount, which also clears the selection.
  if (!d->owner_data) d->rows.clear();
  d->selection_mark = -1;
  d->ensure_row = -1;
  d->scroll_y = 0;
  changed(h);
  return TRUE;
}

int ListView_GetItemCount(HWND h) {
  ShimListData* d = ShimList_Of(h);
  return d ? count_of(d) : 0;
}

void ListView_SetItemCount(HWND h, int count) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !d->owner_data) return;
  d->owner_count = std::max(0, count);
  // No row is -1, so this empties the selection: row numbers chosen under the old count may mean
  // other rows now. No notification is sent.
  d->owner_sel.KeepOnly(-1);
  d->selection_mark = -1;
  if (d->ensure_row >= d->owner_count) d->ensure_row = -1;
  keep_scroll_in_rows(h, d);
  changed(h);
}

void ListView_SetItemText(HWND h, int index, int subitem, const char* text) {
  ShimListData* d = ShimList_Of(h);
  // The limit of 31 bounds how far a row's texts can grow. The column itself need not exist yet.
  if (!d || d->owner_data || !valid_row(d, index) || subitem < 0 || subitem > 31) return;
  ShimListRow& r = d->rows[index];
  ensure_column(r, subitem);
  r.texts[subitem] = text_of(text);
  changed(h);
}

// Stored rows answer from the model; an owner-data list asks its dialog with LVN_GETDISPINFO. That
// call can run any dialog code, so callers that use the model afterwards must hold a reference to
// the window.
std::string ShimList_CellText(HWND h, int row, int col) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !valid_row(d, row) || col < 0) return std::string();
  if (!d->owner_data) {
    const ShimListRow& r = d->rows[row];
    return col < (int)r.texts.size() ? r.texts[col] : std::string();
  }
  // Starts zeroed, so a dialog that does not answer yields an empty text. The dialog may fill this
  // buffer or point pszText at a text of its own; either is copied before returning.
  char buf[1024] = {};
  NMLVDISPINFO rec{};
  rec.item.mask = LVIF_TEXT;
  rec.item.iItem = row;
  rec.item.iSubItem = col;
  rec.item.pszText = buf;
  rec.item.cchTextMax = (int)sizeof buf;
  notify(h, &rec.hdr, LVN_GETDISPINFO);
  if (!rec.item.pszText) return std::string();
  // The answer is the dialog's own text or our buffer, read no further than its end.
  size_t max = rec.item.pszText == buf ? sizeof buf - 1 : 0x100000;
  return std::string(rec.item.pszText, strnlen(rec.item.pszText, max));
}

// Has the dialog draw a row of an owner-drawn list box. False means nobody was asked to draw, so
// the caller has to deal with the row itself.
bool ShimList_DrawItem(HWND h, int row, HDC dc, double x, double y, double w, double hgt) {
  ShimListData* d = ShimList_Of(h);
  HWND dlg = dialog_of(h);
  if (!d || !d->owner_drawn || !dlg || !valid_row(d, row)) return false;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = (UINT)h->tag;
  dis.itemID = (UINT)row;
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem.left = (LONG)std::lround(x);
  dis.rcItem.top = (LONG)std::lround(y);
  // Width and height are rounded on their own rather than the far edges, so a cell's size does not
  // vary with its place: x 10.4 and w 20.4 give 10 to 30, where rounding the sum would give 31.
  dis.rcItem.right = dis.rcItem.left + (LONG)std::lround(w);
  dis.rcItem.bottom = dis.rcItem.top + (LONG)std::lround(hgt);
  dis.itemData = d->owner_data ? 0 : d->rows[row].param;
  ShimWindowRef keep(h);
  SendMessage(dlg, WM_DRAWITEM, (WPARAM)h->tag, (LPARAM)&dis);
  return true;
}

void ListView_GetItemText(HWND h, int index, int subitem, char* buf, int size) {
  if (!buf || size <= 0) return;
  // Set before the checks, so that a bad row or column leaves an empty string instead of the
  // buffer's old content.
  buf[0] = 0;
  ShimListData* d = ShimList_Of(h);
  if (!d || !valid_row(d, index) || subitem < 0 || subitem > 31) return;
  lstrcpyn(buf, ShimList_CellText(h, index, subitem).c_str(), size);
}

BOOL ListView_GetItem(HWND h, LVITEM* item) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !item || !valid_row(d, item->iItem)) return FALSE;
  // An owner-data list asks its dialog for the text, which may destroy the
  // list: the reference keeps the model for the fields after it.
  ShimWindowRef keep(h);
  if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0)
    lstrcpyn(item->pszText, ShimList_CellText(h, item->iItem, item->iSubItem).c_str(), item->cchTextMax);
  // Indexing rows after the text request is sound because only owner-data lists call the dialog
  // for text, and those take the 0 here.
  if (item->mask & LVIF_PARAM) item->lParam = d->owner_data ? 0 : d->rows[item->iItem].param;
  // Looks the list up anew by its handle, so a list destroyed during the text request reports
  // state 0.
  if (item->mask & LVIF_STATE) item->state = ListView_GetItemState(h, item->iItem, item->stateMask);
  return TRUE;
}

BOOL ListView_SetItem(HWND h, const LVITEM* item) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !item || d->owner_data || !valid_row(d, item->iItem)) return FALSE;
  // A state change notifies the dialog, which may destroy the list.
  ShimWindowRef keep(h);
  if (item->mask & LVIF_TEXT) ListView_SetItemText(h, item->iItem, item->iSubItem, item->pszText);
  // Set before the state, because the state change may notify the dialog, which could then delete
  // or reorder rows and leave iItem pointing at another one.
  if (item->mask & LVIF_PARAM) d->rows[item->iItem].param = item->lParam;
  if (item->mask & LVIF_STATE) ListView_SetItemState(h, item->iItem, item->state, item->stateMask);
  if (!h->parent) return TRUE;  // destroyed by its dialog
  changed(h);
  return TRUE;
}

// ---- States and selection -------------------------------------------------------------------------

namespace {

// The selection part of a state change of rows lo .. hi - 1 (every row, or
// one): a single-select list keeps the last row selected alone. Whether the
// selection changed; false too when it could not grow (nothing changed).
bool set_selection_state(ShimListData* d, int lo, int hi, bool on, bool* grew) {
  *grew = true;
  // An empty list addressed with index -1 arrives here with lo and hi both 0.
  if (hi <= lo) return false;
  if (!on) {
    // More than one row means every row, so clearing them all needs no memory and cannot fail.
    if (hi - lo > 1) {
      bool any = first_selected(d) >= 0;
      select_only(d, -1);
      return any;
    }
    // The assignment runs only if the row was selected; otherwise grew keeps its true and the
    // answer is that nothing changed. Clearing one row can fail too, when it splits a run.
    return ShimList_IsSelected(d, lo) && (*grew = set_selected(d, lo, false));
  }
  int last = hi - 1;
  if (d->multi_select && hi - lo > 1) return (*grew = select_all(d));
  bool was = ShimList_IsSelected(d, last);
  // The new row is added before the others are dropped, so a failure leaves the old selection
  // whole.
  if (!was && !(*grew = set_selected(d, last, true))) return false;
  // Skipped when the one row asked for was already selected, since in a single-select list it is
  // then alone.
  if (!d->multi_select && (!was || hi - lo > 1)) select_only(d, last);
  return !was;
}

}  // namespace

// Index -1 addresses every row. Selection, state image and focus are handled apart, each only if
// its bit is in the mask, and the selection comes first because it alone can fail.
void ListView_SetItemState(HWND h, int index, UINT state, UINT mask) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return;
  bool all = index == -1;
  if (!all && !valid_row(d, index)) return;
  int lo = all ? 0 : index, hi = all ? count_of(d) : index + 1;
  bool sel_changed = false;
  if (mask & LVIS_SELECTED) {
    bool on = (state & LVIS_SELECTED) != 0, grew = true;
    sel_changed = set_selection_state(d, lo, hi, on, &grew);
    if (!grew) return;  // the selection could not grow: nothing changes
    if (on && hi > lo) d->selection_mark = hi - 1;
  }
  if ((mask & LVIS_STATEIMAGEMASK) && !d->owner_data)
    for (int i = lo; i < hi; ++i) d->rows[i].state_image = (int)((state >> 16) & 0xFF);
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && hi > lo) d->selection_mark = hi - 1;
  changed(h);
  // Last of all, since the dialog may destroy the list while it hears of this. A change of all
  // rows at once stays silent.
  if (sel_changed && !all) selection_notify(h, d);
}

UINT ListView_GetItemState(HWND h, int index, UINT mask) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !valid_row(d, index)) return 0;
  UINT s = 0;
  // The selected row counts as the focused one.
  if (ShimList_IsSelected(d, index)) s |= LVIS_SELECTED | LVIS_FOCUSED;
  if (!d->owner_data) s |= (UINT)d->rows[index].state_image << 16;
  return s & mask;
}

int ListView_GetNextItem(HWND h, int start, UINT flags) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return -1;
  // The search starts after start: one at or past the last row finds nothing.
  if (flags == LVNI_SELECTED) return start >= count_of(d) ? -1 : first_selected(d, start < 0 ? 0 : start + 1);
  // Focus is not stored apart from selection, so the first selected row stands for the focused
  // one, whatever start says.
  if (flags == LVNI_FOCUSED) return first_selected(d);
  return -1;
}

int ListView_GetSelectedCount(HWND h) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return 0;
  if (d->owner_data) return d->owner_sel.Count();
  int n = 0;
  for (const ShimListRow& r : d->rows) n += r.selected;
  return n;
}

int ListView_GetSelectionMark(HWND h) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return -1;
  // The mark may name a row deselected since, so it counts only while that row is selected;
  // otherwise the first selected row, or -1, is the answer.
  return ShimList_IsSelected(d, d->selection_mark) ? d->selection_mark : first_selected(d);
}

// ---- Scrolling and geometry ---------------------------------------------------------------------

void ListView_RedrawItems(HWND h, int, int) {
  // The row range is ignored and the whole list is redrawn.
  if (ShimList_Of(h)) InvalidateRect(h, nullptr, FALSE);
}

BOOL ListView_EnsureVisible(HWND h, int index, BOOL) {
  ShimListData* d = ShimList_Of(h);
  if (!d || count_of(d) == 0) return FALSE;
  // A row past either end means the nearest one; an empty list has already returned FALSE.
  index = std::clamp(index, 0, count_of(d) - 1);
  // Kept as a pending wish beside the scroll position: inserting and deleting rows move it along,
  // and ListView_Scroll cancels it.
  d->ensure_row = index;
  double top = (double)index * d->row_px;
  double view = std::max(0.0, h->h - header_px(h, d));
  // Scrolls by the least amount that shows the row. With 16 pixel rows and 200 pixels of view at
  // scroll 0, row 20 spans 320 to 336, so the scroll becomes 136 and the row sits at the bottom.
  if (top < d->scroll_y)
    d->scroll_y = top;
  else if (top + d->row_px > d->scroll_y + view)
    d->scroll_y = std::max(0.0, top + d->row_px - view);
  changed(h);
  return TRUE;
}

int ListView_GetTopIndex(HWND h) {
  ShimListData* d = ShimList_Of(h);
  // Rounds down, so a partly hidden row at the top counts: scroll 40 with 16 pixel rows gives row
  // 2.
  return d ? (int)(d->scroll_y / d->row_px) : 0;
}

int ListView_GetCountPerPage(HWND h) {
  ShimListData* d = ShimList_Of(h);
  return d ? page_rows(h, d) : 0;
}

BOOL ListView_Scroll(HWND h, int dx, int dy) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return FALSE;
  int width = 0;
  for (const ShimListColumn& c : d->cols) width += c.width;
  // The limit is never below 0, which the clamp requires of its upper bound. Hidden columns have
  // width 0 and add nothing to the sum.
  double max_x = std::max(0.0, width - h->w);
  d->scroll_x = std::clamp(d->scroll_x + dx, 0.0, max_x);
  d->scroll_y = std::clamp(d->scroll_y + dy, 0.0, max_scroll_y(h, d));
  d->ensure_row = -1;  // scrolled elsewhere since
  changed(h);
  return TRUE;
}

void ListView_GetScroll(HWND h, POINT* p) {
  ShimListData* d = ShimList_Of(h);
  if (!p) return;
  p->x = d ? to_long((std::int64_t)d->scroll_x) : 0;
  p->y = d ? to_long((std::int64_t)d->scroll_y) : 0;
}

BOOL ListView_GetSubItemRect(HWND h, int index, int subitem, int code, RECT* r) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !r || !valid_row(d, index) || subitem < 0 || subitem >= (int)d->cols.size()) return FALSE;
  std::vector<int> left = column_lefts(d);
  // A hidden column has no rectangle, so the call fails and r stays as it was.
  if (left[subitem] < 0) return FALSE;
  // Places are relative to the list's window: the columns move with the horizontal scroll, and the
  // header's height is already in the row's top.
  r->left = left[subitem] - (LONG)d->scroll_x;
  r->right = r->left + d->cols[subitem].width;
  r->top = to_long(row_top(h, d, index));
  r->bottom = to_long(row_top(h, d, index) + d->row_px);
  // The label leaves room for a state image in the first column.
  if (code == LVIR_LABEL && subitem == 0 && d->state_images) r->left += d->row_px;
  // The icon part is a square of the row's height, cut off where the column is narrower.
  if (code == LVIR_ICON) r->right = std::min<LONG>(r->right, r->left + d->row_px);
  return TRUE;
}

BOOL ListView_GetItemRect(HWND h, int index, RECT* r, int code) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !r || !valid_row(d, index)) return FALSE;
  int width = 0;
  for (const ShimListColumn& c : d->cols) width += c.width;
  r->left = -(LONG)d->scroll_x;
  // The row reaches at least across the window, even when the columns end sooner.
  r->right = r->left + std::max(width, (int)h->w);
  r->top = to_long(row_top(h, d, index));
  r->bottom = to_long(row_top(h, d, index) + d->row_px);
  // The icon and label parts are those of the first column on display, which need not be column 0.
  // If that column is hidden, the rectangle of the whole row stands.
  if (code == LVIR_ICON || code == LVIR_LABEL) {
    RECT first;
    if (!d->order.empty() && ListView_GetSubItemRect(h, index, d->order[0], code, &first)) *r = first;
  }
  return TRUE;
}

namespace {

// Fills info from its point and returns the row or -1. Points outside the window combine flags, so
// one beyond a corner has two; points on the header or below the last row get LVHT_NOWHERE.
int hit_test(HWND h, ShimListData* d, LVHITTESTINFO* info) {
  info->flags = 0;
  info->iItem = info->iSubItem = -1;
  int x = info->pt.x, y = info->pt.y;
  if (y < 0) info->flags |= LVHT_ABOVE;
  if (y >= h->h) info->flags |= LVHT_BELOW;
  if (x < 0) info->flags |= LVHT_TOLEFT;
  if (x >= h->w) info->flags |= LVHT_TORIGHT;
  if (info->flags) return -1;
  std::int64_t body_y = (std::int64_t)y - header_px(h, d) + (std::int64_t)d->scroll_y;
  // Negative positions, which lie on the header, are singled out because division rounds towards
  // zero: -5 / 16 would give row 0.
  std::int64_t row64 = body_y >= 0 ? body_y / d->row_px : -1;
  // Compared in 64 bits before narrowing, so a far position cannot wrap round into a valid row.
  int row = row64 < count_of(d) ? (int)row64 : -1;
  if (!valid_row(d, row)) {
    info->flags = LVHT_NOWHERE;
    return -1;
  }
  // Column edges are counted from the start of the content, so the point is moved by the
  // horizontal scroll to match them.
  int cx = x + (int)d->scroll_x;
  std::vector<int> left = column_lefts(d);
  for (size_t c = 0; c < d->cols.size(); ++c)
    if (left[c] >= 0 && cx >= left[c] && cx < left[c] + d->cols[c].width) info->iSubItem = (int)c;
  info->iItem = row;
  bool first = !d->order.empty() && info->iSubItem == d->order[0];
  // The test of first guards the index: it is true only when a column was hit, so left is not read
  // at -1.
  bool on_state = d->state_images && first && cx < left[info->iSubItem] + d->row_px;
  info->flags = on_state ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
  // Right of the last column the click still belongs to the row and is reported as column 0. This
  // comes after the icon test, so it cannot pass for a click on the state image.
  if (info->iSubItem < 0) info->iSubItem = 0;
  return row;
}

}  // namespace

int ListView_HitTest(HWND h, LVHITTESTINFO* info) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !info) return -1;
  return hit_test(h, d, info);
}

int ListView_SubItemHitTest(HWND h, LVHITTESTINFO* info) { return ListView_HitTest(h, info); }

// ---- Sorting, styles, colours, header -------------------------------------------------------------

BOOL ListView_SortItems(HWND h, PFNLVCOMPARE compare, LPARAM user) {
  ShimListData* d = ShimList_Of(h);
  if (!d || !compare || d->lb_mode || d->owner_data) return FALSE;
  // The comparison may call back into the list, even destroy it: the sort
  // works on a copy, and the reference keeps the list's memory (and so its
  // address) from being handed to a new window until the sort is over.
  ShimWindowRef keep(h);
  std::vector<ShimListRow> rows = d->rows;
  merge_sort(rows, compare, user);
  if (!h->parent) return FALSE;  // destroyed meanwhile: detached from its dialog
  // Selection, state image and param are part of each row and move with it. Changes the comparison
  // made to the list's rows meanwhile are replaced by the sorted copy.
  d->rows = std::move(rows);
  changed(h);
  return TRUE;
}

void ListView_SetExtendedListViewStyleEx(HWND h, DWORD mask, DWORD style) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return;
  // Only styles named in the mask change, so a caller can switch one without knowing the other.
  if (mask & LVS_EX_GRIDLINES) d->grid_lines = (style & LVS_EX_GRIDLINES) != 0;
  if (mask & LVS_EX_HEADERDRAGDROP) d->reorder = (style & LVS_EX_HEADERDRAGDROP) != 0;
  changed(h);
}

void ListView_SetImageList(HWND h, HIMAGELIST list, int kind) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return;
  // A list set here also changes geometry: the first column's label starts one row height further
  // right, and clicks in that space count as clicks on the state image.
  d->state_images = list;
  d->state_images_type = list ? kind : -1;
  changed(h);
}

void ListView_SetBkColor(HWND h, int colour) {
  // Keeps the low 24 bits: 0x01FF8040 becomes 0xFF8040.
  if (ShimListData* d = ShimList_Of(h)) d->bk_color = colour & 0xFFFFFF, changed(h);
}

void ListView_SetTextColor(HWND h, int colour) {
  if (ShimListData* d = ShimList_Of(h)) d->text_color = colour & 0xFFFFFF, changed(h);
}

void ListView_SetTextBkColor(HWND, int) {}

void ListView_SetGridColor(HWND h, int colour) {
  if (ShimListData* d = ShimList_Of(h)) d->grid_color = colour & 0xFFFFFF, changed(h);
}

void ListView_SetSelColors(HWND h, const int* colours, int count) {
  std::vector<int> c;
  // Null or a count of 0 or less leaves the vector empty, which takes away colours set before.
  // Lists and trees both accept the call.
  if (colours && count > 0) c.assign(colours, colours + count);
  for (int& v : c) v &= 0xFFFFFF;
  if (ShimListData* d = ShimList_Of(h))
    d->sel_colors = c;
  else if (ShimTreeData* t = ShimTree_Of(h))
    t->sel_colors = c;
  else
    return;
  changed(h);
}

// The header is no window of its own: the list's handle stands for it, and the Header_ functions
// look up the same model through it.
HWND ListView_GetHeader(HWND h) { return ShimList_Of(h) ? h : nullptr; }

int Header_GetItemCount(HWND header) {
  ShimListData* d = ShimList_Of(header);
  return d ? (int)d->cols.size() : 0;
}

BOOL Header_GetItem(HWND header, int index, HDITEM* item) {
  ShimListData* d = ShimList_Of(header);
  if (!d || !item || index < 0 || index >= (int)d->cols.size()) return FALSE;
  const ShimListColumn& c = d->cols[index];
  if (item->mask & HDI_WIDTH) item->cxy = c.width;
  if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0)
    lstrcpyn(item->pszText, c.title.c_str(), item->cchTextMax);
  // Alignment and sort arrow are stored apart and joined only here, so changing one does not
  // disturb the other.
  if (item->mask & HDI_FORMAT) item->fmt = c.fmt | c.sort_fmt;
  return TRUE;
}

BOOL Header_SetItem(HWND header, int index, const HDITEM* item) {
  ShimListData* d = ShimList_Of(header);
  if (!d || !item || index < 0 || index >= (int)d->cols.size()) return FALSE;
  if (item->mask & HDI_FORMAT) {
    // One column shows the sort direction at a time.
    for (ShimListColumn& c : d->cols) c.sort_fmt = 0;
    // Up wins if both bits are given; with neither, no column shows an arrow any more. Only the
    // arrow is taken from fmt, the alignment stays.
    d->cols[index].sort_fmt = (item->fmt & HDF_SORTUP) ? HDF_SORTUP : (item->fmt & HDF_SORTDOWN) ? HDF_SORTDOWN : 0;
  }
  if (item->mask & HDI_WIDTH) ListView_SetColumnWidth(header, index, item->cxy);
  if (item->mask & HDI_TEXT) d->cols[index].title = text_of(item->pszText);
  changed(header);
  return TRUE;
}

int SHIM_GetListViewHeaderHeight(HWND h) {
  ShimListData* d = ShimList_Of(h);
  return (d && d->header) ? d->header_px : 0;
}

void SHIM_SetListViewFastClickMask(HWND h, int mask) {
  // Bit n stands for column n, so a mask of 5 makes columns 0 and 2 report NM_CLICK on the press
  // instead of the release.
  if (ShimListData* d = ShimList_Of(h)) d->fast_click_mask = (unsigned)mask;
}

// ---- Reports from the desktop ---------------------------------------------------------------------

void ShimList_UserSelect(HWND h, const std::vector<int>& rows) {
  ShimListData* d = ShimList_Of(h);
  if (!d) return;
  // The whole choice is gathered apart from the model, so running out of memory half way leaves
  // the selection untouched. Rows out of range are skipped, and duplicates have no effect.
  ShimRowSet want;
  for (int r : rows)
    if (valid_row(d, r) && !want.Set(r, true)) return;  // no room for the choice: nothing changes
  bool any = false;
  if (d->owner_data) {
    any = !(want == d->owner_sel);
    // Exchanging the two sets moves the finished choice in without needing memory.
    std::swap(want, d->owner_sel);
  } else {
    for (int i = 0; i < (int)d->rows.size(); ++i)
      if (want.Has(i) != d->rows[i].selected) {
        d->rows[i].selected = !d->rows[i].selected;
        any = true;
      }
  }
  // A report that matches the model sends nothing, so a selection the program set itself is not
  // announced again when the desktop reports it back.
  if (!any) return;
  if (!rows.empty()) d->selection_mark = rows.front();
  selection_notify(h, d);
}

void ShimList_UserSelectRange(HWND h, int anchor, int row, bool on, bool keep_others) {
  ShimListData* d = ShimList_Of(h);
  // For owner-data lists only: the range goes in as one run, however long it is, where
  // ShimList_UserSelect would need every row listed.
  if (!d || !d->owner_data || !valid_row(d, anchor) || !valid_row(d, row)) return;
  // A single-select list shrinks the range to the row itself and drops all others.
  if (!d->multi_select) anchor = row, keep_others = false;
  int first = std::min(anchor, row), last = std::max(anchor, row);
  ShimRowSet want;
  if (keep_others) {
    want = d->owner_sel;
    if (!(want == d->owner_sel)) return;  // no room for the copy: nothing changes
  }
  // Stops on failure and when nothing changed. With rows 2 to 4 kept, anchor 9 and row 7 give 2 to
  // 4 plus 7 to 9; the mark then becomes 7, the lower end and not the anchor.
  if (!want.SetRange(first, last + 1, on) || want == d->owner_sel) return;
  std::swap(want, d->owner_sel);
  if (on) d->selection_mark = first;
  selection_notify(h, d);
}

namespace {

// Describes the place of a click for the dialog. Off the rows iItem is -1, and lParam stays 0
// there as well as for owner-data lists, which store no values.
NMLISTVIEW click_record(HWND h, ShimListData* d, int x, int y) {
  NMLISTVIEW rec{};
  LVHITTESTINFO ht{};
  ht.pt = POINT{x, y};
  hit_test(h, d, &ht);
  rec.iItem = ht.iItem;
  rec.iSubItem = ht.iSubItem;
  rec.ptAction = POINT{x, y};
  if (!d->owner_data && valid_row(d, ht.iItem)) rec.lParam = d->rows[ht.iItem].param;
  return rec;
}

// A position in the list's coordinates as the dialog's client position.
LPARAM parent_point(HWND h, int x, int y) { return SHIM_PackPoint((int)h->x + x, (int)h->y + y); }

void right_click(HWND h, int x, int y) {
  NMLISTVIEW rec{};
  if (ShimListData* d = ShimList_Of(h)) rec = click_record(h, d, x, y);
  // A non-zero answer means the dialog dealt with the click itself, so no context menu message
  // follows.
  if (notify(h, &rec.hdr, NM_RCLICK) != 0) return;
  // Looked up again, because the handler of NM_RCLICK may have destroyed the list or its dialog.
  HWND dlg = dialog_of(h);
  if (!dlg) return;
  POINT p{x, y};
  ClientToScreen(h, &p);
  SendMessage(dlg, WM_CONTEXTMENU, (WPARAM)h, SHIM_PackPoint(p.x, p.y));
}

}  // namespace

void ShimList_MouseDown(HWND h, int button, int x, int y, unsigned mods) {
  ShimListData* d = ShimList_Of(h);
  if (ShimTree_Of(h)) {
    // A left press with Control counts as a right click while emulation is on. The flag is kept on
    // the window so that the release, which decides what is sent, treats it the same way.
    h->isfakerightmouse = button == 1 && (mods & SHIM_MOD_CONTROL) && IsRightClickEmulateEnabled();
    if (button == 1 && !h->isfakerightmouse) {
      NMTREEVIEW rec{};
      notify(h, &rec.hdr, NM_CLICK);
    }
    return;
  }
  if (!d) return;
  LVHITTESTINFO ht{};
  ht.pt = POINT{x, y};
  hit_test(h, d, &ht);
  h->isfakerightmouse = button == 1 && (mods & SHIM_MOD_CONTROL) && IsRightClickEmulateEnabled();
  // The pressed place is remembered because the drag is about the row where it began, not the one
  // under the pointer later.
  d->start_item = ht.iItem;
  d->start_subitem = ht.iSubItem;
  // Mode 2 is a right click, real or emulated, and never drags; 3 is a press on the state image,
  // which starts no row drag; 1 is an ordinary press.
  d->start_click_mode = (button == 2 || h->isfakerightmouse) ? 2 : (ht.flags & LVHT_ONITEMSTATEICON) ? 3 : 1;
  d->mouse_moves = 0;
  d->click_notified = false;
  if (mods & SHIM_MOD_SHIFT)
    d->last_shift_click = ht.iItem;
  else
    d->last_plain_click = ht.iItem;
  // The range test on the column keeps the shift within the 32 bits of the mask; off the rows
  // iSubItem is -1.
  if (d->start_click_mode != 2 && ht.iSubItem >= 0 && ht.iSubItem < 32 && (d->fast_click_mask >> ht.iSubItem & 1)) {
    NMLISTVIEW rec = click_record(h, d, x, y);
    // Set before the dialog is told, so the release does not report the same click twice, and
    // because the list may be gone once notify returns.
    d->click_notified = true;
    notify(h, &rec.hdr, NM_CLICK);
  }
}

void ShimList_MouseDrag(HWND h, int x, int y, unsigned mods) {
  ShimListData* d = ShimList_Of(h);
  if (!d || d->start_click_mode == 2) return;
  // The dialog may destroy the list while it hears of the selection: the
  // reference keeps the model until the drag step is over.
  ShimWindowRef keep(h);
  int moves = ++d->mouse_moves;
  // Exactly the fourth move begins the drag, so a slight shake during a click does not. Presses on
  // a state image and list boxes send no LVN_BEGINDRAG, but their moves from the fifth on are
  // still passed along.
  if (moves == 4 && valid_row(d, d->start_item) && !d->lb_mode && d->start_click_mode != 3) {
    int row = d->start_item;
    // The dragged row must be part of the selection, so an unselected one is selected first:
    // alone, or added to the others with Command. A row already selected leaves the whole
    // selection to be dragged.
    if (!ShimList_IsSelected(d, row)) {
      bool add = (mods & SHIM_MOD_COMMAND) && d->multi_select;
      if (d->owner_data) {
        ShimList_UserSelectRange(h, row, row, true, add);
      } else {
        std::vector<int> rows;
        if (add)
          for (int i = first_selected(d); i >= 0; i = first_selected(d, i + 1)) rows.push_back(i);
        rows.push_back(row);
        // The dragged row was put last; sorting makes the lowest row the front, which
        // ShimList_UserSelect takes as the selection mark.
        std::sort(rows.begin(), rows.end());
        ShimList_UserSelect(h, rows);
      }
      if (!h->parent) return;  // destroyed by its dialog
      changed(h);
    }
    NMLISTVIEW rec = click_record(h, d, x, y);
    // The pointer may have left the row by the fourth move, so the record names the row where the
    // press happened.
    rec.iItem = row;
    notify(h, &rec.hdr, LVN_BEGINDRAG);
  } else if (moves >= 5) {
    // The dialog conducts the drag itself and so receives the moves as its own, in its client
    // coordinates.
    if (HWND dlg = dialog_of(h)) SendMessage(dlg, WM_MOUSEMOVE, 0, parent_point(h, x, y));
  }
}

void ShimList_MouseUp(HWND h, int button, int x, int y, unsigned) {
  if (!ShimWindow_IsLive(h)) return;
  // Kept across the notifications: the dialog may destroy the list in them.
  ShimWindowRef keep(h);
  // Read and cleared before anything is sent, so the next press starts afresh whatever the
  // handlers do.
  bool fake_right = h->isfakerightmouse;
  h->isfakerightmouse = 0;
  if (button == 2 || fake_right) {
    if (ShimList_Of(h) || ShimTree_Of(h)) right_click(h, x, y);
    return;
  }
  ShimListData* d = ShimList_Of(h);
  if (!d) return;
  // The counterpart of the fourth move above: after that many moves the press was a drag, and the
  // dialog gets the button's release to end it instead of a click.
  if (d->mouse_moves > 3) {
    if (HWND dlg = dialog_of(h)) SendMessage(dlg, WM_LBUTTONUP, 0, parent_point(h, x, y));
  } else if (!d->click_notified) {
    NMLISTVIEW rec = click_record(h, d, x, y);
    notify(h, &rec.hdr, NM_CLICK);
  }
  // Ends the press, so stray moves without a new press start counting from 0. The reference above
  // keeps d valid here even if a handler destroyed the list.
  d->mouse_moves = 0;
}

void ShimList_DoubleClick(HWND h, int x, int y) {
  if (ShimListData* d = ShimList_Of(h)) {
    // List boxes report by WM_COMMAND and carry no position; list views and trees use WM_NOTIFY,
    // the tree with an empty record.
    if (d->lb_mode) {
      command(h, LBN_DBLCLK);
      return;
    }
    NMLISTVIEW rec = click_record(h, d, x, y);
    notify(h, &rec.hdr, NM_DBLCLK);
  } else if (ShimTree_Of(h)) {
    NMTREEVIEW rec{};
    notify(h, &rec.hdr, NM_DBLCLK);
  }
}

void ShimList_ColumnClick(HWND h, int col) {
  ShimListData* d = ShimList_Of(h);
  if (!d || d->lb_mode || (h->style & LVS_NOSORTHEADER) || col < 0 || col >= (int)d->cols.size()) return;
  NMLISTVIEW rec{};
  // No row is involved, hence -1. The list does not sort by itself: the dialog does so on hearing
  // this, for instance with ListView_SortItems.
  rec.iItem = -1;
  rec.iSubItem = col;
  notify(h, &rec.hdr, LVN_COLUMNCLICK);
}

void ShimList_UserOrderColumns(HWND h, const std::vector<int>& order) {
  ShimListData* d = ShimList_Of(h);
  // An order equal to the present one is dropped, so a report that merely echoes the model does
  // not go back to the platform. Any other is checked by ListView_SetColumnOrderArray.
  if (!d || !d->reorder || order == d->order) return;
  ListView_SetColumnOrderArray(h, (int)order.size(), order.data());
}
