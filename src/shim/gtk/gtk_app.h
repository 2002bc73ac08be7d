// The GTK side of the window layer's dialog machinery and application object:
// menu bars inside frames and popup menus (GtkMenuBar, GtkMenu), alerts
// (GtkMessageDialog), file panels (GtkFileChooserDialog), a compact style for
// dialog controls laid out in fixed pixels, the key filter in front of GTK's
// own event handling, and the application's run on the GTK main loop. Main
// thread only.
#pragma once

// Installs the desktop for menus, alerts and panels and the key filter
// (after ShimGtk_Init; once).
void ShimGtkUi_Install();

// Runs the application: GTK on X11, APPMSG_INIT, APPMSG_LAUNCHED, then
// APPMSG_OPEN_DOCUMENT for each path on the command line (made absolute),
// then the main loop until the application quits (SHIM_PostQuitMessage, the
// stock Quit command, or the last window closed). Returns the exit status.
int SHIM_ApplicationMain(int argc, char** argv);
