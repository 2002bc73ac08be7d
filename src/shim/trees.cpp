// Tree views, tab controls and progress bars: their models and notifications.
#include <algorithm>
#include <cstring>

#include "shim/lists.h"
#include "shim/lists_internal.h"
#include "shim/sysutil.h"

using namespace shimlists;

namespace {

// Frees the whole subtree but leaves the sibling list, the index of all items and the selection
// alone; callers put those right themselves.
void free_item(ShimTreeItem* it) {
  for (ShimTreeItem* k : it->kids) free_item(k);
  delete it;
}

// The item when it belongs to this tree, else null.
ShimTreeItem* item_in(ShimTreeData* d, HTREEITEM item) { return (item && d->all.count(item)) ? item : nullptr; }

// Returns the live list, not a copy, so callers can erase through it.
std::vector<ShimTreeItem*>& siblings_of(ShimTreeData* d, ShimTreeItem* it) {
  return it->parent ? it->parent->kids : d->items;
}

// Takes the subtree out of the index, so that item_in refuses its handles from now on, and clears
// a selection inside it without a notification. It reads kids, so it must run before free_item.
void forget(ShimTreeData* d, ShimTreeItem* it) {
  d->all.erase(it);
  if (d->selected == it) d->selected = nullptr;
  for (ShimTreeItem* k : it->kids) forget(d, k);
}

// The dialog may destroy the tree meanwhile: the reference keeps its model.
void selection_notify(HWND h, ShimTreeData* d) {
  // A selection made by the dialog's own handler still changes the model but sends no nested
  // notification.
  if (d->notifying) return;
  ShimWindowRef keep(h);
  ++d->notifying;
  NMTREEVIEW rec{};
  notify(h, &rec.hdr, TVN_SELCHANGED);
  --d->notifying;
}

// An item flagged with TVIF_CHILDREN counts as expandable even while it has no child.
bool can_expand(const ShimTreeItem* it) { return it->has_children || !it->kids.empty(); }

// Lists each parent before its children and skips everything below a collapsed item, even
// descendants marked expanded. An open A with B and C, followed by D, gives A, B, C, D; the
// position in the list is the row.
void visible_items(const std::vector<ShimTreeItem*>& level, std::vector<HTREEITEM>* out) {
  for (ShimTreeItem* it : level) {
    out->push_back(it);
    if (it->expanded) visible_items(it->kids, out);
  }
}

// Selects item (null: nothing) and tells the dialog when the selection changed.
void select(HWND h, ShimTreeData* d, ShimTreeItem* item) {
  if (d->selected == item) return;
  d->selected = item;
  // A selected item is shown: its ancestors open.
  for (ShimTreeItem* p = item ? item->parent : nullptr; p; p = p->parent) p->expanded = true;
  changed(h);
  // This comes last: the handler may destroy the tree, and d then outlives the call only if the
  // caller holds a reference of its own.
  selection_notify(h, d);
}

}  // namespace

// Only the top level is walked, as free_item descends by itself; the index of all items owns
// nothing.
ShimTreeData::~ShimTreeData() {
  for (ShimTreeItem* it : items) free_item(it);
}

HTREEITEM TreeView_InsertItem(HWND h, const TVINSERTSTRUCT* ins) {
  ShimTreeData* d = ShimTree_Of(h);
  if (!d || !ins) return nullptr;
  ShimTreeItem* parent = nullptr;
  // Null and TVI_ROOT both mean the top level. An unknown parent is refused instead of falling
  // back to it.
  if (ins->hParent && ins->hParent != TVI_ROOT) {
    parent = item_in(d, ins->hParent);
    if (!parent) return nullptr;
  }
  std::vector<ShimTreeItem*>& level = parent ? parent->kids : d->items;
  // The end is the default: it also serves an unknown hInsertAfter and an item of another level.
  // Inserting after the item at position 1 gives 2.
  size_t at = level.size();
  if (ins->hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (ShimTreeItem* after = item_in(d, ins->hInsertAfter)) {
    auto pos = std::find(level.begin(), level.end(), after);
    if (pos != level.end()) at = (size_t)(pos - level.begin()) + 1;
  }
  auto* it = new ShimTreeItem;
  const TVITEM& tv = ins->item;
  if (tv.mask & TVIF_TEXT) it->text = text_of(tv.pszText);
  if (tv.mask & TVIF_PARAM) it->param = tv.lParam;
  if (tv.mask & TVIF_CHILDREN) it->has_children = tv.cChildren != 0;
  it->parent = parent;
  level.insert(level.begin() + (long)at, it);
  d->all.insert(it);
  changed(h);
  return it;
}

BOOL TreeView_DeleteItem(HWND h, HTREEITEM item) {
  ShimTreeData* d = ShimTree_Of(h);
  ShimTreeItem* it = d ? item_in(d, item) : nullptr;
  if (!it) return FALSE;
  // Unlink, forget, free: the item has to leave its level and the index while it can still be
  // read. The find succeeds because indexed items are linked in their level.
  auto& level = siblings_of(d, it);
  level.erase(std::find(level.begin(), level.end(), it));
  forget(d, it);
  free_item(it);
  changed(h);
  return TRUE;
}

BOOL TreeView_DeleteAllItems(HWND h) {
  ShimTreeData* d = ShimTree_Of(h);
  if (!d) return FALSE;
  for (ShimTreeItem* it : d->items) free_item(it);
  d->items.clear();
  d->all.clear();
  d->selected = nullptr;
  d->scroll_y = 0;
  changed(h);
  return TRUE;
}

BOOL TreeView_Expand(HWND h, HTREEITEM item, UINT action) {
  ShimTreeData* d = ShimTree_Of(h);
  ShimTreeItem* it = d ? item_in(d, item) : nullptr;
  if (!it) return FALSE;
  bool want;
  // Asking for the state the item is already in falls through to FALSE, as does an unknown action.
  if (action == TVE_COLLAPSE && it->expanded)
    want = false;
  else if (action == TVE_EXPAND && !it->expanded)
    want = true;
  else if (action == TVE_TOGGLE)
    want = !it->expanded;
  else
    return FALSE;
  if (want && !can_expand(it)) return FALSE;
  it->expanded = want;
  // A collapsed item hides its selected descendant: the selection moves up to
  // it. The dialog hears of that and may destroy the tree: the reference keeps
  // the tree's model until the expansion is over.
  ShimWindowRef keep(h);
  if (!want)
    for (ShimTreeItem* p = d->selected ? d->selected->parent : nullptr; p; p = p->parent)
      if (p == it) {
        // select opens the ancestors of it but not it, so the collapse stands. The walk must end
        // here, because the handler may have freed the items it was following.
        select(h, d, it);
        break;
      }
  if (h->parent) changed(h);
  return TRUE;
}

BOOL TreeView_SelectItem(HWND h, HTREEITEM item) {
  ShimTreeData* d = ShimTree_Of(h);
  if (!d) return FALSE;
  ShimTreeItem* it = item_in(d, item);
  // item_in answers null both for no item and for an unknown one; only the first may clear the
  // selection.
  if (item && !it) return FALSE;
  select(h, d, it);
  return TRUE;
}

HTREEITEM TreeView_GetSelection(HWND h) {
  ShimTreeData* d = ShimTree_Of(h);
  return d ? d->selected : nullptr;
}

BOOL TreeView_GetItem(HWND h, TVITEM* item) {
  ShimTreeData* d = ShimTree_Of(h);
  if (!d || !item || !(item->mask & TVIF_HANDLE)) return FALSE;
  ShimTreeItem* it = item_in(d, item->hItem);
  if (!it) return FALSE;
  // Children, param and state are filled in whatever the mask asks for; the text needs its mask
  // bit and a buffer.
  item->cChildren = can_expand(it) ? 1 : 0;
  item->lParam = it->param;
  if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0)
    lstrcpyn(item->pszText, it->text.c_str(), item->cchTextMax);
  item->state = (d->selected == it ? (UINT)TVIS_SELECTED : 0u) | (it->expanded ? (UINT)TVIS_EXPANDED : 0u);
  return TRUE;
}

BOOL TreeView_SetItem(HWND h, const TVITEM* item) {
  ShimTreeData* d = ShimTree_Of(h);
  if (!d || !item || !(item->mask & TVIF_HANDLE)) return FALSE;
  ShimTreeItem* it = item_in(d, item->hItem);
  if (!it) return FALSE;
  if (item->mask & TVIF_CHILDREN) it->has_children = item->cChildren != 0;
  if (item->mask & TVIF_PARAM) it->param = item->lParam;
  if (item->mask & TVIF_TEXT) it->text = text_of(item->pszText);
  changed(h);
  // The selection notifies the dialog, which may delete the item or destroy the tree.
  ShimWindowRef keep(h);
  // The selected bit counts only when set in both stateMask and state, so a cleared bit never
  // deselects.
  if (item->stateMask & item->state & TVIS_SELECTED) select(h, d, it);
  // The handler may have deleted the item. item_in only looks the pointer up and does not read
  // through it, so a stale handle is simply refused.
  if ((item->stateMask & TVIS_EXPANDED) && h->parent && item_in(d, it))
    TreeView_Expand(h, it, (item->state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
  return TRUE;
}

std::vector<HTREEITEM> ShimTree_VisibleItems(HWND h) {
  std::vector<HTREEITEM> out;
  if (ShimTreeData* d = ShimTree_Of(h)) visible_items(d->items, &out);
  return out;
}

int ShimTree_Depth(HTREEITEM item) {
  int n = 0;
  for (ShimTreeItem* p = item ? item->parent : nullptr; p; p = p->parent) ++n;
  return n;
}

HTREEITEM TreeView_HitTest(HWND h, TVHITTESTINFO* info) {
  ShimTreeData* d = ShimTree_Of(h);
  if (!d || !info) return nullptr;
  info->hItem = nullptr;
  info->flags = TVHT_NOWHERE;
  if (info->pt.x < 0 || info->pt.y < 0 || info->pt.x >= h->w || info->pt.y >= h->h) return nullptr;
  std::vector<HTREEITEM> shown = ShimTree_VisibleItems(h);
  // With y = 25, scroll_y = 40 and row_px = 20, 65 / 20 gives row 3.
  int row = (int)((info->pt.y + d->scroll_y) / d->row_px);
  if (row < 0 || row >= (int)shown.size()) return nullptr;
  HTREEITEM it = shown[row];
  // One indent before the text belongs to the button. With indent 16 and depth 1, text_x is 32: x
  // from 16 to 31 hits the button, 32 and up the label, less than 16 nothing.
  int text_x = (ShimTree_Depth(it) + 1) * d->indent;
  if (info->pt.x < text_x - d->indent) return nullptr;
  info->flags = info->pt.x < text_x ? TVHT_ONITEMBUTTON : TVHT_ONITEMLABEL;
  info->hItem = it;
  return it;
}

HTREEITEM TreeView_GetRoot(HWND h) {
  ShimTreeData* d = ShimTree_Of(h);
  return (d && !d->items.empty()) ? d->items.front() : nullptr;
}

HTREEITEM TreeView_GetChild(HWND h, HTREEITEM item) {
  ShimTreeData* d = ShimTree_Of(h);
  ShimTreeItem* it = d ? item_in(d, item) : nullptr;
  return (it && !it->kids.empty()) ? it->kids.front() : nullptr;
}

HTREEITEM TreeView_GetNextSibling(HWND h, HTREEITEM item) {
  ShimTreeData* d = ShimTree_Of(h);
  ShimTreeItem* it = d ? item_in(d, item) : nullptr;
  if (!it) return nullptr;
  auto& level = siblings_of(d, it);
  auto pos = std::find(level.begin(), level.end(), it);
  return (pos + 1 != level.end()) ? *(pos + 1) : nullptr;
}

void TreeView_SetIndent(HWND h, int pixels) {
  if (ShimTreeData* d = ShimTree_Of(h)) d->indent = std::max(0, pixels), changed(h);
}

void TreeView_SetBkColor(HWND h, int colour) {
  if (ShimTreeData* d = ShimTree_Of(h)) d->bk_color = colour & 0xFFFFFF, changed(h);
}

void TreeView_SetTextColor(HWND h, int colour) {
  if (ShimTreeData* d = ShimTree_Of(h)) d->text_color = colour & 0xFFFFFF, changed(h);
}

// Takes the same path as TreeView_SelectItem, so the dialog is notified; null clears the
// selection.
void ShimTree_UserSelect(HWND h, HTREEITEM item) {
  ShimTreeData* d = ShimTree_Of(h);
  if (!d || (item && !item_in(d, item))) return;
  select(h, d, item);
}

// Goes through TreeView_Expand so that a collapse by the user also moves a hidden selection up.
void ShimTree_UserExpand(HWND h, HTREEITEM item, bool expanded) {
  ShimTreeData* d = ShimTree_Of(h);
  ShimTreeItem* it = d ? item_in(d, item) : nullptr;
  if (it && it->expanded != expanded) TreeView_Expand(h, it, expanded ? TVE_EXPAND : TVE_COLLAPSE);
}

// ---- Tab controls -------------------------------------------------------------------------------

namespace {

// Another tab became the selected one, by code or by the user (only an
// inserted tab is taken silently).
void selection_changed(HWND h, ShimTabData* d) {
  if (d->notifying) return;
  ShimWindowRef keep(h);
  ++d->notifying;
  NMHDR hdr{};
  notify(h, &hdr, TCN_SELCHANGE, d->dest);
  --d->notifying;
}

}  // namespace

int TabCtrl_GetItemCount(HWND h) {
  ShimTabData* d = ShimTab_Of(h);
  return d ? (int)d->tabs.size() : 0;
}

int TabCtrl_InsertItem(HWND h, int index, const TCITEM* item) {
  ShimTabData* d = ShimTab_Of(h);
  if (!d || !item || !(item->mask & TCIF_TEXT) || !item->pszText) return -1;
  // A negative index inserts at the front and one past the end appends; the answer is the position
  // really used.
  int at = std::clamp(index, 0, (int)d->tabs.size());
  // With cursel 1, inserting at 0 or 1 moves it to 2, and inserting at 2 leaves it.
  d->tabs.insert(d->tabs.begin() + at, text_of(item->pszText));
  // The first tab is the selected one; later tabs keep the selected one selected.
  if (d->cursel < 0)
    d->cursel = 0;
  else if (d->cursel >= at && d->tabs.size() > 1)
    ++d->cursel;
  changed(h);
  return at;
}

BOOL TabCtrl_DeleteItem(HWND h, int index) {
  ShimTabData* d = ShimTab_Of(h);
  if (!d || index < 0 || index >= (int)d->tabs.size()) return FALSE;
  // Noted before cursel is adjusted. With tabs 0 to 2, deleting a selected 1 keeps cursel at 1,
  // now the following tab; deleting a selected 2 steps back to 1.
  bool was_selected = index == d->cursel;
  d->tabs.erase(d->tabs.begin() + index);
  if (d->tabs.empty())
    d->cursel = -1;
  else if (d->cursel > index || d->cursel >= (int)d->tabs.size())
    --d->cursel;
  changed(h);
  // The selection moved to a neighbour.
  if (was_selected && d->cursel >= 0) selection_changed(h, d);
  return TRUE;
}

int TabCtrl_SetCurSel(HWND h, int index) {
  ShimTabData* d = ShimTab_Of(h);
  if (!d) return -1;
  int old = d->cursel;
  if (index >= 0 && index < (int)d->tabs.size() && index != old) {
    d->cursel = index;
    changed(h);
    selection_changed(h, d);
  }
  return old;
}

// Without tabs this answers 0 as well, so check TabCtrl_GetItemCount before using it as an index.
int TabCtrl_GetCurSel(HWND h) {
  ShimTabData* d = ShimTab_Of(h);
  return (d && d->cursel >= 0) ? d->cursel : 0;
}

void TabCtrl_AdjustRect(HWND h, BOOL larger, RECT* r) {
  if (!ShimTab_Of(h) || !r) return;
  // The sign turns one calculation both ways: larger grows a page rectangle to the control's,
  // otherwise the control's shrinks to the page.
  int s = larger ? -1 : 1;
  r->left += s * kShimTabMarginX;
  r->right -= s * kShimTabMarginX;
  r->top += s * kShimTabMarginTop;
  r->bottom -= s * kShimTabMarginBottom;
}

// Selecting the current tab again is ignored. Unlike TabCtrl_SetCurSel, this does not call
// changed.
void ShimTab_UserSelect(HWND h, int index) {
  ShimTabData* d = ShimTab_Of(h);
  if (!d || index < 0 || index >= (int)d->tabs.size() || index == d->cursel) return;
  d->cursel = index;
  selection_changed(h, d);
}
