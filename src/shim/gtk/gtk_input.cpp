// Keys, cursors, the clipboard and dropped URI lists of the GTK platform.
#include <cmath>
#include <map>

#include "shim/gtk/gtk_internal.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/winapi.h"

// ---- Keys -------------------------------------------------------------------------------

namespace {

// The virtual key of keys that stand for themselves whatever they type.
int fixed_vk(guint kv) {
  // Both ranges run without gaps, so the offset carries over: F5 gives VK_F1 + 4.
  if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F24) return VK_F1 + (int)(kv - GDK_KEY_F1);
  if (kv >= GDK_KEY_KP_0 && kv <= GDK_KEY_KP_9) return VK_NUMPAD0 + (int)(kv - GDK_KEY_KP_0);
  switch (kv) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_KP_Decimal:
    case GDK_KEY_KP_Delete: return VK_DECIMAL;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_Clear:
    case GDK_KEY_Num_Lock: return VK_NUMLOCK;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    case GDK_KEY_KP_Enter: return VK_KEYPAD_ENTER;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Equal: return 0x6C;
    // With Num Lock off the keypad sends these navigation keysyms. They map to the digit on the
    // same key, so KP_End gives VK_NUMPAD0 + 1 just as KP_1 does.
    case GDK_KEY_KP_Insert: return VK_NUMPAD0;
    case GDK_KEY_KP_End: return VK_NUMPAD0 + 1;
    case GDK_KEY_KP_Down: return VK_NUMPAD0 + 2;
    case GDK_KEY_KP_Page_Down: return VK_NUMPAD0 + 3;
    case GDK_KEY_KP_Left: return VK_NUMPAD0 + 4;
    case GDK_KEY_KP_Begin: return VK_NUMPAD0 + 5;
    case GDK_KEY_KP_Right: return VK_NUMPAD0 + 6;
    case GDK_KEY_KP_Home: return VK_NUMPAD0 + 7;
    case GDK_KEY_KP_Up: return VK_NUMPAD0 + 8;
    case GDK_KEY_KP_Page_Up: return VK_NUMPAD0 + 9;
    case GDK_KEY_Help:
    case GDK_KEY_Insert: return VK_INSERT;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Up: return VK_UP;
    // 0 means that the key has no fixed code; SHIM_MacKeyToWindowsKeyEx hands it on in that form,
    // next to the characters.
    default: return 0;
  }
}

std::uint32_t char_of(guint kv) {
  // Shift+Tab usually arrives as this keysym and not as Tab, so it is answered before the Unicode
  // lookup.
  if (kv == GDK_KEY_ISO_Left_Tab) return 0x19;  // back-tab
  return gdk_keyval_to_unicode(kv);
}

// The character of the key with only the given modifiers applied.
std::uint32_t char_at_level(const GdkEventKey* e, GdkModifierType state) {
  guint kv = 0;
  GdkKeymap* km = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
  // The hardware key is translated afresh in the event's own layout group, so the modifiers really
  // held count only as far as the caller put them in state. A key with no symbol there yields 0.
  if (!gdk_keymap_translate_keyboard_state(km, e->hardware_keycode, state, e->group, &kv, nullptr, nullptr, nullptr))
    return 0;
  return char_of(kv);
}

}  // namespace

int SHIM_MacKeyToWindowsKeyEx(const void* event, int* flags, int mode) {
  GdkEvent* current = nullptr;
  const GdkEventKey* e = (const GdkEventKey*)event;
  if (!e) {
    // GTK returns a copy of the event being handled, or null outside event handling. The copy must
    // live until the translation is done and is freed at the end; an event passed in by the caller
    // is not freed.
    current = gtk_get_current_event();
    e = current ? &current->key : nullptr;
  }
  int code = 0;
  // The current event may be of another kind, in which case its key fields mean nothing. Code and
  // flags then both come out as 0.
  if (e && (e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE)) {
    ShimKeyInput k;
    k.fixed_vk = fixed_vk(e->keyval);
    k.typed = char_of(e->keyval);
    // Only Shift and Caps Lock are kept, so Control or Alt cannot change the character. For
    // Ctrl+Shift+A on a Latin layout with Caps Lock off, plain is 'A' while layout, taken with no
    // modifiers, is 'a'. The keymap is found through the event's window, so without one the lookup
    // is skipped.
    k.plain = e->window ? char_at_level(e, (GdkModifierType)(e->state & (GDK_SHIFT_MASK | GDK_LOCK_MASK))) : 0;
    if (!k.plain) k.plain = k.typed;
    k.layout = e->window ? char_at_level(e, (GdkModifierType)0) : 0;
    k.keycode = e->hardware_keycode;
    k.mods = shimgtk::mods_of(e->state);
    code = SHIM_TranslateKey(k, flags, mode);
  } else if (flags) {
    *flags = 0;
  }
  if (current) gdk_event_free(current);
  return code;
}

int SHIM_MacKeyToWindowsKey(const void* event, int* flags) {
  // Null is answered here because the Ex form would take it as a request for GTK's current event.
  if (!event) {
    if (flags) *flags = 0;
    return 0;
  }
  return SHIM_MacKeyToWindowsKeyEx(event, flags, 0);
}

// ---- Cursors ------------------------------------------------------------------------------

namespace {

GdkCursor* blank_cursor() {
  static GdkCursor* c = gdk_cursor_new_for_display(gdk_display_get_default(), GDK_BLANK_CURSOR);
  return c;
}

void set_cursor_on(HWND w, GdkCursor* c) {
  GtkWidget* wd = shimgtk::widget(w);
  // A widget without a window of its own reports its parent's, and setting the cursor there would
  // change the parent too. Such widgets are passed over, but their children are still visited.
  if (wd && gtk_widget_get_realized(wd) && gtk_widget_get_has_window(wd))
    gdk_window_set_cursor(gtk_widget_get_window(wd), c);
  for (HWND child : w->children) set_cursor_on(child, c);
}

}  // namespace

void shimgtk::apply_cursor(ShimGtkPlatform* p) {
  // Hiding leaves p->cursor untouched, so showing the pointer again brings back the last cursor
  // set.
  GdkCursor* c = p->cursor_hidden ? blank_cursor() : p->cursor;
  for (HWND f : ShimFrame_List()) set_cursor_on(f, c);
}

void* ShimGtkPlatform::cursor_for_shape(int shape) {
  // Each shape's cursor is made once and the map keeps its reference. Callers share the pointer
  // and must not unref it, or a later lookup would return a dead cursor.
  static std::map<int, GdkCursor*> made;
  auto it = made.find(shape);
  if (it != made.end()) return it->second;
  const char* name = "default";
  switch (shape) {
    case SHIM_IDC_IBEAM: name = "text"; break;
    case SHIM_IDC_UPARROW: name = "n-resize"; break;
    case SHIM_IDC_SIZEWE: name = "ew-resize"; break;
    case SHIM_IDC_SIZENS: name = "ns-resize"; break;
    case SHIM_IDC_HAND: name = "grab"; break;
    default: break;
  }
  GdkDisplay* d = gdk_display_get_default();
  GdkCursor* c = gdk_cursor_new_from_name(d, name);
  // A cursor theme may lack the name; the plain arrow then stands in and is cached for that shape.
  if (!c) c = gdk_cursor_new_for_display(d, GDK_LEFT_PTR);
  made[shape] = c;
  return c;
}

void* ShimGtkPlatform::cursor_from_pixels(const std::uint32_t* argb, int w, int h, int hx, int hy) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = argb[y * w + x], a = p >> 24;
      // Cairo's ARGB32 wants colours multiplied by alpha, here rounded to nearest. For 0x80FF0000
      // alpha is 128 and red becomes (255 * 128 + 127) / 255 = 128, so 0x80800000 is stored.
      auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      ((std::uint32_t*)(data + y * stride))[x] =
          (a << 24) | (pm((p >> 16) & 255) << 16) | (pm((p >> 8) & 255) << 8) | pm(p & 255);
    }
  // The pixels were written behind cairo's back, so it has to be told before the surface is used.
  cairo_surface_mark_dirty(s);
  GdkCursor* c = gdk_cursor_new_from_surface(gdk_display_get_default(), s, hx, hy);
  cairo_surface_destroy(s);
  return c;
}

void* ShimGtkPlatform::cursor_from_image(const std::vector<unsigned char>& bytes, int hx, int hy) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  // The loader must be closed even when the write failed, hence the call stands before "&& ok".
  // Closing also reports data that ended too early.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The pixbuf belongs to the loader, so the cursor is made before the loader is let go.
  GdkCursor* c = pb ? gdk_cursor_new_from_pixbuf(gdk_display_get_default(), pb, hx, hy) : nullptr;
  g_object_unref(loader);
  return c;
}

void ShimGtkPlatform::set_cursor(void* c) {
  // No reference is taken: the cursor has to stay alive for as long as it is set here.
  cursor = (GdkCursor*)c;
  shimgtk::apply_cursor(this);
}

void* ShimGtkPlatform::current_cursor() { return cursor; }

void ShimGtkPlatform::show_cursor(bool show) {
  cursor_hidden = !show;
  shimgtk::apply_cursor(this);
  // Hidden, the pointer is held where it is; moves are measured from there.
  held = !show;
  if (held) {
    double x, y;
    pointer(&x, &y);
    held_x = (int)std::lround(x) + shimgtk::screen_left();    // back to X's x
    // The layer's y grows upwards: on a screen 1080 high, a layer y of 300 is 780 in X.
    held_y = shimgtk::screen_height() - (int)std::lround(y);  // back to X's y, down from the top
  }
}

bool shimgtk::relative_move(ShimGtkPlatform* p, GtkWidget* wd, const GdkEventMotion* e, double* dx, double* dy) {
  int x = (int)std::lround(e->x_root), y = (int)std::lround(e->y_root);
  // With no held point yet, this event's position becomes it. Both differences are then 0 and the
  // call returns false, so movement counts from the next event on.
  if (!p->held) {
    p->held_x = x, p->held_y = y;
    p->held = true;
  }
  *dx = x - p->held_x;
  *dy = y - p->held_y;
  if (*dx == 0 && *dy == 0) return false;  // where the pointer is held: the echo of a warp
  // Back to the middle of the view, which keeps the moves coming to it and far from the screen's edges.
  GtkAllocation a;
  gtk_widget_get_allocation(wd, &a);
  int ox = 0, oy = 0;
  if (GdkWindow* gw = gtk_widget_get_window(wd)) gdk_window_get_origin(gw, &ox, &oy);
  // The held point is moved to the warp's target before the warp, so that the motion event it
  // causes measures 0. With the view's origin at x 100 and a width of 400 it becomes 300, and a
  // later event at 305 gives a dx of 5.
  p->held_x = ox + a.width / 2;
  p->held_y = oy + a.height / 2;
  gdk_device_warp(gdk_event_get_device((const GdkEvent*)e), gtk_widget_get_screen(wd), p->held_x, p->held_y);
  return true;
}

// ---- Clipboard -----------------------------------------------------------------------------

namespace {

using ClipItems = std::vector<std::pair<std::string, std::vector<unsigned char>>>;

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// Target info 0 is the text; info i + 1 is raw item i.
void clip_get(GtkClipboard*, GtkSelectionData* sel, guint info, gpointer data) {
  // GTK calls this when the contents are asked for, which can be long after set_clipboard
  // returned. The data is that call's own copy of the items.
  ClipItems* items = (ClipItems*)data;
  for (size_t i = 0; i < items->size(); ++i) {
    auto& it = (*items)[i];
    bool text = it.first == kShimClipboardText;
    if (text && info == 0) {
      gtk_selection_data_set_text(sel, (const gchar*)it.second.data(), (gint)it.second.size());
      return;
    }
    // The index must agree with the info numbers given out in set_clipboard: a raw item at index 1
    // answers to info 2, even when item 0 is the text.
    if (!text && info == i + 1) {
      gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, it.second.data(), (gint)it.second.size());
      return;
    }
  }
}

// GTK calls this once the contents are replaced or cleared, which ends the life of the copied
// list.
void clip_clear(GtkClipboard*, gpointer data) { delete (ClipItems*)data; }

}  // namespace

bool ShimGtkPlatform::clipboard_text(std::string* out) {
  // This runs the main loop until the owner answers, so other events and handlers may run before
  // it returns. Null means no text could be had, and *out is then left as it was.
  gchar* t = gtk_clipboard_wait_for_text(clipboard());
  if (!t) return false;
  *out = t;
  g_free(t);
  return true;
}

void ShimGtkPlatform::set_clipboard(const ClipItems& items) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].first == kShimClipboardText)
      gtk_target_list_add_text_targets(list, 0);
    else
      gtk_target_list_add(list, gdk_atom_intern(items[i].first.c_str(), FALSE), 0, (guint)i + 1);
  }
  gint n = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(list, &n);
  // The items are copied because clip_get reads them after the caller's vector may be gone;
  // clip_clear deletes the copy.
  gtk_clipboard_set_with_data(clipboard(), table, (guint)n, clip_get, clip_clear, new ClipItems(items));
  // A null list with count 0 offers all the targets to a clipboard manager, which can keep the
  // contents after the program ends.
  gtk_clipboard_set_can_store(clipboard(), nullptr, 0);
  gtk_target_table_free(table, n);
  gtk_target_list_unref(list);
}

std::vector<std::string> ShimGtkPlatform::clipboard_formats() {
  std::vector<std::string> out;
  GdkAtom* atoms = nullptr;
  gint n = 0;
  if (!gtk_clipboard_wait_for_targets(clipboard(), &atoms, &n)) return out;
  // Text copied by any program counts as the text format.
  if (gtk_targets_include_text(atoms, n)) out.push_back(kShimClipboardText);
  // The targets' own names follow, text targets included, so copied text is listed both under the
  // layer's format and under its native names.
  for (gint i = 0; i < n; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    out.push_back(name);
    g_free(name);
  }
  g_free(atoms);
  return out;
}

bool ShimGtkPlatform::clipboard_data(const std::string& format, std::vector<unsigned char>* out) {
  GtkSelectionData* sel = gtk_clipboard_wait_for_contents(clipboard(), gdk_atom_intern(format.c_str(), FALSE));
  if (!sel) return false;
  gint len = gtk_selection_data_get_length(sel);
  const guchar* d = gtk_selection_data_get_data(sel);
  // A negative length means the owner could not supply the format. Length 0 is a success with
  // empty data.
  bool ok = len >= 0;
  if (ok) out->assign(d, d + len);
  gtk_selection_data_free(sel);
  return ok;
}

// ---- Dropped URI lists -----------------------------------------------------------------------

std::vector<std::string> ShimGtk_PathsFromUriList(const char* uri_list) {
  std::vector<std::string> out;
  if (!uri_list) return out;
  gchar** uris = g_uri_list_extract_uris(uri_list);
  for (gchar** u = uris; u && *u; ++u) {
    // Only file URIs turn into paths; for others, such as an http one, the result is null and the
    // entry is skipped. g_free accepts that null.
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) out.push_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  return out;
}
