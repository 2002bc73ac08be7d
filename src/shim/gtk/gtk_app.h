// The GTK side of the window layer's dialog machinery and application object:
// menu bars inside frames and popup menus (GtkMenuBar, GtkMenu), alerts
// (GtkMessageDialog), file panels (GtkFileChooserDialog), a compact style for
// dialog controls laid out in fixed pixels, the key filter in front of GTK's
// own event handling, and the application's run on the GTK main loop. Main
// thread only.
#pragma once

#include "shim/app.h"

// Installs the desktop for menus, alerts and panels and the key filter
// (after ShimGtk_Init; once).
void ShimGtkUi_Install();

// SHIM_ApplicationMain (shim/app.h) runs the application here: GTK on X11.
