// List views, list boxes, tree views, tab controls and progress bars of the
// window layer. The control factory makes them from the dialog-row classes
// "SysListView32", "SysListView32_LB", "SysTreeView32", "SysTabControl32" and
// "msctls_progress32". Each is a window (HWND) like every other control; its
// data (rows, columns, items, selection, tabs, range) lives in the model kept
// here, and the desktop only shows it and reports the user's clicks, keys and
// selection changes through the ShimList_ report calls at the end.
//
// Notifications reach the control's parent dialog as WM_NOTIFY (wParam the
// control id, lParam a record that starts with an NMHDR) or, for list boxes,
// as WM_COMMAND; none is delivered while the control or its dialog is being
// destroyed, and none is re-entered from inside itself.
//
// Pixel geometry (hit tests, rectangles, scrolling) is in the control's own
// coordinates, y downward from its top left, header included. Colours are
// 0x00RRGGBB. Texts are 8-bit (UTF-8); text copied into a caller's buffer is
// cut to the buffer and always terminated. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/heapbuf.h"
#include "shim/gdi.h"
#include "shim/window.h"

// ---- Records --------------------------------------------------------------

// The header of every WM_NOTIFY record.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  int code;
};

struct LVCOLUMN {
  UINT mask;  // LVCF_
  int fmt;    // LVCFMT_
  int cx;     // width in pixels
  char* pszText;
  int cchTextMax;
  int iSubItem;
};

struct LVITEM {
  UINT mask;  // LVIF_
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  char* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

// List-view notifications: NM_CLICK, NM_DBLCLK, NM_RCLICK, LVN_ITEMCHANGED,
// LVN_BEGINDRAG, LVN_COLUMNCLICK. Tree views send the same record with the
// item fields zero.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW NMTREEVIEW;

// LVN_GETDISPINFO of an owner-data list: the parent writes the cell's text
// into item.pszText (a buffer of item.cchTextMax bytes) or points pszText at
// text of its own that lives until the call returns.
struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};

struct LVHITTESTINFO {
  POINT pt;    // in the control's coordinates
  UINT flags;  // LVHT_
  int iItem;
  int iSubItem;
};

// Column header items ("the header is the list itself").
struct HDITEM {
  UINT mask;  // HDI_
  int cxy;
  char* pszText;
  HGDIOBJ hbm;
  int cchTextMax;
  int fmt;  // HDF_
  LPARAM lParam;
};

// WM_DRAWITEM of an owner-drawn list box row or button: the dialog draws it into
// hDC inside rcItem (in the context's coordinates) while the message lasts.
struct DRAWITEMSTRUCT {
  UINT CtlType;  // ODT_LISTBOX or ODT_BUTTON
  UINT CtlID;
  UINT itemID;  // the row
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  LPARAM itemData;
};
enum : UINT { ODT_LISTBOX = 2, ODT_BUTTON = 4 };
enum : UINT { ODA_DRAWENTIRE = 1 };
enum : UINT { ODS_SELECTED = 1, ODS_DISABLED = 4, ODS_FOCUS = 0x10 };

struct ShimTreeItem;
typedef ShimTreeItem* HTREEITEM;

struct TVITEM {
  UINT mask;  // TVIF_
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  char* pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};

struct TVINSERTSTRUCT {
  HTREEITEM hParent;       // null or TVI_ROOT: top level
  HTREEITEM hInsertAfter;  // an item, TVI_FIRST, or TVI_LAST / TVI_SORT / null for the end
  TVITEM item;
};

struct TVHITTESTINFO {
  POINT pt;
  UINT flags;  // TVHT_
  HTREEITEM hItem;
};

struct TCITEM {
  UINT mask;  // TCIF_
  DWORD dwState;
  DWORD dwStateMask;
  char* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

// ---- Values ---------------------------------------------------------------

enum : int {
  NM_CLICK = -2,
  NM_DBLCLK = -3,
  NM_RCLICK = -5,
  LVN_ITEMCHANGED = -101,
  LVN_COLUMNCLICK = -108,
  LVN_BEGINDRAG = -109,
  LVN_GETDISPINFO = -150,
  TVN_SELCHANGED = -402,
  TCN_SELCHANGE = -551,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
};

// Styles read by this part of the layer.
enum : int {
  LVS_REPORT = 1,
  LVS_NOHEADER_BIT = 4,  // a report list without a header
  LVS_SORTASCENDING = 0x10,
  LVS_SORTDESCENDING = 0x20,
  LVS_OWNERDATA = 0x1000,
  LVS_NOCOLUMNHEADER = 0x4000,
  LVS_NOSORTHEADER = 0x8000,
  LBS_SORT = 2,
  LBS_OWNERDRAWFIXED = 0x10,
  LBS_EXTENDEDSEL = 0x800,
};

enum : UINT { LVCF_FMT = 1, LVCF_WIDTH = 2, LVCF_TEXT = 4, LVCF_SUBITEM = 8 };
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum : UINT { LVIF_TEXT = 1, LVIF_IMAGE = 2, LVIF_PARAM = 4, LVIF_STATE = 8 };
enum : UINT { LVIS_SELECTED = 1, LVIS_FOCUSED = 2, LVIS_STATEIMAGEMASK = 0xFF0000 };
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 16)
enum : UINT { LVNI_SELECTED = 1, LVNI_FOCUSED = 2 };
enum : UINT {
  LVHT_NOWHERE = 1,
  LVHT_ONITEMLABEL = 4,
  LVHT_ONITEMSTATEICON = 8,
  LVHT_ABOVE = 0x10,
  LVHT_BELOW = 0x20,
  LVHT_TORIGHT = 0x40,
  LVHT_TOLEFT = 0x80,
};
enum : int { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2 };
enum : DWORD { LVS_EX_GRIDLINES = 1, LVS_EX_HEADERDRAGDROP = 0x10 };
enum : int { LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2 };
enum : UINT { HDI_WIDTH = 1, HDI_TEXT = 2, HDI_FORMAT = 4 };
enum : int { HDF_SORTDOWN = 0x200, HDF_SORTUP = 0x400 };

#define TVI_ROOT ((HTREEITEM)(intptr_t)-0x10000)
#define TVI_FIRST ((HTREEITEM)(intptr_t)-0xFFFF)
#define TVI_LAST ((HTREEITEM)(intptr_t)-0xFFFE)
#define TVI_SORT ((HTREEITEM)(intptr_t)-0xFFFD)
enum : UINT { TVIF_TEXT = 1, TVIF_PARAM = 4, TVIF_STATE = 8, TVIF_HANDLE = 0x10, TVIF_CHILDREN = 0x40 };
enum : UINT { TVIS_SELECTED = 2, TVIS_EXPANDED = 0x20 };
enum : UINT { TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3 };
enum : UINT { TVHT_NOWHERE = 1, TVHT_ONITEMLABEL = 4, TVHT_ONITEMBUTTON = 0x10 };

enum : UINT { TCIF_TEXT = 1 };

// List-box messages.
enum : UINT {
  LB_ADDSTRING = 0x180,
  LB_INSERTSTRING = 0x181,
  LB_DELETESTRING = 0x182,
  LB_GETTEXT = 0x183,
  LB_RESETCONTENT = 0x184,
  LB_SETSEL = 0x185,
  LB_SETCURSEL = 0x186,
  LB_GETSEL = 0x187,
  LB_GETCURSEL = 0x188,
  LB_GETTEXTLEN = 0x18A,
  LB_GETCOUNT = 0x18B,
  LB_GETSELCOUNT = 0x190,
  LB_GETITEMDATA = 0x199,
  LB_SETITEMDATA = 0x19A,
};
enum : int { LB_ERR = -1 };

// Progress-bar messages (all answer 0).
enum : UINT { PBM_SETRANGE = 0x401, PBM_SETPOS = 0x402, PBM_DELTAPOS = 0x403 };

// Row and header heights until the desktop has measured its own.
constexpr int kShimListRowHeight = 18;
constexpr int kShimListHeaderHeight = 20;
constexpr int kShimTreeIndent = 16;
// TabCtrl_AdjustRect margins between a tab control's window and display area.
constexpr int kShimTabMarginX = 7, kShimTabMarginTop = 26, kShimTabMarginBottom = 3;

// ---- The models -----------------------------------------------------------

struct ShimListColumn {
  std::string title;
  int fmt = LVCFMT_LEFT;
  int width = 100;        // pixels; 0 hides the column
  int shown_width = 100;  // the width to give back when a hidden column is shown again
  int sort_fmt = 0;       // HDF_SORTUP, HDF_SORTDOWN or 0
};

struct ShimListRow {
  std::vector<std::string> texts;  // index = column
  LPARAM param = 0;
  int state_image = 0;  // index + 1, 0 none
  bool selected = false;
};

// A set of rows, kept as sorted runs of neighbouring rows: what it costs
// grows with the runs, not with the rows of the list (a list may hold INT_MAX
// rows). Rows are 0 .. INT_MAX - 1.
class ShimRowSet {
 public:
  bool Has(int row) const;
  // The first row of the set at or after from, or -1.
  int Next(int from) const;
  // The rows in the set.
  int Count() const;
  // Adds or removes one row; false (the set unchanged) when it could not grow
  // or the row is out of range.
  [[nodiscard]] bool Set(int row, bool on);
  // Adds or removes rows first .. end - 1 (0 <= first <= end <= INT_MAX), at a
  // cost that grows with the runs they touch; false (the set unchanged) when
  // it could not grow or the rows are out of range.
  [[nodiscard]] bool SetRange(int first, int end, bool on);
  // The set becomes rows 0 .. count - 1; false (unchanged) when it could not grow.
  [[nodiscard]] bool SetAll(int count);
  // Keeps row alone when in the set, else nothing (row -1: nothing). Cannot fail.
  void KeepOnly(int row);
  bool operator==(const ShimRowSet& other) const;

 private:
  struct Run {
    int first, end;  // rows first .. end - 1
  };
  int RunAfter(int row) const;  // the first run that ends past row
  void Drop(int from, int to);  // removes runs from .. to - 1
  BASE_TypedBuf<Run> runs_;
};

// A list view or list box.
struct ShimListData : ShimControlData {
  bool lb_mode = false;
  bool owner_data = false;
  bool multi_select = false;
  bool header = false;
  bool owner_drawn = false;  // list box whose rows the dialog draws (WM_DRAWITEM)
  std::vector<ShimListRow> rows;
  std::vector<ShimListColumn> cols;
  std::vector<int> order;  // displayed order of the columns
  int owner_count = 0;
  ShimRowSet owner_sel;  // the selected rows of an owner-data list
  unsigned fast_click_mask = 0;
  HIMAGELIST state_images = nullptr;
  int state_images_type = -1;
  bool grid_lines = false, reorder = false;
  int bk_color = -1, text_color = -1, grid_color = -1;  // -1: the desktop's
  std::vector<int> sel_colors;
  double scroll_x = 0, scroll_y = 0;  // scroll position, pixels (the desktop keeps it current)
  int row_px = kShimListRowHeight;    // row height and header height as drawn (the desktop measures them)
  int header_px = kShimListHeaderHeight;
  int ensure_row = -1;  // a row code made visible since the desktop last laid the list out: made visible again then
  int selection_mark = -1;
  // The current click.
  int start_item = -1, start_subitem = -1, start_click_mode = 0;  // mode: 1 left, 2 right, 3 state image
  int mouse_moves = 0;
  bool click_notified = false;
  int last_plain_click = -1, last_shift_click = -1;
  int notifying = 0;  // guards the item-changed notification against re-entry
};

struct ShimTreeItem {
  std::string text;
  LPARAM param = 0;
  bool has_children = false;
  bool expanded = false;
  ShimTreeItem* parent = nullptr;
  std::vector<ShimTreeItem*> kids;
};

struct ShimTreeData : ShimControlData {
  ~ShimTreeData() override;
  std::vector<ShimTreeItem*> items;       // top level
  std::unordered_set<ShimTreeItem*> all;  // every item of the tree (handles are checked against it)
  ShimTreeItem* selected = nullptr;
  double scroll_y = 0;              // pixels scrolled down (the desktop keeps it current)
  int row_px = kShimListRowHeight;  // row height as drawn
  int indent = kShimTreeIndent;
  int bk_color = -1, text_color = -1;
  std::vector<int> sel_colors;
  int notifying = 0;
};

struct ShimTabData : ShimControlData {
  std::vector<std::string> tabs;
  int cursel = -1;
  HWND dest = nullptr;  // the window that hears TCN_SELCHANGE
  int notifying = 0;    // guards TCN_SELCHANGE against re-entry
};

struct ShimProgressData : ShimControlData {
  int lo = 0, hi = 100, pos = 0;
};

ShimListData* ShimList_Of(HWND h);  // null unless a live list view or list box
ShimTreeData* ShimTree_Of(HWND h);
ShimTabData* ShimTab_Of(HWND h);
ShimProgressData* ShimProgress_Of(HWND h);

// ---- Creation (the control factory) ---------------------------------------

// Makes one of the classes of this header in owner at the pixel rectangle;
// null for another class name (compared without regard to case).
HWND ShimLists_Make(HWND owner, const char* classname, int id, int style, double x, double y, double w, double h);

// ---- Messages -------------------------------------------------------------

// The messages list boxes and progress bars answer; handled false for others.
LRESULT ShimLists_Message(HWND c, UINT msg, WPARAM wp, LPARAM lp, bool* handled);

// ---- List views -----------------------------------------------------------

int ListView_InsertColumn(HWND h, int index, const LVCOLUMN* col);
BOOL ListView_SetColumn(HWND h, int index, const LVCOLUMN* col);
BOOL ListView_DeleteColumn(HWND h, int index);
int ListView_GetColumnWidth(HWND h, int index);
BOOL ListView_SetColumnWidth(HWND h, int index, int width);
BOOL ListView_GetColumnOrderArray(HWND h, int count, int* order);
BOOL ListView_SetColumnOrderArray(HWND h, int count, const int* order);
int ListView_InsertItem(HWND h, const LVITEM* item);
BOOL ListView_DeleteItem(HWND h, int index);
BOOL ListView_DeleteAllItems(HWND h);
int ListView_GetItemCount(HWND h);
void ListView_SetItemCount(HWND h, int count);
void ListView_SetItemText(HWND h, int index, int subitem, const char* text);
void ListView_GetItemText(HWND h, int index, int subitem, char* buf, int size);
BOOL ListView_GetItem(HWND h, LVITEM* item);
BOOL ListView_SetItem(HWND h, const LVITEM* item);
void ListView_SetItemState(HWND h, int index, UINT state, UINT mask);
UINT ListView_GetItemState(HWND h, int index, UINT mask);
int ListView_GetNextItem(HWND h, int start, UINT flags);
int ListView_GetSelectedCount(HWND h);
int ListView_GetSelectionMark(HWND h);
void ListView_RedrawItems(HWND h, int first, int last);
BOOL ListView_EnsureVisible(HWND h, int index, BOOL partial_ok);
int ListView_GetTopIndex(HWND h);
int ListView_GetCountPerPage(HWND h);
BOOL ListView_Scroll(HWND h, int dx, int dy);
void ListView_GetScroll(HWND h, POINT* p);
int ListView_HitTest(HWND h, LVHITTESTINFO* info);
int ListView_SubItemHitTest(HWND h, LVHITTESTINFO* info);
BOOL ListView_GetItemRect(HWND h, int index, RECT* r, int code);
BOOL ListView_GetSubItemRect(HWND h, int index, int subitem, int code, RECT* r);
// The caller's comparison of two rows' parameters; 0 or less keeps a before b.
typedef int (*PFNLVCOMPARE)(LPARAM a, LPARAM b, LPARAM user);
BOOL ListView_SortItems(HWND h, PFNLVCOMPARE compare, LPARAM user);
void ListView_SetExtendedListViewStyleEx(HWND h, DWORD mask, DWORD style);
void ListView_SetImageList(HWND h, HIMAGELIST list, int kind);
void ListView_SetBkColor(HWND h, int colour);
void ListView_SetTextColor(HWND h, int colour);
void ListView_SetTextBkColor(HWND h, int colour);
void ListView_SetGridColor(HWND h, int colour);
// colours[0] fills selected rows while the view has the focus, [2] while it
// has not; [1] and [3] are the text colours then (lists and tree views).
void ListView_SetSelColors(HWND h, const int* colours, int count);
HWND ListView_GetHeader(HWND h);
int Header_GetItemCount(HWND header);
BOOL Header_GetItem(HWND header, int index, HDITEM* item);
BOOL Header_SetItem(HWND header, int index, const HDITEM* item);
int SHIM_GetListViewHeaderHeight(HWND h);
void SHIM_SetListViewFastClickMask(HWND h, int mask);

// A list cell's text as shown: the stored text, or in owner-data mode the
// parent's answer to LVN_GETDISPINFO.
std::string ShimList_CellText(HWND h, int row, int col);
// Asks the dialog of an owner-drawn list box to draw a row into dc at the
// rectangle (left and top rounded, right and bottom from the rounded size);
// false when no dialog drew it (the row then draws itself).
bool ShimList_DrawItem(HWND h, int row, HDC dc, double x, double y, double w, double hgt);
// The number of rows shown.
int ShimList_RowCount(const ShimListData* d);
bool ShimList_IsSelected(const ShimListData* d, int row);

// ---- Tree views -----------------------------------------------------------

HTREEITEM TreeView_InsertItem(HWND h, const TVINSERTSTRUCT* ins);
BOOL TreeView_DeleteItem(HWND h, HTREEITEM item);
BOOL TreeView_DeleteAllItems(HWND h);
BOOL TreeView_Expand(HWND h, HTREEITEM item, UINT action);
BOOL TreeView_SelectItem(HWND h, HTREEITEM item);
HTREEITEM TreeView_GetSelection(HWND h);
BOOL TreeView_GetItem(HWND h, TVITEM* item);
BOOL TreeView_SetItem(HWND h, const TVITEM* item);
HTREEITEM TreeView_HitTest(HWND h, TVHITTESTINFO* info);
HTREEITEM TreeView_GetRoot(HWND h);
HTREEITEM TreeView_GetChild(HWND h, HTREEITEM item);
HTREEITEM TreeView_GetNextSibling(HWND h, HTREEITEM item);
void TreeView_SetIndent(HWND h, int pixels);
void TreeView_SetBkColor(HWND h, int colour);
void TreeView_SetTextColor(HWND h, int colour);

// The items shown, top to bottom (children of expanded items only).
std::vector<HTREEITEM> ShimTree_VisibleItems(HWND h);
int ShimTree_Depth(HTREEITEM item);

// ---- Tab controls ---------------------------------------------------------

// A change of the selected tab sends TCN_SELCHANGE to the tab control's
// notification window, whether the user or code (TabCtrl_SetCurSel, deleting
// the selected tab) made it; only TabCtrl_InsertItem selects silently.
int TabCtrl_GetItemCount(HWND h);
int TabCtrl_InsertItem(HWND h, int index, const TCITEM* item);
BOOL TabCtrl_DeleteItem(HWND h, int index);
int TabCtrl_SetCurSel(HWND h, int index);
int TabCtrl_GetCurSel(HWND h);
// larger: from the display area to the window rectangle; else the other way.
void TabCtrl_AdjustRect(HWND h, BOOL larger, RECT* r);

// ---- Reports from the desktop ---------------------------------------------

// The user changed a list's selection to these rows (ascending).
void ShimList_UserSelect(HWND h, const std::vector<int>& rows);
// The user selected (on) or deselected the rows from anchor to row (either
// order) of an owner-data list, whose rows the desktop does not hold; the other
// rows keep their state when keep_others, else are deselected. A list without
// multiple selection takes row alone. Costs what the selection's runs cost,
// whatever the rows in between.
void ShimList_UserSelectRange(HWND h, int anchor, int row, bool on, bool keep_others);
// Mouse on a list or tree view, at a point in its coordinates. button: 1 left,
// 2 right; mods: SHIM_MOD_ bits.
void ShimList_MouseDown(HWND h, int button, int x, int y, unsigned mods);
void ShimList_MouseDrag(HWND h, int x, int y, unsigned mods);
void ShimList_MouseUp(HWND h, int button, int x, int y, unsigned mods);
void ShimList_DoubleClick(HWND h, int x, int y);
// The user clicked a column header (its index in the model).
void ShimList_ColumnClick(HWND h, int col);
// The user dragged a column header to another place: the columns as now shown,
// left to right (model indices). Taken when header drag-and-drop is on
// (LVS_EX_HEADERDRAGDROP) and the list is a whole order of the columns; the
// column order array, hit tests and clicks then follow it.
void ShimList_UserOrderColumns(HWND h, const std::vector<int>& order);
// The user selected a tree item, or expanded or collapsed one.
void ShimTree_UserSelect(HWND h, HTREEITEM item);
void ShimTree_UserExpand(HWND h, HTREEITEM item, bool expanded);
// The user picked a tab.
void ShimTab_UserSelect(HWND h, int index);
