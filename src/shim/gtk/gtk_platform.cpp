// Frames, layer views, the event loop and timers of the GTK platform.
#include "shim/gtk/gtk_platform.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "shim/dlgutil.h"
#include "shim/dragdrop.h"
#include "shim/gdi.h"
#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_internal.h"
#include "shim/keys.h"
#include "shim/timers.h"
#include "shim/winapi.h"

namespace {

ShimGtkPlatform s_platform;

const char kHwndKey[] = "shim-hwnd";

// ---- The container of a layer view ------------------------------------------------
// A GtkFixed with its own X window whose children are placed exactly at the
// rectangles of the layer's model, and whose natural size is the view's size.

struct ShimBox {
  GtkFixed parent;
};
struct ShimBoxClass {
  GtkFixedClass parent_class;
};

G_DEFINE_TYPE(ShimBox, shim_box, GTK_TYPE_FIXED)

void shim_box_init(ShimBox* box) {
  GtkWidget* wd = GTK_WIDGET(box);
  gtk_widget_set_has_window(wd, TRUE);
  gtk_widget_set_can_focus(wd, TRUE);
  gtk_widget_add_events(wd, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                GDK_LEAVE_NOTIFY_MASK);
}

void box_preferred(GtkWidget* wd, bool width, gint* min, gint* nat) {
  HWND h = shimgtk::hwnd_of(wd);
  *min = 1;
  *nat = h ? std::max(1, (int)std::lround(width ? h->w : h->h)) : 1;
}

void box_preferred_width(GtkWidget* wd, gint* min, gint* nat) { box_preferred(wd, true, min, nat); }
void box_preferred_height(GtkWidget* wd, gint* min, gint* nat) { box_preferred(wd, false, min, nat); }

void allocate_child(GtkWidget* child, gpointer data) {
  HWND parent = (HWND)data;
  HWND c = shimgtk::hwnd_of(child);
  if (!c) return;
  double y = parent->flip ? c->y : parent->h - c->y - c->h;
  GtkAllocation a{(int)std::lround(c->x), (int)std::lround(y), std::max(1, (int)std::lround(c->w)),
                  std::max(1, (int)std::lround(c->h))};
  GtkRequisition min;
  gtk_widget_get_preferred_size(child, &min, nullptr);
  gtk_widget_size_allocate(child, &a);
}

void box_size_allocate(GtkWidget* wd, GtkAllocation* a) {
  gtk_widget_set_allocation(wd, a);
  if (gtk_widget_get_realized(wd)) gdk_window_move_resize(gtk_widget_get_window(wd), a->x, a->y, a->width, a->height);
  HWND h = shimgtk::hwnd_of(wd);
  if (!h) return;
  gtk_container_forall(GTK_CONTAINER(wd), allocate_child, h);
  if (h->glctx) shimgtk::gl_follow_size(h, a->width, a->height);
}

// The accessible of a view: the platform's children of the container, then
// the object the window procedure offers (WM_GETOBJECT), when it offers one.
struct ShimBoxAccessible {
  GtkContainerAccessible parent;
};
struct ShimBoxAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};

G_DEFINE_TYPE(ShimBoxAccessible, shim_box_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

void shim_box_accessible_init(ShimBoxAccessible*) {}

AtkObject* offered_object(AtkObject* acc) {
  GtkWidget* wd = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  auto* obj = (GObject*)ShimView_AccessibleObject(shimgtk::hwnd_of(wd));
  return obj && ATK_IS_OBJECT(obj) ? ATK_OBJECT(obj) : nullptr;
}

gint accessible_children(AtkObject* acc) {
  gint n = ATK_OBJECT_CLASS(shim_box_accessible_parent_class)->get_n_children(acc);
  return n + (offered_object(acc) ? 1 : 0);
}

AtkObject* accessible_child(AtkObject* acc, gint i) {
  gint n = ATK_OBJECT_CLASS(shim_box_accessible_parent_class)->get_n_children(acc);
  if (i < n) return ATK_OBJECT_CLASS(shim_box_accessible_parent_class)->ref_child(acc, i);
  AtkObject* obj = i == n ? offered_object(acc) : nullptr;
  return obj ? ATK_OBJECT(g_object_ref(obj)) : nullptr;
}

void shim_box_accessible_class_init(ShimBoxAccessibleClass* cls) {
  AtkObjectClass* ac = ATK_OBJECT_CLASS(cls);
  ac->get_n_children = accessible_children;
  ac->ref_child = accessible_child;
}

void shim_box_class_init(ShimBoxClass* cls) {
  GtkWidgetClass* wc = GTK_WIDGET_CLASS(cls);
  gtk_widget_class_set_accessible_type(wc, shim_box_accessible_get_type());
  wc->get_preferred_width = box_preferred_width;
  wc->get_preferred_height = box_preferred_height;
  wc->size_allocate = box_size_allocate;
}

// ---- Events of views -------------------------------------------------------------------

int shim_button(guint b) { return b == 3 ? 3 : (b == 2 ? 2 : 1); }

// A mouse event of type at (x, y) of the view, with the modifiers of a GDK
// state; a press or release of GDK button button (1 .. 3) clicked clicks times.
ShimMouseEvent mouse_event(ShimMouseEvent::Type type, double x, double y, guint state, guint button = 1,
                           int clicks = 1) {
  ShimMouseEvent m;
  m.type = type;
  m.button = shim_button(button);
  m.clicks = clicks;
  m.x = x;
  m.y = y;
  m.mods = shimgtk::mods_of(state);
  return m;
}

// An event that a control inside the view (a text view, a field) left
// unhandled: not the view's, and its position is in the control's window.
bool from_inner_window(GtkWidget* wd, GdkWindow* w) { return w != gtk_widget_get_window(wd); }

gboolean on_press(GtkWidget* wd, GdkEventButton* e, gpointer data) {
  HWND v = (HWND)data;
  if (from_inner_window(wd, e->window)) return FALSE;
  if (e->type != GDK_BUTTON_PRESS || e->button > 3 || !ShimWindow_IsLive(v)) return TRUE;
  int clicks = shimgtk::count_click(e);
  if (v->enabled > 0 && !gtk_widget_has_focus(wd)) gtk_widget_grab_focus(wd);
  ShimView_Mouse(v, mouse_event(ShimMouseEvent::Press, e->x, e->y, e->state, e->button, clicks));
  return TRUE;
}

gboolean on_release(GtkWidget* wd, GdkEventButton* e, gpointer data) {
  HWND v = (HWND)data;
  if (from_inner_window(wd, e->window)) return FALSE;
  if (e->button > 3 || !ShimWindow_IsLive(v)) return TRUE;
  ShimView_Mouse(v, mouse_event(ShimMouseEvent::Release, e->x, e->y, e->state, e->button, shimgtk::last_click_count()));
  return TRUE;
}

gboolean on_motion(GtkWidget* wd, GdkEventMotion* e, gpointer data) {
  HWND v = (HWND)data;
  if (from_inner_window(wd, e->window)) return FALSE;
  if (!ShimWindow_IsLive(v)) return TRUE;
  ShimMouseEvent m = mouse_event(ShimMouseEvent::Move, e->x, e->y, e->state);
  if (ShimCursor_Relative() && !shimgtk::relative_move(&s_platform, wd, e, &m.dx, &m.dy)) return TRUE;
  ShimView_Mouse(v, m);
  return TRUE;
}

gboolean on_scroll(GtkWidget* wd, GdkEventScroll* e, gpointer data) {
  HWND v = (HWND)data;
  if (from_inner_window(wd, e->window)) return FALSE;
  if (!ShimWindow_IsLive(v)) return TRUE;
  ShimMouseEvent m = mouse_event(ShimMouseEvent::Wheel, e->x, e->y, e->state);
  switch (e->direction) {
    case GDK_SCROLL_UP: m.dy = 1; break;
    case GDK_SCROLL_DOWN: m.dy = -1; break;
    case GDK_SCROLL_LEFT: m.dx = -1; break;
    case GDK_SCROLL_RIGHT: m.dx = 1; break;
    case GDK_SCROLL_SMOOTH:
      m.dx = e->delta_x;
      m.dy = -e->delta_y;
      break;
  }
  ShimView_Mouse(v, m);
  return TRUE;
}

// A modifier key's virtual key and its SHIM_MOD_ bit, or 0.
int modifier_key(guint kv, unsigned* bit) {
  switch (kv) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: *bit = SHIM_MOD_SHIFT; return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: *bit = SHIM_MOD_COMMAND; return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R: *bit = SHIM_MOD_OPTION; return VK_MENU;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R: *bit = SHIM_MOD_CONTROL; return VK_LWIN;
    default: return 0;
  }
}

// A modifier press or release, for views that ask for them: the flags show the
// state after the change (the event's state is the one before it).
gboolean modifier_changed(HWND v, const GdkEventKey* e) {
  unsigned bit = 0;
  ShimKeyInput k;
  k.fixed_vk = modifier_key(e->keyval, &bit);
  if (!k.fixed_vk) return FALSE;
  bool down = e->type == GDK_KEY_PRESS;
  k.mods = shimgtk::mods_of(e->state);
  k.mods = down ? (k.mods | bit) : (k.mods & ~bit);
  int flags = 0;
  int vk = SHIM_TranslateKey(k, &flags, 2);
  return ShimView_Key(v, down, vk, flags) ? TRUE : FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* e, gpointer data) {
  HWND v = (HWND)data;
  if (!ShimWindow_IsLive(v)) return FALSE;
  if (e->is_modifier) return v->key_mode == 2 ? modifier_changed(v, e) : FALSE;
  int flags = 0;
  int vk = SHIM_MacKeyToWindowsKeyEx(e, &flags, v->key_mode);
  return ShimView_Key(v, e->type == GDK_KEY_PRESS, vk, flags) ? TRUE : FALSE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  HWND v = (HWND)data;
  if (e->detail != GDK_NOTIFY_INFERIOR && ShimWindow_TakesMessages(v)) SendMessage(v, WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  ShimView_BecomeFocus((HWND)data);
  return FALSE;
}

// A view inside an OpenGL view gets an X window of its own, stacked above the
// OpenGL surface (which would cover anything drawn into the box), each time
// GTK makes its window: when it is first shown, and again after its frame's
// window was made again or the OpenGL view moved into another window.
void on_view_realize(GtkWidget* wd, gpointer data) {
  HWND v = (HWND)data;
  GdkWindow* gw = gtk_widget_get_window(wd);
  if (gw && ShimWindow_IsLive(v) && v->parent && v->parent->glctx) gdk_window_ensure_native(gw);
}

gboolean on_draw(GtkWidget* wd, cairo_t* cr, gpointer data) {
  HWND v = (HWND)data;
  if (!ShimWindow_IsLive(v)) return FALSE;
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return FALSE;
  HDC dc = SHIM_CreateGfxContext(cr);
  if (!dc) return FALSE;
  dc->glContext = v->glctx;
  dc->glview = v->glctx ? v : nullptr;  // blits go through its OpenGL context
  if (v->isopaque) {
    // An opaque view shows the dialog colour wherever its procedure draws nothing.
    RECT r{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
    SHIM_FillDialogBackground(dc, &r, 0);
  }
  cairo_save(cr);
  ShimView_Paint(v, dc, clip.x, clip.y, clip.width, clip.height);
  cairo_restore(cr);
  SHIM_DeleteGfxContext(dc);
  shimShowPendingDrawing(wd, cr);
  return FALSE;  // the children draw over it
}

// A drag over a view: the first move asks for what it carries, for the
// enter hook (answered in on_drop); every move calls the over hook.
const char kDragInside[] = "shim-drag-inside";
const char kDragPreview[] = "shim-drag-preview";

gboolean on_drag_motion(GtkWidget* wd, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  HWND v = (HWND)data;
  // A file another program saves itself needs a folder from the target-path hook.
  if (!SHIM_PromiseTargetPathHook && gtk_drag_dest_find_target(wd, ctx, nullptr) == shimgtk::direct_save_target()) {
    gdk_drag_status(ctx, (GdkDragAction)0, time);
    return TRUE;
  }
  if (!g_object_get_data(G_OBJECT(wd), kDragInside)) {
    g_object_set_data(G_OBJECT(wd), kDragInside, (gpointer)1);
    // A promise dragged from this program is written only when it is dropped.
    bool own_promise = gtk_drag_get_source_widget(ctx) && ShimPromise_Pending(nullptr);
    if (SHIM_DragEnterHook && !own_promise) {
      g_object_set_data(G_OBJECT(wd), kDragPreview, (gpointer)1);
      gtk_drag_get_data(wd, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
    }
  }
  ShimView_DragOver(v, x, y);
  return FALSE;
}

void on_drag_leave(GtkWidget* wd, GdkDragContext*, guint, gpointer data) {
  g_object_set_data(G_OBJECT(wd), kDragInside, nullptr);
  ShimView_DragLeave((HWND)data);
}

gboolean on_drag_drop(GtkWidget* wd, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
  HWND v = (HWND)data;
  GdkAtom target = gtk_drag_dest_find_target(wd, ctx, nullptr);
  if (target == shimgtk::direct_save_target()) {
    if (!ShimWindow_IsLive(v) || !shimgtk::direct_save_ask(wd, v, ctx, time)) gtk_drag_finish(ctx, FALSE, FALSE, time);
  } else if (target == GDK_NONE) {
    gtk_drag_finish(ctx, FALSE, FALSE, time);
  } else {
    gtk_drag_get_data(wd, ctx, target, time);
  }
  return TRUE;
}

void on_drop(GtkWidget* wd, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* sel, guint, guint time,
             gpointer data) {
  HWND v = (HWND)data;
  std::string saved;
  if (shimgtk::direct_save_answer(wd, sel, &saved)) {
    HWND source = shimgtk::hwnd_of(gtk_drag_get_source_widget(ctx));
    bool ok = !saved.empty() && ShimWindow_IsLive(v) && ShimView_Drop(v, {saved}, x, y, source);
    gtk_drag_finish(ctx, ok, FALSE, time);
    return;
  }
  std::vector<std::string> paths;
  if (ShimWindow_IsLive(v) && gtk_selection_data_get_length(sel) > 0) {
    gchar* text =
        (gchar*)g_strndup((const gchar*)gtk_selection_data_get_data(sel), (gsize)gtk_selection_data_get_length(sel));
    paths = ShimGtk_PathsFromUriList(text);
    g_free(text);
  }
  if (g_object_get_data(G_OBJECT(wd), kDragPreview)) {
    // What the drag carries, asked for when it entered: no drop yet.
    g_object_set_data(G_OBJECT(wd), kDragPreview, nullptr);
    if (!paths.empty()) ShimView_DragEnter(v, paths, x, y);
    return;
  }
  bool ok = !paths.empty() && ShimView_Drop(v, paths, x, y, shimgtk::hwnd_of(gtk_drag_get_source_widget(ctx)));
  gtk_drag_finish(ctx, ok, FALSE, time);
}

// ---- Events of frames --------------------------------------------------------------------

// A placement the layer asked for and the window system has not yet confirmed:
// configure events that arrive meanwhile show intermediate states, not the
// user's doing, and must not flow back into the model.
struct Placement {
  int x, y, w, h;
  gint64 asked;  // monotonic microseconds
};
std::map<HWND, Placement> s_pending;
constexpr gint64 kPlacementPatience = 1000000;

// The frame rectangle of a GtkWindow's client area at X position (x, y), size w x h.
void frame_from_client(HWND f, int x, int y, int w, int h) {
  double fy = shimgtk::screen_height() - (double)(y + h);
  ShimWindow_PlatformFrame(f, x - shimgtk::screen_left(), fy, w, h + kShimTitleBarHeight);
}

gboolean on_configure(GtkWidget* wd, GdkEventConfigure* e, gpointer data) {
  HWND f = (HWND)data;
  if (!ShimWindow_IsLive(f) || !gtk_widget_get_visible(wd)) return FALSE;
  int x = e->x, y = e->y;
  if (GdkWindow* gw = gtk_widget_get_window(wd)) gdk_window_get_origin(gw, &x, &y);
  auto it = s_pending.find(f);
  if (it != s_pending.end()) {
    const Placement& p = it->second;
    bool reached = p.x == x && p.y == y && p.w == e->width && p.h == e->height;
    bool stale = g_get_monotonic_time() - p.asked > kPlacementPatience;
    if (reached || stale) s_pending.erase(it);
    if (!stale) return FALSE;  // our own placement, reached or on its way
  }
  int bar = shimgtk::menu_bar_height(f);
  frame_from_client(f, x, y + bar, e->width, e->height - bar);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  ShimFrame_PlatformClose((HWND)data);
  return TRUE;  // the procedure decides whether it closes
}

gboolean on_frame_focus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  HWND f = (HWND)data;
  if (e->in)
    s_platform.key = f;
  else if (s_platform.key == f)
    s_platform.key = nullptr;
  return FALSE;
}

void on_widget_destroy(GtkWidget* wd, gpointer data) {
  HWND h = (HWND)data;
  if (ShimWindow_IsLive(h) && h->native == wd) h->native = nullptr;
}

// Where a window's widget goes: the GtkWindow of a frame, the box of a view.
GtkContainer* container_of(HWND parent) {
  if (parent->kind == ShimKind::Frame) {
    GtkWidget* box =
        parent->native ? GTK_WIDGET(g_object_get_data(G_OBJECT(parent->native), shimgtk::kFrameBoxKey)) : nullptr;
    return box ? GTK_CONTAINER(box) : nullptr;
  }
  GtkWidget* p = shimgtk::widget(parent);
  return p ? GTK_CONTAINER(p) : nullptr;
}

void attach(HWND w, GtkWidget* wd) {
  GtkContainer* pc = w->parent ? container_of(w->parent) : nullptr;
  GtkWidget* old = gtk_widget_get_parent(wd);
  if (old && (!pc || GTK_CONTAINER(old) != pc)) gtk_container_remove(GTK_CONTAINER(old), wd);
  if (pc && gtk_widget_get_parent(wd) == nullptr) {
    if (w->parent->kind == ShimKind::Frame)
      gtk_box_pack_end(GTK_BOX(pc), wd, TRUE, TRUE, 0);
    else
      gtk_fixed_put(GTK_FIXED(pc), wd, 0, 0);
  }
}

void place_frame(HWND f) {
  GtkWindow* win = GTK_WINDOW(f->native);
  int cw = std::max(1, (int)std::lround(f->w));
  int ch = std::max(1, (int)std::lround(f->h - kShimTitleBarHeight));
  int cy = (int)std::lround(shimgtk::screen_height() - f->y - ch);
  int cx = (int)std::lround(f->x) + shimgtk::screen_left();
  // A menu bar sits above the content, which keeps its full size.
  int bar = shimgtk::menu_bar_height(f);
  cy -= bar;
  ch += bar;
  gtk_window_move(win, cx, cy);
  gtk_window_resize(win, cw, ch);
  if (gtk_widget_get_visible(GTK_WIDGET(win))) s_pending[f] = Placement{cx, cy, cw, ch, g_get_monotonic_time()};
  if (HWND content = ShimFrame_Content(f))
    if (GtkWidget* cwd = shimgtk::widget(content)) gtk_widget_queue_resize(cwd);
}

void set_drop_target(HWND v) {
  GtkWidget* wd = shimgtk::widget(v);
  if (!wd) return;
  if (v->supports_ddrop || v->drop_handler) {
    // Paths first; else a file the source saves itself where the drop asks.
    static const GtkTargetEntry targets[] = {{(gchar*)"text/uri-list", 0, 0}, {(gchar*)"XdndDirectSave0", 0, 0}};
    // The drop asks for the data itself (on_drag_drop): GTK's own drop handling
    // would end the drag at the first answer, also one asked for on entering.
    gtk_drag_dest_set(wd, (GtkDestDefaults)(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT), targets, 2,
                      GDK_ACTION_COPY);
  } else {
    gtk_drag_dest_unset(wd);
  }
}

gboolean timer_tick(gpointer p) {
  auto* t = (std::pair<ShimTimerFn, void*>*)p;
  t->first(t->second);
  return G_SOURCE_CONTINUE;
}

void timer_free(gpointer p) { delete (std::pair<ShimTimerFn, void*>*)p; }

gboolean loop_done(gpointer p) {
  *(bool*)p = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

// ---- Helpers shared by the platform's files ---------------------------------------------------

// A dialog's background: the brush its procedure answered, else the dialog colour for an opaque view.
void ShimGtkPlatform::paint_background(HWND view, HDC dc, const RECT& r, INT_PTR brush) {
  if (brush != 0 && brush != 1)
    SHIM_FillRect(dc, &r, (HGDIOBJ)brush);
  else if (view->isopaque)
    SHIM_FillDialogBackground(dc, &r, 0);
}

void ShimGtkPlatform::clip_paint(HDC dc, const RECT* r) {
  if (!r) {
    SHIM_PopClipRegion(dc);
    return;
  }
  SHIM_PushClipRegion(dc);
  SHIM_SetClipRegion(dc, r);
}

bool ShimGtkPlatform::is_bitmap_object(HGDIOBJ obj) { return GetNSImageFromHICON(obj) != nullptr; }

namespace shimgtk {

int syncing = 0;

namespace {
struct ClickMemory {
  int button = 0;
  guint32 time = 0;
  double x = 0, y = 0;
  int clicks = 0;
};
ClickMemory s_click;

}  // namespace

int count_click(const GdkEventButton* e) {
  gint interval = 400, distance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &interval, "gtk-double-click-distance", &distance,
               nullptr);
  bool near = std::fabs(e->x_root - s_click.x) <= distance && std::fabs(e->y_root - s_click.y) <= distance;
  if ((int)e->button == s_click.button && near && e->time - s_click.time <= (guint32)interval)
    ++s_click.clicks;
  else
    s_click.clicks = 1;
  s_click.button = (int)e->button;
  s_click.time = e->time;
  s_click.x = e->x_root;
  s_click.y = e->y_root;
  return s_click.clicks;
}

int last_click_count() { return s_click.clicks; }

GtkWidget* widget(HWND w) { return (w && w->native) ? GTK_WIDGET(w->native) : nullptr; }

HWND hwnd_of(GtkWidget* wd) {
  HWND h = wd ? (HWND)g_object_get_data(G_OBJECT(wd), kHwndKey) : nullptr;
  return ShimWindow_IsLive(h) ? h : nullptr;
}

unsigned mods_of(guint state) {
  unsigned m = 0;
  if (state & GDK_SHIFT_MASK) m |= SHIM_MOD_SHIFT;
  if (state & GDK_CONTROL_MASK) m |= SHIM_MOD_COMMAND;
  if (state & GDK_MOD1_MASK) m |= SHIM_MOD_OPTION;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) m |= SHIM_MOD_CONTROL;
  return m;
}

int screen_height() { return s_platform.main_screen_bottom(); }
int screen_left() { return s_platform.main_screen_left(); }

}  // namespace shimgtk

// ---- Mouse events of an application's own loop ------------------------------------------------

bool SHIM_HandleMouseEvent(void* event) {
  auto* e = (GdkEvent*)event;
  if (!e || !e->any.window) return false;
  ShimMouseEvent m;
  guint state = 0;
  double rx = 0, ry = 0;
  switch (e->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      if (e->button.button != 1 && e->button.button != 3) return false;
      m.type = e->type == GDK_BUTTON_PRESS ? ShimMouseEvent::Press : ShimMouseEvent::Release;
      m.button = e->button.button == 3 ? 3 : 1;
      state = e->button.state;
      rx = e->button.x_root, ry = e->button.y_root;
      break;
    case GDK_MOTION_NOTIFY:
      if (e->motion.state & GDK_BUTTON2_MASK) return false;
      m.type = ShimMouseEvent::Move;
      state = e->motion.state;
      rx = e->motion.x_root, ry = e->motion.y_root;
      break;
    default: return false;
  }
  m.mods = shimgtk::mods_of(state);
  gpointer user = nullptr;
  gdk_window_get_user_data(e->any.window, &user);
  HWND h = nullptr;
  for (GtkWidget* wd = (GtkWidget*)user; wd && !h; wd = gtk_widget_get_parent(wd)) h = shimgtk::hwnd_of(wd);
  HWND content = ShimFrame_Content(ShimWindow_Frame(h));
  GtkWidget* cw = shimgtk::widget(content);
  if (!cw || !gtk_widget_get_window(cw)) return false;
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(cw), &ox, &oy);
  m.x = rx - ox;
  m.y = ry - oy;
  return ShimWindow_RouteNonClient(content, m);
}

// ---- Start and stop ------------------------------------------------------------------------------

bool ShimGtk_Init(int* argc, char*** argv) {
  static bool done = false;
  if (done) return true;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(argc, argv)) return false;
  done = true;
  shimgtk::let_image_reads_fail();
  // Dialogs are laid out in fixed pixels: keep their controls compact.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "button, entry, combobox button { min-height: 0; padding: 1px 6px; }"
                                  " checkbutton, radiobutton { min-height: 0; padding: 0; }",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  ShimPlatform_Set(&s_platform);
  SHIM_Internal_PostMessage_Init();
  return true;
}

void ShimGtk_Shutdown() { ShimPlatform_Set(nullptr); }

void* ShimGtk_Widget(HWND hwnd) { return ShimWindow_IsLive(hwnd) ? hwnd->native : nullptr; }

// ---- Windows ----------------------------------------------------------------------------------------

void ShimGtkPlatform::created(HWND w) {
  GtkWidget* wd = nullptr;
  switch (w->kind) {
    case ShimKind::Frame: {
      wd = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      GtkWindow* win = GTK_WINDOW(wd);
      gtk_window_set_title(win, w->title.c_str());
      gtk_window_set_resizable(win, (w->frame_kind & SHIM_FRAME_RESIZABLE) != 0);
      gtk_window_set_decorated(win, (w->frame_kind & SHIM_FRAME_TITLED) != 0);
      gtk_window_set_gravity(win, GDK_GRAVITY_NORTH_WEST);
      if (GtkWidget* owner = shimgtk::widget(w->owner)) gtk_window_set_transient_for(win, GTK_WINDOW(owner));
      g_signal_connect(wd, "configure-event", G_CALLBACK(on_configure), w);
      g_signal_connect(wd, "delete-event", G_CALLBACK(on_delete), w);
      g_signal_connect(wd, "focus-in-event", G_CALLBACK(on_frame_focus), w);
      g_signal_connect(wd, "focus-out-event", G_CALLBACK(on_frame_focus), w);
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_container_add(GTK_CONTAINER(wd), box);
      g_object_set_data(G_OBJECT(wd), shimgtk::kFrameBoxKey, box);
      shimgtk::select_touchpad_gestures(wd);
      break;
    }
    case ShimKind::View:
      wd = GTK_WIDGET(g_object_new(shim_box_get_type(), nullptr));
      g_signal_connect(wd, "button-press-event", G_CALLBACK(on_press), w);
      g_signal_connect(wd, "button-release-event", G_CALLBACK(on_release), w);
      g_signal_connect(wd, "motion-notify-event", G_CALLBACK(on_motion), w);
      g_signal_connect(wd, "scroll-event", G_CALLBACK(on_scroll), w);
      g_signal_connect(wd, "key-press-event", G_CALLBACK(on_key), w);
      g_signal_connect(wd, "key-release-event", G_CALLBACK(on_key), w);
      g_signal_connect(wd, "focus-in-event", G_CALLBACK(on_focus_in), w);
      g_signal_connect(wd, "leave-notify-event", G_CALLBACK(on_leave), w);
      g_signal_connect(wd, "draw", G_CALLBACK(on_draw), w);
      g_signal_connect(wd, "drag-data-received", G_CALLBACK(on_drop), w);
      g_signal_connect(wd, "drag-motion", G_CALLBACK(on_drag_motion), w);
      g_signal_connect(wd, "drag-drop", G_CALLBACK(on_drag_drop), w);
      g_signal_connect(wd, "drag-leave", G_CALLBACK(on_drag_leave), w);
      g_signal_connect(wd, "drag-data-get", G_CALLBACK(shimgtk::drag_data_get), w);
      g_signal_connect_after(wd, "realize", G_CALLBACK(on_view_realize), w);
      shimgtk::attach_gestures(wd);
      break;
    default: wd = shimgtk::make_control(w); break;
  }
  g_object_ref_sink(wd);  // the layer holds the widget until the window is destroyed
  g_object_set_data(G_OBJECT(wd), kHwndKey, w);
  g_signal_connect(wd, "destroy", G_CALLBACK(on_widget_destroy), w);
  w->native = wd;
  if (w->kind == ShimKind::Frame) {
    place_frame(w);
    return;
  }
  gtk_widget_set_visible(wd, !w->hidden);
  if (w->kind == ShimKind::View) set_drop_target(w);
  attach(w, wd);
}

namespace {
// The widgets the layer holds for w and every window inside it.
void held_widgets(HWND w, std::vector<GtkWidget*>* out) {
  if (GtkWidget* wd = shimgtk::widget(w)) out->push_back(wd);
  for (HWND c : w->children) held_widgets(c, out);
}
}  // namespace

void ShimGtkPlatform::destroying(HWND w) {
  GtkWidget* root = shimgtk::widget(w);
  std::vector<GtkWidget*> held;
  held_widgets(w, &held);
  s_pending.erase(w);
  if (key == w) key = nullptr;
  ShimPlatform::destroying(w);
  // Destroying the outer widget takes the inner ones with it; the layer then
  // lets go of the reference it holds on each.
  if (root) gtk_widget_destroy(root);
  for (GtkWidget* wd : held) g_object_unref(wd);
}

void ShimGtkPlatform::reparented(HWND w) {
  if (GtkWidget* wd = shimgtk::widget(w)) {
    attach(w, wd);
    gtk_widget_queue_resize(wd);
  }
}

void ShimGtkPlatform::geometry(HWND w) {
  if (w->kind == ShimKind::Frame) {
    if (w->native) place_frame(w);
    return;
  }
  if (GtkWidget* wd = shimgtk::widget(w)) gtk_widget_queue_resize(wd);
}

void ShimGtkPlatform::visibility(HWND w) {
  if (GtkWidget* wd = shimgtk::widget(w)) gtk_widget_set_visible(wd, !w->hidden);
}

void ShimGtkPlatform::title(HWND w) {
  GtkWidget* wd = shimgtk::widget(w);
  if (!wd) return;
  if (w->kind == ShimKind::Frame) {
    gtk_window_set_title(GTK_WINDOW(wd), w->title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(wd), (w->frame_kind & SHIM_FRAME_RESIZABLE) != 0);
    gtk_window_set_decorated(GTK_WINDOW(wd), (w->frame_kind & SHIM_FRAME_TITLED) != 0);
  } else if (w->kind != ShimKind::View) {
    shimgtk::set_control_text(w);
  }
}

void ShimGtkPlatform::enabled(HWND w) {
  GtkWidget* wd = shimgtk::widget(w);
  if (!wd) return;
  if (w->kind == ShimKind::View)
    gtk_widget_set_can_focus(wd, w->enabled > 0);
  else
    gtk_widget_set_sensitive(wd, w->enabled != 0);
}

void ShimGtkPlatform::accepts_drops(HWND w) {
  if (w->kind == ShimKind::View) set_drop_target(w);
}

void ShimGtkPlatform::restacked(HWND w) {
  GtkWidget* wd = shimgtk::widget(w);
  if (!wd || !gtk_widget_get_has_window(wd) || !gtk_widget_get_realized(wd) || !w->parent) return;
  auto& sib = w->parent->children;
  GdkWindow* gw = gtk_widget_get_window(wd);
  if (sib.back() == w) {
    gdk_window_raise(gw);
  } else if (sib.front() == w) {
    gdk_window_lower(gw);
  } else {
    auto it = std::find(sib.begin(), sib.end(), w);
    GtkWidget* above = shimgtk::widget(*(it + 1));
    if (above && gtk_widget_get_has_window(above) && gtk_widget_get_realized(above))
      gdk_window_restack(gw, gtk_widget_get_window(above), FALSE);
  }
}

namespace {
// A control's widget made again in place of the old one, with its style
// classes (the text size), its sensitivity and the focus when it had it.
void remake(ShimGtkPlatform* pf, HWND w) {
  GtkWidget* old = shimgtk::widget(w);
  bool focused = gtk_widget_has_focus(old);
  GList* classes = gtk_style_context_list_classes(gtk_widget_get_style_context(old));
  gtk_widget_destroy(old);
  g_object_unref(old);
  w->native = nullptr;
  pf->created(w);
  GtkStyleContext* style = gtk_widget_get_style_context(shimgtk::widget(w));
  for (GList* c = classes; c; c = c->next) gtk_style_context_add_class(style, (const char*)c->data);
  g_list_free(classes);
  pf->enabled(w);
  if (focused) gtk_widget_grab_focus(shimgtk::widget(w));
}
}  // namespace

void ShimGtkPlatform::control_state(HWND w) {
  if (!shimgtk::widget_fits(w)) remake(this, w);
  shimgtk::sync_control(w);
}

void ShimGtkPlatform::invalidate(HWND w, const RECT* r) {
  GtkWidget* wd = shimgtk::widget(w);
  if (!wd) return;
  // A list's or tree's rows are redrawn by the view inside, which fills the
  // control: the control's coordinates are its own.
  if (GtkWidget* rows = shimgtk::list_rows_widget(w)) wd = rows;
  if (!r) {
    gtk_widget_queue_draw(wd);
    return;
  }
  int top = r->top, bottom = r->bottom;
  if (w->kind == ShimKind::View && !w->flip) {
    top = (int)w->h - r->bottom;
    bottom = (int)w->h - r->top;
  }
  gtk_widget_queue_draw_area(wd, r->left, top, r->right - r->left, bottom - top);
}

void ShimGtkPlatform::update_now(HWND w) {
  GtkWidget* wd = shimgtk::widget(w);
  GdkWindow* gw = wd && gtk_widget_get_mapped(wd) ? gtk_widget_get_window(wd) : nullptr;
  if (!gw) return;
  // What is pending is drawn now, not at the next frame of the window's clock
  // (GTK keeps this call for exactly that, though it prefers the clock).
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(gw, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void ShimGtkPlatform::flush(HWND) { gdk_display_flush(gdk_display_get_default()); }

// ---- Frames and focus ---------------------------------------------------------------------------------

void ShimGtkPlatform::frame_show(HWND frame, int cmd) {
  GtkWidget* wd = shimgtk::widget(frame);
  if (!wd) return;
  GtkWindow* win = GTK_WINDOW(wd);
  frame->hidden = (cmd == SW_HIDE);
  if (cmd == SW_SHOW || cmd == SW_SHOWNA) shimgtk::refresh_menu_bars_now();
  switch (cmd) {
    case SW_HIDE:
      gtk_widget_hide(wd);
      if (key == frame) key = nullptr;
      break;
    case SW_SHOWNA:
      gtk_window_set_focus_on_map(win, FALSE);
      gtk_widget_show_all(wd);
      place_frame(frame);
      // To the front (a shown window too), without taking the keyboard.
      if (GdkWindow* gw = gtk_widget_get_window(wd)) gdk_window_raise(gw);
      break;
    case SW_SHOW:
      gtk_window_set_focus_on_map(win, TRUE);
      gtk_widget_show_all(wd);
      place_frame(frame);
      gtk_window_present(win);
      key = frame;
      break;
    case SW_SHOWMINIMIZED: gtk_window_iconify(win); break;
    default: break;
  }
  // show_all showed hidden children too: put the model's visibility back.
  if (cmd == SW_SHOWNA || cmd == SW_SHOW) {
    struct Fix {
      static void walk(HWND w) {
        for (HWND c : w->children) {
          if (GtkWidget* cw = shimgtk::widget(c)) gtk_widget_set_visible(cw, !c->hidden);
          walk(c);
        }
      }
    };
    Fix::walk(frame);
  }
}

namespace {
// Mouse events pass through an overlay: its X windows (the frame's and those
// inside it) have empty input regions.
void empty_input(GdkWindow* gw, const cairo_region_t* none) {
  gdk_window_input_shape_combine_region(gw, none, 0, 0);
  GList* kids = gdk_window_get_children(gw);
  for (GList* k = kids; k; k = k->next) empty_input((GdkWindow*)k->data, none);
  g_list_free(kids);
}

void pass_input(GtkWidget* wd, gpointer) {
  cairo_region_t* none = cairo_region_create();
  if (GdkWindow* gw = gtk_widget_get_window(wd)) empty_input(gw, none);
  cairo_region_destroy(none);
}
}  // namespace

void ShimGtkPlatform::overlay(HWND frame) {
  GtkWidget* wd = shimgtk::widget(frame);
  if (!wd) return;
  GtkWindow* win = GTK_WINDOW(wd);
  gtk_window_set_accept_focus(win, FALSE);
  gtk_window_set_focus_on_map(win, FALSE);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);
  gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_widget_set_opacity(wd, 0.5);
  shimgtk::set_css(wd, "shim-overlay-css", "window { background-color: #808080; }");
  g_signal_connect(wd, "map", G_CALLBACK(pass_input), nullptr);
  if (gtk_widget_get_mapped(wd)) pass_input(wd, nullptr);
}

void ShimGtkPlatform::frame_transparent(HWND frame) {
  GtkWidget* wd = shimgtk::widget(frame);
  GdkVisual* rgba = wd ? gdk_screen_get_rgba_visual(gtk_widget_get_screen(wd)) : nullptr;
  if (!rgba) return;
  if (gtk_widget_get_visual(wd) != rgba) {
    // The visual of an X window is fixed when it is made: make it again.
    bool shown = gtk_widget_get_visible(wd);
    if (gtk_widget_get_realized(wd)) {
      gtk_widget_hide(wd);
      gtk_widget_unrealize(wd);
    }
    gtk_widget_set_visual(wd, rgba);
    if (shown) frame_show(frame, SW_SHOWNA);
  }
  gtk_widget_set_app_paintable(wd, TRUE);
  shimgtk::set_css(wd, "shim-transparent-css", "window { background-color: transparent; }");
  if (GtkWidget* box = (GtkWidget*)g_object_get_data(G_OBJECT(wd), shimgtk::kFrameBoxKey))
    shimgtk::set_css(box, "shim-transparent-css", "box { background-color: transparent; }");
  gtk_widget_queue_draw(wd);
}

bool ShimGtkPlatform::frame_visible(HWND frame) {
  GtkWidget* wd = shimgtk::widget(frame);
  return wd && gtk_widget_get_visible(wd);
}

HWND ShimGtkPlatform::key_frame() { return ShimWindow_IsLive(key) ? key : nullptr; }

void ShimGtkPlatform::focus(HWND view) {
  GtkWidget* wd = shimgtk::widget(view);
  HWND frame = ShimWindow_Frame(view);
  if (wd) {
    if (view->kind == ShimKind::View && view->enabled > 0) gtk_widget_set_can_focus(wd, TRUE);
    gtk_widget_grab_focus(wd);
  }
  if (frame && frame_visible(frame)) {
    gtk_window_present(GTK_WINDOW(frame->native));
    key = frame;
  }
}

HWND ShimGtkPlatform::focused_view() {
  HWND k = key_frame();
  GtkWidget* wd = k ? shimgtk::widget(k) : nullptr;
  for (GtkWidget* f = wd ? gtk_window_get_focus(GTK_WINDOW(wd)) : nullptr; f; f = gtk_widget_get_parent(f))
    if (HWND h = shimgtk::hwnd_of(f)) return h;
  return nullptr;
}

// ---- Screen ---------------------------------------------------------------------------------------------

namespace {
GdkMonitor* main_monitor() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return nullptr;
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}
}  // namespace

bool ShimGtkPlatform::screen_size(int* w, int* h) {
  GdkMonitor* m = main_monitor();
  if (!m) return ShimPlatform::screen_size(w, h);
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  *w = r.width;
  *h = r.height;
  return true;
}

int ShimGtkPlatform::main_screen_bottom() {
  GdkMonitor* m = main_monitor();
  if (!m) {
    int w, h;
    ShimPlatform::screen_size(&w, &h);
    return h;
  }
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  return r.y + r.height;
}

int ShimGtkPlatform::main_screen_left() {
  GdkMonitor* m = main_monitor();
  if (!m) return 0;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  return r.x;
}

namespace {
// An X rectangle (y down from the top of the root window) in layer screen coordinates.
RECT layer_rect(const GdkRectangle& r) {
  int sh = shimgtk::screen_height(), left = shimgtk::screen_left();
  return RECT{r.x - left, sh - (r.y + r.height), r.x - left + r.width, sh - r.y};
}

ShimScreen screen_of(GdkMonitor* m) {
  GdkRectangle frame, work;
  gdk_monitor_get_geometry(m, &frame);
  gdk_monitor_get_workarea(m, &work);
  return ShimScreen{layer_rect(frame), layer_rect(work)};
}
}  // namespace

RECT ShimGtkPlatform::work_area() {
  GdkMonitor* m = main_monitor();
  return m ? screen_of(m).work : ShimPlatform::work_area();
}

std::vector<ShimScreen> ShimGtkPlatform::screens() {
  GdkMonitor* main = main_monitor();
  if (!main) return {};
  std::vector<ShimScreen> out{screen_of(main)};
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(d, i); m && m != main) out.push_back(screen_of(m));
  return out;
}

// ---- Timers and loops --------------------------------------------------------------------------------------

void* ShimGtkPlatform::timer_start(unsigned ms, ShimTimerFn fn, void* ctx) {
  auto* t = new std::pair<ShimTimerFn, void*>(fn, ctx);
  guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, ms ? ms : 1, timer_tick, t, timer_free);
  return (void*)(uintptr_t)id;
}

void ShimGtkPlatform::timer_stop(void* timer) {
  if (timer) g_source_remove((guint)(uintptr_t)timer);
}

void ShimGtkPlatform::run_loop(unsigned ms) {
  bool done = false;
  guint id = g_timeout_add(ms, loop_done, &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  (void)id;
}

void ShimGtkPlatform::run_events() {
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {}
}

void ShimGtkPlatform::run_modal(HWND frame) {
  ShimWindowRef keep(frame);
  while (ShimWindow_IsLive(frame) && frame->modal == ShimModalState::Running) g_main_context_iteration(nullptr, TRUE);
}

void ShimGtkPlatform::set_modal(HWND frame, bool modal) {
  // GTK's grab of a modal window keeps input from the application's others.
  if (GtkWidget* wd = shimgtk::widget(frame)) gtk_window_set_modal(GTK_WINDOW(wd), modal);
}

void ShimGtkPlatform::stop_modal(HWND) { g_main_context_wakeup(nullptr); }

// ---- Pointer and modifiers ------------------------------------------------------------------------------------

namespace {
GdkDevice* pointer_device() {
  GdkDisplay* d = gdk_display_get_default();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}
}  // namespace

unsigned ShimGtkPlatform::buttons() {
  GdkDevice* dev = pointer_device();
  if (!dev) return 0;
  GdkModifierType mask = (GdkModifierType)0;
  gdk_device_get_state(dev, gdk_get_default_root_window(), nullptr, &mask);
  unsigned b = 0;
  if (mask & GDK_BUTTON1_MASK) b |= SHIM_BUTTON_LEFT;
  if (mask & GDK_BUTTON3_MASK) b |= SHIM_BUTTON_RIGHT;
  if (mask & GDK_BUTTON2_MASK) b |= SHIM_BUTTON_MIDDLE;
  return b;
}

unsigned ShimGtkPlatform::modifiers() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return 0;
  return shimgtk::mods_of(gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(d)));
}

void ShimGtkPlatform::pointer(double* x, double* y) {
  GdkDevice* dev = pointer_device();
  int px = 0, py = 0;
  if (dev) gdk_device_get_position(dev, nullptr, &px, &py);
  *x = px - shimgtk::screen_left();
  *y = shimgtk::screen_height() - py;
}

bool ShimGtkPlatform::warp_pointer(double x, double y) {
  GdkDevice* dev = pointer_device();
  if (!dev) return false;
  gdk_device_warp(dev, gdk_screen_get_default(), (int)std::lround(x) + shimgtk::screen_left(),
                  (int)std::lround(shimgtk::screen_height() - y));
  return true;
}
