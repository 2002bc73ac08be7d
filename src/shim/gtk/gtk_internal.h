// Shared inside the GTK platform: the platform class and the helpers its files use.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shim/events.h"
#include "shim/platform.h"
#include "shim/window.h"

class ShimGtkPlatform : public ShimPlatform {
 public:
  void created(HWND w) override;
  void destroying(HWND w) override;
  void reparented(HWND w) override;
  void geometry(HWND w) override;
  void visibility(HWND w) override;
  void title(HWND w) override;
  void enabled(HWND w) override;
  void accepts_drops(HWND w) override;
  void restacked(HWND w) override;
  void control_state(HWND w) override;
  void dialog_colors(HWND view, bool update) override;
  void invalidate(HWND w, const RECT* r) override;
  void update_now(HWND w) override;
  void flush(HWND w) override;
  void paint_background(HWND view, HDC dc, const RECT& r, INT_PTR brush) override;
  void clip_paint(HDC dc, const RECT* r) override;
  bool is_bitmap_object(HGDIOBJ obj) override;

  void frame_show(HWND frame, int cmd) override;
  void overlay(HWND frame) override;
  bool frame_visible(HWND frame) override;
  HWND key_frame() override;
  bool foreign_window_rect(unsigned long id, RECT* r) override;
  bool set_transient_for_foreign(HWND frame, unsigned long id) override;
  void focus(HWND view) override;
  HWND focused_view() override;

  void text_field_style(HWND field, const FieldStyle& style) override;
  bool editing(HWND f) override;
  void get_selection(HWND f, int* start, int* end) override;
  void set_selection(HWND f, int start, int end) override;
  void scroll_text(HWND t, bool to_end) override;
  int control_text_colour(HWND c) override;

  bool screen_size(int* w, int* h) override;
  // The main screen's lower and left edges in X coordinates (y down from the
  // top of the root window): where the layer's y = 0 and x = 0 lie.
  int main_screen_bottom();
  int main_screen_left();
  RECT work_area() override;
  std::vector<ShimScreen> screens() override;

  void* timer_start(unsigned ms, ShimTimerFn fn, void* ctx) override;
  void timer_stop(void* timer) override;
  void run_loop(unsigned ms) override;
  void run_events() override;
  void run_modal(HWND frame) override;
  void stop_modal(HWND frame) override;
  void frame_transparent(HWND frame) override;
  bool gl_ready(HWND view) override;
  std::vector<HWND> frames_front_to_back() override;
  void set_modal(HWND frame, bool modal) override;

  unsigned buttons() override;
  unsigned modifiers() override;
  void pointer(double* x, double* y) override;
  bool warp_pointer(double x, double y) override;

  void* cursor_for_shape(int shape) override;
  void* cursor_from_pixels(const std::uint32_t* argb, int w, int h, int hx, int hy) override;
  void* cursor_from_image(const std::vector<unsigned char>& bytes, int hx, int hy) override;
  void set_cursor(void* cursor) override;
  void* current_cursor() override;
  void show_cursor(bool show) override;

  bool clipboard_text(std::string* out) override;
  void set_clipboard(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items) override;
  std::vector<std::string> clipboard_formats() override;
  bool clipboard_data(const std::string& format, std::vector<unsigned char>* out) override;

  void* gl_create(HWND view) override;
  void gl_release(HWND view) override;
  bool gl_make_current(HWND view) override;
  void gl_swap(HWND view) override;

  HWND key = nullptr;  // the frame that last took the keyboard focus
  GdkCursor* cursor = nullptr;
  bool cursor_hidden = false;
  // While the cursor is hidden (relative mode): where the pointer is held, in root-window pixels.
  bool held = false;
  int held_x = 0, held_y = 0;
};

namespace shimgtk {

GtkWidget* widget(HWND w);
// The window that a widget stands for, or null.
HWND hwnd_of(GtkWidget* wd);
// Makes a layer view's widget recognise touch-screen zoom, rotate and swipe
// (sent to the view the widget stands for as WM_GESTURE); before it is realized.
void attach_gestures(GtkWidget* wd);
// Makes a frame's X window (now or once it is realized) take the touchpad's
// pinch and swipe gestures of the input extension, which touchpad_filter,
// installed with the first frame ahead of GDK, turns into WM_GESTURE pairs
// for the layer view under the gesture.
void select_touchpad_gestures(GtkWidget* frame);
GdkFilterReturn touchpad_filter(GdkXEvent* xev, GdkEvent* event, gpointer data);
// The layer's modifier bits (SHIM_MOD_) of a GDK state.
unsigned mods_of(guint state);
// The main screen's lower edge in X pixels (for converting y upward) and its
// left edge (the layer's x = 0).
int screen_height();
int screen_left();
// The click count of a press: a press of the same button soon after and near
// the last one continues its series. The count of the last press.
int count_click(const GdkEventButton* e);
int last_click_count();
// Applies the cursor to every view of every frame.
void apply_cursor(ShimGtkPlatform* p);
// A move in relative mode: the pointer's delta from where it is held, which
// then moves to the middle of the view's widget (the pointer is warped there).
// False for a move that did not leave the held point.
bool relative_move(ShimGtkPlatform* p, GtkWidget* wd, const GdkEventMotion* e, double* dx, double* dy);

// A frame's GtkWindow holds a vertical box (object data under kFrameBoxKey):
// the menu bar, when the frame shows one, on top and the content view below.
constexpr char kFrameBoxKey[] = "shim-frame-box";
// The height in pixels of the menu bar above a frame's content, 0 without one (gtk_app.cpp).
int menu_bar_height(HWND frame);
// Builds the menu bars whose menus changed now instead of at the next idle
// (gtk_app.cpp): a frame about to be shown then maps at its full height with
// its bar, and its content stays where it is.
void refresh_menu_bars_now();
// Puts the layer's X error handler in front of the toolkit's (once the
// display is open): a read of a window's picture that reaches past it, as
// the software OpenGL renderer makes while a window is resized, is not
// fatal. Main thread.
void let_image_reads_fail();

// The OpenGL surface of a view follows the size of its box (gtk_glview.cpp).
void gl_follow_size(HWND view, int w, int h);

// Controls (gtk_controls.cpp): the widget of a control, its state sync and signals.
GtkWidget* make_control(HWND c);
// False when the control's widget is of another kind than the control now is
// (a check box turned into a radio button, or back): it must be made again.
bool widget_fits(HWND c);
void sync_control(HWND c);
void set_control_text(HWND c);

// Gives a widget a style of its own under key (replacing the one it had
// there, at application priority + 1); an empty css takes it away.
void set_css(GtkWidget* wd, const char* key, const std::string& css);

// While positive, the layer is changing a control: its own handlers stay quiet.
extern int syncing;

// Keeps the layer's handlers quiet for the scope.
struct Quiet {
  Quiet() { ++syncing; }
  ~Quiet() { --syncing; }
};

// A drag started from a view asks for its data (gtk_dragsrc.cpp).
void drag_data_get(GtkWidget* wd, GdkDragContext* ctx, GtkSelectionData* sel, guint info, guint time, gpointer data);

// Drops of a file that another program saves itself where the drop target
// asks (the X direct-save protocol; gtk_directsave.cpp). The target name.
GdkAtom direct_save_target();
// At a drop offering direct save on view (widget wd): when the target-path
// hook gives a folder for the name the source offers, tells the source where
// to write and asks it to; false when nothing was asked (the drop is refused).
bool direct_save_ask(GtkWidget* wd, HWND view, GdkDragContext* ctx, guint time);
// Whether sel is the source's answer to that request; *path is then the file
// it wrote, or empty when it wrote none.
bool direct_save_answer(GtkWidget* wd, GtkSelectionData* sel, std::string* path);

// List views, list boxes, tree views, tab controls and progress bars (gtk_lists.cpp).
GtkWidget* make_list_control(HWND c);
void sync_list_control(HWND c);
// The widget that draws the rows of a list or tree (inside the control's own
// widget, which does not pass its redraws on to it), or null for other controls.
GtkWidget* list_rows_widget(HWND c);

}  // namespace shimgtk
