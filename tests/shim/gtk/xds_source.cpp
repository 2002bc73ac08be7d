// Another program's drag of a file it saves itself where the drop asks (X
// direct save), for the drop tests: a window titled "zq direct save" at
// (100, 100), 200 x 200, whose drag offers only "XdndDirectSave0" with the
// file name argv[1]; asked to save, it writes argv[2] into the file the drop
// named, prints "saved PATH" and answers "S" ("E" when it could not). As its
// drag begins it sets the property "ZQ_DRAG_BEGUN" on its window. It ends
// after the drag ends, or after 30 s. Needs only GTK.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "drag_window.h"

namespace {

const char* g_name = "";
const char* g_content = "";

GdkAtom direct_save() { return gdk_atom_intern_static_string("XdndDirectSave0"); }

void on_begin(GtkWidget* box, GdkDragContext* ctx, gpointer) {
  gdk_property_change(gtk_widget_get_window(gtk_widget_get_toplevel(box)),
                      gdk_atom_intern_static_string("ZQ_DRAG_BEGUN"), gdk_atom_intern_static_string("STRING"), 8,
                      GDK_PROP_MODE_REPLACE, (const guchar*)"1", 1);
  gdk_property_change(gdk_drag_context_get_source_window(ctx), direct_save(),
                      gdk_atom_intern_static_string("text/plain"), 8, GDK_PROP_MODE_REPLACE, (const guchar*)g_name,
                      (gint)strlen(g_name));
}

// Writes the file where the drop target's address points; its path or null.
gchar* save_where_asked(GdkWindow* source) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(source, direct_save(), GDK_NONE, 0, 4096, FALSE, &type, &format, &length, &data))
    return nullptr;
  gchar* uri = g_strndup((const gchar*)data, (gsize)length);
  g_free(data);
  gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
  g_free(uri);
  if (path && !g_file_set_contents(path, g_content, -1, nullptr)) {
    g_free(path);
    path = nullptr;
  }
  return path;
}

void on_get(GtkWidget*, GdkDragContext* ctx, GtkSelectionData* sel, guint, guint, gpointer) {
  gchar* path = save_where_asked(gdk_drag_context_get_source_window(ctx));
  if (path) std::printf("saved %s\n", path);
  std::fflush(stdout);
  gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, (const guchar*)(path ? "S" : "E"), 1);
  g_free(path);
}

void on_end(GtkWidget*, GdkDragContext* ctx, gpointer) {
  gdk_property_delete(gdk_drag_context_get_source_window(ctx), direct_save());
  g_timeout_add(
      200,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (argc < 3 || !gtk_init_check(&argc, &argv)) return 2;
  g_name = argv[1];
  g_content = argv[2];
  GtkWidget* box = drag_source_box(100, 100, 200, "XdndDirectSave0");
  GtkWidget* win = gtk_widget_get_toplevel(box);
  gtk_window_set_title(GTK_WINDOW(win), "zq direct save");
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), nullptr);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), nullptr);
  g_timeout_add_seconds(
      30,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
