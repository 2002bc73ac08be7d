// Drops of a file another program saves itself (X direct save): the source
// names the file in the property "XdndDirectSave0" of its drag window; the
// drop target writes there the address of the file to make, asks the source
// for the target "XdndDirectSave0", and the source answers "S" once it wrote
// it ("F" or "E" when it did not). The folder comes from the file-promise
// target-path hook. Main thread only.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "shim/dragdrop.h"
#include "shim/gtk/gtk_internal.h"

namespace {

const char kSavePath[] = "shim-direct-save-path";

GdkAtom text_plain() { return gdk_atom_intern_static_string("text/plain"); }

// The name the source offers, or empty when it offers none a folder may take
// (no folders inside, not "." or "..").
std::string offered_name(GdkWindow* source) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!source || !gdk_property_get(source, shimgtk::direct_save_target(), GDK_NONE, 0, 1024, FALSE, &type, &format,
                                   &length, &data))
    return std::string();
  std::string name = format == 8 && data && length > 0 ? std::string((const char*)data, (size_t)length) : "";
  g_free(data);
  if (name.size() > 255 || name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
      name == "..")
    return std::string();
  return name;
}

// The address of path for the source, with this host's name where it has one.
std::string file_address(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), g_get_host_name(), nullptr);
  if (!uri) uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

GdkAtom shimgtk::direct_save_target() { return gdk_atom_intern_static_string("XdndDirectSave0"); }

bool shimgtk::direct_save_ask(GtkWidget* wd, HWND view, GdkDragContext* ctx, guint time) {
  GdkWindow* source = gdk_drag_context_get_source_window(ctx);
  std::string name = offered_name(source);
  if (name.empty()) return false;
  std::string folder = ShimPromise_TargetFolder(view, name);
  if (folder.empty()) return false;
  // The other program writes over whatever is there: a file of the name is
  // replaced only when the user says so.
  std::string path = ShimPromise_SettlePath(folder, name);
  if (path.empty()) return false;
  std::string address = file_address(path);
  if (address.empty()) return false;
  gdk_property_change(source, direct_save_target(), text_plain(), 8, GDK_PROP_MODE_REPLACE,
                      (const guchar*)address.data(), (gint)address.size());
  g_object_set_data_full(G_OBJECT(wd), kSavePath, g_strdup(path.c_str()), g_free);
  gtk_drag_get_data(wd, ctx, direct_save_target(), time);
  return true;
}

bool shimgtk::direct_save_answer(GtkWidget* wd, GtkSelectionData* sel, std::string* path) {
  if (gtk_selection_data_get_target(sel) != direct_save_target()) return false;
  const char* asked = (const char*)g_object_get_data(G_OBJECT(wd), kSavePath);
  std::string file = asked ? asked : "";
  g_object_set_data(G_OBJECT(wd), kSavePath, nullptr);
  const guchar* data = gtk_selection_data_get_data(sel);
  struct stat st;
  bool saved = gtk_selection_data_get_length(sel) >= 1 && data && data[0] == 'S' && !file.empty() &&
               lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  *path = saved ? file : std::string();
  return true;
}
