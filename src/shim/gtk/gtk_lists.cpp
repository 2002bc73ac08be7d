// The GTK widgets behind list views and list boxes (a GtkTreeView over a list
// store whose rows stand for the model's rows by position: every cell asks the
// model for its text when drawn; an owner-data list's store holds a window of
// one view's rows, see place_window), tree views (a GtkTreeView over a tree store
// holding the model's items), tab controls (a GtkNotebook with empty pages) and
// progress bars. Changes of the model are shown at the next idle moment, all
// at once; the user's selections, expansions, clicks and tab changes go back
// to the model, which notifies the dialog.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "shim/gdi.h"
#include "shim/gtk/gtk_internal.h"
#include "shim/lists.h"

using shimgtk::Quiet;

namespace {

constexpr char kViewKey[] = "shim-list-view";      // the GtkTreeView inside a list's scrolled window
constexpr char kSigKey[] = "shim-list-signature";  // what the columns or tabs were last built from
constexpr char kCssKey[] = "shim-list-css";        // the colours of one list or tree
constexpr char kColumnKey[] = "shim-list-column";  // a column's (or cell's) model column index
constexpr char kBaseKey[] = "shim-list-base";      // an owner-data list's row shown by the store's first
// Set while the tree view stands laid out with the columns and rows it holds
// (it measured the heights they are drawn with).
constexpr char kLaidOutKey[] = "shim-list-laid-out";
// The rows of an owner-data list, plus one (0: none), where Shift selections start
// and where the keyboard moves from.
constexpr char kAnchorKey[] = "shim-list-anchor";
constexpr char kFocusKey[] = "shim-list-focus";

std::unordered_set<HWND> s_pending;
guint s_idle = 0;

GtkTreeView* view_of(HWND c) {
  GtkWidget* wd = shimgtk::widget(c);
  return wd ? (GtkTreeView*)g_object_get_data(G_OBJECT(wd), kViewKey) : nullptr;
}

// Compact rows and headers, so lists laid out in fixed pixels show their rows;
// progress bars as thick as a row of text.
void install_css() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css,
      "treeview.view { padding: 0; } "
      "treeview.view header button { padding-top: 1px; padding-bottom: 1px; min-height: 0; } "
      "progressbar trough, progressbar progress { min-height: 10px; }",
      -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

bool signature_changed(GtkWidget* wd, const std::string& sig) {
  auto* old = (std::string*)g_object_get_data(G_OBJECT(wd), kSigKey);
  if (old && *old == sig) return false;
  g_object_set_data_full(G_OBJECT(wd), kSigKey, new std::string(sig), [](gpointer p) { delete (std::string*)p; });
  return true;
}

std::string hex(int colour) {
  char b[8];
  std::snprintf(b, sizeof b, "#%06x", (unsigned)colour & 0xFFFFFF);
  return b;
}

// Background, text and selection colours of a list or tree (-1: the desktop's).
void apply_colours(GtkWidget* tv, int bk, int fg, const std::vector<int>& sel) {
  std::string css;
  if (bk >= 0) css += "treeview.view { background-color: " + hex(bk) + "; } ";
  if (fg >= 0) css += "treeview.view { color: " + hex(fg) + "; } ";
  // Entry 0 (text 1) while the view has the focus, entry 2 (text 3) while it has not.
  if (sel.size() >= 1) css += "treeview.view:focus:selected { background-color: " + hex(sel[0]) + "; } ";
  if (sel.size() >= 2) css += "treeview.view:focus:selected { color: " + hex(sel[1]) + "; } ";
  if (sel.size() >= 3) css += "treeview.view:selected:not(:focus) { background-color: " + hex(sel[2]) + "; } ";
  if (sel.size() >= 4) css += "treeview.view:selected:not(:focus) { color: " + hex(sel[3]) + "; } ";
  if (!signature_changed(GTK_WIDGET(tv), "css" + css) && g_object_get_data(G_OBJECT(tv), kCssKey)) return;
  GtkStyleContext* ctx = gtk_widget_get_style_context(tv);
  if (auto* old = (GtkStyleProvider*)g_object_get_data(G_OBJECT(tv), kCssKey))
    gtk_style_context_remove_provider(ctx, old);
  GtkCssProvider* p = gtk_css_provider_new();
  gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(ctx, GTK_STYLE_PROVIDER(p), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_set_data_full(G_OBJECT(tv), kCssKey, p, g_object_unref);
}

int row_of(GtkTreeModel* m, GtkTreeIter* it) {
  GtkTreePath* path = gtk_tree_model_get_path(m, it);
  int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

// The list row a store row of a list's column stands for.
int list_row(GtkTreeViewColumn* col, GtkTreeModel* m, GtkTreeIter* it) {
  GtkWidget* tv = gtk_tree_view_column_get_tree_view(col);
  return row_of(m, it) + (tv ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tv), kBaseKey)) : 0);
}

int row_key(GtkTreeView* tv, const char* key) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tv), key)) - 1; }

void set_row_key(GtkTreeView* tv, const char* key, int row) {
  g_object_set_data(G_OBJECT(tv), key, GINT_TO_POINTER(row + 1));
}

// A position in the rows area of a tree view, in the control's coordinates
// (the tree view fills its scrolled window, header included).
void control_point(GtkTreeView* tv, double bx, double by, int* x, int* y) {
  gtk_tree_view_convert_bin_window_to_widget_coords(tv, (int)bx, (int)by, x, y);
}

// Shows the rows from the model's scroll position y on: at y itself when the
// laid-out rows reach that far, else the row at top goes to the top of the
// view once they are laid out (GTK does it then). Nothing when the view
// already stands there.
void scroll_to(GtkScrolledWindow* sw, GtkTreeView* tv, GtkTreePath* top, double y) {
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(sw);
  if (std::fabs(gtk_adjustment_get_value(v) - y) < 1) return;
  if (y < 1 || y <= gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v))
    gtk_adjustment_set_value(v, y);
  else
    gtk_tree_view_scroll_to_cell(tv, top, nullptr, TRUE, 0.0f, 0.0f);
}

// ---- Lists ------------------------------------------------------------------------------------------

// The cell of an owner-drawn list box: the dialog draws each row (WM_DRAWITEM);
// without a dialog the row's text is drawn as in any list.
struct ShimDrawCell {
  GtkCellRendererText parent;
  HWND list;
  int row;
};
struct ShimDrawCellClass {
  GtkCellRendererTextClass parent_class;
};

G_DEFINE_TYPE(ShimDrawCell, shim_draw_cell, GTK_TYPE_CELL_RENDERER_TEXT)

void shim_draw_cell_init(ShimDrawCell* cell) {
  cell->list = nullptr;
  cell->row = -1;
}

void draw_cell_render(GtkCellRenderer* cell, cairo_t* cr, GtkWidget* wd, const GdkRectangle* bg,
                      const GdkRectangle* area, GtkCellRendererState flags) {
  auto* dc = (ShimDrawCell*)cell;
  HDC hdc = SHIM_CreateGfxContext(cr);
  bool drawn = hdc && ShimList_DrawItem(dc->list, dc->row, hdc, area->x, area->y, area->width, area->height);
  if (hdc) SHIM_DeleteGfxContext(hdc);
  if (!drawn) GTK_CELL_RENDERER_CLASS(shim_draw_cell_parent_class)->render(cell, cr, wd, bg, area, flags);
}

void shim_draw_cell_class_init(ShimDrawCellClass* cls) { GTK_CELL_RENDERER_CLASS(cls)->render = draw_cell_render; }

void list_cell_text(GtkTreeViewColumn* column, GtkCellRenderer* cell, GtkTreeModel* m, GtkTreeIter* it, gpointer data) {
  HWND c = (HWND)data;
  int col = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(cell), kColumnKey));
  int row = list_row(column, m, it);
  if (G_TYPE_CHECK_INSTANCE_TYPE(cell, shim_draw_cell_get_type())) {
    ((ShimDrawCell*)cell)->list = c;
    ((ShimDrawCell*)cell)->row = row;
  }
  std::string t = ShimList_CellText(c, row, col);
  g_object_set(cell, "text", t.c_str(), nullptr);
}

void list_cell_state(GtkTreeViewColumn* column, GtkCellRenderer* cell, GtkTreeModel* m, GtkTreeIter* it,
                     gpointer data) {
  HWND c = (HWND)data;
  ShimListData* d = ShimList_Of(c);
  UINT state = ListView_GetItemState(c, list_row(column, m, it), LVIS_STATEIMAGEMASK);
  int index = (int)(state >> 16) - 1;
  HGDIOBJ img = (d && d->state_images && index >= 0) ? ImageList_GetImage(d->state_images, index) : nullptr;
  g_object_set(cell, "surface", img ? GetNSImageFromHICON(img) : nullptr, nullptr);
}

void on_column_clicked(GtkTreeViewColumn* col, gpointer data) {
  if (shimgtk::syncing) return;
  ShimList_ColumnClick((HWND)data, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(col), kColumnKey)));
}

// The user dropped a dragged column header at another place: the model takes
// the order shown.
void on_columns_changed(GtkTreeView* tv, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || c->refs <= 0) return;
  std::vector<int> order;
  GList* cols = gtk_tree_view_get_columns(tv);
  for (GList* p = cols; p; p = p->next)
    order.push_back(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(p->data), kColumnKey)));
  g_list_free(cols);
  ShimList_UserOrderColumns(c, order);
}

// The user's choices among an owner-data list's rows are made here (pick,
// on_key), not by the tree view, which holds only some of them.
gboolean may_select(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer data) {
  ShimListData* d = ShimList_Of((HWND)data);
  return shimgtk::syncing || !d || !d->owner_data;
}

void on_list_selection(GtkTreeSelection* sel, gpointer data) {
  HWND c = (HWND)data;
  ShimListData* d = ShimList_Of(c);
  if (shimgtk::syncing || !d || d->owner_data || c->refs <= 0) return;
  GtkTreeModel* m = nullptr;
  GList* paths = gtk_tree_selection_get_selected_rows(sel, &m);
  std::vector<int> rows;
  for (GList* p = paths; p; p = p->next) rows.push_back(gtk_tree_path_get_indices((GtkTreePath*)p->data)[0]);
  g_list_free_full(paths, (GDestroyNotify)gtk_tree_path_free);
  std::sort(rows.begin(), rows.end());
  ShimList_UserSelect(c, rows);
}

// Whether the tree view is laid out with what it holds; a change of its
// columns or rows is laid out at the next frame.
bool laid_out(GtkTreeView* tv) { return g_object_get_data(G_OBJECT(tv), kLaidOutKey) != nullptr; }
void set_laid_out(GtkTreeView* tv, bool on) { g_object_set_data(G_OBJECT(tv), kLaidOutKey, GINT_TO_POINTER(on)); }

// Keeps the model's measured heights current. laid_out: the tree view stands
// laid out with everything the model held at the last sync; a row code made
// visible since is then made visible again with the heights as drawn (it was
// placed with guessed or earlier ones, and GTK may have put the nearest row
// at the top instead).
void measure(HWND c, GtkTreeView* tv, bool laid_out) {
  if (!gtk_widget_get_realized(GTK_WIDGET(tv))) return;
  int wx = 0, header = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(tv, 0, 0, &wx, &header);
  int row = 0;
  GtkTreeModel* m = gtk_tree_view_get_model(tv);
  GtkTreeIter first;
  if (m && gtk_tree_model_get_iter_first(m, &first)) {
    GtkTreePath* path = gtk_tree_model_get_path(m, &first);
    GdkRectangle r;
    gtk_tree_view_get_background_area(tv, path, nullptr, &r);
    gtk_tree_path_free(path);
    row = r.height;
  }
  if (ShimListData* d = ShimList_Of(c)) {
    if (d->header) d->header_px = header;
    if (row > 0) d->row_px = row;
    if (laid_out && d->ensure_row >= 0) {
      ListView_EnsureVisible(c, d->ensure_row, FALSE);
      d->ensure_row = -1;
    }
  } else if (ShimTreeData* t = ShimTree_Of(c)) {
    if (row > 0) t->row_px = row;
  }
}

// Gives the store want rows, adding or removing them at the end; true when it had other.
bool resize_store(GtkListStore* store, int want) {
  int have = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr);
  bool other = have != want;
  for (; have < want; ++have) gtk_list_store_insert_with_values(store, nullptr, -1, 0, have, -1);
  for (GtkTreeIter it; have > want && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &it, nullptr, have - 1);
       --have)
    gtk_list_store_remove(store, &it);
  return other;
}

// An owner-data list may have INT_MAX rows, more than a tree view holds (it
// keeps a node per row and places rows in int pixels). Its store holds a window
// of rows: one view's height and one row more, from the row at the top of the
// view on. The tree view scrolls within the window on an adjustment of its
// own, while the bar of the scrolled window spans every row of the list; the
// window follows the bar.
struct RowWindow {
  int rows;       // rows in the store
  int base;       // the list row of the store's first
  double page;    // the height of the rows area, pixels
  double top;     // the list's scroll position, pixels
  double offset;  // the tree view's, within the window
};

RowWindow window_of(HWND c, GtkTreeView* tv, const ShimListData* d) {
  RowWindow w;
  int count = ShimList_RowCount(d), rh = std::max(1, d->row_px);
  double height = gtk_widget_get_realized(GTK_WIDGET(tv)) ? gtk_widget_get_allocated_height(GTK_WIDGET(tv)) : c->h;
  w.page = std::max<double>(rh, height - (d->header ? d->header_px : 0));
  w.rows = (int)std::min<std::int64_t>(count, (std::int64_t)std::ceil(w.page / rh) + 1);
  w.top = std::clamp(d->scroll_y, 0.0, std::max(0.0, (double)count * rh - w.page));
  w.base = (int)std::clamp<std::int64_t>((std::int64_t)(w.top / rh), 0, count - w.rows);
  w.offset = w.top - (double)w.base * rh;
  return w;
}

GtkAdjustment* bar_of(GtkTreeView* tv) {
  return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(gtk_widget_get_parent(GTK_WIDGET(tv))));
}

// Shows an owner-data list's rows from its scroll position on, with their
// selection; true when the store took another count of rows.
bool place_window(HWND c, GtkTreeView* tv, ShimListData* d) {
  Quiet q;
  GtkAdjustment* bar = bar_of(tv);
  if (gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tv)) == bar)
    gtk_scrollable_set_vadjustment(GTK_SCROLLABLE(tv), gtk_adjustment_new(0, 0, 0, 0, 0, 0));
  RowWindow w = window_of(c, tv, d);
  double rh = std::max(1, d->row_px), total = (double)ShimList_RowCount(d) * rh;
  d->scroll_y = w.top;
  gtk_adjustment_configure(bar, w.top, 0, std::max(total, w.page), rh, std::max(rh, w.page - rh), w.page);
  bool other = resize_store(GTK_LIST_STORE(gtk_tree_view_get_model(tv)), w.rows);
  g_object_set_data(G_OBJECT(tv), kBaseKey, GINT_TO_POINTER(w.base));
  gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tv)), w.offset);
  GtkTreeSelection* sel = gtk_tree_view_get_selection(tv);
  gtk_tree_selection_unselect_all(sel);
  for (int i = 0; i < w.rows; ++i) {
    if (!ShimList_IsSelected(d, w.base + i)) continue;
    GtkTreePath* path = gtk_tree_path_new_from_indices(i, -1);
    gtk_tree_selection_select_path(sel, path);
    gtk_tree_path_free(path);
  }
  gtk_widget_queue_draw(GTK_WIDGET(tv));
  return other;
}

// After the tree view was laid out: the window anew when the view's height
// holds other rows, else the tree view's position within it (lost when the
// store grew after it was set).
void keep_window(HWND c, GtkTreeView* tv, ShimListData* d) {
  RowWindow w = window_of(c, tv, d);
  GtkTreeModel* m = gtk_tree_view_get_model(tv);
  bool same = gtk_tree_model_iter_n_children(m, nullptr) == w.rows &&
              GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tv), kBaseKey)) == w.base &&
              std::fabs(gtk_adjustment_get_page_size(bar_of(tv)) - w.page) < 0.5;
  if (!same) {
    shimgtk::sync_list_control(c);
    return;
  }
  GtkAdjustment* inner = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tv));
  Quiet q;
  if (std::fabs(gtk_adjustment_get_value(inner) - w.offset) >= 0.5) gtk_adjustment_set_value(inner, w.offset);
}

void on_scrolled(GtkAdjustment* adj, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c)) return;
  GtkWidget* sw = shimgtk::widget(c);
  if (!sw) return;
  bool vertical = adj == gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(sw));
  double v = gtk_adjustment_get_value(adj);
  if (ShimListData* d = ShimList_Of(c)) {
    (vertical ? d->scroll_y : d->scroll_x) = v;
    // The user scrolled elsewhere (GTK's own scroll to a row comes while it lays the rows out).
    if (vertical && laid_out(view_of(c))) d->ensure_row = -1;
    if (vertical && d->owner_data) place_window(c, view_of(c), d);
  } else if (ShimTreeData* t = ShimTree_Of(c))
    if (vertical) t->scroll_y = v;
}

// A press on a row of an owner-data list selects as the tree view does among
// the rows it holds: the row alone, toggled with Control, from the anchor
// with Shift; a row partly out of view comes whole into it.
void pick(HWND c, GtkTreeView* tv, int x, int y, guint state) {
  ShimListData* d = ShimList_Of(c);
  if (!d || !d->owner_data || c->refs <= 0) return;
  LVHITTESTINFO ht{};
  ht.pt = POINT{x, y};
  int row = ListView_HitTest(c, &ht), anchor = row_key(tv, kAnchorKey);
  if (row < 0) return;
  bool shift = state & GDK_SHIFT_MASK, control = state & GDK_CONTROL_MASK;
  set_row_key(tv, kFocusKey, row);
  if (shift && anchor >= 0 && anchor < ShimList_RowCount(d)) {
    ShimList_UserSelectRange(c, anchor, row, true, control);
  } else {
    set_row_key(tv, kAnchorKey, row);
    ShimList_UserSelectRange(c, row, row, !(control && ShimList_IsSelected(d, row)), control);
  }
  if (ShimList_Of(c)) ListView_EnsureVisible(c, row, FALSE);
}

// The keys that move through an owner-data list's rows (Shift selecting
// from the anchor, Control moving without selecting) and Control+A (all) and
// Control+Shift+A (none).
gboolean on_key(GtkWidget* wd, GdkEventKey* e, gpointer data) {
  HWND c = (HWND)data;
  ShimListData* d = ShimList_Of(c);
  if (shimgtk::syncing || !d || !d->owner_data || c->refs <= 0 || ShimList_RowCount(d) == 0) return FALSE;
  GtkTreeView* tv = GTK_TREE_VIEW(wd);
  int count = ShimList_RowCount(d), focus = row_key(tv, kFocusKey), anchor = row_key(tv, kAnchorKey);
  std::int64_t page = std::max(1, ListView_GetCountPerPage(c));
  bool shift = e->state & GDK_SHIFT_MASK, control = e->state & GDK_CONTROL_MASK;
  std::int64_t to = focus;
  switch (e->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: to -= 1; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: to += 1; break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: to -= page; break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: to += page; break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: to = 0; break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: to = count - 1; break;
    case GDK_KEY_a:
    case GDK_KEY_A:
      if (!control) return FALSE;
      if (d->multi_select) ShimList_UserSelectRange(c, 0, count - 1, !shift, false);
      if (ShimList_Of(c)) shimgtk::sync_list_control(c);
      return TRUE;
    default: return FALSE;
  }
  int row = (int)std::clamp<std::int64_t>(to, 0, count - 1);
  set_row_key(tv, kFocusKey, row);
  if (shift && anchor >= 0 && anchor < count) {
    ShimList_UserSelectRange(c, anchor, row, true, control);
  } else if (!control) {
    set_row_key(tv, kAnchorKey, row);
    ShimList_UserSelectRange(c, row, row, true, false);
  }
  if (ShimList_Of(c)) ListView_EnsureVisible(c, row, FALSE);
  return TRUE;
}

gboolean on_press(GtkWidget* wd, GdkEventButton* e, gpointer data) {
  HWND c = (HWND)data;
  GtkTreeView* tv = GTK_TREE_VIEW(wd);
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || e->window != gtk_tree_view_get_bin_window(tv)) return FALSE;
  int x, y;
  control_point(tv, e->x, e->y, &x, &y);
  if (e->type == GDK_2BUTTON_PRESS && e->button == 1) {
    ShimList_DoubleClick(c, x, y);
  } else if (e->type == GDK_BUTTON_PRESS && (e->button == 1 || e->button == 3)) {
    ShimList_MouseDown(c, e->button == 3 ? 2 : 1, x, y, shimgtk::mods_of(e->state));
    if (e->button == 1) pick(c, tv, x, y, e->state);
  }
  return FALSE;
}

gboolean on_release(GtkWidget* wd, GdkEventButton* e, gpointer data) {
  HWND c = (HWND)data;
  GtkTreeView* tv = GTK_TREE_VIEW(wd);
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || (e->button != 1 && e->button != 3)) return FALSE;
  if (e->window != gtk_tree_view_get_bin_window(tv)) return FALSE;
  int x, y;
  control_point(tv, e->x, e->y, &x, &y);
  ShimList_MouseUp(c, e->button == 3 ? 2 : 1, x, y, shimgtk::mods_of(e->state));
  return FALSE;
}

gboolean on_motion(GtkWidget* wd, GdkEventMotion* e, gpointer data) {
  HWND c = (HWND)data;
  GtkTreeView* tv = GTK_TREE_VIEW(wd);
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || !(e->state & GDK_BUTTON1_MASK)) return FALSE;
  if (e->window != gtk_tree_view_get_bin_window(tv)) return FALSE;
  int x, y;
  control_point(tv, e->x, e->y, &x, &y);
  ShimList_MouseDrag(c, x, y, shimgtk::mods_of(e->state));
  return FALSE;
}

void add_column(HWND c, GtkTreeView* tv, ShimListData* d, int index) {
  const ShimListColumn& mc = d->cols[index];
  GtkTreeViewColumn* col = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(col, mc.title.c_str());
  gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(col, std::max(1, mc.width));
  gtk_tree_view_column_set_visible(col, mc.width > 0);
  gtk_tree_view_column_set_reorderable(col, d->reorder);
  float xalign = mc.fmt == LVCFMT_RIGHT ? 1.0f : mc.fmt == LVCFMT_CENTER ? 0.5f : 0.0f;
  gtk_tree_view_column_set_alignment(col, xalign);
  g_object_set_data(G_OBJECT(col), kColumnKey, GINT_TO_POINTER(index));
  if (mc.sort_fmt) {
    gtk_tree_view_column_set_sort_indicator(col, TRUE);
    gtk_tree_view_column_set_sort_order(col, mc.sort_fmt == HDF_SORTUP ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
  }
  if (index == 0 && d->state_images) {
    GtkCellRenderer* img = gtk_cell_renderer_pixbuf_new();
    gtk_tree_view_column_pack_start(col, img, FALSE);
    gtk_tree_view_column_set_cell_data_func(col, img, list_cell_state, c, nullptr);
  }
  GtkCellRenderer* text = d->owner_drawn ? GTK_CELL_RENDERER(g_object_new(shim_draw_cell_get_type(), nullptr))
                                         : gtk_cell_renderer_text_new();
  g_object_set(text, "xalign", xalign, "ypad", 0, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  gtk_cell_renderer_set_fixed_size(text, -1, kShimListRowHeight);
  g_object_set_data(G_OBJECT(text), kColumnKey, GINT_TO_POINTER(index));
  gtk_tree_view_column_pack_start(col, text, TRUE);
  gtk_tree_view_column_set_cell_data_func(col, text, list_cell_text, c, nullptr);
  bool clickable = !d->lb_mode && !(c->style & LVS_NOSORTHEADER);
  gtk_tree_view_column_set_clickable(col, clickable);
  if (clickable) g_signal_connect(col, "clicked", G_CALLBACK(on_column_clicked), c);
  gtk_tree_view_append_column(tv, col);
}

std::string column_signature(const ShimListData* d) {
  std::string s = std::to_string(d->header) + "/" + std::to_string(d->state_images != nullptr) + "/" +
                  std::to_string(d->reorder) + "/" + std::to_string(d->grid_lines) + "|";
  for (int o : d->order) {
    const ShimListColumn& c = d->cols[o];
    s += std::to_string(o) + ":" + std::to_string(c.width) + ":" + std::to_string(c.fmt) + ":" +
         std::to_string(c.sort_fmt) + ":" + c.title + "\x1f";
  }
  return s;
}

void sync_list(HWND c, GtkWidget* sw, GtkTreeView* tv, ShimListData* d) {
  if (signature_changed(sw, column_signature(d))) {
    set_laid_out(tv, false);
    while (GtkTreeViewColumn* col = gtk_tree_view_get_column(tv, 0)) gtk_tree_view_remove_column(tv, col);
    for (int o : d->order) add_column(c, tv, d, o);
    gtk_tree_view_set_headers_visible(tv, d->header);
    gtk_tree_view_set_grid_lines(tv, d->grid_lines ? GTK_TREE_VIEW_GRID_LINES_BOTH : GTK_TREE_VIEW_GRID_LINES_NONE);
  }
  GtkTreeSelection* sel = gtk_tree_view_get_selection(tv);
  gtk_tree_selection_set_mode(sel, d->multi_select ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
  apply_colours(GTK_WIDGET(tv), d->bk_color, d->text_color, d->sel_colors);
  GtkScrolledWindow* s = GTK_SCROLLED_WINDOW(sw);
  gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(s), d->scroll_x);
  if (d->owner_data) {
    if (place_window(c, tv, d)) set_laid_out(tv, false);
    measure(c, tv, laid_out(tv));
    return;
  }
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(tv));
  int want = ShimList_RowCount(d);
  if (resize_store(store, want)) set_laid_out(tv, false);
  gtk_tree_selection_unselect_all(sel);
  GtkTreeIter it;
  for (bool ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &it); ok;
       ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &it))
    if (ShimList_IsSelected(d, row_of(GTK_TREE_MODEL(store), &it))) gtk_tree_selection_select_iter(sel, &it);
  if (want > 0) {
    GtkTreePath* top = gtk_tree_path_new_from_indices(std::min(want - 1, (int)(d->scroll_y / d->row_px)), -1);
    scroll_to(s, tv, top, d->scroll_y);
    gtk_tree_path_free(top);
  }
  gtk_widget_queue_draw(GTK_WIDGET(tv));
  measure(c, tv, laid_out(tv));
}

// ---- Trees ------------------------------------------------------------------------------------------

HTREEITEM item_at(GtkTreeModel* m, GtkTreeIter* it) {
  gpointer p = nullptr;
  gtk_tree_model_get(m, it, 0, &p, -1);
  return (HTREEITEM)p;
}

void tree_cell_text(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* m, GtkTreeIter* it, gpointer data) {
  HWND c = (HWND)data;
  HTREEITEM item = item_at(m, it);
  ShimTreeData* d = ShimTree_Of(c);
  bool known = d && d->all.count(item);
  g_object_set(cell, "text", known ? item->text.c_str() : "", nullptr);
}

void on_tree_selection(GtkTreeSelection* sel, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || c->refs <= 0) return;
  GtkTreeModel* m = nullptr;
  GtkTreeIter it;
  ShimTree_UserSelect(c, gtk_tree_selection_get_selected(sel, &m, &it) ? item_at(m, &it) : nullptr);
}

void on_tree_expand(GtkTreeView* tv, GtkTreeIter* it, GtkTreePath*, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c)) return;
  GtkTreeModel* m = gtk_tree_view_get_model(tv);
  GtkTreePath* path = gtk_tree_model_get_path(m, it);
  bool expanded = gtk_tree_view_row_expanded(tv, path);
  gtk_tree_path_free(path);
  ShimTree_UserExpand(c, item_at(m, it), expanded);
}

void add_items(GtkTreeStore* store, GtkTreeIter* parent, const std::vector<ShimTreeItem*>& items) {
  for (ShimTreeItem* item : items) {
    GtkTreeIter it;
    gtk_tree_store_insert_with_values(store, &it, parent, -1, 0, item, -1);
    add_items(store, &it, item->kids);
    // An item that says it has children shows its expander before they exist.
    if (item->kids.empty() && item->has_children)
      gtk_tree_store_insert_with_values(store, nullptr, &it, -1, 0, nullptr, -1);
  }
}

// Opens the expanded items and selects the selected one.
void show_tree_state(GtkTreeView* tv, GtkTreeModel* m, GtkTreeIter* parent, ShimTreeData* d) {
  GtkTreeIter it;
  for (bool ok = gtk_tree_model_iter_children(m, &it, parent); ok; ok = gtk_tree_model_iter_next(m, &it)) {
    HTREEITEM item = item_at(m, &it);
    if (!item) continue;
    GtkTreePath* path = gtk_tree_model_get_path(m, &it);
    if (item->expanded) gtk_tree_view_expand_row(tv, path, FALSE);
    if (item == d->selected) gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tv), &it);
    gtk_tree_path_free(path);
    if (item->expanded) show_tree_state(tv, m, &it, d);
  }
}

// The path of the index-th row shown (children of expanded items only), or null.
GtkTreePath* path_of_shown(GtkTreeModel* m, int index) {
  std::vector<GtkTreeIter> stack;
  GtkTreeIter it;
  bool ok = gtk_tree_model_get_iter_first(m, &it);
  while (ok) {
    if (index-- == 0) return gtk_tree_model_get_path(m, &it);
    HTREEITEM item = item_at(m, &it);
    GtkTreeIter child;
    if (item && item->expanded && gtk_tree_model_iter_children(m, &child, &it)) {
      stack.push_back(it);
      it = child;
      continue;
    }
    ok = gtk_tree_model_iter_next(m, &it);
    while (!ok && !stack.empty()) {
      it = stack.back();
      stack.pop_back();
      ok = gtk_tree_model_iter_next(m, &it);
    }
  }
  return nullptr;
}

void sync_tree(HWND c, GtkWidget* sw, GtkTreeView* tv, ShimTreeData* d) {
  GtkTreeStore* store = GTK_TREE_STORE(gtk_tree_view_get_model(tv));
  gtk_tree_store_clear(store);
  add_items(store, nullptr, d->items);
  show_tree_state(tv, GTK_TREE_MODEL(store), nullptr, d);
  gtk_tree_view_set_level_indentation(tv, std::max(0, d->indent - kShimTreeIndent));
  apply_colours(GTK_WIDGET(tv), d->bk_color, d->text_color, d->sel_colors);
  // The rebuilt rows start at the top: back to the row that was there.
  GtkTreePath* top = path_of_shown(GTK_TREE_MODEL(store), (int)(d->scroll_y / d->row_px));
  if (top) {
    scroll_to(GTK_SCROLLED_WINDOW(sw), tv, top, d->scroll_y);
    gtk_tree_path_free(top);
  }
  measure(c, tv, false);
}

// ---- Tabs and progress bars ---------------------------------------------------------------------------

void on_switch_page(GtkNotebook*, GtkWidget*, guint page, gpointer data) {
  HWND c = (HWND)data;
  if (shimgtk::syncing || !ShimWindow_IsLive(c) || c->refs <= 0) return;
  ShimTab_UserSelect(c, (int)page);
}

void sync_tabs(GtkNotebook* nb, ShimTabData* d) {
  std::string sig;
  for (const std::string& t : d->tabs) sig += t + "\x1f";
  if (signature_changed(GTK_WIDGET(nb), sig)) {
    while (gtk_notebook_get_n_pages(nb) > 0) gtk_notebook_remove_page(nb, -1);
    for (const std::string& t : d->tabs) {
      GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_widget_show(page);
      gtk_notebook_append_page(nb, page, gtk_label_new(t.c_str()));
    }
  }
  if (d->cursel >= 0) gtk_notebook_set_current_page(nb, d->cursel);
}

void sync_progress(GtkProgressBar* bar, ShimProgressData* d) {
  double span = (double)d->hi - d->lo;
  double f = span > 0 ? ((double)d->pos - d->lo) / span : 0;
  gtk_progress_bar_set_fraction(bar, std::clamp(f, 0.0, 1.0));
}

void sync_now(HWND c) {
  GtkWidget* wd = shimgtk::widget(c);
  if (!wd) return;
  Quiet q;
  if (ShimListData* d = ShimList_Of(c)) {
    if (GtkTreeView* tv = view_of(c)) sync_list(c, wd, tv, d);
  } else if (ShimTreeData* d = ShimTree_Of(c)) {
    if (GtkTreeView* tv = view_of(c)) sync_tree(c, wd, tv, d);
  } else if (ShimTabData* d = ShimTab_Of(c)) {
    sync_tabs(GTK_NOTEBOOK(wd), d);
  } else if (ShimProgressData* d = ShimProgress_Of(c)) {
    sync_progress(GTK_PROGRESS_BAR(wd), d);
  }
}

gboolean sync_pending(gpointer) {
  s_idle = 0;
  std::unordered_set<HWND> todo;
  todo.swap(s_pending);
  for (HWND c : todo)
    if (ShimWindow_IsLive(c) && c->refs > 0) sync_now(c);
  return G_SOURCE_REMOVE;
}

void on_allocate(GtkWidget* wd, GdkRectangle*, gpointer data) {
  HWND c = (HWND)data;
  if (!ShimWindow_IsLive(c)) return;
  set_laid_out(GTK_TREE_VIEW(wd), true);
  // A sync still to come changes the view again and is laid out after.
  measure(c, GTK_TREE_VIEW(wd), !s_pending.count(c));
  ShimListData* d = ShimList_Of(c);
  if (d && d->owner_data && c->refs > 0) keep_window(c, GTK_TREE_VIEW(wd), d);
}

// The layer focuses a list through its outer widget: the tree view inside takes it.
void forward_focus(GtkWidget*, gpointer tv) { gtk_widget_grab_focus(GTK_WIDGET(tv)); }

GtkWidget* make_tree_widget(HWND c, bool list) {
  install_css();
  GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), list ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(sw), TRUE);
  GtkTreeModel* model =
      list ? GTK_TREE_MODEL(gtk_list_store_new(1, G_TYPE_INT)) : GTK_TREE_MODEL(gtk_tree_store_new(1, G_TYPE_POINTER));
  GtkWidget* tvw = gtk_tree_view_new_with_model(model);
  g_object_unref(model);
  GtkTreeView* tv = GTK_TREE_VIEW(tvw);
  gtk_tree_view_set_enable_search(tv, FALSE);
  if (list) {
    gtk_tree_view_set_fixed_height_mode(tv, TRUE);
    g_signal_connect(tvw, "columns-changed", G_CALLBACK(on_columns_changed), c);
    g_signal_connect(tvw, "key-press-event", G_CALLBACK(on_key), c);
    gtk_tree_selection_set_select_function(gtk_tree_view_get_selection(tv), may_select, c, nullptr);
  } else {
    gtk_tree_view_set_headers_visible(tv, FALSE);
    GtkTreeViewColumn* col = gtk_tree_view_column_new();
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, std::max(300, (int)c->w));
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    g_object_set(text, "ypad", 0, nullptr);
    gtk_cell_renderer_set_fixed_size(text, -1, kShimListRowHeight);
    gtk_tree_view_column_pack_start(col, text, TRUE);
    gtk_tree_view_column_set_cell_data_func(col, text, tree_cell_text, c, nullptr);
    gtk_tree_view_append_column(tv, col);
    g_signal_connect(tvw, "row-expanded", G_CALLBACK(on_tree_expand), c);
    g_signal_connect(tvw, "row-collapsed", G_CALLBACK(on_tree_expand), c);
  }
  g_signal_connect(gtk_tree_view_get_selection(tv), "changed", G_CALLBACK(list ? on_list_selection : on_tree_selection),
                   c);
  gtk_widget_add_events(tvw, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
  g_signal_connect(tvw, "button-press-event", G_CALLBACK(on_press), c);
  g_signal_connect(tvw, "button-release-event", G_CALLBACK(on_release), c);
  g_signal_connect(tvw, "motion-notify-event", G_CALLBACK(on_motion), c);
  g_signal_connect_after(tvw, "size-allocate", G_CALLBACK(on_allocate), c);
  GtkScrolledWindow* s = GTK_SCROLLED_WINDOW(sw);
  g_signal_connect(gtk_scrolled_window_get_vadjustment(s), "value-changed", G_CALLBACK(on_scrolled), c);
  g_signal_connect(gtk_scrolled_window_get_hadjustment(s), "value-changed", G_CALLBACK(on_scrolled), c);
  gtk_container_add(GTK_CONTAINER(sw), tvw);
  g_object_set_data(G_OBJECT(sw), kViewKey, tv);
  g_signal_connect(sw, "grab-focus", G_CALLBACK(forward_focus), tv);
  gtk_widget_show(tvw);
  return sw;
}

}  // namespace

namespace shimgtk {

GtkWidget* make_list_control(HWND c) {
  switch (c->kind) {
    case ShimKind::ListView: return make_tree_widget(c, true);
    case ShimKind::TreeView: return make_tree_widget(c, false);
    case ShimKind::TabControl: {
      GtkWidget* nb = gtk_notebook_new();
      gtk_notebook_set_scrollable(GTK_NOTEBOOK(nb), TRUE);
      g_signal_connect(nb, "switch-page", G_CALLBACK(on_switch_page), c);
      return nb;
    }
    default: return gtk_progress_bar_new();
  }
}

void sync_list_control(HWND c) {
  s_pending.insert(c);
  if (!s_idle) s_idle = g_idle_add(sync_pending, nullptr);
}

GtkWidget* list_rows_widget(HWND c) {
  bool rows = c->kind == ShimKind::ListView || c->kind == ShimKind::TreeView;
  return rows ? (GtkWidget*)view_of(c) : nullptr;
}

}  // namespace shimgtk
