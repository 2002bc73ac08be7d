// The X error handler the layer puts in front of the toolkit's (declared in
// gtk_internal.h, which cannot meet Xlib's names in one file).
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {
XErrorHandler gToolkitHandler = nullptr;

// The software OpenGL renderer reads a window's picture back (GetImage) to
// draw into its front buffer; while the window is being resized that read
// can reach past the window, and the server answers BadMatch, which the
// toolkit's handler takes for a fatal fault. Only that frame's copy is lost
// (the next frame draws it again), so the answer is let go; every other
// error goes on to the toolkit.
int LetImageReadsFail(Display* display, XErrorEvent* error) {
  if (error->request_code == X_GetImage && error->error_code == BadMatch) return 0;
  return gToolkitHandler ? gToolkitHandler(display, error) : 0;
}
}  // namespace

namespace shimgtk {

void let_image_reads_fail() {
  XErrorHandler previous = XSetErrorHandler(LetImageReadsFail);
  if (previous != LetImageReadsFail) gToolkitHandler = previous;
}

}  // namespace shimgtk
