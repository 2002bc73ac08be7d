// A drag source for the drop tests: a top-level window at (x, y), size x size,
// filled by an event box whose button-1 drag offers one target. Header-only, so
// that the tests' stand-alone programs use it without linking the window layer.
#pragma once

#include <gtk/gtk.h>

// The box the drag starts from (gtk_widget_get_toplevel gives its window); not yet shown.
inline GtkWidget* drag_source_box(int x, int y, int size, const char* target) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(win), box);
  gtk_window_move(GTK_WINDOW(win), x, y);
  gtk_window_set_default_size(GTK_WINDOW(win), size, size);
  GtkTargetEntry entry{(gchar*)target, 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
  return box;
}
