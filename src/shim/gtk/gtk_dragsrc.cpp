// Drags that start from a layer view: a file promise or a list of files,
// offered to drop targets as text/uri-list.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shim/dragdrop.h"
#include "shim/gdi.h"
#include "shim/gtk/gtk_internal.h"
#include "shim/gtk/gtk_platform.h"

namespace {

// The files of the drag in progress when it is no promise.
std::vector<std::string> s_files;

// The layer window a GdkWindow of this process belongs to, or null.
HWND window_of(GdkWindow* gw) {
  gpointer user = nullptr;
  if (gw) gdk_window_get_user_data(gw, &user);
  for (GtkWidget* wd = (GtkWidget*)user; wd; wd = gtk_widget_get_parent(wd))
    if (HWND h = shimgtk::hwnd_of(wd)) return h;
  return nullptr;
}

std::string uri_list(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) {
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    if (!uri) continue;
    out += uri;
    out += "\r\n";
    g_free(uri);
  }
  return out;
}

// The drag shows the desktop's icon for the type of the (first) file.
void set_type_icon(GdkDragContext* ctx, const std::string& path) {
  GIcon* icon = (GIcon*)ShimGtk_TypeIcon(path.c_str());
  gtk_drag_set_icon_gicon(ctx, icon, 0, 0);
  g_object_unref(icon);
}

GdkDragContext* begin(HWND view, const RECT* r) {
  GtkWidget* wd = shimgtk::widget(ShimWindow_IsLive(view) ? view : nullptr);
  if (!wd || view->kind != ShimKind::View || !gtk_widget_get_realized(wd)) return nullptr;
  // A drag goes on while a button is held: it starts from a press or a drag.
  GdkEvent* ev = gtk_get_current_event();
  GdkModifierType state = (GdkModifierType)0;
  bool held = ev && (ev->type == GDK_BUTTON_PRESS ||
                     (gdk_event_get_state(ev, &state) && (state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK))));
  if (!held) {
    if (ev) gdk_event_free(ev);
    return nullptr;
  }
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  int x = r ? r->left : -1, y = r ? (view->flip ? r->top : (int)view->h - r->top) : -1;
  GdkDragContext* ctx = gtk_drag_begin_with_coordinates(wd, targets, GDK_ACTION_COPY, 1, ev, x, y);
  if (ev) gdk_event_free(ev);
  gtk_target_list_unref(targets);
  return ctx;
}

}  // namespace

void shimgtk::drag_data_get(GtkWidget*, GdkDragContext* ctx, GtkSelectionData* sel, guint, guint, gpointer) {
  std::vector<std::string> paths = s_files;
  std::string name;
  if (ShimPromise_Pending(&name)) {
    // A window of this program takes a promise only through the target-path
    // hook; another program's window gets the file in a folder of our own.
    HWND dest = window_of(gdk_drag_context_get_dest_window(ctx));
    std::string folder = ShimPromise_TargetFolder(dest, name);
    if (folder.empty() && !dest) folder = ShimPromise_PrivateFolder();
    std::string written = ShimPromise_WriteTo(folder);
    // Asked again (the drop after a look), the drag hands out the file written.
    s_files.clear();
    if (!written.empty()) s_files.push_back(written);
    paths = s_files;
  }
  std::string list = uri_list(paths);
  gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, (const guchar*)list.data(), (gint)list.size());
}

bool SHIM_InitiateDragDrop(HWND view, const RECT* r, const char* file, SHIM_DragDropWriteFn writer) {
  if (!file || !*file || !writer) return false;
  // The file's name, without a folder, with the extension it was given.
  std::string name = file;
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  ShimPromise_Start(name.c_str(), writer);
  s_files.clear();
  GdkDragContext* ctx = begin(view, r);
  if (!ctx) {
    SHIM_FinishDragDrop();
    return false;
  }
  set_type_icon(ctx, name);
  return true;
}

void* ShimGtk_TypeIcon(const char* path) {
  // The type of an existing file from the file itself, else from its name.
  gchar* type = nullptr;
  GFile* file = g_file_new_for_path(path);
  if (GFileInfo* info =
          g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr)) {
    if (const char* t = g_file_info_get_content_type(info)) type = g_strdup(t);
    g_object_unref(info);
  }
  g_object_unref(file);
  if (!type) type = g_content_type_guess(path, nullptr, 0, nullptr);
  GIcon* icon = g_content_type_get_icon(type);
  g_free(type);
  return icon;
}

bool SHIM_InitiateDragDropOfFileList(HWND view, const RECT* r, const char* const* paths, int count, HGDIOBJ icon) {
  if (!paths || count <= 0) return false;
  SHIM_FinishDragDrop();
  s_files.clear();
  for (int i = 0; i < count; ++i)
    if (paths[i] && *paths[i]) s_files.emplace_back(paths[i]);
  GdkDragContext* ctx = s_files.empty() ? nullptr : begin(view, r);
  if (!ctx) return false;
  if (auto* image = (cairo_surface_t*)(icon ? GetNSImageFromHICON(icon) : nullptr))
    gtk_drag_set_icon_surface(ctx, image);
  else
    set_type_icon(ctx, s_files[0]);
  return true;
}
