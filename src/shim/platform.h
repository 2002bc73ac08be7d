// The seam between the platform-neutral window layer and the desktop it runs
// on. The layer keeps its own model of every window (tree, geometry, state of
// controls) and tells the platform what changed through ShimPlatform; the
// platform turns its events into the ShimView_ and ShimControl_ entry calls.
// Without a desktop the headless platform below stands in: it keeps focus and
// visibility in memory and runs timers on a small loop of its own, so the layer
// works (and is tested) without a display. Main thread only, except
// ShimPlatform::wake.
//
// The backend meets the layer in one place of each direction:
//   - the neutral code calls the backend only through the installed platform
//     objects: ShimPlatform here and ShimUiPlatform (shim/uiplatform.h) for
//     menus, alerts, panels and the application's life cycle;
//   - the backend's link-time entry set is what code above the layer calls
//     and the neutral code never does: the drawing and text functions
//     (shim/gdi.h, shim/text.h), the translation of native key events
//     (SHIM_MacKeyToWindowsKey(Ex), shim/keys.h), SHIM_ApplicationMain
//     (shim/app.h) and the function table (SHIMAPI_GetFunc); the private
//     OpenGL windows (shim/glw.h) and the list of the layer's OpenGL
//     contexts (shim/glcontext.h) are defined by their own backend.
#pragma once

#include <string>
#include <vector>

#include "shim/types.h"

// Modifier bits of input state: the design's Command key is Ctrl, its Control
// key is Super, its Option key is Alt.
enum : unsigned {
  SHIM_MOD_SHIFT = 1,
  SHIM_MOD_COMMAND = 2,
  SHIM_MOD_OPTION = 4,
  SHIM_MOD_CONTROL = 8,
};

// Mouse-button bits of input state.
enum : unsigned { SHIM_BUTTON_LEFT = 1, SHIM_BUTTON_RIGHT = 2, SHIM_BUTTON_MIDDLE = 4 };

typedef void (*ShimTimerFn)(void* ctx);

// One screen: its whole rectangle and its work area (the part free of
// panels), in layer screen coordinates (y upward from the main screen's lower edge).
struct ShimScreen {
  RECT frame, work;
};

class ShimPlatform {
 public:
  virtual ~ShimPlatform() = default;

  // Window objects. created: make the native object (the parent's exists).
  // destroying: tear down the native object of w and everything inside it and
  // clear their `native` fields. reparented: w moved to another parent.
  virtual void created(HWND) {}
  virtual void destroying(HWND w);
  virtual void reparented(HWND) {}
  virtual void geometry(HWND) {}    // x, y, w, h changed
  virtual void visibility(HWND) {}  // a view's or control's hidden flag changed
  virtual void title(HWND) {}
  virtual void enabled(HWND) {}
  virtual void accepts_drops(HWND) {}  // supports_ddrop or the drop handler changed
  virtual void restacked(HWND) {}      // w's place among its siblings changed
  virtual void control_state(HWND) {}  // a control's model changed by code
  virtual void invalidate(HWND, const RECT* /*view coordinates, or null*/) {}
  // Asks a dialog procedure for the text colours of the view's labels, group
  // boxes and image buttons and shows them; with update, controls whose colour
  // the procedure no longer sets go back to the desktop's colour.
  virtual void dialog_colors(HWND /*view*/, bool /*update*/) {}
  virtual void update_now(HWND) {}
  virtual void flush(HWND) {}  // the window's drawing goes to the screen now
  // Fills a dialog view's paint rectangle: brush is the dialog procedure's
  // answer to WM_CTLCOLORDLG (0 and 1 mean none: an opaque view gets the
  // dialog colour).
  virtual void paint_background(HWND /*view*/, HDC, const RECT&, INT_PTR /*brush*/) {}
  // Clips a paint's context to a rectangle of the view (saving its state
  // first), or, with null, restores the state saved.
  virtual void clip_paint(HDC, const RECT* /*view coordinates, or null*/) {}
  // Whether a non-null GDI object is a bitmap a button or menu item can show.
  virtual bool is_bitmap_object(HGDIOBJ) { return true; }

  // OpenGL contexts of views (shim/glview.h): a new context for view (stored
  // in its glctx by the caller), or null when none can be had; releasing it;
  // making it current (null: no context current; true when one was made
  // current); swapping its buffers.
  virtual void* gl_create(HWND) { return nullptr; }
  virtual void gl_release(HWND) {}
  virtual bool gl_make_current(HWND) { return false; }
  // Whether the view's context can be made current now (made again first
  // when the view lost it on its way into another window).
  virtual bool gl_ready(HWND view);
  virtual void gl_swap(HWND) {}

  // Frames. show: SW_HIDE, SW_SHOWNA, SW_SHOW or SW_SHOWMINIMIZED.
  virtual void frame_show(HWND frame, int cmd);
  virtual bool frame_visible(HWND frame);
  virtual void frame_close(HWND) {}
  // Makes a borderless frame an overlay: half transparent grey, passing mouse
  // events through, never focused, not listed by the desktop.
  virtual void overlay(HWND /*frame*/) {}
  // Makes a frame see-through: where its content draws nothing, what lies
  // behind the window shows (where the desktop composes windows).
  virtual void frame_transparent(HWND /*frame*/) {}
  // The key frame, or null.
  virtual HWND key_frame();
  // The application's frames in the desktop's stacking order, front first.
  virtual std::vector<HWND> frames_front_to_back();
  // Another program's top-level window by its native id (an X11 window id):
  // its content rectangle in layer screen coordinates (left, lower edge as
  // top, right, upper edge as bottom); false when there is no such window.
  virtual bool foreign_window_rect(unsigned long /*id*/, RECT* /*r*/) { return false; }
  // Keeps frame above that window as its dialog (transient for it); false
  // when there is no such window.
  virtual bool set_transient_for_foreign(HWND /*frame*/, unsigned long /*id*/) { return false; }

  // Focus: make view the first responder of its frame (and the frame key and
  // front when visible); the key frame's first responder.
  virtual void focus(HWND view);
  virtual HWND focused_view();

  // The look of one text field: a face (a design face name or an installed
  // family), its weight, its size in pixels, and the text, background and
  // caret colours as 0xAARRGGBB.
  struct FieldStyle {
    std::string face;
    bool bold = false;
    int size = 12;
    std::uint32_t text = 0xFF000000, background = 0xFFFFFFFF, caret = 0xFF000000;
  };
  virtual void text_field_style(HWND /*field*/, const FieldStyle& /*style*/) {}

  // Text fields: whether the field is being edited, and its selection.
  virtual bool editing(HWND) { return false; }
  virtual void get_selection(HWND, int* start, int* end) { *start = *end = 0; }
  virtual void set_selection(HWND, int, int) {}
  // Text views: scrolls to the end of the text, or to its start.
  virtual void scroll_text(HWND, bool /*to_end*/) {}
  // The desktop's text colour of a control (0x00RRGGBB).
  virtual int control_text_colour(HWND) { return 0; }

  // The main screen in pixels and its work area in layer screen coordinates.
  virtual bool screen_size(int* w, int* h) {
    *w = *h = 1024;
    return false;
  }
  virtual RECT work_area();
  // Every screen, the main one first; none when the platform knows no screens.
  virtual std::vector<ShimScreen> screens();

  // Repeating timers; fn(ctx) runs on the main thread every ms milliseconds.
  virtual void* timer_start(unsigned ms, ShimTimerFn fn, void* ctx);
  virtual void timer_stop(void* timer);
  // Runs the event loop for ms milliseconds (timers fire meanwhile).
  virtual void run_loop(unsigned ms);
  // Dispatches pending events, at most 100, stopping at the first quiet wait.
  virtual void run_events() {}
  // Runs the loop until frame's modal state is no longer Running.
  virtual void run_modal(HWND frame);
  virtual void stop_modal(HWND) {}
  // While a frame is modal the application's other frames take no input.
  virtual void set_modal(HWND /*frame*/, bool /*modal*/) {}

  // Input state: pressed mouse buttons (SHIM_BUTTON_), modifiers (SHIM_MOD_),
  // the pointer in layer screen coordinates.
  virtual unsigned buttons() { return 0; }
  virtual unsigned modifiers() { return 0; }
  virtual void pointer(double* x, double* y) { *x = pointer_x_, *y = pointer_y_; }
  virtual bool warp_pointer(double x, double y) {
    pointer_x_ = x, pointer_y_ = y;
    return true;
  }

  // Cursors: an opaque cursor object per shape (see shim/keys.h).
  virtual void* cursor_for_shape(int /*shape*/) { return nullptr; }
  // A cursor from 32-bit ARGB pixels (w x h, premultiplied is not required) with a hot spot.
  virtual void* cursor_from_pixels(const std::uint32_t* argb, int w, int h, int hx, int hy);
  // A cursor from an image file's bytes (any format the platform reads), or null.
  virtual void* cursor_from_image(const std::vector<unsigned char>& bytes, int hx, int hy);
  virtual void set_cursor(void* cursor) { cursor_ = cursor; }
  virtual void* current_cursor() { return cursor_; }
  virtual void show_cursor(bool) {}

  // Clipboard: plain text on the desktop's clipboard, other formats as raw
  // bytes under their names in the application's own clipboard store.
  virtual bool clipboard_text(std::string* out);
  virtual void set_clipboard(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items);
  virtual std::vector<std::string> clipboard_formats();
  virtual bool clipboard_data(const std::string& format, std::vector<unsigned char>* out);

 protected:
  HWND key_ = nullptr;
  HWND focus_ = nullptr;
  double pointer_x_ = 0, pointer_y_ = 0;
  void* cursor_ = nullptr;
  std::string clip_text_;
  bool clip_has_text_ = false;
  std::vector<std::pair<std::string, std::vector<unsigned char>>> clip_items_;
};

// The platform in use (the headless one until another is installed).
ShimPlatform* ShimPlatform_Get();
// Installs a platform (not owned; null puts the headless one back).
void ShimPlatform_Set(ShimPlatform* platform);

// The headless loop's clock in milliseconds: the system's monotonic clock, or
// the driven clock once ShimPlatform_DriveClock(true) ran. The driven clock
// stands still except inside the headless run_loop, which moves it straight
// to each timer's due time and to the loop's end instead of sleeping, so
// tests of timers take no wall-clock time and see exact counts.
DWORD ShimPlatform_Now();
void ShimPlatform_DriveClock(bool driven);
