// The GTK 3 platform of the window layer (X11 backend forced): frames are
// GtkWindows, layer views are containers with their own X windows that place
// their children exactly where the layer's model says, controls are the GTK
// widgets of their kind, timers are GLib timeouts (they keep firing in nested
// loops), the clipboard is the desktop's CLIPBOARD selection and dropped files
// arrive as text/uri-list. The opaque objects of the neutral headers are, in
// this backend: drawing contexts cairo_t*, bitmap images cairo_surface_t*,
// native key events GdkEventKey*. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "shim/keys.h"
#include "shim/types.h"

// Forces the X11 backend, initialises GTK (false when no display opens),
// installs the GTK platform and the posted-message queue. Call once, first.
bool ShimGtk_Init(int* argc, char*** argv);
// Puts the headless platform back (tests).
void ShimGtk_Shutdown();

// The native widget of a window (a GtkWidget*; a frame's GtkWindow), or null.
void* ShimGtk_Widget(HWND hwnd);

// The desktop's icon for the type of a file (from the file when it exists,
// else from its name), as drags of it show: a new GIcon* reference.
void* ShimGtk_TypeIcon(const char* path);

// The local paths of a text/uri-list (file: URIs, percent-encoding decoded);
// other URIs are skipped.
std::vector<std::string> ShimGtk_PathsFromUriList(const char* uri_list);
